#include <kesmo/project/behaviours/element_search.hpp>

namespace kesmo::project {

const json::Value* find_child_element(const json::Value& node, std::int64_t id) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return nullptr;
    for (const json::Value& child : children->as_array()) {
        if (const json::Value* child_id = child.find("id");
            child_id && child_id->as_integer() == id)
            return &child;
        if (const json::Value* found = find_child_element(child, id))
            return found;
    }
    return nullptr;
}

json::Value* find_child_element(json::Value& node, std::int64_t id) {
    return const_cast<json::Value*>(find_child_element(std::as_const(node), id));
}

} // namespace kesmo::project
