#include <kesmo/app/shell/sample_images.hpp>
#include <kesmo/http/mime_type.hpp>
#include <kesmo/project/storage/file_system.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace {

constexpr std::string_view prefix = "/samples/";
constexpr std::string_view suffix = ".webp";

bool sample_name_character(char c) {
    return text::is_ascii_alpha(c) || text::is_ascii_digit(c) || c == '-' || c == '_';
}

} // namespace

SchemeAnswer serve_sample_image(const App& app, std::string_view path) {
    if (path.size() < prefix.size() + 1 + suffix.size() || !path.starts_with(prefix) ||
        !path.ends_with(suffix))
        return {};
    const std::string_view name = path.substr(prefix.size());
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    for (const char c : stem)
        if (!sample_name_character(c))
            return {};
    const auto folder = resource_folder(app);
    if (!folder)
        return {};
    auto bytes = project::read_whole_file(*folder / "resources" / "samples" / std::string(name));
    if (!bytes)
        return {};
    return SchemeAnswer{200, std::string(http::mime_type_for_extension(name)), std::move(*bytes)};
}

} // namespace kesmo::app
