/*
 * Refuses a path argument that is not a local absolute one or that lies in the application's own
 * folders, and checks file names by extension. path_rule makes its text checks first and only then
 * asks the file system. Each form of the argument from forms_of is compared with each form of the
 * own folders, so a match shows through a link or a "..". No state is kept between calls.
 */
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <kesmo/mcp/protocol/semantic_check.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/userdirs/userdirs.hpp>

#include "rules.hpp"

namespace kesmo::mcp::rules {

namespace {

namespace fs = std::filesystem;

// Compares whole components, not characters: /data/kesmo2 is not inside /data/kesmo, while the
// folder itself counts as inside.
bool is_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // /data/kesmo/ ends in an empty component. This test comes before the one on p, which is
        // already at its end when the path is /data/kesmo.
        if (f->empty() && std::next(f) == folder.end())
            return true; // a trailing separator of the folder
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// A path as written and, where its folders exist, with its links resolved.
std::vector<fs::path> forms_of(const fs::path& path) {
    std::vector<fs::path> forms{path.lexically_normal()};
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist yet, such as a file still to
    // be written. On an error only the written form is compared.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (!error)
        forms.push_back(resolved.lexically_normal());
    return forms;
}

// Kesmo Studio's own folders: the settings and discovery files, and the
// application's data and configuration folder.
std::vector<fs::path> own_folders() {
    std::vector<fs::path> folders;
    for (auto folder : {userdirs::support_folder(), userdirs::app_data_folder()})
        if (folder)
            for (fs::path& form : forms_of(*folder))
                folders.push_back(std::move(form));
    return folders;
}

bool is_in_own_folder(std::string_view text) {
    const std::vector<fs::path> folders = own_folders();
    for (const fs::path& form : forms_of(fs::path(text)))
        for (const fs::path& folder : folders)
            if (is_inside(form, folder))
                return true;
    return false;
}

} // namespace

Result<void> path_rule(const json::Value& object, std::string_view member, std::string_view name) {
    const json::Value* value = object.find(member);
    if (value == nullptr)
        return {};
    // A value that is not a string is read as empty text and so refused; a missing one has already
    // passed.
    const std::string_view text = value->is_string() ? std::string_view(value->as_string()) : "";
    // A NUL would cut the path short where the system reads it.
    if (text.empty() || text.front() != '/' || text.starts_with("//") ||
        text.find('\0') != std::string_view::npos)
        return fail(absolute_path_refusal(name));
    if (is_in_own_folder(text))
        return fail(std::string(name) +
                    " must not be inside Kesmo Studio's own data and settings folders");
    return {};
}

Result<void> extension_rule(std::string_view path, std::span<const std::string_view> extensions,
                            std::string_view message) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Searching the file name alone keeps folder dots out: /tmp/a.zip/clip has no extension and
    // fails, /tmp/clip.ZIP passes for zip.
    const std::size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string_view extension = file.substr(dot + 1);
        for (std::string_view allowed : extensions)
            if (text::equals_ignoring_ascii_case(extension, allowed))
                return {};
    }
    return fail(std::string(message));
}

} // namespace kesmo::mcp::rules

namespace kesmo::mcp {

std::string absolute_path_refusal(std::string_view name) {
    return std::string(name) + " must be a local absolute path, such as /home/name/Projects/name";
}

} // namespace kesmo::mcp
