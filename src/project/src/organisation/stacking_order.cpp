/*
 * Restacks elements inside one layer's JSON tree: either one element to an index or by a named
 * step, or a dragged set relative to a drop target. The drag sorts its elements into tree order,
 * turns the drop position into a parent and an index for each, and hands them one by one to the
 * single move, where the check against moving a group into itself lives. Paths are JSON pointers
 * that can go stale with a removal, so elements are located again by id once the tree has changed.
 * Indices given to the single move count the destination's children without the moved element.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/stacking_order.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {
namespace {

// An empty path stands for the layer root itself, which is how the parent of a top-level element
// is written in these functions.
json::Value* node_at(json::Value& layer, std::string_view path) {
    return path.empty() ? &layer : layer.at_pointer(path);
}

std::size_t child_count(const json::Value& node) {
    const json::Value* children = node.find("children");
    return children != nullptr && children->is_array() ? children->as_array().size() : 0;
}

// The numeric steps of an element path.
std::vector<std::size_t> index_path(std::string_view path) {
    // "/children/2/children/10" gives {2, 10}; kept as numbers, child 2 sorts before child 10,
    // which text would not do. std::stoul throws when a step does not start with a number, so only
    // element paths may come in.
    std::vector<std::size_t> steps;
    constexpr std::string_view step = "/children/";
    while (path.starts_with(step)) {
        path.remove_prefix(step.size());
        const std::size_t end = path.find('/');
        steps.push_back(std::stoul(std::string(path.substr(0, end))));
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end);
    }
    return steps;
}

} // namespace

// Without an integer `parent_id` the element stays under its parent, 0 names the layer root, and
// another id must name a group. The position comes from `order` if that is a string, else from a
// non-negative `index`, else it is the end of the list.
Result<json::Value> move_element_in_stack(json::Value& layer, const json::Value& arguments,
                                          std::int64_t element_id, std::int64_t scene_id,
                                          LayerKind layer_kind) {
    const ElementPath at = KESMO_TRY(locate_element(layer, element_id));
    const json::Value* parent_value = arguments.find("parent_id");
    const std::optional<std::int64_t> parent_id =
        parent_value ? parent_value->as_integer() : std::nullopt;
    std::string destination = at.parent_path;
    if (parent_id.has_value()) {
        const std::int64_t wanted_parent = parent_id.value();
        if (wanted_parent != 0)
            destination = KESMO_TRY(locate_element(layer, wanted_parent)).path;
        else
            destination.clear();
    }
    // The added slash keeps look-alike siblings apart: moving /children/1 is refused for
    // /children/1/children/0 but not for /children/10.
    if (destination == at.path || destination.starts_with(at.path + "/"))
        return fail("A group cannot move into itself or a descendant");
    std::int64_t destination_id = 0;
    if (!destination.empty()) {
        const json::Value& group = *layer.at_pointer(destination);
        const json::Value* type = group.find("type");
        if (type == nullptr || type->as_integer() != static_cast<std::int64_t>(ElementType::Group))
            return fail("Destination must be a group");
        destination_id = integer_id(group).value_or(-1);
    }
    const bool same_parent = destination == at.parent_path;
    // n counts the destination's children without the moved element, so each p from 0 to n is a
    // valid insertion point. In a stack of three, n is 2 for a move within it and 3 for a
    // newcomer.
    std::size_t n = child_count(*node_at(layer, destination));
    if (same_parent)
        --n;
    const std::size_t i = at.index;
    std::size_t p = n;
    const json::Value* order = arguments.find("order");
    const json::Value* index = arguments.find("index");
    if (order != nullptr && order->is_string()) {
        // The steps count from i, the index in the old stack. Of three siblings the middle one (i
        // = 1, n = 2) goes to 2 with "forward" and to 0 with "backward"; the last one stays at
        // min(2, 3) = 2.
        const std::string& word = order->as_string();
        if (word == "back")
            p = 0;
        else if (word == "front")
            p = n;
        else if (word == "forward")
            p = std::min(n, i + 1);
        else if (word == "backward")
            p = i == 0 ? 0 : i - 1;
        else
            return fail("Invalid stacking order");
        // "backward" from a longer list can point past the destination's end.
        if (p > n)
            return fail("Index exceeds the destination stack");
    } else if (const std::optional<std::int64_t> wanted =
                   index ? index->as_integer() : std::nullopt;
               wanted && *wanted >= 0) {
        // A negative or non-integer `index` never gets here and leaves p at the end, so the cast
        // to unsigned keeps the value.
        if (static_cast<std::uint64_t>(*wanted) > n)
            return fail("Index exceeds the destination stack");
        p = static_cast<std::size_t>(*wanted);
    }

    // The reference is built while at.path still leads to the element; after the erase below, that
    // path may name a sibling or nothing.
    json::Value result = element_reference(*layer.at_pointer(at.path), scene_id, layer_kind);
    if (same_parent && p == i) {
        result.as_object().set("changed", false);
        return result;
    }
    json::Value moved = *layer.at_pointer(at.path);
    // A newcomer to a hidden parent becomes hidden too; a visible parent leaves the element's own
    // flag alone.
    if (!same_parent) {
        const json::Value* visible = node_at(layer, destination)->find("isVisible");
        if (visible != nullptr && visible->is_bool() && !visible->as_bool() && moved.is_object())
            moved.as_object().set("isVisible", false);
    }
    json::Array& from = node_at(layer, at.parent_path)->find("children")->as_array();
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(i));
    json::Value* target = &layer;
    // Taking out /children/0 turns a group at /children/2 into /children/1, while its id stays the
    // same. The root has no path to shift and needs no lookup.
    if (destination_id != 0) {
        // The removal may have shifted the destination's path.
        const std::string again = KESMO_TRY(locate_element(layer, destination_id)).path;
        target = layer.at_pointer(again);
    }
    json::Value* children = target->find("children");
    if (children == nullptr || children->is_null())
        children = &target->as_object().set("children", json::Array{});
    json::Array& into = children->as_array();
    into.insert(into.begin() + static_cast<std::ptrdiff_t>(std::min(p, into.size())),
                std::move(moved));
    result.as_object().set("changed", true);
    return result;
}

// A child list runs from back to front, so "above" means the index after the target and "below"
// the target's own index. "inside" inserts at 0 and "last_child" at the end, both with 0 as the id
// of the layer root.
Result<json::Value> drag_elements(json::Value& layer, std::span<const std::int64_t> dragged,
                                  std::int64_t scene_id, LayerKind layer_kind,
                                  const json::Value& arguments) {
    const json::Value* target_value = arguments.find("target_id");
    const std::optional<std::int64_t> target_id =
        target_value ? target_value->as_integer() : std::nullopt;
    if (!target_id)
        return fail("Missing drop target");
    const json::Value* position_value = arguments.find("position");
    if (position_value == nullptr || !position_value->is_string())
        return fail("Missing drop position");
    const std::string& position = position_value->as_string();
    const bool above = position == "above", below = position == "below";
    const bool inside = position == "inside", last_child = position == "last_child";
    if (!above && !below && !inside && !last_child)
        return fail("Invalid drop position");

    struct Dragged {
        std::int64_t id;
        std::vector<std::size_t> steps;
    };
    std::vector<Dragged> kept;
    for (const std::int64_t id : dragged) {
        if (id == *target_id)
            continue;
        kept.push_back({id, index_path(KESMO_TRY(locate_element(layer, id)).path)});
    }
    // Comparing the steps one by one gives tree order, with a parent ahead of its descendants.
    std::sort(kept.begin(), kept.end(), [](const Dragged& a, const Dragged& b) {
        return a.steps != b.steps ? a.steps < b.steps : a.id < b.id;
    });
    // These two positions insert each element at the same spot, where it pushes the earlier ones
    // on, so working backwards keeps the order. Dragging A and B above T inserts B, then A, and
    // yields T, A, B.
    if (inside || above)
        std::reverse(kept.begin(), kept.end());

    bool changed = false;
    json::Array elements;
    for (const Dragged& element : kept) {
        // Each move shifts siblings, so both the element and the target are looked up afresh on
        // every turn.
        const ElementPath at = KESMO_TRY(locate_element(layer, element.id));
        std::string parent;
        std::size_t index = 0;
        if (above || below) {
            std::optional<std::size_t> base;
            // Unless the root is locked, a target among the top-level children is found here, and
            // the empty `parent` already names the root. Otherwise locate_element supplies both
            // parent and index.
            const json::Value* root_locked = layer.find("isLocked");
            if (!(root_locked && root_locked->is_true())) {
                const json::Value* children = layer.find("children");
                if (children != nullptr && children->is_array())
                    for (std::size_t k = 0; k < children->as_array().size(); ++k)
                        if (integer_id(children->as_array()[k]) == target_id) {
                            base = k;
                            break;
                        }
            }
            if (!base) {
                const ElementPath target = KESMO_TRY(locate_element(layer, *target_id));
                parent = target.parent_path;
                base = target.index;
            }
            index = *base + (above ? 1 : 0);
        } else {
            if (*target_id != 0) {
                parent = KESMO_TRY(locate_element(layer, *target_id)).path;
                const json::Value* type = layer.at_pointer(parent)->find("type");
                if (type == nullptr ||
                    type->as_integer() != static_cast<std::int64_t>(ElementType::Group))
                    return fail("The destination must be a group");
            }
            if (last_child) {
                index = child_count(*node_at(layer, parent));
            } else if (at.parent_path == parent) {
                // A direct child of the target stays where it is and does not count as a change;
                // only its reference is reported.
                elements.push_back(
                    element_reference(*layer.at_pointer(at.path), scene_id, layer_kind));
                continue;
            }
        }
        const std::int64_t parent_id =
            parent.empty() ? 0 : integer_id(*layer.at_pointer(parent)).value_or(-1);
        // So far the index counts the element itself, which the single move leaves out. With A, B,
        // T at 0, 1, 2, dropping A above T gives 3, then 2, and the stack becomes B, T, A.
        if (at.parent_path == parent && at.index < index)
            --index;
        json::Value move =
            json::Object{{"parent_id", json::Value::integer(parent_id)},
                         {"index", json::Value::integer(static_cast<std::int64_t>(index))}};
        json::Value record =
            KESMO_TRY(move_element_in_stack(layer, move, element.id, scene_id, layer_kind));
        // The lookup needs no null check because both successful returns of move_element_in_stack
        // set `changed`.
        if (record.find("changed")->is_true())
            changed = true;
        elements.push_back(std::move(record));
    }
    return json::Value(json::Object{{"changed", changed}, {"elements", std::move(elements)}});
}

} // namespace kesmo::project
