#pragma once

// Which names a stored resource file may take, so that the same name works
// as a file name on every system an export lands on, and the paths inside
// an HTML package stay free of collisions.

#include <set>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

// Fails with "Invalid resource filename" for the empty name, one ending in
// "." or a space, or one holding any of / \ : NUL < > " ? * |.
[[nodiscard]] Result<void> check_resource_filename(std::string_view name);

// CON, PRN, AUX, NUL, COM1..9 and LPT1..9 (also with a superscript 1, 2 or
// 3), judged on the part before the first ".", trimmed, in any case.
[[nodiscard]] bool is_reserved_device_name(std::string_view name);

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
// are also implied by the paths below them. Names are compared in ASCII
// lower case.
[[nodiscard]] bool check_relative_resource_path(PackagePathRegistry& registry,
                                                std::string_view path, bool is_directory);

} // namespace kesmo::project
