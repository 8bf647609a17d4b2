#pragma once

// The settings of an HTML export and the check they must pass before an
// export starts.

#include <cstdint>
#include <string>

#include <kesmo/error.hpp>

namespace kesmo::html_export {

// Where an export goes: a web page, or a ZIP for one of the ad networks.
enum class HtmlTarget { web, google_ads, google_ad_manager, campaign_manager_360 };

struct HtmlSettings {
    std::int64_t jpeg_quality = 85;
    std::int64_t webp_quality = 80;
    HtmlTarget target = HtmlTarget::web;
    // The click-through URL of the ad's click tag.
    std::string click_url;
    // Resources nothing uses are left out.
    bool exclude_unused = false;
    bool optimize_png = false;
    bool recompress_jpeg = false;
    // Images are shrunk to the largest size the document shows them at.
    bool downscale_images = false;
    // Images get WebP versions (web target only).
    bool webp = false;
};

// Fails with "JPEG quality must be from 1 to 100, not <quality>", "WebP
// quality must be from 1 to 100, not <quality>", or, for the Google Ad
// Manager and Campaign Manager 360 targets, "The click-through URL must
// start with http:// or https://" when the URL, without white space at its
// ends, is neither empty nor starts so (scheme letters in any case).
[[nodiscard]] Result<void> validate_html_settings(const HtmlSettings& settings);

} // namespace kesmo::html_export
