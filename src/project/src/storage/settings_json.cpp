/*
 * Stores a JSON value as a compact settings file, creating its parent folder before replace_file
 * swaps the whole file in.
 */
#include <kesmo/project/storage/settings_json.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/userdirs/private_files.hpp>

namespace kesmo::project {

namespace fs = std::filesystem;

Result<void> write_settings_json(const fs::path& path, const json::Value& value) {
    // The root "/" fails here, since it names no file to write.
    if (path.empty() || !path.has_relative_path())
        return fail("Missing settings directory", ErrorKind::not_found);
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    KESMO_TRY(userdirs::create_private_folders(folder));
    return replace_file(path, json::write_compact(value), 0600);
}

} // namespace kesmo::project
