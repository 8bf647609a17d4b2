/*
 * Mirrors the selected elements by reversing signs: it negates an element's scale, rotation and
 * skew in its layout records, then the keys of the animation tracks on the same slots. One member
 * table, chosen by axis, drives both halves. flip_elements checks the whole selection first, then
 * handles one element at a time, with layouts before animations because the layout pass sets the
 * text flag that the animation pass reads. With the base layout as current, a flip also goes
 * through the other layouts. With another layout as current, that layout alone is flipped among
 * the element's own entries, and each changed member is marked as its own through an inherit slot.
 */
#include <array>
#include <string>
#include <vector>

#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/flip_elements.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {
namespace {

// Ties a transform member to its slot number. The same number is written into inherit flags and
// compared with the `type` of keyframe tracks, so one table entry serves both stored forms.
struct FlipMember {
    std::string_view key;
    int slot;
};

// The scale member first; the other four after it.
using FlipMembers = std::array<FlipMember, 5>;

// Mirroring along x reverses in-plane rotation, both skews and the turn about the y axis. A turn
// about the x axis looks the same after it, so rotateX is absent here.
constexpr FlipMembers horizontal_members{
    {{"scaleX", 7}, {"rotate", 11}, {"skewX", 9}, {"skewY", 10}, {"rotateY", 88}}};
// The counterpart along y: the shared rotation and skews again, but with rotateX in place of
// rotateY.
constexpr FlipMembers vertical_members{
    {{"scaleY", 8}, {"rotate", 11}, {"skewX", 9}, {"skewY", 10}, {"rotateX", 87}}};

// Zero is excluded because negating it changes nothing. Callers take a true result as a reason to
// change or mark a member. A number that as_double can't give counts as false too.
bool is_nonzero_number(const json::Value* value) {
    if (value == nullptr || !value->is_number())
        return false;
    const auto number = value->as_double();
    return number && *number != 0;
}

// Negates a member in place; whether it changed.
bool negate_member(json::Value& holder, std::string_view key) {
    // A missing member, a non-number and a zero all return false and stay as stored, so a caller
    // that marks changed members doesn't mark one that kept its value.
    json::Value* value = holder.is_object() ? holder.find(key) : nullptr;
    if (value == nullptr || !is_nonzero_number(value))
        return false;
    *value = negated_number(*value);
    return true;
}

// Expects `values` to be an object. A null record under the chosen key is replaced by an empty
// one, so that a scale can be written into it. Any other non-object gives a null pointer, and the
// caller then leaves that layout's transform alone.
json::Value* transform_record(json::Value& values) {
    json::Value& record = values.as_object()[transform_key(values)];
    if (record.is_null())
        record = json::Object{};
    return record.is_object() ? &record : nullptr;
}

// The state of one element's flip, shared by its layout and animation passes. The flag goes from
// false to true and isn't reset, so one flipped layout with text is enough to set it.
struct ElementFlip {
    const FlipMembers& members;
    bool text_flag = false; // the element shows HTML text
};

// Flips one layout's values. With `mark`, each member that changed also gets its inherit slot. For
// a horizontal flip with no scaleX and rotate 30, the record ends with scaleX -1 and rotate -30,
// and slots 7 and 11 are marked. A second flip gives 1 and 30 again.
Result<void> flip_layout_values(json::Value& values, bool mark, ElementFlip& flip) {
    // Tested before the transform lookup, so the flag is set even when that lookup ends the
    // function early.
    if (const json::Value* html = values.at_pointer("/text/html");
        html && html->is_string() && !html->as_string().empty())
        flip.text_flag = true;
    json::Value* record = transform_record(values);
    if (record == nullptr)
        return {};
    // An absent scale means 1, but negate_member skips absent members. Writing the 1 first is what
    // makes an element without a stored scale mirror at all. The other four members need no such
    // start, as their absence means no turn or skew.
    json::Value& scale = record->as_object()[flip.members.front().key];
    if (scale.is_null())
        scale = json::Value::integer(1);
    std::vector<int> marked;
    for (const FlipMember& member : flip.members)
        if (negate_member(*record, member.key) && mark)
            marked.push_back(member.slot);
    // Only now: a new `inherit` member may move the transform record.
    for (int slot : marked)
        KESMO_TRY(add_inherit_slot(values, slot));
    return {};
}

// Slots among the last four whose member is a non-zero number in the
// layout's transform record.
std::vector<int> nonzero_slots(const json::Value* values, const FlipMembers& members) {
    std::vector<int> slots;
    if (values == nullptr || !values->is_object())
        return slots;
    const json::Value* record = values->find(transform_key(*values));
    if (record == nullptr || !record->is_object())
        return slots;
    // Starts at 1 to pass over the scale. The caller tests that slot by itself to decide whether a
    // layout keeps its own scale.
    for (std::size_t i = 1; i < members.size(); ++i)
        if (is_nonzero_number(record->find(members[i].key)))
            slots.push_back(members[i].slot);
    return slots;
}

// Replaces null values by an empty object, so that a layout entry holding none can still receive
// its scale of -1. Values of another kind give a null pointer and the entry is skipped.
json::Value* values_of(json::Value& entry) {
    json::Value& values = entry.as_object()["values"];
    if (values.is_null())
        values = json::Object{};
    return values.is_object() ? &values : nullptr;
}

Result<void> flip_element_layouts(json::Value& element, LayoutPair current, ElementFlip& flip) {
    json::Value* entries = element.find("respProps");
    // Without layout entries the element itself holds the transform. There is no other layout to
    // differ from, so nothing is marked.
    if (entries == nullptr || !entries->is_array())
        return flip_layout_values(element, false, flip);
    json::Value* current_entry = nullptr;
    const json::Value* base_entry = nullptr;
    for (json::Value& entry : entries->as_array()) {
        if (!entry.is_object())
            continue;
        // The first matching entry wins, for the current layout and for the base alike. Both
        // pointers stay good through the next loop because the entry array isn't resized.
        if (current_entry == nullptr && layout_ids(entry) == current)
            current_entry = &entry;
        if (base_entry == nullptr && layout_ids(entry).is_base())
            base_entry = &entry;
    }
    // Tested before the loop that writes, so this failure leaves the element as it was.
    if (current_entry == nullptr)
        return fail(std::string(missing_layout_message));
    // The turns and skews the base layout really has. Without a base entry or its values the list
    // is empty, and layouts with their own scale then gain no slots below.
    const std::vector<int> base_slots =
        nonzero_slots(base_entry ? base_entry->find("values") : nullptr, flip.members);

    for (json::Value& entry : entries->as_array()) {
        if (!entry.is_object())
            continue;
        // When the current layout isn't the base, the other entries are passed over here. When it
        // is, the loop goes on to all of them.
        if (&entry != current_entry && !current.is_base())
            continue;
        json::Value* values = values_of(entry);
        if (values == nullptr)
            continue;
        if (&entry == current_entry) {
            // Marked unless the base is being edited, as the slots record where a layout departs
            // from the base.
            KESMO_TRY(flip_layout_values(*values, !current.is_base(), flip));
        } else if (has_inherit_flag(*values, flip.members.front().slot)) {
            // This layout keeps its own scale: it only takes over the base's
            // turned members as its own.
            for (int slot : base_slots)
                KESMO_TRY(add_inherit_slot(*values, slot));
        } else {
            // A layout without a scale of its own follows the base and is flipped with it,
            // unmarked. If the base has rotate 30 and this one rotate 10, they become -30 and -10.
            KESMO_TRY(flip_layout_values(*values, false, flip));
        }
    }
    return {};
}

// Compares JSON values, so the reference must be in the form the timelines of that container use.
// flip_elements builds it for the right layer.
bool is_animation_of(const json::Value& animation, const json::Value& reference) {
    const json::Value* id = animation.is_object() ? animation.find("element_id") : nullptr;
    return id != nullptr && *id == reference;
}

// A template so that the reading and the negating callers share one walk over const and mutable
// holders. A track with no integer type matches no slot.
template <class Holder, class Visit>
void each_track_of_type(Holder& holder, int slot, Visit&& visit) {
    auto* tracks = holder.is_object() ? holder.find("keyframes") : nullptr;
    if (tracks == nullptr || !tracks->is_array())
        return;
    for (auto& track : tracks->as_array())
        if (const json::Value* type = track.is_object() ? track.find("type") : nullptr;
            type && type->as_integer() == slot)
            visit(track);
}

// A track with an empty key list doesn't count. The walk can't be stopped from the visitor, so the
// result is gathered with `or`.
bool has_keyed_track(const json::Value& holder, int slot) {
    bool keyed = false;
    each_track_of_type(holder, slot, [&](const json::Value& track) {
        const json::Value* keys = track.find("keyValues");
        keyed = keyed || (keys && keys->is_array() && !keys->as_array().empty());
    });
    return keyed;
}

// Whether the animation, or one of its presets, has keys on the slot.
bool animates_slot(const json::Value& animation, int slot) {
    if (has_keyed_track(animation, slot))
        return true;
    // Calling find directly relies on the animation being an object. Callers make sure of it by
    // testing is_animation_of first.
    const json::Value* presets = animation.find("preset_anims");
    if (presets != nullptr && presets->is_array())
        for (const json::Value& preset : presets->as_array())
            if (has_keyed_track(preset, slot))
                return true;
    return false;
}

// Negates every key value of the holder's tracks of the slot; how many
// values changed.
std::size_t negate_track_keys(json::Value& holder, int slot) {
    std::size_t changed = 0;
    each_track_of_type(holder, slot, [&](json::Value& track) {
        json::Value* keys = track.find("keyValues");
        if (keys == nullptr || !keys->is_array())
            return;
        // A key may store its number under several sides, and each one present is negated and
        // counted by itself. Keys of 0 and 90 become 0 and -90 and count as one change.
        for (json::Value& key : keys->as_array())
            for (std::string_view side : {"value", "valueMinus", "value_minus"})
                if (json::Value* value = key.is_object() ? key.find(side) : nullptr)
                    changed += negate_member(*value, "val") ? 1 : 0;
    });
    return changed;
}

// A missing mode, a mode that isn't an integer and 0 all mean an ordinary preset.
bool is_text_effect(const json::Value& preset) {
    const json::Value* mode =
        preset.is_object() ? preset.at_pointer("/effectOptions/textAnim") : nullptr;
    const auto value = mode ? mode->as_integer() : std::nullopt;
    return value && *value != 0;
}

// Holds references to the caller's reference value and ElementFlip, so both must outlive it. It
// should be built after flip_element_layouts has run, or text_flag isn't set yet.
struct AnimationFlip {
    const json::Value& reference;
    LayoutPair current;
    const ElementFlip& element;
};

// Works in three steps: give the current layout an entry if it needs one, list the base's animated
// slots, then negate. A copied entry must exist before the last step, since its keys are still
// unflipped and are turned there.
Result<void> flip_timeline(json::Value& timeline, const AnimationFlip& flip) {
    json::Value* entries = timeline.is_object() ? timeline.find("respAnims") : nullptr;
    if (entries == nullptr || !entries->is_array())
        return {};
    json::Array& list = entries->as_array();
    const FlipMembers& members = flip.element.members;
    const bool nonbase = !flip.current.is_base();
    // Looks at all five members, the scale included. A base entry whose keys are on other slots
    // gives false, and no copy is made for it.
    const auto animates_element = [&](const json::Value& entry) {
        const json::Value* animations = entry.find("animations");
        if (animations == nullptr || !animations->is_array())
            return false;
        for (const json::Value& animation : animations->as_array())
            if (is_animation_of(animation, flip.reference))
                for (const FlipMember& member : members)
                    if (animates_slot(animation, member.slot))
                        return true;
        return false;
    };

    // A breakpoint layout without an entry of its own starts from a copy of
    // the base entry when that animates a flipped member.
    if (nonbase) {
        bool has_current = false;
        const json::Value* base_entry = nullptr;
        for (const json::Value& entry : list) {
            if (!entry.is_object())
                continue;
            has_current = has_current || layout_ids(entry) == flip.current;
            if (base_entry == nullptr && layout_ids(entry).is_base())
                base_entry = &entry;
        }
        if (!has_current && base_entry != nullptr && animates_element(*base_entry)) {
            // Copied to a local first: base_entry points into the list, and push_back may move the
            // list's elements.
            json::Value copy = *base_entry;
            // The copy still carries the base's ids. Without new ones it would count as a second
            // base entry instead of the current layout's.
            copy.as_object().set("hLayoutId", json::Value::integer(flip.current.horizontal));
            copy.as_object().set("vLayoutId", json::Value::integer(flip.current.vertical));
            list.push_back(std::move(copy));
        }
    }

    // Used further down when the base is edited. The break lists a slot once even if several base
    // entries animate it.
    std::vector<int> base_slots;
    for (std::size_t i = 1; i < members.size(); ++i)
        for (const json::Value& entry : list) {
            const json::Value* animations = entry.is_object() && layout_ids(entry).is_base()
                                                ? entry.find("animations")
                                                : nullptr;
            if (animations == nullptr || !animations->is_array())
                continue;
            bool found = false;
            for (const json::Value& animation : animations->as_array())
                found = found || (is_animation_of(animation, flip.reference) &&
                                  animates_slot(animation, members[i].slot));
            if (found) {
                base_slots.push_back(members[i].slot);
                break;
            }
        }

    for (json::Value& entry : list) {
        if (!entry.is_object() ||
            !LayoutReach::from_current(flip.current).reaches(layout_ids(entry)))
            continue;
        json::Value* animations = entry.find("animations");
        if (animations == nullptr || !animations->is_array())
            continue;
        const bool base_entry = layout_ids(entry).is_base();
        for (json::Value& animation : animations->as_array()) {
            if (!is_animation_of(animation, flip.reference))
                continue;
            // Same rule as for layouts: an animation with its own scale keeps its keys when the
            // base is flipped, and takes over the slots the base animates.
            if (!nonbase && !base_entry && has_inherit_flag(animation, members.front().slot)) {
                for (int slot : base_slots)
                    KESMO_TRY(add_inherit_slot(animation, slot));
                continue;
            }
            for (const FlipMember& member : members) {
                // Counts the animation's own tracks and its presets together, because the inherit
                // slot is set on the animation for both. If every key was zero or skipped, the
                // count is 0 and no slot is added.
                std::size_t negated = negate_track_keys(animation, member.slot);
                if (json::Value* presets = animation.find("preset_anims");
                    presets && presets->is_array())
                    for (json::Value& preset : presets->as_array()) {
                        // Text effects spread over letters keep their own keys.
                        if (flip.element.text_flag && is_text_effect(preset))
                            continue;
                        negated += negate_track_keys(preset, member.slot);
                    }
                if (nonbase && negated > 0)
                    KESMO_TRY(add_inherit_slot(animation, member.slot));
            }
        }
    }
    return {};
}

// A container without a timelines array has nothing to flip and counts as success. It may be a
// scene or the across layer.
Result<void> flip_animations(json::Value& container, const AnimationFlip& flip) {
    json::Value* timelines = container.at_pointer("/timelines/timelines");
    if (timelines == nullptr || !timelines->is_array())
        return {};
    for (json::Value& timeline : timelines->as_array())
        KESMO_TRY(flip_timeline(timeline, flip));
    return {};
}

} // namespace

// Changes the sign in the number's text instead of going through a double, so the digits aren't
// rounded: 0.1 gives -0.1, and -1.25 gives 1.25. Zero comes back unchanged, which avoids writing
// -0.
json::Value negated_number(const json::Value& value) {
    if (!is_nonzero_number(&value))
        return value;
    const std::string& text = value.number_text();
    if (text.starts_with('-'))
        return json::Value::number(text.substr(1));
    return json::Value::number("-" + text);
}

Result<EditOutcome<NoResult>> flip_elements(const Project& project, std::int64_t scene_id,
                                            std::span<const SelectedEntry> selection,
                                            FlipAxis axis) {
    if (selection.empty())
        return fail("Select the elements to flip");
    KESMO_TRY(require_scene_entry(project, scene_id));
    const FlipMembers& members =
        axis == FlipAxis::Horizontal ? horizontal_members : vertical_members;
    const LayoutPair current = project_layout(project);
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        // Every element is checked before the first one changes.
        for (const SelectedEntry& entry : selection) {
            const LayerKind layer = entry.layer == 1 ? LayerKind::Across : LayerKind::Main;
            // A layer other than 0 or 1 was mapped to Main one step earlier, so it is turned away
            // here by a null root.
            const json::Value* root = (entry.layer == 0 || entry.layer == 1)
                                          ? find_layer_container(document, scene_id, layer)
                                          : nullptr;
            if (root == nullptr || (layer == LayerKind::Across && !project.across_scene) ||
                !locate_element(*root, entry.element_id))
                return fail("Unknown or locked element");
        }
        json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
        for (const SelectedEntry& entry : selection) {
            const bool across = entry.layer == 1;
            // Looked up again for each entry instead of being kept from the checking loop, which
            // works on const pointers.
            json::Value* layer =
                across ? find_layer_container(document, scene_id, LayerKind::Across) : scene;
            json::Value* element = layer ? find_element_by_id(*layer, entry.element_id) : nullptr;
            if (element == nullptr)
                return fail("Unknown element");
            // New for each element, so the text flag of one doesn't carry over to the next.
            ElementFlip flip{members};
            KESMO_TRY(flip_element_layouts(*element, current, flip));
            if (!across) {
                const json::Value reference = element_id_value(entry.element_id, LayerKind::Main);
                // An element of the main layer is looked for in this scene's timelines alone.
                KESMO_TRY(flip_animations(*scene, {reference, current, flip}));
                continue;
            }
            // An across element is known by two references: this form in the timelines of every
            // scene, and the plain form in its own layer's timelines. Both are needed to turn all
            // its keys.
            const json::Value array_reference =
                element_id_value(entry.element_id, LayerKind::Across);
            if (json::Value* scenes = document.find("scenes"); scenes && scenes->is_array())
                for (json::Value& each : scenes->as_array())
                    KESMO_TRY(flip_animations(each, {array_reference, current, flip}));
            const json::Value plain = element_id_value(entry.element_id, LayerKind::Main);
            KESMO_TRY(flip_animations(*layer, {plain, current, flip}));
        }
        return {};
    });
}

} // namespace kesmo::project
