#pragma once

// The stage page's resources: the files it shows copied into a folder of
// the document session, the resource table in the player's form with the
// stage's addresses, the web fonts with files, and what the stage's scene
// conversion looks up (media durations, symbol documents, image sizes,
// widget files of unpacked packages).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/export/document/document_resources.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

// Stored file name to the SHA-256 (64 lower-case hexadecimal digits) of its
// bytes as last copied.
using FileDigests = std::map<std::string, std::string>;

struct EditorResources {
    // [id, type, name, ...] per listed resource, in table order, an
    // unpacked package's pages in its place.
    json::Array resources;
    // {id, url, family} of each web font with a file.
    json::Array local_fonts;
    // {id, duration} of audio and video, {id, symbolData} of symbols.
    json::Array conversion_resources;
    // The natural size of each image resource.
    ImageSizeTable image_facts;
    WidgetMap widget_map;
    std::shared_ptr<FileDigests> digests = std::make_shared<FileDigests>();
};

// What the stage's file writer records for a resource, by its kind: images
// their size and digest, videos their digest and an address that changes
// with their bytes, everything else nothing.
enum class CanvasFileMode : std::uint8_t { image = 0, plain = 1, video = 2 };

struct CanvasFileContext {
    const project::ProjectState* project = nullptr;
    project::ResourceSource* source = nullptr;
    CanvasFileMode mode = CanvasFileMode::plain;
    std::int64_t resource_id = 0;
    ImageSizeTable* image_facts = nullptr;
    FileDigests* digests = nullptr;
    // The stage's "resources" folder.
    std::filesystem::path folder;
    project::FileSystem* files = &project::system_file_system();
};

// Copies one stored file of a resource into the stage's folder (replacing
// what is there) and gives its address: "resources/" and the escaped name,
// and for a video "?v=" and the first 16 digits of its digest. A file the
// project lacks is not copied and still gets its address. Fails with
// "Missing resource name" (no text), "Invalid resource name" (a part of the
// name that is empty, "." or "..", or holds "\", ":" or NUL), or the read's
// or the system's error.
[[nodiscard]] Result<std::string> write_canvas_resource_file(const CanvasFileContext& context,
                                                             const json::Value& file_name);

// Builds the stage's resources into `folder` (created with its parents).
// Every stored name is checked before anything is written. A symbol whose
// sidecar or a package whose archive the project lacks is left out. Fails
// (invalid data) with "Expected an array", "Unsupported Canvas resource
// type <n>", "Missing integer id", "Missing integer type", "Missing symbol
// sidecar", "Invalid symbol sidecar <file>", "Missing Google font family",
// "Missing HTML package filename", "Missing symbol", "Invalid resource
// name", and the failures of reading, unpacking and converting.
[[nodiscard]] Result<EditorResources>
build_editor_document(const project::ProjectState& project,
                      const std::filesystem::path& project_path,
                      const std::filesystem::path& folder,
                      project::FileSystem& files = project::system_file_system());

} // namespace kesmo::html_export
