/*
 * Stores whether a branch of the element tree is expanded, first in the project manifest and then
 * in the in-memory record. The record changes only after the edit has succeeded, so a failed edit
 * leaves it as it was.
 */
#include <kesmo/project/elements/pane_expansion.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/tree/expansion_record.hpp>

namespace kesmo::project {

Result<void> set_element_tree_expansion(ExpansionRecord& record, Project& project,
                                        std::int64_t scene_id, std::int64_t layer,
                                        std::optional<std::int64_t> element_id, bool expanded) {
    if (layer != 0 && layer != 1)
        return fail("Invalid element layer");
    BranchKey key{layer == 1 ? LayerKind::Across : LayerKind::Main, scene_id, element_id};
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            if (!set_branch_expanded(document, key, expanded))
                return fail("The element branch changed");
            return {};
        }));
    // The counter rises only when the commit reports true, while the expanded state is stored
    // either way.
    if (commit_without_history(project, outcome))
        ++record.change_count;
    record.expanded.insert_or_assign(key, expanded);
    return {};
}

} // namespace kesmo::project
