#pragma once

// The pages of an HTML package resource (a ZIP archive of pages and the
// files they use), and how many ids a package holds: one per page, at least
// one. Every reader counts pages this way, so that no two resources can
// share an id.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/zip_archive.hpp>

namespace kesmo::project {

// The paths of the package's ".html" files (any case; not ".htm"), in
// archive order, with "\" turned into "/". Fails with the archive reader's
// message, "Invalid resource filename" (a reserved device name or an
// unusable name in a path), or "Duplicate HTML package filename" (two paths
// that differ only in case, or a file where a folder is). Metadata entries
// (has_finder_metadata_component) skip the checks, and their pages are
// listed. Only the archive's directory is read.
[[nodiscard]] Result<std::vector<std::string>> list_package_html_entries(const ZipArchive& archive);
[[nodiscard]] Result<std::vector<std::string>> list_package_html_entries(std::string bytes);

// The pages of a package file of the project: an unsaved file as it is held
// (a large one opened in place), a loose file opened where it lies (its
// directory read, nothing inflated), a package entry read from the
// container. Fails like list_package_html_entries, with the readers' errors,
// or "Not a regular file".
[[nodiscard]] Result<std::vector<std::string>>
list_project_package_entries(const ProjectState& project, ResourceSource& source,
                             std::string_view file_name);

// The ids an HTML package entry holds: its listed pages, or 1 when it can't
// be read, fails its checks or lists none.
[[nodiscard]] std::int64_t html_package_page_count(const ProjectState& project,
                                                   ResourceSource& source,
                                                   const json::Value& entry);

} // namespace kesmo::project
