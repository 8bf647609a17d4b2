#pragma once

// HTML package resources (ZIP archives of a small web page and its files)
// unpacked into a folder of their own in an export or the stage's folder.
// The unpacking trusts nothing of the archive: every path is checked part by
// part before anything is written, paths that would clash on a system that
// ignores case are refused, links and encrypted entries are refused, and the
// declared sizes are capped in total and held to while inflating.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

// The most all files of one package may declare, in bytes.
inline constexpr std::uint64_t html_package_size_limit = 2147483648;

// The resource kind of an unpacked page.
inline constexpr std::int64_t html_page_kind = 7;

// The package folder names taken in one output folder, in Unicode lower
// case.
using UsedFolderNames = std::set<std::string>;

// A free folder name for a package entry: its `folderResource` when
// `use_folder` is set and that is a non-empty text, else the stem of its
// `name` (the last "/" part up to its last "."); then "_1", "_2", ... until
// the lower-case form is not in `used`, which it joins. Fails (invalid data)
// with "Missing HTML package name", "Missing HTML package folder" (no stem)
// or "Invalid resource name".
[[nodiscard]] Result<std::string> html_package_folder_name(const json::Value& entry,
                                                           bool use_folder, UsedFolderNames& used);

// Unpacks the archive into a new folder `folder_name` of `output_folder` and
// gives one record [id, 7, path, address] per page (a ".html" file in any
// case), in archive order: ids count up from `first_entry_id` over the pages,
// metadata pages that are skipped included; the address is `address_prefix`,
// the folder and the path, each escaped for a URL. Finder metadata
// ("__MACOSX", ".DS_Store", "._*") is skipped.
//
// Fails (invalid data) with the archive reader's message, "Password required
// to decrypt file", "Compression method not supported", "Invalid HTML
// package entry" (an empty name or a link), "Invalid resource name" (a bad
// path part), "Invalid HTML package filename" (a part ending in a space or
// ".", holding a control character, or a reserved device name), "Duplicate
// HTML package filename" (paths that clash ignoring case), "HTML package
// exceeds the extraction size limit", "Incomplete HTML package file" (an
// entry that inflates to another size than it declares) or "Invalid HTML
// package resource ID"; and with the system's error when the folder exists
// or a file can't be written. What was written before a failure stays, all
// of it inside the package folder.
[[nodiscard]] Result<json::Array>
unpack_html_package(std::string archive_bytes, const std::filesystem::path& output_folder,
                    std::string_view folder_name, std::int64_t first_entry_id,
                    std::string_view address_prefix,
                    project::FileSystem& files = project::system_file_system());

} // namespace kesmo::html_export
