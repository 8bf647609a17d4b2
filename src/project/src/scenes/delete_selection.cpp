/*
 * Deletes a selection that may mix elements of one scene with elements of the across layer. The
 * selection is checked and split first, then each part runs as its own operation on a working
 * copy, so the second operation sees the result of the first. The project passed in stays as it
 * was.
 */
#include <set>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/organisation/across_layer_operations.hpp>
#include <kesmo/project/organisation/across_references.hpp>
#include <kesmo/project/scenes/delete_selection.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

namespace kesmo::project {

Result<Project> delete_across_elements(const Project& project, std::int64_t scene_id,
                                       std::span<const SelectedEntry> selection) {
    const EditableSelection split =
        KESMO_TRY(check_editable_selection(project, scene_id, selection));
    Project current = clone_project(project);
    bool changed = false;
    if (!split.main_ids.empty()) {
        // Collected before the scene operation, which needs these ids to drop the scene's
        // animations of across elements.
        std::set<std::int64_t> across_removed;
        if (!split.across_ids.empty()) {
            const json::Value document = KESMO_TRY(read_manifest_document(current));
            across_removed = collect_removed_ids(document.find("acrossScenes")->as_array().front(),
                                                 split.across_ids);
        }
        auto outcome = KESMO_TRY(scene_operation(
            current, scene_id, scene_edit::DeleteElements{split.main_ids}, across_removed));
        changed = commit_without_history(current, outcome) || changed;
    }
    if (!split.across_ids.empty()) {
        auto outcome = KESMO_TRY(
            across_layer_operation(current, "delete_element", scene_id, split.across_ids));
        // The commit stands left of the || so that it still runs when changed is already true.
        changed = commit_without_history(current, outcome) || changed;
    }
    if (!changed)
        return fail("No elements were removed");
    return current;
}

} // namespace kesmo::project
