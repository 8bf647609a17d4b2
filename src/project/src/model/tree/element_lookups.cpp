/*
 * Finds scenes, layer containers and elements in a project document held as JSON, and reads,
 * checks and allocates element ids. Elements nest through `children` arrays, so the searches
 * recurse depth-first and answer with a pointer into the document, a JSON pointer path with a
 * sibling index, or a failure. The selection helpers build on the path search, while
 * next_free_element_id yields a start value of the kind reassign_element_ids counts up from.
 * Returned pointers refer into the document's own arrays, so they must not be kept across changes
 * to those arrays.
 */
#include <algorithm>
#include <limits>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/object_ids.hpp>

namespace kesmo::project {

namespace {

// V is json::Value or its const form, so one body serves both public overloads. The across-scene
// layer ignores scene_id and takes the first record of its list; otherwise the scene is matched by
// id. Null stands for a missing list, an empty one or an unknown id.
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

// A missing or non-string name reads as an empty string, so a nameless node still gets its entry
// in the name lists.
std::string name_of(const json::Value& node) {
    const json::Value* name = node.find("name");
    return name && name->is_string() ? name->as_string() : std::string();
}

// Lists each child before its own descendants and leaves out the starting node. A child without an
// integer id is entered as -1.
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

// The result is empty when there is no integer id. An empty optional never equals a number, so the
// searches pass over such a node but still look through its children.
std::optional<std::int64_t> integer_id(const json::Value& object) {
    return integer_at(object, "id");
}

namespace {

// The positions in the nested `children` lists that lead to the element,
// outermost first: copies inside the tree may share containers, so the
// element is reached again by its place, not by its address.
bool element_path(const json::Value& node, std::int64_t id, std::vector<std::size_t>& path) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return false;
    const json::Array& list = children->as_array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The index goes on before the descent and comes off only when that child's subtree has
        // failed, so on success the path is the whole trail. The first child of the third child
        // gives {2, 0}.
        path.push_back(i);
        if (integer_id(list[i]) == id || element_path(list[i], id, path))
            return true;
        path.pop_back();
    }
    return false;
}

// The element at a path, through the accessors of the node's constness.
template <class Node>
Node* element_at(Node& node, const std::vector<std::size_t>& path) {
    // The path must come from element_path on the same unchanged tree, because neither the
    // `children` lookup nor the index is checked here.
    Node* at = &node;
    for (std::size_t i : path)
        at = &at->find("children")->as_array()[i];
    return at;
}

} // namespace

// Only descendants are searched: the starting node's own id gives null unless an element below it
// has the same id.
const json::Value* find_element_by_id(const json::Value& node, std::int64_t id) {
    std::vector<std::size_t> path;
    return element_path(node, id, path) ? element_at(node, path) : nullptr;
}

json::Value* find_element_by_id(json::Value& node, std::int64_t id) {
    std::vector<std::size_t> path;
    return element_path(node, id, path) ? element_at(node, path) : nullptr;
}

// Turns the null of the lookup into a failure that callers can pass on with KESMO_TRY; a
// successful result is therefore never null.
Result<json::Value*> require_element(json::Value& node, std::int64_t id) {
    if (json::Value* element = find_element_by_id(node, id))
        return element;
    return fail("Unknown element");
}

Result<const json::Value*> require_element(const json::Value& node, std::int64_t id) {
    if (const json::Value* element = find_element_by_id(node, id))
        return element;
    return fail("Unknown element");
}

namespace {

// Found: the holder's id, or nothing for a group holder without one.
std::optional<std::optional<std::int64_t>> parent_group_below(const json::Value& node,
                                                              std::int64_t id) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return std::nullopt;
    for (const json::Value& child : children->as_array()) {
        if (integer_id(child) == id) {
            const json::Value* type = node.find("type");
            // Type 6 marks a group. An element held by a group with id 7 gives 7, while one held
            // by any other kind of node gives 0.
            if (type && type->as_integer() == 6)
                return std::optional<std::int64_t>(integer_id(node));
            return std::optional<std::int64_t>(0);
        }
        if (auto found = parent_group_below(child, id))
            return found;
    }
    return std::nullopt;
}

} // namespace

// An empty result covers two cases, an unknown element and a group holder without an id. A 0 means
// that the element was found but its holder is not a group.
std::optional<std::int64_t> find_parent_group(const json::Value& node, std::int64_t id) {
    auto found = parent_group_below(node, id);
    return found ? *found : std::nullopt;
}

// The lock state accumulates on the way down, so an element inside a locked parent is reported as
// locked even if its own flag is unset. `node_id` is recorded as the holder of the direct
// children; deeper elements get the id of their own holder, or 0 if it has none.
std::optional<TreeNode> find_tree_node(const json::Value& node, std::int64_t id, bool locked_above,
                                       std::int64_t node_id) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return std::nullopt;
    for (const json::Value& child : children->as_array()) {
        const json::Value* flag = child.find("isLocked");
        const bool locked = locked_above || (flag && flag->is_true());
        const std::optional<std::int64_t> child_id = integer_id(child);
        if (child_id == id)
            return TreeNode{&child, locked, node_id};
        if (auto found = find_tree_node(child, id, locked, child_id.value_or(0)))
            return found;
    }
    return std::nullopt;
}

json::Value* find_layer_container(json::Value& document, std::int64_t scene_id, LayerKind layer) {
    return find_container(document, scene_id, layer);
}

const json::Value* find_layer_container(const json::Value& document, std::int64_t scene_id,
                                        LayerKind layer) {
    return find_container(document, scene_id, layer);
}

Result<json::Value*> require_scene(json::Value& document, std::int64_t scene_id) {
    if (json::Value* scene = find_container(document, scene_id, LayerKind::Main))
        return scene;
    return fail("Unknown scene");
}

Result<const json::Value*> require_scene(const json::Value& document, std::int64_t scene_id) {
    if (const json::Value* scene = find_container(document, scene_id, LayerKind::Main))
        return scene;
    return fail("Unknown scene");
}

Result<std::size_t> require_scene_index(const json::Value& document, std::int64_t scene_id) {
    const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    // The pointer refers to an item of the `scenes` array itself, so its distance from the array's
    // start is the index: the third scene gives 2. The list needs no check here because
    // require_scene has already found the scene in it.
    return static_cast<std::size_t>(scene - document.find("scenes")->as_array().data());
}

std::vector<std::pair<std::int64_t, std::string>> walk_element_names(const json::Value& node) {
    std::vector<std::pair<std::int64_t, std::string>> names;
    walk(node, names);
    return names;
}

std::vector<std::string> collect_element_names(const json::Value& node) {
    std::vector<std::string> names;
    // The list is a temporary that lives until the loop ends and has no other user, so its strings
    // can be moved out. The node's own name, which the walk leaves out, is added last.
    for (auto& [id, name] : walk_element_names(node))
        names.push_back(std::move(name));
    names.push_back(name_of(node));
    return names;
}

} // namespace kesmo::project

namespace kesmo::project {

namespace {

// One below the largest signed 32-bit value. Both next_free_element_id and reassign_element_ids
// refuse to hand out anything higher.
constexpr std::int64_t highest_element_id = 2147483646;
constexpr std::int64_t default_next_child_id = 1000;

// With the prefix /children/2 and index 0 the result is /children/2/children/0, a JSON pointer
// that at_pointer can resolve.
std::string child_path(std::string_view prefix, std::size_t index) {
    return std::string(prefix) + "/children/" + std::to_string(index);
}

bool is_locked(const json::Value& element) {
    const json::Value* flag = element.find("isLocked");
    return flag && flag->is_true();
}

} // namespace

// Returns the element's path, the path of its parent and its index among the siblings. Locks play
// no part here; locate_element is the variant that respects them.
std::optional<ElementPath> find_element_path(const json::Value& node, std::int64_t id,
                                             std::string_view prefix) {
    const json::Array* children = json::array_at(&node, "children");
    if (!children)
        return std::nullopt;
    for (std::size_t i = 0; i < children->size(); ++i) {
        const json::Value& child = (*children)[i];
        std::string path = child_path(prefix, i);
        if (integer_id(child) == id)
            return ElementPath{std::move(path), std::string(prefix), i};
        if (auto found = find_element_path(child, id, path))
            return found;
    }
    return std::nullopt;
}

// One unknown id fails the whole call. The paths keep the order of `ids`, and a repeated id gives
// a repeated path.
Result<std::vector<ElementPath>> locate_elements(const json::Value& container,
                                                 std::span<const std::int64_t> ids) {
    std::vector<ElementPath> paths;
    for (std::int64_t id : ids) {
        std::optional<ElementPath> path = find_element_path(container, id);
        if (!path)
            return fail("Unknown element");
        paths.push_back(std::move(*path));
    }
    return paths;
}

// Searches like find_element_path but refuses an element that is locked itself or lies below a
// locked one. Passing `inside_locked` as true treats everything under the node as locked.
Result<ElementPath> locate_element(const json::Value& node, std::int64_t id,
                                   std::string_view prefix, bool inside_locked) {
    const json::Array* children = json::array_at(&node, "children");
    for (std::size_t i = 0; children && i < children->size(); ++i) {
        const json::Value& child = (*children)[i];
        std::string path = child_path(prefix, i);
        const bool locked = inside_locked || is_locked(child);
        if (integer_id(child) == id) {
            // This message reaches the caller only for a direct child of the starting node. Deeper
            // down, the loop one level up drops the failure and goes on, so a nested locked
            // element ends with the general message at the bottom.
            if (locked)
                return fail("The element or its parent is locked");
            return ElementPath{std::move(path), std::string(prefix), i};
        }
        // A failure below a child is not the answer: the next sibling may
        // still hold the element.
        if (auto found = locate_element(child, id, path, locked))
            return found;
    }
    return fail("Unknown or locked element");
}

// Climbs from the element towards the container and makes each hidden level visible. It stops at
// the first level that is already visible or has no boolean flag, so hidden levels above that one
// stay hidden.
void reveal_element_path(json::Value& container, std::string_view path) {
    constexpr std::string_view level = "/children/";
    while (true) {
        json::Value* element = container.at_pointer(path);
        json::Value* visible = element ? element->find("isVisible") : nullptr;
        if (!visible || !visible->is_bool() || visible->as_bool())
            return;
        *visible = true;
        // The last /children/ begins the element's own step, and cutting there leaves its parent:
        // /children/2/children/0 becomes /children/2. A cut at 0 means that the parent is the
        // container itself, whose flag is not touched.
        const std::size_t cut = path.rfind(level);
        if (cut == std::string_view::npos || cut == 0)
            return;
        path = path.substr(0, cut);
    }
}

// One item that is not an integer fails the whole list. Empty lists and repeated ids are accepted
// here, unlike in argument_element_ids.
Result<std::vector<std::int64_t>> read_id_list(const json::Value* list) {
    if (!list || !list->is_array())
        return fail("Expected a list of IDs");
    std::vector<std::int64_t> ids;
    for (const json::Value& item : list->as_array()) {
        std::optional<std::int64_t> id = item.as_integer();
        if (!id)
            return fail("Expected a list of IDs");
        ids.push_back(*id);
    }
    return ids;
}

// An `element_ids` array takes precedence over `element_id`. Once it is present, an empty or
// invalid one fails the call and the single id is not tried.
Result<std::vector<std::int64_t>> argument_element_ids(const json::Value& arguments) {
    if (const json::Array* listed = json::array_at(&arguments, "element_ids")) {
        std::vector<std::int64_t> ids;
        for (const json::Value& item : *listed) {
            std::optional<std::int64_t> id = item.as_integer();
            if (!id)
                return fail("Invalid element ID");
            ids.push_back(*id);
        }
        // The set drops repeats, so {4, 7, 4} leaves two distinct ids against three given and is
        // refused.
        const std::set<std::int64_t> distinct(ids.begin(), ids.end());
        if (ids.empty() || distinct.size() != ids.size())
            return fail("Select distinct elements");
        return ids;
    }
    if (std::optional<std::int64_t> id = json::integer_at(&arguments, "element_id"))
        return std::vector<std::int64_t>{*id};
    return fail("Missing element IDs");
}

Result<SiblingSelection> selected_siblings(const json::Value& container,
                                           std::span<const std::int64_t> ids) {
    SiblingSelection selection;
    bool first = true;
    for (std::int64_t id : ids) {
        ElementPath path = KESMO_TRY(locate_element(container, id));
        // The first id settles the parent and the others must share it: /children/1 and
        // /children/3 go together, /children/1 and /children/2/children/0 do not.
        if (!first && path.parent_path != selection.parent_path)
            return fail("Choose siblings of one parent");
        first = false;
        selection.parent_path = std::move(path.parent_path);
        selection.indices.push_back(path.index);
    }
    // The indices come out in ascending order whatever order the ids had, so they can't be matched
    // with `ids` by position.
    std::sort(selection.indices.begin(), selection.indices.end());
    return selection;
}

// Gathers the ids in record order, repeats included. Records without an integer element_id are
// skipped, and a value that is not an array gives an empty list.
std::vector<std::int64_t> collect_element_ids(const json::Value& records) {
    std::vector<std::int64_t> ids;
    if (records.is_array())
        for (const json::Value& record : records.as_array())
            if (std::optional<std::int64_t> id = json::integer_at(&record, "element_id"))
                ids.push_back(*id);
    return ids;
}

// Takes the larger of one past the highest id in use and the stored nextChildId: with 41 as the
// highest id, a nextChildId of 30 gives 42 and one of 60 gives 60. The container is not updated,
// so asking twice gives the same id.
Result<std::int64_t> next_free_element_id(const json::Value& container) {
    std::int64_t top = 1;
    if (const json::Array* children = json::array_at(&container, "children");
        children && !children->empty()) {
        std::int64_t highest = std::numeric_limits<std::int64_t>::min();
        for (const json::Value& child : *children)
            highest = max_element_id(child, highest);
        // This must be tested before the addition, since adding 1 to the largest 64-bit value
        // would be signed overflow, which is undefined.
        if (highest == std::numeric_limits<std::int64_t>::max())
            return fail("No available IDs");
        top = highest + 1;
    }
    const std::int64_t floor =
        json::integer_at(&container, "nextChildId").value_or(default_next_child_id);
    const std::int64_t id = std::max(top, floor);
    if (id > highest_element_id)
        return fail("No available IDs");
    return id;
}

// Numbers the element first and then its descendants, noting each old id with its new one in
// `ids`. With next_id at 50, element 4 holding 5 and 6 becomes 50, 51 and 52, and next_id ends at
// 53. A failure part-way leaves the changes made so far in the element, the counter and the map.
Result<void> reassign_element_ids(json::Value& element, std::int64_t& next_id, ElementIdMap& ids) {
    // An element without an integer id is entered as -1, so a second one under the same map counts
    // as a duplicate and fails.
    const std::int64_t old_id = integer_id(element).value_or(-1);
    if (next_id > highest_element_id || ids.contains(old_id) || !element.is_object())
        return fail("Unable to allocate unique element IDs");
    element.as_object().set("id", json::Value::integer(next_id));
    ids.emplace(old_id, next_id);
    ++next_id;
    if (json::Array* children = json::array_at(&element, "children"))
        for (json::Value& child : *children)
            KESMO_TRY(reassign_element_ids(child, next_id, ids));
    return {};
}

// Looks through nested arrays and objects for an `element_id` member that names one of `ids`, and
// stops at the first match.
bool value_refers_to_element(const json::Value& value, const std::set<std::int64_t>& ids,
                             bool array_form) {
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            if (value_refers_to_element(item, ids, array_form))
                return true;
        return false;
    }
    if (!value.is_object())
        return false;
    for (const auto& [name, member] : value.as_object()) {
        if (name == "element_id") {
            const json::Value* id = &member;
            // In array form only a list of exactly one id counts: [12] can match 12, while a plain
            // 12 or [12, 13] is passed over.
            if (array_form) {
                if (!member.is_array() || member.as_array().size() != 1)
                    continue;
                id = &member.as_array().front();
            }
            if (std::optional<std::int64_t> number = id->as_integer();
                number && ids.contains(*number))
                return true;
            continue;
        }
        // These two members are not searched, so an id that occurs only inside them does not count
        // as a reference.
        if (name == "speechSource" || name == "action_data")
            continue;
        if (value_refers_to_element(member, ids, array_form))
            return true;
    }
    return false;
}

json::Value element_reference(const json::Value& element, std::int64_t scene_id, LayerKind layer) {
    // A missing id or name still gets its key in the reference, holding a default value.
    auto copy = [&](std::string_view key) {
        const json::Value* member = element.find(key);
        return member ? *member : json::Value();
    };
    return json::Object{{"element_id", copy("id")},
                        {"layer", layer_name(layer)},
                        {"name", copy("name")},
                        {"scene_id", json::Value::integer(scene_id)}};
}

} // namespace kesmo::project
