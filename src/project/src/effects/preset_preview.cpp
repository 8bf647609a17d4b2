/*
 * Builds a project in which one timeline plays just what is being previewed, from 0 ms. The
 * arguments are first reshaped into a request for preset_operation: with a `preset_id` the request
 * updates that preset, without one it adds a new preset. Inside apply_manifest_edit the timeline
 * is emptied, the operation runs on it, and the duration is then set from the presets it left. The
 * order matters, because an update must still find its preset after the emptying, so
 * clear_timeline carries that preset over.
 */
#include <optional>
#include <utility>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/effects/preset_preview.hpp>
#include <kesmo/project/model/animation/preset_lookups.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>

#include "preset_targets.hpp"

namespace kesmo::project {
namespace {

// The target a preview of an applied preset keeps: its id value and
// whether it is the scene.
struct KeptTarget {
    // Tracks are looked up by this value: the plain integer for most layers, the array form for
    // "across". Element 12 is 12 on "main" and [12] on "across".
    json::Value id_value;
    std::string layer;
};

// Empties the timeline but for the previewed preset, in every layout.
Result<void> clear_timeline(json::Value& timeline, std::optional<std::int64_t> preset_id,
                            const std::optional<KeptTarget>& target) {
    json::Object& members = timeline.as_object();
    members.set("duration", json::Value::integer(0));
    members.set("events", json::Array{});
    members.set("explicit_duration", json::Value::integer(0));
    members.set("loop_timeline", false);
    members.set("map_label_to_ts", json::Array{});
    members.set("triggers", json::Array{});
    json::Array* layouts = json::array_at(&timeline, "respAnims");
    if (layouts == nullptr)
        return {};
    for (json::Value& entry : *layouts) {
        if (!entry.is_object())
            return fail("Malformed timeline layout");
        // Filled before `animations` is overwritten below, since `animation` and `preset` point
        // into this same entry. It stays empty for an added preset and for a layout that lacks the
        // preset, and such a layout ends up with no tracks.
        std::optional<json::Value> kept;
        if (preset_id && target) {
            const json::Value* animation =
                target_animation_entry(entry, target->layer, target->id_value);
            const json::Value* presets =
                animation != nullptr ? animation->find("preset_anims") : nullptr;
            if (const json::Value* preset =
                    presets != nullptr ? find_effect_id(*presets, *preset_id) : nullptr) {
                // A fresh record rather than a copy of the track, so the track's keyframes,
                // playback items and other presets do not play along.
                json::Object animation_record;
                animation_record.set("element_id", target->id_value);
                animation_record.set("inherit", json::Array{});
                animation_record.set("keyframes", json::Array{});
                animation_record.set("playback", json::Array{});
                animation_record.set("preset_anims", json::Array{*preset});
                kept = json::Value(std::move(animation_record));
            }
        }
        // The scene's own track is stored under `scene_animation`, not in the `animations` list.
        // When an element is previewed that member is erased, or the scene's effects would play
        // too.
        const bool scene = target && target->layer == "scene";
        json::Array animations;
        if (kept && !scene)
            animations.push_back(*kept);
        entry.as_object().set("animations", std::move(animations));
        if (kept && scene)
            entry.as_object().set("scene_animation", std::move(*kept));
        else
            entry.as_object().erase("scene_animation");
    }
    return {};
}

} // namespace

Result<Project> preview_preset(const Project& project, const json::Value& arguments,
                               const json::Array& custom_effects) {
    const std::int64_t scene_id = KESMO_TRY(json::integer_at_key(arguments, "scene_id"));
    const std::int64_t timeline_id = KESMO_TRY(json::integer_at_key(arguments, "timeline_id"));
    const std::optional<std::int64_t> preset_id = json::integer_at(arguments, "preset_id");

    json::Value request = arguments.is_object() ? arguments : json::Value(json::Object{});
    std::optional<KeptTarget> kept_target;
    // An update works on one target, so a list of one is flattened: targets [{element_id 12, layer
    // "main"}] becomes element_id 12 and layer "main" at the top level. An add keeps its list, and
    // `kept_target` then stays empty.
    if (const json::Value* targets = arguments.find("targets")) {
        const std::vector<effects::TargetArgument> parsed =
            KESMO_TRY(effects::parse_preset_targets(*targets));
        if (preset_id) {
            if (parsed.size() != 1)
                return fail("Choose one preset track to preview");
            request.as_object().erase("targets");
            request.as_object().set("element_id", json::Value::integer(parsed[0].element_id));
            request.as_object().set("layer", parsed[0].layer);
        }
    }
    if (request.find("targets") == nullptr) {
        const effects::TargetArgument target = KESMO_TRY(effects::parse_preset_target(request));
        json::Value id = json::Value::integer(target.element_id);
        if (target.layer == "across")
            id = json::Array{std::move(id)};
        kept_target = KeptTarget{std::move(id), target.layer};
    }
    request.as_object().set("start_time_ms", json::Value::integer(0));
    // `changes` is a copy of the request as it stands, so the start time must be set before this
    // line to be part of the update.
    if (preset_id)
        request.as_object().set("changes", request);

    auto outcome = apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        static const json::Value none;
        json::Value* scenes = document.find("scenes");
        // `none` stands in for a missing list. The lines below dereference `scenes` and the
        // timelines, so they count on the lookup failing when it is given `none`.
        const std::size_t scene_index = KESMO_TRY(index_of_id(scenes ? *scenes : none, scene_id));
        json::Value& scene = scenes->as_array()[scene_index];
        json::Value* timelines = json::member_at(scene.find("timelines"), "timelines");
        const std::size_t timeline_index =
            KESMO_TRY(index_of_id(timelines ? *timelines : none, timeline_id));
        // Makes the previewed timeline the scene's current one.
        scene.find("timelines")
            ->as_object()
            .set("current_timeline", json::Value::integer(timeline_id));
        json::Value& timeline =
            scene.find("timelines")->find("timelines")->as_array()[timeline_index];
        // Must come before the operation, or an added preset would be wiped again.
        KESMO_TRY(clear_timeline(timeline, preset_id, kept_target));

        KESMO_TRY(preset_operation(document,
                                   preset_id ? "update_timeline_preset_animation"
                                             : "add_timeline_preset_animation",
                                   request, custom_effects, PresetCaller::Editor));
        // The operation re-found the timeline by id; so do we, to be safe
        // from any member it added around it.
        json::Value& played = document.find("scenes")
                                  ->as_array()[scene_index]
                                  .find("timelines")
                                  ->find("timelines")
                                  ->as_array()[timeline_index];
        // Set last: clear_timeline left the duration at 0, and the end of the presets is known
        // only once the operation has run.
        played.as_object().set("duration", json::Value::integer(latest_preset_end(played, 0)));
        return {};
    });
    if (!outcome)
        return fail(outcome.error());
    // `changed` can be empty. The caller then gets a clone of the input, so success brings a
    // project either way.
    if (outcome->changed)
        return std::move(*outcome->changed);
    return clone_project(project);
}

} // namespace kesmo::project
