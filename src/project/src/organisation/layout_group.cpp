/*
 * Refits selected groups so that each group's box encloses its members closely again while the
 * members stay where they are on screen. For each layout in play it measures the members' union
 * box, gives the group that position and size, shifts the members by the opposite offset and
 * corrects the group's translation where its transform would displace them. Every changed value is
 * recorded as a remap, and the remaps then drive the override marks and the rewriting of
 * keyframes. Groups are handled from the deepest outwards within one manifest edit.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/geometry/visual_bounds.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/grouping.hpp>
#include <kesmo/project/organisation/layout_group.hpp>
#include <kesmo/project/organisation/organize_context.hpp>
#include <kesmo/project/organisation/reparent_keyframes.hpp>
#include <kesmo/project/organisation/reparenting.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {
namespace {

// Smaller differences count as equal, for pixel boxes and for recorded values. Without it rounding
// noise would make an already fitted group look changed.
constexpr double tolerance = 1e-8;

// A group to fit, held by path and not by pointer, because fitting replaces the group's value in
// the document.
struct SelectedGroup {
    // 0 is the scene's own layer and 1 the across layer; other values are refused when the
    // selection is read.
    int layer = 0;
    // JSON pointer from the layer root. It still holds after other groups were fitted, since
    // fitting changes values but adds and removes no elements.
    std::string path;
    std::string parent_path;
};

// The values of an element's entry for the layout, made from a copy of
// the base entry when there is none.
Result<json::Value*> layout_values_entry(json::Value& element, LayoutPair layout) {
    json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array())
        return fail("Missing group layout properties");
    json::Array& list = entries->as_array();
    for (json::Value& entry : list)
        if (layout_ids(entry) == layout)
            return entry.find("values");
    const auto base = std::find_if(list.begin(), list.end(), [](const json::Value& entry) {
        return layout_ids(entry).is_base();
    });
    if (base == list.end())
        return fail("Missing base layout");
    // A full copy, so the new layout starts with everything the base holds, and the caller then
    // changes just the geometry.
    json::Value entry = *base;
    entry.as_object().set("hLayoutId", json::Value::integer(layout.horizontal));
    entry.as_object().set("vLayoutId", json::Value::integer(layout.vertical));
    // Growing the list can move its other entries, so a values pointer taken earlier from the same
    // element must not be used after this.
    list.push_back(std::move(entry));
    return list.back().find("values");
}

// Collects into a set, so a layout named by both the layer and the group is fitted once.
void add_layouts(const json::Value& record, std::set<LayoutPair>& layouts) {
    const json::Value* entries = record.find("respProps");
    if (entries != nullptr && entries->is_array())
        for (const json::Value& entry : entries->as_array())
            layouts.insert(layout_ids(entry));
}

// Non-base layouts take the recorded slots whose value now differs from
// the base layout's change.
Result<void> mark_overridden_slots(json::Value& element, const GeometryRemaps& remaps) {
    const std::optional<std::int64_t> id = integer_id(element);
    json::Value* entries = element.find("respProps");
    // An element with no integer ID has no records under its name, so there is nothing to mark and
    // this is not an error.
    if (!id || entries == nullptr || !entries->is_array())
        return {};
    const auto base = remaps.find({*id, LayoutPair{}});
    for (json::Value& entry : entries->as_array()) {
        const LayoutPair layout = layout_ids(entry);
        const auto recorded = remaps.find({*id, layout});
        json::Value* values = entry.find("values");
        if (layout.is_base() || recorded == remaps.end() || values == nullptr ||
            !values->is_object())
            continue;
        for (const GeometryRemap& record : recorded->second) {
            // Compares the resulting values, not the amounts of change. If the base recorded 120
            // for code 4 and this layout also 120, the slot goes on inheriting; with 130 it is
            // marked. Without any base records each recorded slot of the layout is marked.
            const bool same =
                base != remaps.end() &&
                std::any_of(base->second.begin(), base->second.end(), [&](const GeometryRemap& b) {
                    return b.code == record.code &&
                           std::abs(b.new_value - record.new_value) < tolerance;
                });
            if (!same)
                KESMO_TRY(add_inherit_slot(*values, record.code));
        }
    }
    return {};
}

// Measurements read `original` and writes go to `copy`, so fitting one layout does not disturb the
// sampling of the next. The copy replaces the group after all layouts have succeeded. `timeline`
// must not be part of `document`, whose keyframes are rewritten at the end.
Result<void> fit_group(json::Value& document, std::size_t scene_index, const SelectedGroup& group,
                       const json::Value& timeline, std::uint32_t time) {
    const LayerKind kind = group.layer == 1 ? LayerKind::Across : LayerKind::Main;
    json::Value& root = group.layer == 1 ? *document.at_pointer("/acrossScenes/0")
                                         : document.find("scenes")->as_array()[scene_index];
    OrganizeContext context = build_organize_context(document, scene_index, kind, time);
    // Replaces the scene's current timeline, which the builder picked, by the one the caller asked
    // for.
    context.current_timeline = &timeline;

    const json::Value& original = *root.at_pointer(group.path);
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    std::set<LayoutPair> layouts;
    // In responsive mode just the layout now shown is fitted. Otherwise it is the base and each
    // layout that the layer or the group has an entry for.
    if (is_responsive_mode(breakpoints)) {
        layouts.insert(document_current_layout(breakpoints));
    } else {
        layouts.insert(LayoutPair{});
        add_layouts(root, layouts);
        add_layouts(original, layouts);
    }

    json::Value copy = original;
    GeometryRemaps remaps;
    const std::int64_t group_id = integer_id(original).value_or(-1);
    for (const LayoutPair layout : layouts) {
        const LocationMatrix parent = location_matrix(context, root, group.parent_path, layout);
        const json::Value sampled = layout_values_at_time(context, original, layout);
        const LocalPlacement placed =
            local_placement(original, sampled, parent.container, parent.border);
        const double width = placed.rect.width;
        const double height = placed.rect.height;
        std::vector<const json::Value*> members;
        if (const json::Value* children = original.find("children");
            children != nullptr && children->is_array())
            for (const json::Value& child : children->as_array())
                members.push_back(&child);
        // The group's own size is the container, so the box is relative to the group's origin. A
        // closely fitting group therefore gives x 0, y 0 and its own width and height, which is
        // what the next test looks for.
        const VisualBounds box =
            union_visual_bounds(context, members, layout, PixelSize{width, height});
        if (std::abs(box.x) < tolerance && std::abs(box.y) < tolerance &&
            std::abs(box.width - width) < tolerance && std::abs(box.height - height) < tolerance)
            continue;
        // An infinite or NaN side fails the comparisons above, so it cannot pass for an already
        // fitted group and ends here.
        if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) ||
            !std::isfinite(box.height))
            return fail(std::string(non_finite_geometry_message));

        json::Value* values = KESMO_TRY(layout_values_entry(copy, layout));
        // The parent is the same before and after, hence the same container twice; what changes is
        // the offset and the size. A 200 by 100 group whose members span 150 by 80 from (20, 10)
        // moves by (20, 10) and shrinks to 150 by 80.
        std::vector<GeometryRemap> records =
            KESMO_TRY(fit_path_geometry(*values, parent.container, parent.container, box.x, box.y,
                                        {width, height}, {box.width, box.height}, sampled));
        // The group's own transform about its moved origin must still put
        // the members where they were.
        const TransformValues t = read_transform_values(transform_object(sampled));
        // The distance the transform origin travels. With the width going from 200 to 150,
        // origin_x 0.5 and box.x 20 it is -50 * 0.5 + 20 = -5: the origin was at 100 and is now at
        // 20 + 75 = 95.
        const std::array<double, 3> delta{(box.width - width) * t.origin_x + box.x,
                                          (box.height - height) * t.origin_y + box.y, 0};
        // `delta` is a distance and not a point, so the translation is taken out before the
        // transform is applied to it.
        AffineTransform linear = placed.element;
        linear.translation = {0, 0, 0};
        const std::array<double, 3> moved = linear.apply(delta);
        const std::string_view transform_name = transform_key(*values);
        // Codes 84, 85 and 86 go with translateX, translateY and translateZ; code - 84 is the axis
        // index. The increment at the loop's end has to run even for an axis that needs no change.
        int code = 84;
        for (const char* key : {"translateX", "translateY", "translateZ"}) {
            const std::size_t axis = static_cast<std::size_t>(code - 84);
            // The translation has to grow by the transformed shift minus the shift itself. An
            // untransformed group gives 0 and is left alone; a half turn makes -5 into 5, so
            // translateX grows by 10.
            const double change = moved[axis] - delta[axis];
            if (std::abs(change) >= tolerance) {
                // The transform object is created just when an axis needs a correction, so an
                // untransformed group does not gain an empty one.
                json::Value* object = values->find(transform_name);
                if (object == nullptr || !object->is_object())
                    object = &values->as_object().set(transform_name, json::Object{});
                const json::Value* stored = object->find(key);
                // A missing or non-numeric translation counts as 0.
                const double current = stored && stored->as_double() ? *stored->as_double() : 0;
                if (!std::isfinite(current + change))
                    return fail(std::string(non_finite_geometry_message));
                object->as_object().set(key, json::Value::from_double(current + change));
                records.push_back({code, 1, change, current + change});
            }
            ++code;
        }
        std::vector<GeometryRemap>& group_records = remaps[{group_id, layout}];
        group_records.insert(group_records.end(), records.begin(), records.end());

        json::Value* children = copy.find("children");
        // `copy` was made from `original`, so child i here is the element that members[i] points
        // to.
        for (std::size_t i = 0; children && i < members.size(); ++i) {
            json::Value& member = children->as_array()[i];
            const json::Value member_sampled = layout_values_at_time(context, *members[i], layout);
            // Measured against the old group size, which is what the stored member values refer to
            // until they are rewritten below.
            const PixelRect rect = local_placement(*members[i], member_sampled,
                                                   PixelSize{width, height}, placed.border)
                                       .rect;
            json::Value* member_values = KESMO_TRY(layout_values_entry(member, layout));
            // The reverse of the group's move: the members go back by the box offset, while their
            // own size is passed unchanged as old and new. In the example above they shift by
            // (-20, -10) and their container goes from 200 by 100 to 150 by 80.
            std::vector<GeometryRemap> member_records = KESMO_TRY(fit_path_geometry(
                *member_values, {width, height}, {box.width, box.height}, -box.x, -box.y,
                {rect.width, rect.height}, {rect.width, rect.height}, member_sampled));
            if (const std::optional<std::int64_t> id = integer_id(member); id) {
                std::vector<GeometryRemap>& list = remaps[{*id, layout}];
                list.insert(list.end(), member_records.begin(), member_records.end());
            }
        }
    }
    // Indexing the map creates a list even when a fit recorded nothing. With those removed, an
    // empty map means that no value changed and the document can stay as it is.
    std::erase_if(remaps, [](const auto& item) { return item.second.empty(); });
    if (remaps.empty())
        return {};
    // Waits until all layouts are recorded, because each non-base layout is compared with the base
    // records.
    KESMO_TRY(mark_overridden_slots(copy, remaps));
    if (json::Value* children = copy.find("children"); children && children->is_array())
        for (json::Value& member : children->as_array())
            KESMO_TRY(mark_overridden_slots(member, remaps));
    *root.at_pointer(group.path) = std::move(copy);
    // The refitted group is in the document by now, so the keyframes are rewritten against the new
    // geometry.
    const LayoutPair current = document_current_layout(breakpoints);
    return reparent_keyframes(remaps, document, scene_index, kind, {}, current);
}

} // namespace

// Selected elements that are not groups are passed over, but each has to exist in its layer. A
// selection without any group is an error.
Result<EditOutcome<NoResult>> layout_group_elements(const Project& project, std::int64_t scene_id,
                                                    std::int64_t timeline_id, std::uint32_t time,
                                                    std::span<const SelectedEntry> selection) {
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        const std::size_t scene_index = KESMO_TRY(require_scene_index(document, scene_id));
        json::Value* scenes = document.find("scenes");
        std::vector<SelectedGroup> groups;
        for (const SelectedEntry& entry : selection) {
            const json::Value* root = entry.layer == 0   ? &scenes->as_array()[scene_index]
                                      : entry.layer == 1 ? document.at_pointer("/acrossScenes/0")
                                                         : nullptr;
            if (root == nullptr)
                return fail("Unknown scene layer");
            const ElementPath at = KESMO_TRY(locate_element(*root, entry.element_id));
            const json::Value* type = root->at_pointer(at.path)->find("type");
            if (type != nullptr && type->as_integer() == 6)
                groups.push_back({entry.layer, at.path, at.parent_path});
        }
        if (groups.empty())
            return fail("Select a group");
        // Deepest paths first, judged by the number of slashes: "/children/2/children/0" has four,
        // "/children/2" has two. An outer group measures the boxes of inner ones, so those have to
        // be fitted before it.
        std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
            return std::count(a.path.begin(), a.path.end(), '/') >
                   std::count(b.path.begin(), b.path.end(), '/');
        });
        const json::Value& scene = scenes->as_array()[scene_index];
        const json::Value* timeline = KESMO_TRY(require_scene_timeline(scene, timeline_id));
        // Keys are rewritten in place, so sample from a copy of the timeline.
        for (const SelectedGroup& group : groups) {
            const json::Value sampling = *timeline;
            KESMO_TRY(fit_group(document, scene_index, group, sampling, time));
            // Fetched again because fit_group has changed the document and may have moved the
            // timeline in memory. The next group then samples the keys as rewritten for this one.
            const json::Value& fitted = document.find("scenes")->as_array()[scene_index];
            timeline = KESMO_TRY(require_scene_timeline(fitted, timeline_id));
        }
        return {};
    });
}

} // namespace kesmo::project
