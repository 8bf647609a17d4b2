/*
 * Checks how HTML export settings are validated, stored as JSON and overridden by tool arguments.
 * Reading and validating are separate steps: reading refuses wrong types, unknown targets and
 * numbers outside its own bounds, while validation holds qualities to 1 to 100 and checks the
 * click URL. A quality of 0 can therefore be read but not validated. Tool arguments pass through
 * both steps on top of the saved settings. Errors are matched by their full text, so rewording a
 * message means changing the rows here.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/export/settings/html_settings.hpp>

namespace kesmo::html_export {
namespace {

TEST(ValidateHtmlSettings, QualitiesAndTheClickUrlOfAdManagerTargets) {
    struct Row {
        const char* name;
        HtmlSettings settings;
        const char* message; // nullptr: passes
    };
    // Sets the four fields that the rows vary; the others keep their defaults.
    const auto with = [](std::int64_t jpeg, std::int64_t webp, HtmlTarget target, std::string url) {
        HtmlSettings settings;
        settings.jpeg_quality = jpeg;
        settings.webp_quality = webp;
        settings.target = target;
        settings.click_url = std::move(url);
        return settings;
    };
    // Both ends of the quality range pass, and with two bad qualities the JPEG one is reported.
    // The URL matters just for the two manager targets: blank text passes, spaces before it and
    // the case of the scheme are ignored, but something must follow "://".
    const Row rows[] = {
        {"defaults", HtmlSettings{}, nullptr},
        {"quality bounds", with(1, 100, HtmlTarget::web, ""), nullptr},
        {"JPEG quality 0", with(0, 80, HtmlTarget::web, ""),
         "JPEG quality must be from 1 to 100, not 0"},
        {"JPEG quality first", with(101, 0, HtmlTarget::web, ""),
         "JPEG quality must be from 1 to 100, not 101"},
        {"WebP quality", with(85, -3, HtmlTarget::web, ""),
         "WebP quality must be from 1 to 100, not -3"},
        {"ad manager, empty URL", with(85, 80, HtmlTarget::google_ad_manager, ""), nullptr},
        {"ad manager, blank URL", with(85, 80, HtmlTarget::google_ad_manager, " \t"), nullptr},
        {"ad manager, https", with(85, 80, HtmlTarget::google_ad_manager, " HTTPS://x.example"),
         nullptr},
        {"campaign manager, http", with(85, 80, HtmlTarget::campaign_manager_360, "http://x"),
         nullptr},
        {"ad manager, bare host", with(85, 80, HtmlTarget::google_ad_manager, "x.example"),
         "The click-through URL must start with http:// or https://"},
        {"campaign manager, relative",
         with(85, 80, HtmlTarget::campaign_manager_360, "landing.html"),
         "The click-through URL must start with http:// or https://"},
        {"ad manager, http without slashes", with(85, 80, HtmlTarget::google_ad_manager, "http:x"),
         "The click-through URL must start with http:// or https://"},
        {"ad manager, nothing after the scheme",
         with(85, 80, HtmlTarget::google_ad_manager, "https://"),
         "The click-through URL must start with http:// or https://"},
        {"ad manager, another scheme", with(85, 80, HtmlTarget::google_ad_manager, "ftp://x"),
         "The click-through URL must start with http:// or https://"},
        {"web ignores the URL", with(85, 80, HtmlTarget::web, "landing.html"), nullptr},
        {"Google Ads ignores the URL", with(85, 80, HtmlTarget::google_ads, "landing.html"),
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto checked = validate_html_settings(row.settings);
        if (row.message == nullptr) {
            // The streamed message is evaluated only if the check fails, so error() isn't called
            // on a success.
            EXPECT_TRUE(checked) << checked.error().message;
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message, row.message);
        }
    }
}

TEST(HtmlSettingsJson, ReadsWholeObjectsOrNothing) {
    const auto read = [](std::string_view text) {
        return deserialize_html_settings(*json::parse(text));
    };
    HtmlSettings defaults;
    // Members left out take their defaults, so an empty object reads as the default settings.
    EXPECT_EQ(read("{}"), defaults);
    EXPECT_EQ(read(json::write_compact(serialize_html_settings(defaults))), defaults);
    // Pins the stored form: every setting is written, even at its default, with the keys in
    // alphabetical order. A new setting or a changed default must be added here.
    EXPECT_EQ(
        json::write_compact(serialize_html_settings(defaults)),
        R"({"backup_image":true,"backup_time_ms":3000,"click_url":"","click_whole_banner":true,)"
        R"("downscale_images":false,"exclude_unused":true,"jpeg_quality":85,"optimize_png":true,)"
        R"("recompress_jpeg":false,"target":"web","webp":false,"webp_quality":80})");
    // zip_path is not a setting, and it is ignored instead of failing the read.
    auto ad =
        read(R"({"target": "campaign_manager_360", "jpeg_quality": 0, "zip_path": "/a.zip"})");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->target, HtmlTarget::campaign_manager_360);
    EXPECT_EQ(ad->jpeg_quality, 0); // the range is the validation's
    // The reader's bounds are wider than the validation's but still refuse -1 and 300. 4294967296
    // is 2^32, one more than 32 unsigned bits can hold, and the number 1 doesn't stand for true.
    for (const char* bad : {R"({"jpeg_quality": 300})", R"({"webp_quality": -1})", R"({"webp": 1})",
                            R"({"click_url": 5})", R"({"backup_time_ms": 4294967296})"})
        EXPECT_FALSE(read(bad)) << bad;
    // Target names are case-sensitive, so "Web" is unknown.
    EXPECT_EQ(
        read(R"({"target": "Web"})").error().message,
        "Invalid HTML export settings: unknown target \"Web\", expected one of web, google_ads, "
        "google_ad_manager, campaign_manager_360");
}

// Members absent from the arguments keep the saved value: the quality stays 40 and doesn't fall
// back to the default 85.
TEST(HtmlSettingsJson, ToolArgumentsOverlayTheSavedSettings) {
    HtmlSettings saved;
    saved.jpeg_quality = 40;
    const json::Value overrides = *json::parse(R"({"target": "google_ads"})");
    auto merged = html_settings_from_tool_args(saved, &overrides);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->target, HtmlTarget::google_ads);
    EXPECT_EQ(merged->jpeg_quality, 40);
    // The merged settings are validated, so the 0 that plain reading accepts fails here.
    const json::Value zero = *json::parse(R"({"jpeg_quality": 0})");
    EXPECT_EQ(html_settings_from_tool_args(saved, &zero).error().message,
              "JPEG quality must be from 1 to 100, not 0");
    // Without arguments the saved settings come back unchanged.
    EXPECT_EQ(html_settings_from_tool_args(saved, nullptr), saved);
}

} // namespace
} // namespace kesmo::html_export
