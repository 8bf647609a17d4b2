#pragma once

// The resources pane deletes the selected resources that nothing uses any
// more, in one step, and reports the others back. Deletion is a mark: the
// entry stays with `deleted` true, keeping its id, name and files.

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// Marks deleted the selected ids not in use (referenced_resource_ids with
// the selection rule: a selected symbol passes on its references only while
// it is itself in use, so an unused symbol and what only it uses go
// together). The result is {removed, remaining}, each ascending; nothing is
// written when nothing is removed. Fails with "Select resources to delete",
// "The resource list changed" (an id no longer live), "Invalid resource ID"
// or the errors of reading symbol documents.
[[nodiscard]] Result<EditOutcome<json::Value>>
remove_pane_resources(const Project& project, const std::filesystem::path& project_path,
                      const std::vector<std::int64_t>& ids,
                      const std::set<std::int64_t>& open_symbols);

} // namespace kesmo::project
