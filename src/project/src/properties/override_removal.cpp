/*
 * Removes property overrides by putting the base layout's value back into layouts that hold their
 * own and clearing the matching flag in their "inherit" list. Elements and scenes have separate
 * routines that edit a document in place, each with a wrapper that runs it through
 * apply_manifest_edit. Only entries that are not the base, lie within reach of the current layout
 * and carry the flag are changed. Plain properties are simply copied, while a position, pin or
 * size change is followed by an update of the geometry keyframes, driven by one snapshot from
 * before the edit and one from after.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>

#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/keyframes/geometry_keys.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/override_removal.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_reach.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view no_dimension = "The parent has no dimension for this percentage";

// The overrides that can be removed from a scene. Other names are refused there even when
// override_property_keys knows them.
constexpr std::array<std::string_view, 8> scene_override_names{
    "width",         "height",        "overflow",      "class_name",
    "perspective_x", "perspective_y", "perspective_z", "background.fill"};

// Whether the removal touches the entry: never the base layout's.
bool chosen(LayoutPair pair, const LayoutReach& reach) {
    return !pair.is_base() && reach.reaches(pair);
}

// A missing or non-integer member reads as 0, so a path without "coordinateType" is treated as pin
// 0 and one without a unit as unit 0.
std::int64_t integer_member(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member ? member->as_integer().value_or(0) : 0;
}

// The writable form repairs the values: a missing or malformed path becomes an empty object, ready
// for members to be set.
json::Value& path_of(json::Value& values) {
    json::Value& path = values.as_object()["path"];
    if (!path.is_object())
        path = json::Value(json::Object{});
    return path;
}

// The read-only form leaves the values alone and hands out one shared empty object instead, so
// lookups in it simply find nothing.
const json::Value& path_of(const json::Value& values) {
    static const json::Value empty = json::Value(json::Object{});
    const json::Value* path = values.find("path");
    return path && path->is_object() ? *path : empty;
}

// Whether the pins of the two boxes lie on different sides of an axis.
bool side_differs(std::int64_t a, std::int64_t b, int axis) {
    // Pins 1 and 2 are far on axis 0, pins 2 and 3 on axis 1. So pins 0 and 1 differ on axis 0
    // only, 1 and 2 on axis 1 only, and 0 and 2 on both.
    auto far = [&](std::int64_t pin) {
        return axis == 0 ? (pin == 1 || pin == 2) : (pin == 2 || pin == 3);
    };
    return far(a) != far(b);
}

// Everything needed to restore one layout entry. The values are edited in place, while sampled is
// a separate copy made before the edit, so measurements taken from it still describe the old box.
struct EntryContext {
    json::Value& values;        // the entry's stored values
    const json::Value& base;    // the base layout's values
    const json::Value& sampled; // the entry's path as the playhead shows it
    PixelSize container;
};

// Restores the pin together with one offset, or the pin alone when removed is empty. The pin is
// shared by both axes, so giving it back can change what the other offset is measured from; that
// offset then has to be rewritten as well.
Result<void> remove_position(EntryContext& entry, const std::optional<BoxMember>& removed,
                             int slot) {
    json::Value& path = path_of(entry.values);
    const json::Value& base_path = path_of(entry.base);
    // Both pins are read up front, because the comparison below needs the entry's own pin and the
    // end of the function replaces it.
    const std::int64_t base_pin = integer_member(base_path, "coordinateType");
    const std::int64_t own_pin = integer_member(path, "coordinateType");
    constexpr std::array<BoxMember, 2> rows{{{0, "l", "unitX"}, {1, "t", "unitY"}}};
    for (const BoxMember& row : rows) {
        const int axis = row.index;
        if (removed && removed->index == row.index) {
            copy_or_remove_member(path, base_path, row.key);
            copy_or_remove_member(path, base_path, row.unit_key);
            continue;
        }
        // When the pin stays on the same side of this axis, the stored offset keeps its meaning
        // and is left alone.
        if (!side_differs(base_pin, own_pin, axis))
            continue;
        const int row_slot = axis == 0 ? slot::x : slot::y;
        // A row with its own flag is still an override after this removal, so it gets an offset
        // computed from the box as currently shown. Without the flag, the base's offset is the
        // right one for the base's pin.
        if (has_inherit_flag(entry.values, row_slot)) {
            double offset = path_box_offset(entry.sampled, entry.container, axis);
            // Unit 1 stores a fraction of the container: an offset of 50 in a container 200 wide
            // is written as 0.25. The row's unit itself is kept.
            if (integer_member(path, row.unit_key) == 1) {
                const double extent = axis == 0 ? entry.container.width : entry.container.height;
                // Written as a negated comparison so that NaN is refused along with zero and
                // negative extents.
                if (!(extent > 0))
                    return fail(std::string(no_dimension));
                offset /= extent;
            }
            path.as_object().set(row.key, json::Value::from_double(offset));
        } else {
            copy_or_remove_member(path, base_path, row.key);
        }
    }
    copy_or_remove_member(path, base_path, "coordinateType");
    // The pin's flag goes even when only an offset was asked for, since "coordinateType" now comes
    // from the base as well.
    drop_inherit_flag(entry.values, slot::pin);
    drop_inherit_flag(entry.values, slot);
    return {};
}

// Restores one side and its unit from the base. The other side is touched only when both units
// would end up automatic.
Result<void> remove_size(EntryContext& entry, const BoxMember& member, int slot) {
    json::Value& path = path_of(entry.values);
    const json::Value& base_path = path_of(entry.base);
    copy_or_remove_member(path, base_path, member.key);
    copy_or_remove_member(path, base_path, member.unit_key);
    // Box members 2 and up are sizes: 2 is the width, and the remaining case is the height.
    const bool width = member.index == 2;
    const std::string_view other_key = width ? "h" : "w";
    const std::string_view other_unit = width ? "unitH" : "unitW";
    // Both sides automatic would leave the box without a size: the other
    // side keeps the size it has now.
    if (integer_member(path, member.unit_key) == 2 && integer_member(path, other_unit) == 2) {
        // The sampled path still has the entry's earlier size, although the stored path was
        // already changed above.
        const PixelRect rect = element_rect_pixels(
            path_of(entry.sampled.is_object() ? entry.sampled : entry.values), entry.container);
        double size = width ? rect.height : rect.width;
        // The kept size is written in the base's unit for that side, which is copied along with
        // it. A height of 120 in a container 480 high becomes 0.25 when the base uses unit 1.
        if (integer_member(base_path, other_unit) == 1) {
            const double extent = width ? entry.container.height : entry.container.width;
            if (!(extent > 0))
                return fail(std::string(no_dimension));
            size /= extent;
        }
        path.as_object().set(other_key, json::Value::from_double(size));
        copy_or_remove_member(path, base_path, other_unit);
    }
    drop_inherit_flag(entry.values, slot);
    return {};
}

const json::Value* find_timeline(const json::Value& scene, std::int64_t timeline_id) {
    const json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array())
        return nullptr;
    for (const json::Value& timeline : timelines->as_array())
        if (integer_id(timeline) == timeline_id)
            return &timeline;
    return nullptr;
}

} // namespace

bool layout_property_inherited(const json::Value& record, bool one_layout, LayoutPair layout,
                               std::string_view name) {
    // A record without a layout list is queried as an empty list, so the lookup needs no special
    // case for it.
    const json::Value* entries = record.find("respProps");
    static const json::Value none = json::Value(json::Array{});
    return property_overridden_in_layout(
        entries ? *entries : none,
        one_layout ? OverrideScope::GivenLayout : OverrideScope::AnyLayout, layout, name);
}

// Clears one slot from the "inherit" list; values without such a list stay as they are.
void drop_inherit_flag(json::Value& values, int slot) {
    json::Value* inherit = values.find("inherit");
    if (!inherit || !inherit->is_array())
        return;
    json::Array& list = inherit->as_array();
    auto equals = [](int code) {
        return [code](const json::Value& item) { return item.as_double() == code; };
    };
    // The location code stands for both translate axes at once. Dropping one axis must not drop
    // the other, so the code is split: a list of just location, asked to drop translate_x, ends up
    // as just translate_y.
    if ((slot == slot::translate_x || slot == slot::translate_y) &&
        std::any_of(list.begin(), list.end(), equals(slot::location))) {
        erase_if(list, equals(slot::location));
        // The sum of the two axis codes minus the requested one leaves the other one.
        const int other = slot::translate_x + slot::translate_y - slot;
        if (std::none_of(list.begin(), list.end(), equals(other)))
            list.push_back(json::Value::integer(other));
    }
    erase_if(list, equals(slot));
}

// Makes one member match the source, absence included: a member the source lacks is erased, so no
// stale override stays behind. A destination that is not an object becomes one only when there is
// something to store.
void copy_or_remove_member(json::Value& destination, const json::Value& source,
                           std::string_view key) {
    if (const json::Value* member = source.find(key)) {
        if (!destination.is_object())
            destination = json::Value(json::Object{});
        destination.as_object().set(key, *member);
    } else if (destination.is_object()) {
        destination.as_object().erase(key);
    }
}

void copy_override_keys(json::Value& destination, const json::Value& source,
                        std::string_view container, std::string_view key,
                        std::string_view unit_key) {
    if (container.empty()) {
        copy_or_remove_member(destination, source, key);
        if (!unit_key.empty())
            copy_or_remove_member(destination, source, unit_key);
        return;
    }
    // The two transform names are interchangeable when reading: "transform" is preferred if the
    // source has it, otherwise "transform2d" is read, whichever of them was asked for.
    const bool transform = container == "transform" || container == "transform2d";
    const json::Value* from =
        source.find(transform && !source.find("transform")
                        ? std::string_view("transform2d")
                        : (transform ? std::string_view("transform") : container));
    // Writing follows the destination's own layout. A request for "transform" goes to
    // "transform2d" when the destination has no "transform", while a request for "transform2d" is
    // taken literally.
    std::string_view into = container;
    if (container == "transform" && !destination.find("transform"))
        into = "transform2d";
    json::Value& group = destination.as_object()[into];
    if (!group.is_object())
        group = json::Value(json::Object{});
    // When the source has no such group, an empty record stands in for it, and the copies below
    // erase the members from the destination.
    static const json::Value none = json::Value(json::Object{});
    const json::Value& record = from && from->is_object() ? *from : none;
    copy_or_remove_member(group, record, key);
    if (!unit_key.empty())
        copy_or_remove_member(group, record, unit_key);
}

// Wraps a scene as a record of type 8, so update_geometry_keys can take it like an element. The id
// and layouts are copied, so the result is a snapshot that later edits of the scene do not alter.
json::Value scene_as_element(const json::Value& scene) {
    const json::Value* id = scene.find("id");
    const json::Value* layouts = scene.find("respProps");
    return json::Value(json::Object{
        {"id", id ? *id : json::Value()},
        {"respProps", layouts ? *layouts : json::Value()},
        {"type", json::Value::integer(8)},
    });
}

Result<OverrideRemoval>
remove_property_override_in(json::Value& document, const ProjectState& project,
                            std::int64_t scene_id, std::int64_t timeline_id, std::uint32_t time,
                            std::span<const KeyTarget> targets, std::string_view name) {
    KESMO_TRY(check_editable_targets(project, scene_id, targets));
    const auto target = override_property_keys(name);
    if (!target)
        return fail("Unknown property override");
    const int slot = override_inherit_slot(*target);
    json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    auto number_or_zero = [&](std::string_view key) {
        const json::Value* member = document.find(key);
        return member ? member->as_double().value_or(0) : 0.0;
    };
    const PixelSize stage{number_or_zero("width"), number_or_zero("height")};
    // Plain properties do not depend on the box, so they skip both the timeline sampling and the
    // keyframe update.
    const bool plain = std::holds_alternative<OverrideProperty>(*target);
    std::optional<json::Value> timeline;
    if (!plain)
        if (const json::Value* found = find_timeline(*scene, timeline_id))
            timeline = *found;
    const LayoutReach reach = LayoutReach::by_responsive_mode(
        project_layout(project), is_responsive_mode(document.find("layoutBreakpoints")));

    OverrideRemoval removal;
    for (const KeyTarget& key_target : targets) {
        const LayerKind layer = key_target.layer == 1 ? LayerKind::Across : LayerKind::Main;
        // Looked up anew for each target, since the previous one may have changed the document.
        json::Value* root = find_layer_container(document, scene_id, layer);
        const auto parent = root ? find_parent_group(*root, key_target.element_id) : std::nullopt;
        if (!parent)
            return fail("Unknown element");
        RectSamplingOptions sampling;
        if (timeline)
            sampling = {&*timeline, time,
                        layer == LayerKind::Across ? RectSampling::AcrossLayer
                                                   : RectSampling::MainLayer};
        const ContainerSizes sizes =
            KESMO_TRY(element_rect_in_container(*root, *parent, stage, sampling));
        json::Value* element = KESMO_TRY(require_element(*root, key_target.element_id));
        // Taken before the first entry is edited; the keyframe update compares it with the state
        // afterwards.
        const json::Value before = *element;
        json::Value* entries = element->find("respProps");
        const json::Value* base_entry = layout_entry(entries, LayoutPair{});
        const json::Value* base_values = base_entry ? base_entry->find("values") : nullptr;
        // Without base values there is nothing to restore from, so the element is passed over
        // without an error.
        if (!base_values)
            continue;
        const json::Value base = *base_values;
        for (json::Value& entry : entries->as_array()) {
            const LayoutPair pair = layout_ids(entry);
            json::Value* values = entry.find("values");
            if (!chosen(pair, reach) || !values || !values->is_object() ||
                !has_inherit_flag(*values, slot))
                continue;
            // A layout with no measured container borrows the base layout's, and failing that the
            // stage.
            const PixelSize container =
                sizes.contains(pair)
                    ? sizes.at(pair)
                    : (sizes.contains(LayoutPair{}) ? sizes.at(LayoutPair{}) : stage);
            json::Value sampled = path_of(*values);
            // With a timeline the path is the one at the playhead, so an animated box is measured
            // where it is shown; otherwise the stored path is used.
            if (!plain && timeline)
                sampled = path_of(
                    sample_properties(*timeline, pair, layer, *element, *values, time).values);
            json::Value sampled_values = json::Value(json::Object{{"path", sampled}});
            if (const json::Value* border = values->find("border"))
                sampled_values.as_object().set("border", *border);
            EntryContext context{*values, base, sampled_values, container};
            if (const auto* property = std::get_if<OverrideProperty>(&*target)) {
                copy_override_keys(*values, base, property->container, property->key,
                                   property->unit_key);
                drop_inherit_flag(*values, slot);
            } else if (std::holds_alternative<PinMember>(*target)) {
                KESMO_TRY(remove_position(context, std::nullopt, slot));
            } else {
                const BoxMember& member = std::get<BoxMember>(*target);
                // Box members 0 and 1 are the offsets, which also involve the pin; the higher ones
                // are sizes.
                if (member.index < 2)
                    KESMO_TRY(remove_position(context, member, slot));
                else
                    KESMO_TRY(remove_size(context, member, slot));
            }
            // Counts cleared layout entries, not elements: one element with two overriding layouts
            // adds 2.
            ++removal.cleared;
        }
        if (!plain) {
            // A copy again, because element points into the document that the call below is handed
            // for writing.
            const json::Value after = *element;
            KESMO_TRY(update_geometry_keys(
                document, GeometryKeysChange{reach.current(), project.timeline_easings, scene_id,
                                             layer, timeline_id, time, before, after, sizes}));
        }
    }
    return removal;
}

Result<EditOutcome<OverrideRemoval>>
remove_property_override(const Project& project, std::int64_t scene_id, std::int64_t timeline_id,
                         std::uint32_t time, std::span<const KeyTarget> targets,
                         std::string_view name) {
    // Refuses targets that cannot be edited before an edit is started. The inner function repeats
    // the test because it can also be called directly.
    KESMO_TRY(check_editable_targets(project, scene_id, targets));
    return apply_manifest_edit(project, [&](json::Value& document) {
        return remove_property_override_in(document, project, scene_id, timeline_id, time, targets,
                                           name);
    });
}

Result<OverrideRemoval> remove_scene_property_override_in(json::Value& document,
                                                          const ProjectState& project,
                                                          std::span<const SceneTarget> targets,
                                                          std::string_view name) {
    const auto target = override_property_keys(name);
    // Both conditions give the same error, so a name that is valid only for elements is reported
    // like an unknown one.
    if (!target || std::find(scene_override_names.begin(), scene_override_names.end(), name) ==
                       scene_override_names.end())
        return fail("Unknown property override");
    const int slot = override_inherit_slot(*target);
    const LayoutReach reach = LayoutReach::by_responsive_mode(
        project_layout(project), is_responsive_mode(document.find("layoutBreakpoints")));
    auto number_or_zero = [&](std::string_view key) {
        const json::Value* member = document.find(key);
        return member ? member->as_double().value_or(0) : 0.0;
    };
    const PixelSize stage{number_or_zero("width"), number_or_zero("height")};
    OverrideRemoval removal;
    for (const SceneTarget& scene_target : targets) {
        json::Value* scene = KESMO_TRY(require_scene(document, scene_target.scene_id));
        // Must precede the entry loop, or the before and after states passed to the keyframe
        // update would be equal.
        const json::Value before = scene_as_element(*scene);
        json::Value* entries = scene->find("respProps");
        const json::Value* base_entry = layout_entry(entries, LayoutPair{});
        const json::Value* base_values = base_entry ? base_entry->find("values") : nullptr;
        if (!base_values)
            continue;
        const json::Value base = *base_values;
        bool sized = false;
        ContainerSizes sizes;
        for (json::Value& entry : entries->as_array()) {
            const LayoutPair pair = layout_ids(entry);
            // Set before the filter below, so the keyframe update finds a container for each
            // layout, including those whose values are not changed. A scene's container is the
            // stage in all of them.
            sizes[pair] = stage;
            json::Value* values = entry.find("values");
            if (!chosen(pair, reach) || !values || !values->is_object() ||
                !has_inherit_flag(*values, slot))
                continue;
            if (const auto* property = std::get_if<OverrideProperty>(&*target)) {
                copy_override_keys(*values, base, property->container, property->key,
                                   property->unit_key);
            } else if (const auto* member = std::get_if<BoxMember>(&*target)) {
                // A scene's width or height is copied straight from the base together with its
                // unit; unlike remove_size, nothing is measured and the other side is not
                // adjusted.
                json::Value& path = path_of(*values);
                copy_or_remove_member(path, path_of(base), member->key);
                copy_or_remove_member(path, path_of(base), member->unit_key);
                sized = true;
            }
            drop_inherit_flag(*values, slot);
            ++removal.cleared;
        }
        // Only a restored width or height affects geometry keys. Clearing "overflow" or
        // "class_name", for example, leaves the timelines untouched.
        if (sized) {
            const json::Value after = scene_as_element(*scene);
            KESMO_TRY(update_geometry_keys(
                document,
                GeometryKeysChange{reach.current(), project.timeline_easings, scene_target.scene_id,
                                   ElementLayer::Main, scene_target.timeline_id, scene_target.time,
                                   before, after, sizes}));
        }
    }
    return removal;
}

Result<EditOutcome<OverrideRemoval>>
remove_scene_property_override(const Project& project, std::span<const SceneTarget> targets,
                               std::string_view name) {
    return apply_manifest_edit(project, [&](json::Value& document) {
        return remove_scene_property_override_in(document, project, targets, name);
    });
}

} // namespace kesmo::project
