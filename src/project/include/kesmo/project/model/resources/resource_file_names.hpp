#pragma once

// Which names a stored resource file may take, so that the same name works
// as a file name on every system an export lands on, and the paths inside
// an HTML package stay free of collisions.

#include <set>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

// Fails with "Invalid resource filename" for the empty name, one ending in
// "." or a space, or one holding any of / \ : NUL < > " ? * |.
[[nodiscard]] Result<void> check_resource_filename(std::string_view name);

// CON, PRN, AUX, NUL, COM1..9 and LPT1..9 (also with a superscript 1, 2 or
// 3), judged on the part before the first ".", trimmed, in any case.
[[nodiscard]] bool is_reserved_device_name(std::string_view name);

// A piece of a file name made safe: at most its first 64 characters, each
// control character and each of " * / : < > ? \ | made "_", trimmed of white
// space and then of trailing dots and spaces; `fallback` when nothing is
// left; a reserved device name gets "_" before its first dot, or at its end
// (CON.backup: CON_.backup, AUX: AUX_).
[[nodiscard]] std::string sanitize_filename_part(std::string_view text, std::string_view fallback);

// The name a file is stored under: the name in Unicode canonical
// composition when it passes check_resource_filename (at any length), else
// repaired: its stem (before the last dot that is not its first character)
// and extension each sanitized, the stem falling back to "resource"
// ("   .txt?" gives "resource.txt_", ".png?" gives ".png_"). Fails with
// "Invalid resource filename", also for a name that is no UTF-8.
[[nodiscard]] Result<std::string> normalize_resource_filename(std::string_view file_name);

// The file names the table holds, deleted entries' and addresses included,
// in Unicode lower case.
[[nodiscard]] std::set<std::string> used_resource_file_names(const json::Array& entries);

// A stored name for a normalized file name that no other file takes: the
// name, else its stem followed by "_1", "_2", ... and its extension (photo.png,
// photo_1.png). A name is taken when its Unicode lower case is in `used`,
// when the project holds an unsaved file of that name in any case, or when
// the container holds a file of exactly that name (a container that can't
// be read holds nothing).
[[nodiscard]] std::string unique_resource_file_name(std::string_view normalized,
                                                    const std::set<std::string>& used,
                                                    const ProjectState& project,
                                                    ResourceSource& source);

// Metadata an archiver of another system leaves beside the files: a path
// under "__MACOSX", or whose last part is ".DS_Store" or starts with "._".
[[nodiscard]] bool has_finder_metadata_component(std::string_view relative_path);

// The files and folders seen so far in one package, lower-cased.
struct PackagePathRegistry {
    std::set<std::string> files;
    std::set<std::string> directories;
};

// Registers a path of a package (components joined by "/"), or answers
// false when it collides with what is registered: a file seen before, a
// file where a folder was seen, or a folder where a file was seen. Folders
// are also implied by the paths below them. Names are compared in Unicode
// lower case.
[[nodiscard]] bool check_relative_resource_path(PackagePathRegistry& registry,
                                                std::string_view path, bool is_directory);

} // namespace kesmo::project
