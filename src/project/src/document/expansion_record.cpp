/*
 * Orders branch keys by layer, then scene, then element.
 */
#include <kesmo/project/document/expansion_record.hpp>

namespace kesmo::project {

namespace {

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
    // false sorts before true, so a key without an element precedes any with one, even a negative
    // id. The value_or(0) below therefore never mixes an absent id with a real 0.
    if (auto order = a.element_id.has_value() <=> b.element_id.has_value(); order != 0)
        return order;
    return a.element_id.value_or(0) <=> b.element_id.value_or(0);
}

} // namespace kesmo::project
