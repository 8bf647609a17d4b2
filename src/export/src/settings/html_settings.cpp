/*
 * Supplies the fixed settings for publishing and checks settings for values that can't be
 * exported, stopping at the first bad one.
 */
#include <string>

#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::html_export {

// Members not set here keep the defaults of HtmlSettings.
HtmlSettings fixed_publish_settings() {
    HtmlSettings settings;
    settings.exclude_unused = false;
    settings.optimize_png = false;
    return settings;
}

Result<void> validate_html_settings(const HtmlSettings& settings) {
    if (settings.jpeg_quality < 1 || settings.jpeg_quality > 100)
        return fail("JPEG quality must be from 1 to 100, not " +
                        std::to_string(settings.jpeg_quality),
                    ErrorKind::invalid_data);
    if (settings.webp_quality < 1 || settings.webp_quality > 100)
        return fail("WebP quality must be from 1 to 100, not " +
                        std::to_string(settings.webp_quality),
                    ErrorKind::invalid_data);
    // Other targets skip the URL check, so a malformed `click_url` doesn't fail for them.
    if (settings.target == HtmlTarget::google_ad_manager ||
        settings.target == HtmlTarget::campaign_manager_360) {
        const std::string_view url = text::trim_white_space(settings.click_url);
        const std::size_t scheme_end = url.find("://");
        const std::string_view scheme = url.substr(0, scheme_end);
        if (!url.empty() && (scheme_end == std::string_view::npos || scheme_end + 3 == url.size() ||
                             !(text::equals_ignoring_ascii_case(scheme, "http") ||
                               text::equals_ignoring_ascii_case(scheme, "https"))))
            return fail("The click-through URL must start with http:// or https://",
                        ErrorKind::invalid_data);
    }
    return {};
}

} // namespace kesmo::html_export
