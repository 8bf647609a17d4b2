#include <string>

#include <gtest/gtest.h>

#include <kesmo/export/html_settings.hpp>

namespace kesmo::html_export {
namespace {

TEST(ValidateHtmlSettings, QualitiesAndTheClickUrlOfAdManagerTargets) {
    struct Row {
        const char* name;
        HtmlSettings settings;
        const char* message; // nullptr: passes
    };
    const auto with = [](std::int64_t jpeg, std::int64_t webp, HtmlTarget target, std::string url) {
        return HtmlSettings{jpeg, webp, target, url};
    };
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
        {"web ignores the URL", with(85, 80, HtmlTarget::web, "landing.html"), nullptr},
        {"Google Ads ignores the URL", with(85, 80, HtmlTarget::google_ads, "landing.html"),
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto checked = validate_html_settings(row.settings);
        if (row.message == nullptr) {
            EXPECT_TRUE(checked) << checked.error().message;
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message, row.message);
        }
    }
}

} // namespace
} // namespace kesmo::html_export
