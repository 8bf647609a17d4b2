#pragma once

// An audio or video resource is a media group: one clip in one or more file
// formats (`fileNames`), at most one file per format, kept in the order of
// the kind's formats (audio: mp3, m4a, aac, wav, ogg, oga; video: mp4, m4v,
// webm, ogv). The resources pane adds a format, removes one, or replaces
// the file of a format by another of the same format; each change gives the
// entry the new list, the summed `dataSize`, a new braced `uuid`, and drops
// `speech`, since the clip no longer is the spoken text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/project/storage/local_file.hpp>

namespace kesmo::project {

// A file of a group to take out (removed, or replaced by `added`) and a new
// file to put in; at least one of them.
struct MediaGroupChange {
    std::optional<std::string> removed;
    std::optional<ResourceFileInput> added;
};

// Changes the group through the edit driver; the result is {resource_id},
// and the added file waits with the changed project as an unsaved file.
// Fails with "Missing resource table", "Resource not found", "Invalid
// resource type", "Select an audio or video resource", "Unknown media
// format" (a removed file not in the group), "Choose the same media format
// to replace", "Keep at least one media format", "Select a missing media
// format" (a format the kind lacks or the group holds), "Select a media
// format" (neither file), "The media file is empty", the file-name rules'
// and the readers' messages.
[[nodiscard]] Result<EditOutcome<json::Value>>
modify_media_group(const Project& project, const std::filesystem::path& project_path,
                   std::int64_t resource_id, const MediaGroupChange& change);

// The group's file names. Fails with "Missing resource table" or "Resource
// not found".
[[nodiscard]] Result<std::vector<std::string>> resource_files_of(const Project& project,
                                                                 std::int64_t resource_id);

// One edit that puts `entry` in place of the first entry with that id; the
// result is {resource_id}.
[[nodiscard]] Result<EditOutcome<json::Value>>
replace_resource_entry(const Project& project, std::int64_t resource_id, json::Value entry);

// A format file the user chose, added to a group in the background: the
// file is opened (a regular file only), read in steps of 1 MiB with
// `report(done, total)` before, after each step and at the end, and handed
// to modify_media_group, replacing `replaced` when given. Nothing when a
// report answered false (the project is untouched). Fails with the
// system's error, "Not a regular file", "Invalid resource filename" (a name
// that is no UTF-8) or modify_media_group's messages.
struct MediaFormatImport {
    std::int64_t resource_id = 0;
    std::filesystem::path path;
    std::optional<std::string> replaced;
};
[[nodiscard]] Result<std::optional<EditOutcome<json::Value>>>
import_media_format_file(const Project& project, const std::filesystem::path& project_path,
                         const MediaFormatImport& request, const LocalReadProgress& report,
                         LocalFileAccess& access = system_local_files());

} // namespace kesmo::project
