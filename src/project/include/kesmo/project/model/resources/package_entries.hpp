#pragma once

// The pages of an HTML package resource (a ZIP archive of pages and the
// files they use).

#include <string>
#include <vector>

#include <kesmo/error.hpp>

namespace kesmo::project {

// The paths of the package's ".html" files (any case; not ".htm"), in
// archive order, with "\" turned into "/". Fails with the archive reader's
// message, "Invalid resource filename" (a reserved device name or an
// unusable name in a path), or "Duplicate HTML package filename" (two paths
// that differ only in case, or a file where a folder is). Metadata entries
// (has_finder_metadata_component) skip the checks, and their pages are
// listed.
[[nodiscard]] Result<std::vector<std::string>> list_package_html_entries(std::string bytes);

} // namespace kesmo::project
