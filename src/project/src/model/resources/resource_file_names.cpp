#include <algorithm>
#include <array>
#include <vector>

#include <kesmo/project/model/resources/resource_file_names.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::project {

Result<void> check_resource_filename(std::string_view name) {
    constexpr std::string_view refused("/\\:\0<>\"?*|", 10);
    if (name.empty() || name.back() == '.' || name.back() == ' ' ||
        name.find_first_of(refused) != std::string_view::npos)
        return fail("Invalid resource filename");
    return {};
}

bool is_reserved_device_name(std::string_view name) {
    std::string stem(text::trim_white_space(name.substr(0, name.find('.'))));
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    const bool port = stem.starts_with("COM") || stem.starts_with("LPT");
    if (!port)
        return false;
    if (stem.size() == 4)
        return stem[3] >= '1' && stem[3] <= '9';
    // U+00B9, U+00B2 and U+00B3 in UTF-8.
    constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    const std::string_view rest = std::string_view(stem).substr(3);
    return std::find(superscripts.begin(), superscripts.end(), rest) != superscripts.end();
}

bool has_finder_metadata_component(std::string_view path) {
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (path.substr(0, path.find('/')) == "__MACOSX")
        return true;
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return (last.size() >= 2 && last.starts_with("._")) || last == ".DS_Store";
}

bool check_relative_resource_path(PackagePathRegistry& registry, std::string_view path,
                                  bool is_directory) {
    const std::string lower = text::ascii_lowercase(path);
    std::vector<std::string> folders;
    for (std::size_t slash = lower.find('/'); slash != std::string::npos;
         slash = lower.find('/', slash + 1))
        folders.push_back(lower.substr(0, slash));
    if (is_directory)
        folders.push_back(lower);
    for (const std::string& folder : folders)
        if (registry.files.contains(folder))
            return false;
    if (!is_directory) {
        if (registry.directories.contains(lower))
            return false;
        if (!registry.files.insert(lower).second)
            return false;
    }
    registry.directories.insert(folders.begin(), folders.end());
    return true;
}

} // namespace kesmo::project
