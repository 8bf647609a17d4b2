#pragma once

// The export's resource folder: every file of the document's live resources
// copied under its published name (images through the reduction, with their
// WebP versions), the HTML packages the scenes use unpacked, inline SVG text
// filled in, and the document's resource entries rewritten to match.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/export/resources/resource_reader.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

// Files keep their stored names (every output but an HTML export), else they
// take the resource's name with the file's extension.
enum class KeepNames : bool { No, Yes };

struct ResourceCopy {
    // The folder the files go into; it exists.
    std::filesystem::path folder;
    KeepNames keep_names = KeepNames::No;
    const ExportUsage* usage = nullptr;
    PublishContext* context = nullptr;
    ResourceReader* reader = nullptr;
    project::FileSystem* files = &project::system_file_system();
};

// Copies the main document's resource files and rewrites its entries
// (`fileName`, `fileNames`, `webpFileName`, `packageEntries`, `inlineSvg`).
// A symbol preview (`preview_symbol`) fills inline SVG for what that
// symbol shows. Gives the pixel size of each image as written.
//
// Names taken on a system that ignores case count as taken, so the folder
// survives a copy there. A used HTML package is unpacked into a folder of
// its own and its archive removed; an unused one is copied as it is.
//
// Fails (invalid data) with "Expected an array", "Missing integer id",
// "Missing integer type", "Unsupported resource type <n>", "Missing
// resource name", "Missing resource filename", "Missing resource
// extension", "Invalid resource name", "Missing HTML package", "Unknown
// preview symbol" or the failures of the HTML packages; with "The export was
// canceled" (interrupted); and with the reader's or the system's error. What
// was written stays in the folder, which the run removes.
[[nodiscard]] Result<ImageSizeTable>
copy_export_resources(json::Value& document, const ResourceCopy& copy,
                      std::optional<std::int64_t> preview_symbol = std::nullopt);

// The same for the custom preloader's document into its own folder.
[[nodiscard]] Result<ImageSizeTable> copy_preloader_resources(json::Value& document,
                                                              const ResourceCopy& copy);

} // namespace kesmo::html_export
