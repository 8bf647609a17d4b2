/*
 * Carries out named operations on the preset animations of a scene's timeline, working directly on
 * the JSON document. preset_operation finds the scene and timeline by id and gathers them with the
 * current layout into a PresetContext. The request then goes to the single-target path or the
 * several-targets path, and the second calls the first once for each target that can take the
 * effect. Targets are parsed into an id and layer, then resolved into pointers into the document,
 * so the document and scene must outlive them. Reads are answered from the current layout's
 * presets, while adds, pastes, updates and removals go through write_preset. custom_effect_edit
 * runs the same dispatcher inside a manifest edit.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_listings.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/effects/preset_records.hpp>
#include <kesmo/project/model/animation/preset_lookups.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/preset_catalog.hpp>

#include "preset_targets.hpp"

namespace kesmo::project {
namespace effects {

// A target with no record or no "isLocked" member counts as unlocked. For a scene target the
// record is the scene itself, so this reads the scene's own lock.
bool PresetTarget::is_locked() const {
    const json::Value* locked = record != nullptr ? record->find("isLocked") : nullptr;
    return locked != nullptr && locked->is_true();
}

Result<TargetArgument> parse_preset_target(const json::Value& arguments) {
    TargetArgument target;
    target.element_id = KESMO_TRY(json::integer_at_key(arguments, "element_id"));
    // A missing or non-string layer falls back to "main". Any string is accepted at this point; an
    // unknown name is refused later, in resolve_preset_target.
    const json::Value* layer = arguments.find("layer");
    target.layer = layer != nullptr && layer->is_string() ? layer->as_string() : "main";
    return target;
}

// Parses a non-empty list and stops at the first bad entry, so the caller gets either every target
// or an error.
Result<std::vector<TargetArgument>> parse_preset_targets(const json::Value& targets) {
    if (!targets.is_array() || targets.as_array().empty())
        return fail("Choose effect targets");
    std::vector<TargetArgument> parsed;
    for (const json::Value& item : targets.as_array()) {
        TargetArgument target = KESMO_TRY(parse_preset_target(item));
        // Identity is the id together with the layer, compared after the default is applied. Id 5
        // on "main" and id 5 on "across" are distinct, but id 5 with no layer and id 5 on "main"
        // are duplicates.
        for (const TargetArgument& earlier : parsed)
            if (earlier.element_id == target.element_id && earlier.layer == target.layer)
                return fail("Choose distinct effect targets");
        parsed.push_back(std::move(target));
    }
    // A scene target must stand alone: it cannot be mixed with elements or with a second scene.
    if (parsed.size() > 1 && std::any_of(parsed.begin(), parsed.end(), [](const auto& target) {
            return target.layer == "scene";
        }))
        return fail("Choose a scene or elements as effect targets");
    return parsed;
}

// Turns an id and layer into the container to search, the record found there and the id form used
// to look up its animation. The pointers refer into document and scene and own nothing, so
// replacing or moving those values leaves the target dangling.
Result<PresetTarget> resolve_preset_target(json::Value& document, json::Value& scene,
                                           const TargetArgument& argument) {
    PresetTarget target;
    target.element_id = argument.element_id;
    target.layer = argument.layer;
    target.id_value = json::Value::integer(argument.element_id);
    if (argument.layer == "main") {
        target.container = &scene;
    } else if (argument.layer == "scene") {
        // A scene target must name the scene the operation is already working on; another id fails
        // instead of switching scenes.
        if (json::integer_at(scene, "id") != argument.element_id)
            return fail("The scene target changed");
        target.kind = TargetKind::Scene;
        target.record = &scene;
        target.container = &scene;
        // Returns early because the scene is its own record and there is no element to look up.
        return target;
    } else if (argument.layer == "across") {
        json::Array* across = json::array_at(&document, "acrossScenes");
        if (across == nullptr || across->empty())
            return fail("No across layer");
        target.kind = TargetKind::Across;
        // Across elements are looked up in the first entry of "acrossScenes"; later entries are
        // not searched.
        target.container = &across->front();
        // Across animations are matched by an id wrapped in an array, so element 42 is looked up
        // as [42], where the main layer uses plain 42.
        target.id_value = json::Array{json::Value::integer(argument.element_id)};
    } else {
        return fail("Unknown layer");
    }
    target.record = KESMO_TRY(require_element(*target.container, argument.element_id));
    return target;
}

} // namespace effects

namespace {

using effects::PresetTarget;
using effects::PresetWrite;
using effects::TargetArgument;

// The operation's scene, timeline and what every single-target operation
// shares.
struct PresetContext {
    // These members are references, so a const PresetContext still lets the write path change the
    // document. The context must not outlive what it refers to, including the effect list.
    json::Value& document;
    json::Value& scene;
    json::Value& timeline;
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    LayoutPair current;
    const std::vector<PresetEffectEntry>& effects;
    PresetCaller caller = PresetCaller::Tools;

    [[nodiscard]] bool editor() const { return caller == PresetCaller::Editor; }
    [[nodiscard]] bool first_timeline() const {
        // Compares addresses, not contents, so timeline has to refer to the entry inside the
        // scene; a copy would never match.
        return project::first_timeline(scene) == &timeline;
    }
};

// The list sits two levels deep, as "timelines" inside "timelines". The index is not checked here
// and must come from a search of that same list.
json::Value& scene_timeline(json::Value& scene, std::size_t index) {
    return json::entry_at_key(json::entry_at_key(scene, "timelines"), "timelines")
        .as_array()[index];
}

// The presets of the target in the current layout; empty when any part of
// the way there is missing.
const json::Value& current_presets(const PresetContext& context, const PresetTarget& target) {
    // Static because the function returns a reference, which has to stay valid after the call when
    // no presets are found.
    static const json::Value none = json::Array{};
    const json::Value* entry =
        find_layout_anims(context.timeline.find("respAnims"), context.current);
    const json::Value* animation =
        entry != nullptr ? target_animation_entry(*entry, target.layer, target.id_value) : nullptr;
    const json::Value* presets = animation != nullptr ? animation->find("preset_anims") : nullptr;
    return presets != nullptr && presets->is_array() ? *presets : none;
}

json::Object target_record(const PresetContext& context, const PresetTarget& target) {
    json::Object record;
    record.set("element_id", json::Value::integer(target.element_id));
    record.set("layer", target.layer);
    record.set("scene_id", json::Value::integer(context.scene_id));
    record.set("timeline_id", json::Value::integer(context.timeline_id));
    return record;
}

// Takes result by value, already holding the target's ids, and passes it to the layout writer
// before returning it. A failed write returns the error and drops the result. Add and Paste pass a
// preset_id of 0 because they name no existing preset.
Result<json::Value> write_preset(const PresetContext& context, const PresetTarget& target,
                                 PresetWrite kind, const json::Value& arguments,
                                 std::int64_t preset_id, json::Object result) {
    const effects::PresetWriteRequest request{
        context.document, context.timeline, context.first_timeline(),
        target,           context.current,  kind,
        arguments,        context.effects,  context.editor(),
        preset_id};
    KESMO_TRY(effects::write_preset_in_layouts(request, result));
    return json::Value(std::move(result));
}

Result<json::Value> single_target_operation(const PresetContext& context,
                                            const PresetTarget& target, std::string_view operation,
                                            const json::Value& arguments) {
    // Applies to reads as well as writes, but just for scene targets; a locked element is not
    // refused by this check.
    if (target.is_scene() && target.is_locked())
        return fail("The scene is locked");
    json::Object result = target_record(context, target);
    const json::Value& presets = current_presets(context, target);

    // These two operations work from the whole animation entry, not just its preset list, so the
    // entry is looked up again. A target without animations is handed over as an empty object.
    if (operation == "save_custom_effect" || operation == "list_custom_effect_sources") {
        static const json::Value no_animation = json::Object{};
        const json::Value* entry =
            find_layout_anims(context.timeline.find("respAnims"), context.current);
        const json::Value* animation =
            entry != nullptr ? target_animation_entry(*entry, target.layer, target.id_value)
                             : nullptr;
        return custom_effect_source_operation(animation != nullptr ? *animation : no_animation,
                                              operation, arguments);
    }
    if (operation == "list_editor_preset_effects") {
        // Wraps the one record in an array so that the listing shares its function with the
        // several-targets path.
        const json::Value* const targets[] = {target.record};
        return editor_effect_records(context.effects, targets, context.current);
    }
    if (operation == "list_timeline_preset_animations" ||
        operation == "list_editor_timeline_presets") {
        // Stays empty for the plain listing. The editor listing fills it with the element's record
        // and current layout values, which are passed along with the presets.
        std::optional<TextEffectTarget> judged;
        if (operation == "list_editor_timeline_presets")
            judged.emplace(TextEffectTarget{
                *target.record, element_layout_values(*target.record, context.current)});
        result.set("presets", preset_animation_records(presets, 0, judged));
        return json::Value(std::move(result));
    }
    if (operation == "add_timeline_preset_animation")
        return write_preset(context, target, PresetWrite::Add, arguments, 0, std::move(result));
    if (operation == "paste_timeline_preset")
        return write_preset(context, target, PresetWrite::Paste, arguments, 0, std::move(result));

    const std::int64_t preset_id = KESMO_TRY(json::integer_at_key(arguments, "preset_id"));
    // The id must exist among the current layout's presets, so a preset found only in another
    // layout is refused.
    if (!has_effect_id(presets, preset_id))
        return fail("Unknown preset animation");
    // The largest id accepted is 2147483646. The limit covers removal as well as update, since
    // both reach this line.
    if (preset_id > 2147483646)
        return fail("No remaining preset IDs");
    // Operation names are not validated here: whatever was not handled above and is not the
    // removal becomes an update.
    const PresetWrite kind =
        operation == "remove_timeline_preset_animation" ? PresetWrite::Remove : PresetWrite::Update;
    return write_preset(context, target, kind, arguments, preset_id, std::move(result));
}

// The dialog applies one effect to several targets: those it cannot apply
// to are reported, the others each take the effect.
Result<json::Value> several_targets_operation(const PresetContext& context,
                                              std::string_view operation,
                                              const json::Value& arguments) {
    // Dereferences the lookup without a check, so the caller must have made sure that "targets" is
    // present.
    const std::vector<TargetArgument> parsed =
        KESMO_TRY(effects::parse_preset_targets(*arguments.find("targets")));
    // Every target is resolved before anything is written, so one unknown element fails the whole
    // request, whereas a locked or unsuitable one is merely skipped further down.
    std::vector<PresetTarget> targets;
    for (const TargetArgument& argument : parsed)
        targets.push_back(
            KESMO_TRY(effects::resolve_preset_target(context.document, context.scene, argument)));

    // Answered before "effect_id" is read, so listing needs just the targets, and locked ones are
    // included.
    if (operation == "list_editor_preset_effects") {
        std::vector<const json::Value*> records;
        for (const PresetTarget& target : targets)
            records.push_back(target.record);
        return editor_effect_records(context.effects, records, context.current);
    }

    const std::string effect_id = KESMO_TRY(json::string_at_key(arguments, "effect_id"));
    const PresetEffectEntry* effect =
        KESMO_TRY(find_preset_effect(context.effects, effect_id, EffectIds::Editor));
    static const json::Value no_tracks;
    const json::Value* tracks = effect->effect->find("anims");
    json::Array skipped;
    // Points into targets, which must not grow or be reordered from here on.
    std::vector<const PresetTarget*> applicable;
    for (const PresetTarget& target : targets) {
        const json::Value& values = element_layout_values(*target.record, context.current);
        // Both layout arguments get the same values because suitability is judged on the current
        // layout alone.
        if (target.is_locked() ||
            !tracks_apply_in_layouts(*target.record, values, values, tracks ? *tracks : no_tracks))
            skipped.push_back(skipped_target_record(target.element_id, target.layer));
        else
            applicable.push_back(&target);
    }
    // Reached when every target was skipped, whether for its lock or for its properties. With
    // three targets and one locked, the other two go on and the result reports one skipped.
    if (applicable.empty())
        return fail("The effect's properties do not apply to the selected targets");

    json::Array applied;
    for (const PresetTarget* target : applicable) {
        // Each target gets its own copy of the arguments, reshaped into a single-target request:
        // the list is removed and this target's id and layer are put in its place. The first
        // failure ends the loop and is returned instead of the applied list.
        json::Value single = arguments;
        single.as_object().erase("targets");
        single.as_object().set("element_id", json::Value::integer(target->element_id));
        single.as_object().set("layer", target->layer);
        applied.push_back(KESMO_TRY(single_target_operation(context, *target, operation, single)));
    }
    json::Object result;
    result.set("applied", std::move(applied));
    result.set("scene_id", json::Value::integer(context.scene_id));
    result.set("skipped", std::move(skipped));
    result.set("timeline_id", json::Value::integer(context.timeline_id));
    return json::Value(std::move(result));
}

} // namespace

Result<json::Value> preset_operation(json::Value& document, std::string_view operation,
                                     const json::Value& arguments,
                                     const json::Array& custom_effects, PresetCaller caller) {
    // Owned by this call and referred to by the context, so it has to live until the operation
    // returns.
    const std::vector<PresetEffectEntry> effects = build_effect_list(custom_effects);
    // Handled first because listing the effects needs no scene or timeline id.
    if (operation == "list_preset_effects")
        return effect_list_records(effects, caller == PresetCaller::Editor ? EffectIds::Editor
                                                                           : EffectIds::Labels);

    const std::int64_t scene_id = KESMO_TRY(json::integer_at_key(arguments, "scene_id"));
    const std::int64_t timeline_id = KESMO_TRY(json::integer_at_key(arguments, "timeline_id"));
    static const json::Value none;
    const json::Value* scenes = document.find("scenes");
    json::Value& scene =
        document.find("scenes")
            ->as_array()[KESMO_TRY(index_of_id(scenes ? *scenes : none, scene_id))];
    const json::Value* timelines = json::member_at(scene.find("timelines"), "timelines");
    // Searches the same nested list that scene_timeline indexes, which keeps the index in range
    // there.
    const std::size_t timeline_index =
        KESMO_TRY(index_of_id(timelines ? *timelines : none, timeline_id));
    const json::Value* breakpoints = document.find("layoutBreakpoints");

    const PresetContext context{document, scene,       scene_timeline(scene, timeline_index),
                                scene_id, timeline_id, document_current_layout(breakpoints),
                                effects,  caller};

    // "targets" counts for just these two operations, and for adding only when the editor calls.
    // Otherwise it is ignored and the request must carry its own "element_id".
    const bool several =
        arguments.find("targets") != nullptr &&
        (operation == "list_editor_preset_effects" ||
         (operation == "add_timeline_preset_animation" && caller == PresetCaller::Editor));
    if (several)
        return several_targets_operation(context, operation, arguments);

    const PresetTarget target = KESMO_TRY(effects::resolve_preset_target(
        document, scene, KESMO_TRY(effects::parse_preset_target(arguments))));
    return single_target_operation(context, target, operation, arguments);
}

// Runs preset_operation on the document supplied by apply_manifest_edit, with project itself taken
// as const. The lambda captures by reference, so it relies on the arguments of this call still
// being alive when it runs.
Result<EditOutcome<json::Value>>
custom_effect_edit(const Project& project, std::string_view operation, const json::Value& arguments,
                   const json::Array& custom_effects, PresetCaller caller) {
    return apply_manifest_edit(project, [&](json::Value& document) {
        return preset_operation(document, operation, arguments, custom_effects, caller);
    });
}

// Finds the latest preset end across every layout entry of the timeline, not just the current one,
// and never returns less than floor. With a floor of 3000 and presets ending at 2500 and 4200 the
// result is 4200; with no presets it is 3000.
std::int64_t latest_preset_end(const json::Value& timeline, std::int64_t floor) {
    std::int64_t latest = floor;
    auto fold = [&](const json::Value* animation) {
        for (const json::Value& preset : json::array_at_key(animation, "preset_anims"))
            latest = std::max(latest, preset_time_span(preset).end);
    };
    for (const json::Value& entry : json::array_at_key(&timeline, "respAnims")) {
        for (const json::Value& animation : json::array_at_key(&entry, "animations"))
            fold(&animation);
        // The scene's animation is a single member beside the "animations" list, so it has to be
        // folded in separately.
        fold(entry.find("scene_animation"));
    }
    return latest;
}

} // namespace kesmo::project
