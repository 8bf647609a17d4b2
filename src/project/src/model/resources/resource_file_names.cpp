#include <algorithm>
#include <array>
#include <vector>

#include <kesmo/project/model/resources/resource_file_names.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

constexpr std::size_t part_limit = 64; // characters

bool is_replaced_character(std::string_view sequence) {
    if (sequence.size() == 1) {
        const auto c = static_cast<unsigned char>(sequence[0]);
        return c < 0x20 || c == 0x7F ||
               std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos;
    }
    // U+0080 to U+009F: C2 80 to C2 9F.
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// Where the name's extension starts (after its last dot), unless the only
// dot is its first character or there is none.
std::optional<std::size_t> extension_dot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return dot;
}

} // namespace

Result<void> check_resource_filename(std::string_view name) {
    constexpr std::string_view refused("/\\:\0<>\"?*|", 10);
    if (name.empty() || name.back() == '.' || name.back() == ' ' ||
        name.find_first_of(refused) != std::string_view::npos)
        return fail("Invalid resource filename");
    return {};
}

bool is_reserved_device_name(std::string_view name) {
    const std::string stem =
        text::ascii_lowercase(text::trim_white_space(name.substr(0, name.find('.'))));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
        return true;
    const bool port = stem.starts_with("com") || stem.starts_with("lpt");
    if (!port)
        return false;
    if (stem.size() == 4)
        return stem[3] >= '1' && stem[3] <= '9';
    // U+00B9, U+00B2 and U+00B3 in UTF-8.
    constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    const std::string_view rest = std::string_view(stem).substr(3);
    return std::find(superscripts.begin(), superscripts.end(), rest) != superscripts.end();
}

std::string sanitize_filename_part(std::string_view text, std::string_view fallback) {
    // 1. The first characters, an invalid sequence counting as one.
    std::string out;
    for (std::size_t count = 0; !text.empty() && count < part_limit; ++count) {
        const int length = text::utf8_sequence_length(text);
        const auto size = static_cast<std::size_t>(length < 0 ? -length : length);
        const std::string_view sequence = text.substr(0, size);
        if (length > 0 && is_replaced_character(sequence))
            out += '_';
        else
            out.append(sequence);
        text.remove_prefix(size);
    }
    // 2. Trimmed, then without trailing dots and spaces.
    std::string part(text::trim_white_space(out));
    while (!part.empty() && (part.back() == '.' || part.back() == ' '))
        part.pop_back();
    // 3. Nothing left.
    if (part.empty())
        return std::string(fallback);
    // 4. A device name of another system.
    if (is_reserved_device_name(part)) {
        const std::size_t dot = part.find('.');
        if (dot == std::string::npos)
            part += '_';
        else
            part.insert(dot, "_");
    }
    return part;
}

Result<std::string> normalize_resource_filename(std::string_view file_name) {
    // A stored name becomes a text of the manifest, which is UTF-8.
    if (!text::is_valid_utf8(file_name))
        return fail("Invalid resource filename");
    std::string composed = text::to_nfc(file_name);
    if (check_resource_filename(composed))
        return composed;
    const std::optional<std::size_t> dot = extension_dot(composed);
    const std::string_view whole = composed;
    std::string name = sanitize_filename_part(dot ? whole.substr(0, *dot) : whole, "resource");
    if (dot) {
        const std::string extension = sanitize_filename_part(whole.substr(*dot + 1), "");
        if (!extension.empty())
            name += "." + extension;
    }
    KESMO_TRY(check_resource_filename(name));
    return name;
}

std::set<std::string> used_resource_file_names(const json::Array& entries) {
    std::set<std::string> used;
    for (const json::Value& entry : entries) {
        if (const json::Value* name = entry.find("fileName"); name && name->is_string())
            used.insert(text::unicode_lowercase(name->as_string()));
        if (const json::Value* names = entry.find("fileNames"); names && names->is_array())
            for (const json::Value& name : names->as_array())
                if (name.is_string())
                    used.insert(text::unicode_lowercase(name.as_string()));
    }
    return used;
}

std::string unique_resource_file_name(std::string_view normalized,
                                      const std::set<std::string>& used,
                                      const ProjectState& project, ResourceSource& source) {
    const std::optional<std::size_t> dot = extension_dot(normalized);
    std::string stem(dot ? normalized.substr(0, *dot) : normalized);
    if (stem.empty())
        stem = "resource";
    const std::string suffix(dot ? normalized.substr(*dot) : std::string_view());
    std::set<std::string> unsaved;
    for (const auto& [name, entry] : project.file_set)
        unsaved.insert(text::unicode_lowercase(name));
    for (const auto& [name, bytes] : project.renamed_files)
        unsaved.insert(text::unicode_lowercase(name));
    auto taken = [&](const std::string& candidate) {
        const std::string lower = text::unicode_lowercase(candidate);
        if (used.contains(lower) || unsaved.contains(lower))
            return true;
        Result<bool> exists = project_entry_exists(source, candidate);
        return exists && *exists;
    };
    std::string candidate = stem + suffix;
    for (std::uint64_t n = 1; taken(candidate); ++n)
        candidate = stem + "_" + std::to_string(n) + suffix;
    return candidate;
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
    const std::string lower = text::unicode_lowercase(path);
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
