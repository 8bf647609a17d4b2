/*
 * Gathers selected elements from a layer's JSON tree together with the animations that belong to
 * them. The tree walk fills the elements and their origins first, since the timeline pass keeps an
 * animation only if its owner's ID lies in one of the gathered subtrees. The project overload
 * reads the manifest, finds the scene and hands it to the same collector.
 */
#include <algorithm>
#include <set>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/layer_copy.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

namespace kesmo::project {

namespace {

// Walks in document order and stops at a selected element, so a selected descendant is not copied
// a second time: with ids 5 and 7, and 7 inside 5, only 5 is pushed. Elements and origins grow
// together and share an index.
void collect_selected_elements(const json::Value& node, std::span<const std::int64_t> ids,
                               CopiedOrigin origin, CopiedLayer& copy) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return;
    for (const json::Value& child : children->as_array()) {
        const std::optional<std::int64_t> id = integer_id(child);
        if (id && std::find(ids.begin(), ids.end(), *id) != ids.end()) {
            copy.elements.push_back(child);
            copy.origins.push_back(origin);
        } else if (id) {
            // The nearest parent with an ID becomes the origin. A parent without one resets it to
            // the default instead of passing on an older ancestor.
            collect_selected_elements(child, ids, CopiedOrigin{true, *id}, copy);
        } else {
            collect_selected_elements(child, ids, CopiedOrigin{}, copy);
        }
    }
}

Result<std::int64_t> object_id(const json::Value& object) {
    if (auto id = integer_id(object))
        return *id;
    return fail("Missing object ID");
}

std::int64_t layout_id(const json::Value& entry, std::string_view key) {
    const json::Value* value = entry.find(key);
    return value ? value->as_integer().value_or(0) : 0;
}

} // namespace

Result<CopiedLayer> collect_layer_elements(const json::Value& layer,
                                           std::span<const std::int64_t> ids) {
    CopiedLayer copy;
    collect_selected_elements(layer, ids, CopiedOrigin{}, copy);
    if (copy.elements.empty())
        return fail("Select elements on the main scene layer");

    // Includes IDs from inside the copied subtrees, so animations of nested children come along
    // too.
    std::set<std::int64_t> copied;
    for (const json::Value& element : copy.elements)
        for (const std::int64_t id : collect_tree_ids(element))
            copied.insert(id);
    if (const json::Value* timelines = layer.at_pointer("/timelines/timelines");
        timelines && timelines->is_array())
        for (const json::Value& timeline : timelines->as_array()) {
            const json::Value* entries = timeline.find("respAnims");
            if (!entries || !entries->is_array())
                continue;
            for (const json::Value& entry : entries->as_array()) {
                const json::Value* animations = entry.find("animations");
                if (!animations || !animations->is_array())
                    continue;
                for (const json::Value& animation : animations->as_array()) {
                    const json::Value* owner = animation.find("element_id");
                    const auto id = owner ? owner->as_integer() : std::nullopt;
                    if (!id || !copied.contains(*id))
                        continue;
                    // Looked up only once an animation matches, so a timeline without an ID fails
                    // the copy only when something is taken from it.
                    const std::int64_t timeline_id = KESMO_TRY(object_id(timeline));
                    copy.animations.push_back(CopiedAnimation{
                        timeline_id,
                        LayoutPair{layout_id(entry, "hLayoutId"), layout_id(entry, "vLayoutId")},
                        animation});
                }
            }
        }
    copy.source_scene_id = KESMO_TRY(object_id(layer));
    return copy;
}

Result<CopiedLayer> copy_scene_elements(const Project& project, std::int64_t scene_id,
                                        std::span<const std::int64_t> ids) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    // The scene pointer refers into document, which therefore has to outlive the collection.
    const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    return collect_layer_elements(*scene, ids);
}

} // namespace kesmo::project
