#pragma once

// A file that becomes a resource, or the new file of one: the kind its
// extension names, whether its content will do, and the name it is stored
// under. Its bytes are not written here; they stay with the changed project
// as an unsaved file until the project is saved.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/file_bytes.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/resource_table.hpp>

namespace kesmo::project {

// A file to store as a resource: its name as the user or caller gave it,
// its bytes, and for a web font the service's descriptor of its family (an
// object with at least `family`), which makes it a font resource.
struct ResourceFileInput {
    std::string file_name;
    FileBytes bytes;
    std::optional<json::Value> web_font = std::nullopt;
};

// A file stored with a changed project: its stored name and its bytes.
struct StoredResourceFile {
    std::string file_name;
    FileBytes bytes;
};

// The kind a file's extension (after its last dot, unless that is its first
// character) names, in any case: png jpg jpeg gif bmp svg webp images, mp3
// wav m4a aac ogg oga audio, mp4 m4v ogv webm video, kesmosym symbols, ttf
// otf eot woff woff2 fonts, js, css, html, zip HTML packages, anything else
// (htm, json, none) misc.
[[nodiscard]] ResourceKind resource_kind_for_extension(std::string_view file_name);

// The stored name of a new file: its normalized name made unique among the
// table's file names (deleted entries' too), the project's unsaved files and
// the container's files. Fails with "Invalid resource filename" or the
// container's error.
[[nodiscard]] Result<std::string> choose_stored_file_name(const ProjectState& project,
                                                          const std::filesystem::path& project_path,
                                                          const json::Array& entries,
                                                          std::string_view file_name);

// Checks the input for the entry's kind and completes the entry with its
// stored file: `dataSize`, and `fileNames` [name] for audio and video or
// `fileName` for the rest; an HTML package gets `folderResource` (its name),
// an SVG image `resourceType` 5. `entries` is the whole table, the entry's
// own place included, so a new file never takes the name of the one it
// replaces. Fails with "Invalid resource filename", "Invalid resource type",
// the package listing's messages, the image header's ("Unrecognised image
// format", ...), "Invalid SVG image", "The media file is empty" (audio or
// video of 0 bytes), or the container's error.
[[nodiscard]] Result<StoredResourceFile>
resource_entry_from_file(const ProjectState& project, const std::filesystem::path& project_path,
                         const json::Array& entries, json::Value& entry,
                         const ResourceFileInput& input);

// The part of those checks that depends on the kind alone (media, images,
// SVG, packages), for a file joining a resource in another way. Gives
// whether the file is an SVG image.
[[nodiscard]] Result<bool> check_resource_file_content(ResourceKind kind,
                                                       std::string_view stored_name,
                                                       const FileBytes& bytes);

} // namespace kesmo::project
