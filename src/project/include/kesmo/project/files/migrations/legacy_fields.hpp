#pragma once

// Bringing a document of another format version to the current one (4).

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// A new project of version 4: versions 0 and 1 first get the HTML output
// members with their starting values (resource folders "resources" and
// "preloader_resources", viewport metas -3, a new container id, empty HTML
// and CSS output), then every version other than 4 gets `docVersion` 4.
// Only the spans of changed members differ in the manifest text; history
// and side state carry over, and no undo entry is made. A version 4 project
// comes back as a copy. Fails with
// "Missing document" or an error of reading, diffing or parsing; the project
// given is never changed.
[[nodiscard]] Result<Project> migrate_legacy_fields(const Project& project);

} // namespace kesmo::project
