/*
 * Finds layers and elements by walking `children` arrays, and lists the names below a node. For
 * the across layer the first `acrossScenes` record is taken whatever the scene id, while the main
 * layer is matched by id in `scenes`. A missing or non-array member gives null or an empty walk,
 * not an error. The lookups return pointers into the caller's document, so edits through them
 * change it directly.
 */
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/organisation/element_tree.hpp>

namespace kesmo::project {

namespace {

// V is deduced with or without const, so both public overloads share one search and get a pointer
// of matching constness.
template <class V>
V* find_container(V& document, std::int64_t scene_id, LayerKind layer) {
    auto* list = document.find(layer == LayerKind::Across ? "acrossScenes" : "scenes");
    if (!list || !list->is_array())
        return nullptr;
    auto& records = list->as_array();
    if (layer == LayerKind::Across)
        return records.empty() ? nullptr : &records.front();
    for (auto& scene : records)
        if (integer_id(scene) == scene_id)
            return &scene;
    return nullptr;
}

std::string name_of(const json::Value& node) {
    const json::Value* name = node.find("name");
    return name && name->is_string() ? name->as_string() : std::string();
}

// Lists each child before its own children and leaves out the starting node. A child without an
// integer id is listed as -1, one without a string name as an empty string.
void walk(const json::Value& node, std::vector<std::pair<std::int64_t, std::string>>& names) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return;
    for (const json::Value& child : children->as_array()) {
        names.emplace_back(integer_id(child).value_or(-1), name_of(child));
        walk(child, names);
    }
}

} // namespace

std::optional<std::int64_t> integer_id(const json::Value& object) {
    return integer_at(object, "id");
}

// Depth first, without testing `node` itself; if an id occurs twice, the first in document order
// wins.
const json::Value* find_element_by_id(const json::Value& node, std::int64_t id) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return nullptr;
    for (const json::Value& child : children->as_array()) {
        if (integer_id(child) == id)
            return &child;
        if (const json::Value* found = find_element_by_id(child, id))
            return found;
    }
    return nullptr;
}

json::Value* find_element_by_id(json::Value& node, std::int64_t id) {
    // The cast only takes back the const added in this call.
    return const_cast<json::Value*>(find_element_by_id(std::as_const(node), id));
}

json::Value* find_layer_container(json::Value& document, std::int64_t scene_id, LayerKind layer) {
    return find_container(document, scene_id, layer);
}

const json::Value* find_layer_container(const json::Value& document, std::int64_t scene_id,
                                        LayerKind layer) {
    return find_container(document, scene_id, layer);
}

std::vector<std::pair<std::int64_t, std::string>> walk_element_names(const json::Value& node) {
    std::vector<std::pair<std::int64_t, std::string>> names;
    walk(node, names);
    return names;
}

std::vector<std::string> collect_element_names(const json::Value& node) {
    std::vector<std::string> names;
    for (auto& [id, name] : walk_element_names(node))
        names.push_back(std::move(name));
    // The node's own name comes last, after those of its descendants.
    names.push_back(name_of(node));
    return names;
}

} // namespace kesmo::project
