#pragma once

// Work done on a copy of a document's project (a pane action, an import)
// lands only when the document is still the one the copy was taken from;
// otherwise the user retries with what is there now.

#include <cstdint>
#include <set>
#include <string>

#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::app {

inline constexpr std::string_view project_changed_during_import =
    "The project changed during resource import. Retry with its current resources.";

// Whether the session's project still has the snapshot's manifest and
// in-memory file tables.
[[nodiscard]] Result<bool> project_matches_snapshot(const project::Project& current,
                                                    const project::Project& snapshot);

// The symbols the owner has open in editors of their own, by resource id:
// resource edits treat them as used.
[[nodiscard]] std::set<std::int64_t> open_symbol_ids(App& app, const std::string& owner);

// Commits the changed outcome, prepared on a snapshot of the owner's family,
// to the owner's session as one undo step named `undo_name`, and gives each
// open symbol the owner owns the new shared tables (its project, saved text,
// relation entry and stage; its window is asked to refresh). Fails with
// "Editor closed", the changed-project text above, "Symbol editor closed",
// "This project is open for inspection", "The project closed or changed
// location", "No active scene" or the merge's, the reader's or the stage's
// error; nothing changes then, except when a symbol's stage fails after the
// commit. Takes ProjectTransitions, Relations and the session map.
[[nodiscard]] Result<void> apply_related_resource_import(App& app, const std::string& owner,
                                                         const RelatedSnapshot& snapshot,
                                                         project::EditOutcome<json::Value>& outcome,
                                                         const std::string& undo_name);

// After a committed change: "window.refreshEditor?.()" in the owner's
// window when it is open (its failure is returned; the change stays), then
// the document's other windows.
[[nodiscard]] Result<void> refresh_owner_windows(App& app, const std::string& owner);

} // namespace kesmo::app
