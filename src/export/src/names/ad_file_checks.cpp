#include <array>

#include <kesmo/export/names/ad_file_checks.hpp>
#include <kesmo/export/names/file_names.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::html_export {

namespace {

bool google_ads_allows(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == '_';
}

} // namespace

std::optional<std::string> ad_name_character(HtmlTarget target, std::string_view name) {
    switch (target) {
    case HtmlTarget::google_ads:
        for (std::size_t at = 0; at < name.size();) {
            const int length = text::utf8_sequence_length(name.substr(at));
            if (length < 0)
                return std::string("\xEF\xBF\xBD");
            if (length > 1 || !google_ads_allows(name[at]))
                return std::string(name.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        }
        return std::nullopt;
    case HtmlTarget::campaign_manager_360:
        if (name.find('%') != std::string_view::npos)
            return std::string("%");
        return std::nullopt;
    case HtmlTarget::web:
    case HtmlTarget::google_ad_manager:
        return std::nullopt;
    }
    return std::nullopt;
}

bool ad_file_type_refused(const std::filesystem::path& path) {
    static constexpr std::array<std::string_view, 9> allowed{"html", "htm", "css",  "js", "gif",
                                                             "png",  "jpg", "jpeg", "svg"};
    const std::string extension = path.extension().string();
    if (extension.size() < 2 || !text::is_valid_utf8(extension))
        return true;
    const std::string_view bare = std::string_view(extension).substr(1);
    for (std::string_view type : allowed)
        if (text::equals_ignoring_ascii_case(bare, type))
            return false;
    return true;
}

bool uses_browser_storage(const std::filesystem::path& folder, std::string_view name) {
    if (!name.ends_with(".js") && !name.ends_with(".html") && !name.ends_with(".htm"))
        return false;
    const std::string source = read_text_file(folder / std::filesystem::path(std::string(name)));
    for (std::string_view word : {"localStorage", "sessionStorage", "indexedDB", "openDatabase"})
        if (source.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace kesmo::html_export
