/*
 * Wraps sibling elements of one layer in a new group element, and dissolves groups back into their
 * parent. Grouping measures the union box of the selected siblings for each layout, builds the
 * group from those boxes and puts it where the last selected sibling stood in the order.
 * Ungrouping checks the whole selection first and then replaces one group after another by its
 * children. Both edit the layer they are given and leave the stored coordinates of the members
 * alone, so a caller has to convert geometry to the new parent afterwards.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <kesmo/project/model/tree/naming.hpp>
#include <kesmo/project/organisation/grouping.hpp>
#include <kesmo/project/organisation/reparenting.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {
namespace {

// A non-finite double is expected to come back as null, which group_selected_elements tests for
// once the path is built.
json::Value number(double value) {
    return json::Value::from_double(value);
}

// An empty path means the layer root, so top-level and nested siblings share one code path. The
// result is dereferenced unchecked, so the path has to come from a lookup in this same layer.
json::Value* node_at(json::Value& layer, std::string_view path) {
    return path.empty() ? &layer : layer.at_pointer(path);
}

// Missing children and children that are not an array both give null.
json::Value* children_of(json::Value& node) {
    json::Value* children = node.find("children");
    return children != nullptr && children->is_array() ? children : nullptr;
}

} // namespace

// Each element is sampled at the context's time and its box merged by edges, not by sizes. Boxes
// spanning x 10 to 30 and x 20 to 60 give left 10 and right 60, hence x 10 and width 50.
VisualBounds union_visual_bounds(const OrganizeContext& context,
                                 std::span<const json::Value* const> elements, LayoutPair layout,
                                 PixelSize container) {
    // Without this return the infinite start values below would survive and give a width of minus
    // infinity.
    if (elements.empty())
        return {};
    // The start values are inverted so that the first finite box replaces all four. A NaN edge
    // leaves the running value as it was, because std::min and std::max keep their first argument
    // when the comparison is false.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const json::Value* element : elements) {
        json::Value values = layout_values_at_time(context, *element, layout);
        // A border that adds no offset gets style 0 before the box is measured. The change goes
        // into the local sample, so the stored element keeps its border.
        if (border_offset(*element, values) == 0 && values.is_object()) {
            json::Value* border = values.find("border");
            if (border != nullptr && border->is_object())
                border->as_object().set("style", json::Value::integer(0));
        }
        const VisualBounds box = element_visual_bounds(values, container, 0);
        left = std::min(left, box.x);
        top = std::min(top, box.y);
        right = std::max(right, box.x + box.width);
        bottom = std::max(bottom, box.y + box.height);
    }
    return {left, top, right - left, bottom - top};
}

// Expects a layer it may alter even on failure: ancestors are revealed before the geometry check
// that can still fail. organize_elements therefore passes a copy and stores it back on success.
Result<json::Value> group_selected_elements(const OrganizeContext& context, json::Value& layer,
                                            std::span<const std::int64_t> selection,
                                            std::int64_t scene_id, LayerKind layer_kind,
                                            std::span<const std::string> reserved) {
    const SiblingSelection siblings = KESMO_TRY(selected_siblings(layer, selection));
    const std::int64_t group_id = KESMO_TRY(next_free_element_id(layer));
    json::Value& parent = *node_at(layer, siblings.parent_path);
    json::Array& children = children_of(parent)->as_array();

    json::Array grouped;
    // These are copies. The originals stay in `children` until erase_if below, so indices and
    // measurements refer to an unchanged tree up to there.
    for (std::size_t index : siblings.indices)
        grouped.push_back(children[index]);
    // The pointers refer into `grouped`, so nothing may be added to it while they are in use.
    std::vector<const json::Value*> members;
    for (const json::Value& element : grouped)
        members.push_back(&element);

    // The first selected element decides which layouts the group gets; a layout that just another
    // member has is not measured. Reading front() relies on selected_siblings returning at least
    // one index.
    std::map<LayoutPair, VisualBounds> boxes;
    if (const json::Value* entries = grouped.front().find("respProps");
        entries != nullptr && entries->is_array())
        for (const json::Value& entry : entries->as_array()) {
            const LayoutPair layout = layout_ids(entry);
            // The container is looked up per layout, since the parent may have a different size in
            // each.
            const PixelSize container =
                location_matrix(context, layer, siblings.parent_path, layout).container;
            boxes[layout] = union_visual_bounds(context, members, layout, container);
        }
    // The base box is required because each other layout is compared with it to find its
    // overrides.
    const auto base = boxes.find(LayoutPair{});
    if (base == boxes.end())
        return fail("Missing group base layout");

    // Hidden members are shown, as the group itself is created visible. A missing or non-boolean
    // isVisible is left as it is.
    for (json::Value& element : grouped)
        if (json::Value* visible = element.find("isVisible");
            visible != nullptr && visible->is_bool() && !visible->as_bool())
            *visible = true;
    reveal_element_path(layer, siblings.parent_path);

    json::Array layouts;
    for (const auto& [layout, box] : boxes) {
        // Lists the slots in which this layout departs from the base: 0 for x, 2 for y, 4 for
        // width, 5 for height. A base box of 10, 10, 100, 50 against 10, 20, 100, 50 gives [2].
        // The base layout keeps an empty list.
        json::Array inherit;
        if (!layout.is_base()) {
            const VisualBounds& b = base->second;
            // Exact comparison: a NaN side counts as different.
            if (!(box.x == b.x))
                inherit.push_back(json::Value::integer(0));
            if (!(box.y == b.y))
                inherit.push_back(json::Value::integer(2));
            if (!(box.width == b.width))
                inherit.push_back(json::Value::integer(4));
            if (!(box.height == b.height))
                inherit.push_back(json::Value::integer(5));
        }
        json::Object path{{"l", number(box.x)},
                          {"t", number(box.y)},
                          {"w", number(box.width)},
                          {"h", number(box.height)},
                          {"unitX", json::Value::integer(0)},
                          {"unitY", json::Value::integer(0)},
                          {"unitW", json::Value::integer(0)},
                          {"unitH", json::Value::integer(0)},
                          {"coordinateType", json::Value::integer(0)}};
        // Catches infinite and NaN sides, which number() has turned into null, before any member
        // is taken out of the layer.
        for (const char* side : {"l", "t", "w", "h"})
            if (path.find(side)->is_null())
                return fail(std::string(non_finite_geometry_message));
        layouts.push_back(json::Object{
            {"hLayoutId", json::Value::integer(layout.horizontal)},
            {"vLayoutId", json::Value::integer(layout.vertical)},
            {"values",
             json::Object{{"path", std::move(path)},
                          {"opacity", json::Value::integer(1)},
                          {"display", json::Value::integer(1)},
                          {"background", json::Object{{"fillStyle", json::Value::integer(0)}}},
                          {"inherit", std::move(inherit)}}}});
    }

    json::Value group =
        json::Object{{"id", json::Value::integer(group_id)},
                     {"type", json::Value::integer(static_cast<std::int64_t>(ElementType::Group))},
                     {"isLocked", false},
                     {"isVisible", true},
                     {"events", json::Array{}},
                     {"children", std::move(grouped)},
                     {"respProps", std::move(layouts)}};

    const std::set<std::int64_t> selected(selection.begin(), selection.end());
    // The group takes the place of the last selected sibling, counted after the selected ones are
    // gone. Indices 1, 3 and 4 give 4 + 1 - 3 = 2: the unselected 0 and 2 stay in front of it.
    // This needs the indices in ascending order.
    const std::size_t position = siblings.indices.back() + 1 - siblings.indices.size();
    // Matches by ID, so a child without an integer ID stays.
    erase_if(children, [&](const json::Value& child) {
        const std::optional<std::int64_t> id = integer_id(child);
        return id && selected.contains(*id);
    });
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), std::move(group));
    // Moves the counter past the new ID so that the next element does not get the same one.
    layer.as_object().set("nextChildId", json::Value::integer(group_id + 1));
    // The group has to be in the layer by now, because the naming and the reference below both
    // look it up by its ID.
    unique_element_name(layer, group_id, reserved);

    json::Value result =
        element_reference(*find_element_by_id(layer, group_id), scene_id, layer_kind);
    result.as_object().set("changed", true);
    return result;
}

// Both checks cover the whole selection before the first group is dissolved, so a bad ID fails
// with the layer unchanged.
Result<json::Value> ungroup_selected_groups(json::Value& layer,
                                            std::span<const std::int64_t> selection,
                                            std::int64_t scene_id, LayerKind layer_kind) {
    const std::string layer_text(layer_name(layer_kind));
    for (const std::int64_t id : selection) {
        // A locked group, or one inside a locked group, is not there to
        // ungroup: its children would come out unlocked.
        const Result<ElementPath> at = locate_element(layer, id);
        const json::Value* element = at ? layer.at_pointer(at->path) : nullptr;
        if (element == nullptr)
            return fail("Element " + std::to_string(id) + " not found: the " + layer_text +
                        " layer of scene " + std::to_string(scene_id) +
                        " has no element with that ID. Call list_elements for element IDs.");
        const json::Value* type = element->find("type");
        if (type == nullptr || type->as_integer() != static_cast<std::int64_t>(ElementType::Group))
            return fail("ungroup_elements failed: element " + std::to_string(id) +
                        " is not a group. Give group IDs from list_elements.");
    }
    const std::vector<ElementPath> paths = KESMO_TRY(locate_elements(layer, selection));
    // The added slash keeps siblings apart: "/children/1" is no prefix of "/children/10" in this
    // test, but it is one of "/children/1/children/0". `paths` runs parallel to `selection`, which
    // is how the message finds both IDs.
    for (std::size_t a = 0; a < paths.size(); ++a)
        for (std::size_t b = 0; b < paths.size(); ++b)
            if (paths[b].path.starts_with(paths[a].path + "/"))
                return fail("ungroup_elements failed: element " + std::to_string(selection[b]) +
                            " is inside element " + std::to_string(selection[a]) +
                            ". Leave one of them out.");

    json::Array references;
    for (const std::int64_t id : selection) {
        // Looked up anew for each ID, because dissolving the previous group may have shifted the
        // indices. An ID that is gone by now is skipped.
        const std::optional<ElementPath> at = find_element_path(layer, id);
        if (!at)
            continue;
        json::Value& group = *layer.at_pointer(at->path);
        // The children are copied out first, since erasing the group destroys the originals. A
        // group without a children array just disappears.
        json::Array copied;
        if (const json::Value* members = children_of(group))
            copied = members->as_array();
        for (json::Value& child : copied) {
            if (!child.is_object())
                continue;
            // Children come out unlocked and visible, whatever they were inside the group.
            if (json::Value* locked = child.find("isLocked"); locked && locked->is_true())
                *locked = false;
            if (json::Value* visible = child.find("isVisible");
                visible && visible->is_bool() && !visible->as_bool())
                *visible = true;
            // The reference is taken while the child still holds its content, before the insert
            // below moves it out.
            references.push_back(element_reference(child, scene_id, layer_kind));
        }
        reveal_element_path(layer, at->parent_path);
        json::Array& siblings = children_of(*node_at(layer, at->parent_path))->as_array();
        const auto place = siblings.begin() + static_cast<std::ptrdiff_t>(at->index);
        // erase returns the position after the group, so the children fill the gap in their own
        // order: [A, G, B] with C and D inside G becomes [A, C, D, B]. `group` refers to the
        // erased slot and must not be used from here on.
        const auto next = siblings.erase(place);
        siblings.insert(next, std::make_move_iterator(copied.begin()),
                        std::make_move_iterator(copied.end()));
    }
    return json::Value(json::Object{{"changed", true}, {"elements", std::move(references)}});
}

} // namespace kesmo::project
