#include <kesmo/project/document/expansion_record.hpp>
#include <kesmo/project/elements/pane_expansion.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view expanded_member = "expanded_elementpane";

} // namespace

json::Value* find_element_branch(json::Value& document, const BranchKey& key) {
    json::Value* branch = find_layer_container(document, key.scene_id, key.layer);
    if (branch && key.element_id)
        branch = find_element_by_id(*branch, *key.element_id);
    if (!branch)
        return nullptr;
    const json::Value* children = branch->find("children");
    bool has_children = children && children->is_array() && !children->as_array().empty();
    return has_children ? branch : nullptr;
}

Result<void> set_element_tree_expansion(ExpansionRecord& record, Project& project,
                                        std::int64_t scene_id, std::int64_t layer,
                                        std::optional<std::int64_t> element_id, bool expanded) {
    if (layer != 0 && layer != 1)
        return fail("Invalid element layer");
    BranchKey key{layer == 1 ? LayerKind::Across : LayerKind::Main, scene_id, element_id};
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            json::Value* branch = find_element_branch(document, key);
            if (!branch)
                return fail("The element branch changed");
            branch->as_object().set(expanded_member, expanded);
            return {};
        }));
    if (commit_without_history(project, outcome))
        ++record.change_count;
    record.expanded.insert_or_assign(key, expanded);
    return {};
}

Result<void> apply_expansion_record(json::Value& document, const ExpansionRecord& record) {
    for (const auto& [key, expanded] : record.expanded)
        if (json::Value* branch = find_element_branch(document, key))
            branch->as_object().set(expanded_member, expanded);
    return {};
}

} // namespace kesmo::project
