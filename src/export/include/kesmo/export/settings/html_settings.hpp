#pragma once

// The settings of an HTML export and the check they must pass before an
// export starts.

#include <cstdint>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// Where an export goes: a web page, or a ZIP for one of the ad networks.
enum class HtmlTarget { web, google_ads, google_ad_manager, campaign_manager_360 };

struct HtmlSettings {
    // Resources nothing uses are left out.
    bool exclude_unused = true;
    bool optimize_png = true;
    bool recompress_jpeg = false;
    std::int64_t jpeg_quality = 85;
    // Images are shrunk to the largest size the document shows them at.
    bool downscale_images = false;
    HtmlTarget target = HtmlTarget::web;
    // The click-through URL of the ad's click tag.
    std::string click_url;
    // The whole ad opens the click-through URL.
    bool click_whole_banner = true;
    // An ad export also renders a still image of the first scene.
    bool backup_image = true;
    std::uint32_t backup_time_ms = 3000;
    // Images get WebP versions (web target only).
    bool webp = false;
    std::int64_t webp_quality = 80;

    friend bool operator==(const HtmlSettings&, const HtmlSettings&) = default;
};

// The settings of every publish but an HTML export: resources kept and
// images left as they are.
[[nodiscard]] HtmlSettings fixed_publish_settings();

// Fails with "JPEG quality must be from 1 to 100, not <quality>", "WebP
// quality must be from 1 to 100, not <quality>", or, for the Google Ad
// Manager and Campaign Manager 360 targets, "The click-through URL must
// start with http:// or https://" when the URL, without white space at its
// ends, is neither empty nor starts so (scheme letters in any case) with
// something after the "://".
[[nodiscard]] Result<void> validate_html_settings(const HtmlSettings& settings);

// The JSON form: the twelve members under their names, "target" as
// "web", "google_ads", "google_ad_manager" or "campaign_manager_360".
[[nodiscard]] json::Value serialize_html_settings(const HtmlSettings& settings);

// Missing members take their defaults and unknown ones are ignored; a member
// of another type or out of range (a quality past 255, a negative number, an
// unlisted target) makes the whole object unreadable.
[[nodiscard]] Result<HtmlSettings> deserialize_html_settings(const json::Value& value);

// The base settings with the members of `overrides` (an object, else
// nothing) put over them, read and then validated.
[[nodiscard]] Result<HtmlSettings> html_settings_from_tool_args(const HtmlSettings& base,
                                                                const json::Value* overrides);

} // namespace kesmo::html_export
