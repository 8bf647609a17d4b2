#pragma once

// A file import onto a document's stage in three stages, so that reading
// files never holds the session map: a snapshot of the document as the
// editor shows it, the work on a copy without any lock, and a commit that
// lands only when nothing the work relied on changed meanwhile.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kesmo/app/state/app.hpp>
#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

using IdPair = std::pair<std::int64_t, std::int64_t>;
[[nodiscard]] bool id_pairs_differ(const std::optional<std::vector<IdPair>>& first,
                                   const std::vector<IdPair>& second);

struct ResourceImportSnapshot {
    std::string owner;        // the document owning the window's document
    project::Project merged;  // the owner's project, its related documents merged in
    project::Project working; // the window's document as the import builds on it
    std::filesystem::path project_path;
    std::vector<IdPair> selection; // element id, layer
    std::int64_t scene_id = 0;
    std::uint32_t playhead_ms = 0;
    std::int64_t timeline_id = 0;
    // The symbol the window's document is the document of, when it is one.
    std::optional<std::int64_t> edited_symbol;
};

// Fails with "Editor closed", "The displayed scene changed" (another scene
// shown, or a closing editor) or the merge's and the timeline's messages.
[[nodiscard]] Result<ResourceImportSnapshot> begin_resource_import(App& app, const std::string& key,
                                                                   std::int64_t scene_id);

// Commits `changed` to the window's document as one undo step `label`:
// selecting `element_ids`, or keeping the selection, which must then be
// what it was, at the same playhead and timeline ("The selected element or
// playhead has changed"). Fails first with the changed-project text of
// snapshot_commit.hpp, then "Editor closed", "The displayed scene changed"
// and the commit's messages; nothing changes then.
[[nodiscard]] Result<void> finish_resource_import(App& app, const std::string& key,
                                                  const ResourceImportSnapshot& snapshot,
                                                  project::Project changed,
                                                  const std::vector<std::int64_t>& element_ids,
                                                  const std::string& label, bool keep_selection);

} // namespace kesmo::app
