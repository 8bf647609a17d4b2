#include <optional>

#include <sys/stat.h>

#include <kesmo/export/names/file_names.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/segments.hpp>

namespace kesmo::html_export {

namespace {

constexpr std::string_view replaced_characters = "<>:\"|?*\n/\\";

// The text after the last "." of the last path component; a leading "." of
// the component does not count, and "." and ".." have none.
std::optional<std::string_view> extension_of(std::string_view name) {
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    if (auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name == "." || name == "..")
        return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

} // namespace

std::string published_file_name(std::string_view name, std::string_view extension,
                                ExtensionCase extension_case) {
    std::string published(name);
    for (char& c : published) {
        if (replaced_characters.find(c) != std::string_view::npos)
            c = '_';
    }
    if (auto own = extension_of(name)) {
        bool same = extension_case == ExtensionCase::ignore
                        ? text::equals_ignoring_ascii_case(*own, extension)
                        : *own == extension;
        if (same)
            return published;
    }
    published += '.';
    published += extension_case == ExtensionCase::ignore ? text::simple_lowercase(extension)
                                                         : std::string(extension);
    return published;
}

Result<std::string> check_resource_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
        return fail("Invalid resource name", ErrorKind::invalid_data);
    return std::string(name);
}

Result<void> ensure_name_free(const std::filesystem::path& path) {
    struct stat metadata {};
    if (::stat(path.c_str(), &metadata) == 0)
        return fail("Duplicate published filename " + path.string(), ErrorKind::invalid_data);
    return {};
}

} // namespace kesmo::html_export
