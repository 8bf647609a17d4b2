/*
 * Reads and writes two boolean switches on animation records, "auto_morph" for shape paths and
 * "auto_orient" for motion paths. Both setters run inside apply_manifest_edit: checked_timeline
 * validates the request and finds the timeline, the current layout's animations decide whether the
 * edit is allowed, and each_animation then writes to the matching records of every layout entry.
 * Requests become TargetRecord values first, so reading and writing compare elements and effects
 * in the same way. path_morph_state is both the query for callers and the gate for set_path_morph.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/timelines/animation_switches.hpp>

namespace kesmo::project {
namespace {

constexpr std::int64_t shape_path_type = 60;
constexpr std::int64_t motion_path_type = 6;

// Searches depth first and stops at the first match: the record's own tracks, then each nested
// preset. A track whose "type" is missing or not an integer never matches.
bool holds_track(const json::Value& animation, std::int64_t type, int depth = 0) {
    // Presets nest only a level or two; the cap keeps a crafted document
    // from exhausting the stack.
    if (depth > 64 || !animation.is_object())
        return false;
    if (const json::Value* tracks = animation.find("keyframes"); tracks && tracks->is_array())
        for (const json::Value& track : tracks->as_array())
            if (const json::Value* t = track.find("type"); t && t->as_integer() == type)
                return true;
    if (const json::Value* presets = animation.find("preset_anims"); presets && presets->is_array())
        for (const json::Value& preset : presets->as_array())
            if (holds_track(preset, type, depth + 1))
                return true;
    return false;
}

// A missing or non-boolean member counts as on, so false has to be stored explicitly to switch a
// record off.
bool switch_on(const json::Value& record, std::string_view name) {
    const json::Value* value = record.find(name);
    return value == nullptr || !value->is_bool() || value->as_bool();
}

// One requested element in the form the animation records use. An empty effects set means the
// animation as a whole is meant, not one of its presets.
struct TargetRecord {
    json::Value reference;
    std::set<std::int64_t> effects;
};

// Keeps one record per target, in request order. The set folds repeated effects: effects 2, 2 and
// 7 on one element become {2, 7}. An effect that fits no target is dropped silently here, which is
// why checked_timeline refuses such a request beforehand.
std::vector<TargetRecord> target_records(std::span<const AnimationTarget> targets,
                                         std::span<const SelectedEffect> effects) {
    std::vector<TargetRecord> records;
    for (const AnimationTarget& target : targets) {
        TargetRecord record{element_id_value(target.element_id, target.layer), {}};
        for (const SelectedEffect& effect : effects)
            if (effect.element_id == target.element_id && effect.layer == target.layer)
                record.effects.insert(effect.effect_id);
        records.push_back(std::move(record));
    }
    return records;
}

// Tries the asked layout, then the default LayoutPair, and reads the timeline's own "animations"
// when neither has an entry. An entry that exists but lacks an array gives the empty list, not the
// next fallback. The result refers into the timeline or to the static empty array, so it must not
// outlive the timeline.
const json::Array& animations_of(const json::Value& timeline, LayoutPair layout) {
    static const json::Array none;
    const json::Value* entries = timeline.find("respAnims");
    const json::Value* entry = layout_entry(entries, layout);
    if (entry == nullptr)
        entry = layout_entry(entries, LayoutPair{});
    const json::Value* list = entry ? entry->find("animations") : timeline.find("animations");
    return list != nullptr && list->is_array() ? list->as_array() : none;
}

// With several records for one element the first one decides; each_animation, in contrast, writes
// to all of them.
const json::Value* first_animation(const json::Array& animations, const json::Value& reference) {
    for (const json::Value& animation : animations)
        if (const json::Value* id = animation.find("element_id"); id && *id == reference)
            return &animation;
    return nullptr;
}

// Looks at the animation's direct presets and returns the first with this effect id, or null.
// Presets nested deeper are not found here, although holds_track does descend into them.
const json::Value* preset_of(const json::Value& animation, std::int64_t effect_id) {
    const json::Value* presets = animation.find("preset_anims");
    if (presets != nullptr && presets->is_array())
        for (const json::Value& preset : presets->as_array())
            if (const json::Value* id = preset.find("effectId");
                id && id->as_integer() == effect_id)
                return &preset;
    return nullptr;
}

// The checks both switches share, on the document copy.
Result<json::Value*> checked_timeline(json::Value& document, const Project& project,
                                      const AnimationSwitch& request, std::string_view selection) {
    KESMO_TRY(require_scene_entry(project, request.scene_id));
    // An empty request fails with the caller's own message, so each switch can tell the user what
    // to select.
    if (request.targets.empty())
        return fail(std::string(selection));
    // Each target must exist in the container of its own layer; one missing element refuses the
    // whole request.
    for (const AnimationTarget& target : request.targets) {
        const json::Value* layer = find_layer_container(document, request.scene_id, target.layer);
        if (layer == nullptr || !locate_element(*layer, target.element_id))
            return fail(std::string(selection));
    }
    // An effect must belong to a selected element in the same layer. Otherwise target_records
    // would lose it and the edit would go ahead without it.
    for (const SelectedEffect& effect : request.effects)
        if (std::none_of(request.targets.begin(), request.targets.end(), [&](auto& target) {
                return target.element_id == effect.element_id && target.layer == effect.layer;
            }))
            return fail(std::string(selection));
    // The timeline is looked up through the main layer even when the targets lie in another one.
    // The returned pointer leads into the document being edited, and the setters write through it.
    json::Value* scene = find_layer_container(document, request.scene_id, LayerKind::Main);
    if (scene == nullptr)
        return fail("Unknown timeline");
    return KESMO_TRY(require_scene_timeline(*scene, request.timeline_id)).timeline;
}

// Visits every layout entry, not just the current one, so a switch gets the same value in all
// layouts that hold the element. Entries without an animations array are passed over.
template <class Apply>
void each_animation(json::Value& timeline, const std::vector<TargetRecord>& records,
                    Apply&& apply) {
    json::Value* entries = timeline.find("respAnims");
    if (entries == nullptr || !entries->is_array())
        return;
    for (json::Value& entry : entries->as_array()) {
        json::Value* animations = entry.find("animations");
        if (animations == nullptr || !animations->is_array())
            continue;
        for (json::Value& animation : animations->as_array()) {
            const json::Value* id = animation.find("element_id");
            if (id == nullptr || !animation.is_object())
                continue;
            // Stopping at the first matching record means apply runs at most once per animation,
            // even when a request names the same target twice.
            for (const TargetRecord& record : records)
                if (record.reference == *id) {
                    apply(animation, record);
                    break;
                }
        }
    }
}

// An empty set matches nothing. The setters rely on this: without selected effects no preset
// qualifies and the animation record itself is written.
bool in_set(const json::Value& preset, const std::set<std::int64_t>& effects) {
    const json::Value* id = preset.find("effectId");
    const auto value = id != nullptr ? id->as_integer() : std::nullopt;
    return value && effects.contains(*value);
}

} // namespace

// Also true when the track sits in a preset, so a caller can't conclude that the animation's own
// keyframes hold it.
bool has_shape_path_track(const json::Value& animation) {
    return holds_track(animation, shape_path_type);
}

bool has_motion_path_track(const json::Value& animation) {
    return holds_track(animation, motion_path_type);
}

// Any target or selected effect without a shape path makes the whole answer none; otherwise the
// switches are combined. Example: one record with "auto_morph" false and another without the
// member count as off and on, which gives mixed.
PathMorphState path_morph_state(const json::Value& timeline, LayoutPair layout,
                                std::span<const AnimationTarget> targets,
                                std::span<const SelectedEffect> effects) {
    if (targets.empty())
        return PathMorphState::none;
    const json::Array& animations = animations_of(timeline, layout);
    bool any_on = false;
    bool any_off = false;
    // Sets one of the two flags per record and never clears one, so the order of the records
    // doesn't matter.
    const auto observe = [&](const json::Value& record) {
        (switch_on(record, "auto_morph") ? any_on : any_off) = true;
    };
    for (const TargetRecord& record : target_records(targets, effects)) {
        const json::Value* animation = first_animation(animations, record.reference);
        if (animation == nullptr)
            return PathMorphState::none;
        // With effects selected, their presets alone are judged; the switch on the animation
        // record is not read.
        if (!record.effects.empty()) {
            for (std::int64_t effect : record.effects) {
                const json::Value* preset = preset_of(*animation, effect);
                if (preset == nullptr || !has_shape_path_track(*preset))
                    return PathMorphState::none;
                observe(*preset);
            }
            continue;
        }
        if (!has_shape_path_track(*animation))
            return PathMorphState::none;
        observe(*animation);
    }
    // At least one flag is set here, because targets is not empty and each record either returned
    // none or was observed. Not any_on therefore means that all of them were off.
    if (any_on && any_off)
        return PathMorphState::mixed;
    return any_on ? PathMorphState::on : PathMorphState::off;
}

// Asks path_morph_state about a single target without effects, so any state but none means that
// the layout has a shape path. Layouts come back in stored order.
std::vector<LayoutPair> shape_path_layouts(const json::Value& timeline, std::int64_t element_id,
                                           LayerKind layer) {
    std::vector<LayoutPair> layouts;
    const json::Value* entries = timeline.find("respAnims");
    if (entries == nullptr || !entries->is_array())
        return layouts;
    const AnimationTarget target{element_id, layer};
    for (const json::Value& entry : entries->as_array())
        if (path_morph_state(timeline, layout_ids(entry), {&target, 1}, {}) != PathMorphState::none)
            layouts.push_back(layout_ids(entry));
    return layouts;
}

Result<EditOutcome<NoResult>> set_path_morph(const Project& project,
                                             const AnimationSwitch& request) {
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        json::Value* timeline = KESMO_TRY(
            checked_timeline(document, project, request, "Select an unlocked shape path"));
        const LayoutPair current = project_layout(project);
        // The current layout alone decides whether the edit is allowed. Other layouts may lack the
        // shape path, and their records are then left alone below.
        if (path_morph_state(*timeline, current, request.targets, request.effects) ==
            PathMorphState::none)
            return fail("The animation has no shape path");
        // Compares the effective value, not the stored one. Switching on a record that has no
        // "auto_morph" changes nothing, while switching it off stores false.
        const auto set = [&](json::Value& record) {
            if (switch_on(record, "auto_morph") != request.enabled)
                record.as_object().set("auto_morph", json::Value(request.enabled));
        };
        each_animation(*timeline, target_records(request.targets, request.effects),
                       [&](json::Value& animation, const TargetRecord& record) {
                           // Stays false when no effect is selected, or when this layout's
                           // animation has none of the selected presets with a shape path. The
                           // animation record is then the one to be set.
                           bool matched = false;
                           if (json::Value* presets = animation.find("preset_anims");
                               presets && presets->is_array())
                               for (json::Value& preset : presets->as_array())
                                   if (preset.is_object() && in_set(preset, record.effects) &&
                                       has_shape_path_track(preset)) {
                                       matched = true;
                                       set(preset);
                                   }
                           if (!matched && has_shape_path_track(animation))
                               set(animation);
                       });
        return {};
    });
}

Result<EditOutcome<NoResult>> set_motion_auto_orient(const Project& project,
                                                     const AnimationSwitch& request) {
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        json::Value* timeline = KESMO_TRY(checked_timeline(
            document, project, request, "Select an unlocked element with a motion path"));
        const LayoutPair current = project_layout(project);
        // Built once and used for both the check and the write, so both work on the same elements
        // and effects.
        const auto records = target_records(request.targets, request.effects);
        const json::Array& animations = animations_of(*timeline, current);
        // The whole request is checked before the first write. Each selected effect needs a motion
        // path in its own preset; one on the animation alone is not enough.
        for (const TargetRecord& record : records) {
            const json::Value* animation = first_animation(animations, record.reference);
            if (animation == nullptr || !has_motion_path_track(*animation))
                return fail("The animation has no motion path");
            for (std::int64_t effect : record.effects) {
                const json::Value* preset = preset_of(*animation, effect);
                if (preset == nullptr || !has_motion_path_track(*preset))
                    return fail("The animation has no motion path");
            }
        }
        const json::Value enabled(request.enabled);
        // Unlike set_path_morph, this stores the value even if it is already there, so
        // "auto_orient" becomes explicit on every record it reaches.
        each_animation(*timeline, records, [&](json::Value& animation, const TargetRecord& record) {
            // The check above covered the current layout; in other layouts the element may have no
            // motion path and is skipped.
            if (!has_motion_path_track(animation))
                return;
            bool set = false;
            if (json::Value* presets = animation.find("preset_anims");
                presets && presets->is_array() && !record.effects.empty())
                for (json::Value& preset : presets->as_array())
                    if (preset.is_object() && in_set(preset, record.effects) &&
                        has_motion_path_track(preset)) {
                        preset.as_object().set("auto_orient", enabled);
                        set = true;
                    }
            // Reached without selected effects, or when this layout's animation holds none of the
            // chosen presets with a motion path.
            if (!set)
                animation.as_object().set("auto_orient", enabled);
        });
        return {};
    });
}

} // namespace kesmo::project
