#pragma once

// Saving a project as a package (or a symbol file, the same layout): one ZIP
// archive with the manifest entry "kesmo-studio.kesmo" first, then one entry
// "kesmo-studio_res/<name>" per file of the copy plan (resource_copy.hpp).
//
// The package is built whole in a temporary file beside the destination,
// synced, and only then moved onto the destination, so a failed or cancelled
// save leaves the destination as it was and no temporary file behind.

#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/resource_copy.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// Writes the project's live manifest text (live_manifest_text) and the
// files its resources need, read from the project's memory first and then
// from the container at `source_path`, as a package at `destination`. With
// Replace::Refuse an existing destination fails the final move (already
// exists), after the package was built. With a progress callback the total
// is measured first and the callback sees (0, total), then (done, total)
// after every copied chunk, and (done, total) once more after the package
// was synced; a false answer ends the save with "Canceled" (interrupted).
// Fails with the errors of the manifest text, the copy plan, the archive
// writer and the system. The project is not changed.
[[nodiscard]] Result<void> save_package(const ProjectState& project,
                                        const std::filesystem::path& source_path,
                                        const std::filesystem::path& destination, Replace replace,
                                        const PackageProgress& progress = {},
                                        FileSystem& files = system_file_system());

} // namespace kesmo::project
