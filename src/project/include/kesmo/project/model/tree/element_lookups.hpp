#pragma once

// Finding elements and layers in a document tree. Every edit that names an
// element by id starts here, so malformed trees (a `children` that is no
// list, an id written 2.0) must read as "nothing there", never as an error.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// The first element under `node` (not `node` itself) with integer `id`,
// searching depth first in document order: a child's subtree is done before
// its next sibling is looked at. Null when none.
[[nodiscard]] json::Value* find_element_by_id(json::Value& node, std::int64_t id);
[[nodiscard]] const json::Value* find_element_by_id(const json::Value& node, std::int64_t id);

// find_element_by_id, failing with "Unknown element" when there is none.
[[nodiscard]] Result<json::Value*> require_element(json::Value& node, std::int64_t id);
[[nodiscard]] Result<const json::Value*> require_element(const json::Value& node, std::int64_t id);

// The group that directly holds the element with integer `id` below
// `node`, depth first: the holder's integer `id` when it is a group (type
// 6), 0 when it is anything else (the element lies at the top of its
// layer). Nothing when the element is not in the tree, or its group has no
// integer id.
[[nodiscard]] std::optional<std::int64_t> find_parent_group(const json::Value& node,
                                                            std::int64_t id);

// An element found in a tree with what its place says about it: locked
// when it or a group around it is locked; `parent_id` is the id of the
// group holding it, or the id given for the tree's own node.
struct TreeNode {
    const json::Value* element = nullptr;
    bool locked = false;
    std::int64_t parent_id = 0;
};

// The element with integer `id` below `node`, depth first in document
// order. `locked_above` says the node itself lies in a locked group and
// `node_id` is what a child of the node reports as its parent (a group
// without an integer id passes 0 on).
[[nodiscard]] std::optional<TreeNode> find_tree_node(const json::Value& node, std::int64_t id,
                                                     bool locked_above = false,
                                                     std::int64_t node_id = 0);

// The layer container of a scene: the element of `scenes` whose integer `id`
// is the scene id, or the first element of `acrossScenes`. Nothing when
// there is none.
[[nodiscard]] json::Value* find_layer_container(json::Value& document, std::int64_t scene_id,
                                                LayerKind layer);
[[nodiscard]] const json::Value* find_layer_container(const json::Value& document,
                                                      std::int64_t scene_id, LayerKind layer);

// The scene of `scenes` with the integer id, failing with "Unknown scene"
// when there is none.
[[nodiscard]] Result<json::Value*> require_scene(json::Value& document, std::int64_t scene_id);
[[nodiscard]] Result<const json::Value*> require_scene(const json::Value& document,
                                                       std::int64_t scene_id);
// Its position in `scenes`, likewise.
[[nodiscard]] Result<std::size_t> require_scene_index(const json::Value& document,
                                                      std::int64_t scene_id);

// (id, name) of each element under `node`, parents before their children;
// a non-integer id reads -1, a non-string name "".
[[nodiscard]] std::vector<std::pair<std::int64_t, std::string>>
walk_element_names(const json::Value& node);

// Every name in a layer, the layer's own last ("" if no string): naming an
// element in one layer of a scene treats these of the other layer as taken.
[[nodiscard]] std::vector<std::string> collect_element_names(const json::Value& node);

// The integer `id` of an object, or nothing.
[[nodiscard]] std::optional<std::int64_t> integer_id(const json::Value& object);

// ---------------------------------------------------------------------------
// Paths

// Where an element lies below a layer container: `path` is "/children/" and
// the index for each level (/children/2/children/0), `parent_path` the same
// for its parent (empty for a top-level element), `index` its place in the
// parent's `children`.
struct ElementPath {
    std::string path;
    std::string parent_path;
    std::size_t index = 0;

    friend bool operator==(const ElementPath&, const ElementPath&) = default;
};

// The path of the element with the id below a node, in the order of
// find_element_by_id, each path starting with `prefix`; nothing when none.
[[nodiscard]] std::optional<ElementPath> find_element_path(const json::Value& node, std::int64_t id,
                                                           std::string_view prefix = {});

// One path per id, in the order of the ids. Fails with "Unknown element" at
// the first id that is not found.
[[nodiscard]] Result<std::vector<ElementPath>> locate_elements(const json::Value& container,
                                                               std::span<const std::int64_t> ids);

// The path of an element that may be edited: neither it nor a group around
// it is locked (`isLocked` true). A locked child of the node itself fails
// with "The element or its parent is locked"; any other element that is
// missing, locked or inside a locked group with "Unknown or locked element".
[[nodiscard]] Result<ElementPath> locate_element(const json::Value& node, std::int64_t id,
                                                 std::string_view prefix = {},
                                                 bool inside_locked = false);

// Shows the element at a path below a container together with the
// ancestors that hide it: from the element outwards, each `isVisible` that
// is false becomes true, up to the first value that is missing or not
// explicitly hidden.
void reveal_element_path(json::Value& container, std::string_view path);

// ---------------------------------------------------------------------------
// Selections

// A list of integers (the ids of an operation's arguments); fails with
// "Expected a list of IDs" for a missing value, one that is no array, or an
// item that is no integer.
[[nodiscard]] Result<std::vector<std::int64_t>> read_id_list(const json::Value* list);

// The elements an operation's arguments select, in their order: the
// integers of `element_ids` ("Invalid element ID" at an item that is no
// integer; "Select distinct elements" for none or a repeated id), else the
// integer `element_id`; "Missing element IDs" without either.
[[nodiscard]] Result<std::vector<std::int64_t>> argument_element_ids(const json::Value& arguments);

// Selected siblings: the path of their common parent and their indices in
// it, ascending.
struct SiblingSelection {
    std::string parent_path;
    std::vector<std::size_t> indices;

    friend bool operator==(const SiblingSelection&, const SiblingSelection&) = default;
};

// Locates each selected element (locate_element's messages) and fails with
// "Choose siblings of one parent" when they have different parents.
[[nodiscard]] Result<SiblingSelection> selected_siblings(const json::Value& container,
                                                         std::span<const std::int64_t> ids);

// ---------------------------------------------------------------------------
// Ids and references

// The integer `element_id` members of a list of records, in order; records
// without one are passed over.
[[nodiscard]] std::vector<std::int64_t> collect_element_ids(const json::Value& records);

// An id for a new element of a container: the larger of the highest id in
// use plus one (1 without elements) and the container's `nextChildId` (1000
// when missing or no integer). Fails with "No available IDs" above
// 2147483646. (next_object_id is the element-creation allocator, with its
// own message.)
[[nodiscard]] Result<std::int64_t> next_free_element_id(const json::Value& container);

// Old element id to new.
using ElementIdMap = std::map<std::int64_t, std::int64_t>;

// Gives the element and then each element below it, in pre-order, the next
// id (written as an integer), records old id (-1 without one) to new in the
// map and counts `next_id` up. Fails with "Unable to allocate unique element
// IDs" when the next id passes 2147483646 or an old id is in the map
// already.
[[nodiscard]] Result<void> reassign_element_ids(json::Value& element, std::int64_t& next_id,
                                                ElementIdMap& ids);

// Whether a value refers to one of the elements: an `element_id` member
// holding one of the ids, as an integer (plain form, for the scene's own
// layer) or, with `array_form`, as a one-integer array (the across-scene
// layer). Arrays and objects are searched all through, except the values of
// `element_id`, `speechSource` and `action_data` members.
[[nodiscard]] bool value_refers_to_element(const json::Value& value,
                                           const std::set<std::int64_t>& ids, bool array_form);

// {element_id, layer ("main" or "across"), name, scene_id}: how operations
// report an element they made or moved; the id and name are copies of the
// element's (null when missing).
[[nodiscard]] json::Value element_reference(const json::Value& element, std::int64_t scene_id,
                                            LayerKind layer);

} // namespace kesmo::project
