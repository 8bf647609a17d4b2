/*
 * Stores in the document whether a branch of the element tree is expanded. A BranchKey names the
 * branch by layer, scene and optional element, find_element_branch resolves it, and
 * set_branch_expanded writes the flag on the record it finds. The comparison gives the keys a
 * fixed order.
 */
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/model/tree/expansion_record.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view expanded_member = "expanded_elementpane";

// Sorts the across-scene layer first.
int layer_rank(LayerKind layer) {
    return layer == LayerKind::Across ? 0 : 1;
}

} // namespace

std::strong_ordering operator<=>(const BranchKey& a, const BranchKey& b) {
    if (auto order = layer_rank(a.layer) <=> layer_rank(b.layer); order != 0)
        return order;
    if (auto order = a.scene_id <=> b.scene_id; order != 0)
        return order;
    // A key without an element sorts before the keys of elements in the same scene, which also
    // keeps it distinct from element id 0.
    if (auto order = a.element_id.has_value() <=> b.element_id.has_value(); order != 0)
        return order;
    return a.element_id.value_or(0) <=> b.element_id.value_or(0);
}

json::Value* find_element_branch(json::Value& document, const BranchKey& key) {
    json::Value* branch = find_layer_container(document, key.scene_id, key.layer);
    if (branch && key.element_id)
        branch = find_element_by_id(*branch, *key.element_id);
    if (!branch)
        return nullptr;
    const json::Value* children = branch->find("children");
    // A node without children is no branch, so it never receives the flag.
    bool has_children = children && children->is_array() && !children->as_array().empty();
    return has_children ? branch : nullptr;
}

bool set_branch_expanded(json::Value& document, const BranchKey& key, bool expanded) {
    json::Value* branch = find_element_branch(document, key);
    if (!branch)
        return false;
    branch->as_object().set(expanded_member, expanded);
    return true;
}

Result<void> apply_expansion_record(json::Value& document, const ExpansionRecord& record) {
    // Keys that don't resolve to a branch are skipped, so the call succeeds even if nothing was
    // changed.
    for (const auto& [key, expanded] : record.expanded)
        (void)set_branch_expanded(document, key, expanded);
    return {};
}

} // namespace kesmo::project
