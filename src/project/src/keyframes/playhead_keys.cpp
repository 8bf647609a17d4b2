/*
 * Adds a key for one property at the playhead, holding the value the animation shows there, and
 * separately converts stored keys between px and %. add_property_keyframe checks the targets and
 * runs add_property_keyframe_to inside an edit; that function copies the timeline, calls
 * key_record for the scene or for each target, and stores the copy if a record took a key.
 * KeyContext carries the shared copy from one record to the next. convert_channel_keys takes no
 * part in this path and changes the animation it is given directly.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/keyframes/playhead_keys.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/animation/keyable_channels.hpp>
#include <kesmo/project/model/animation/keyframe_values.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view locked_message = "Unknown or locked element";

// Searches depth first and does not enter locked entries, so an unlocked element inside a locked
// group is not reachable.
bool reachable(const std::vector<PaneEntry>& entries, std::int64_t id) {
    for (const PaneEntry& entry : entries) {
        if (entry.id == id && !entry.is_locked)
            return true;
        if (!entry.is_locked && reachable(entry.children, id))
            return true;
    }
    return false;
}

// The channel of a field in one layout, with the unit the element has for
// it; nothing when it cannot be keyed there.
std::optional<PropertyChannel> keyable_channel(const json::Value& record, const json::Value& values,
                                               std::string_view field) {
    auto channel = resolve_property_channel(record, values, field);
    if (!channel || !channel_unit(channel->channel_type, record, &values))
        return std::nullopt;
    return channel;
}

// `timeline` refers to the caller's working copy, so keys written for one record are there when
// the next is handled. Being made of references and views, the context must not outlive the call
// that builds it.
struct KeyContext {
    json::Value& timeline;
    LayoutPair current;
    std::uint32_t time;
    std::int64_t easing;
    std::string_view field;
};

// Keys one record; gives whether its current layout took the key.
Result<bool> key_record(KeyContext& context, const json::Value& record, ElementLayer layer,
                        bool scene_flag) {
    const json::Value reference = element_id_value(record, layer);
    const json::Value* entries = record.find("respProps");
    // The current layout decides for all: if it has no values, or its channel cannot be keyed, no
    // other layout gets a key either.
    const json::Value* current_entry = layout_entry(entries, context.current);
    const json::Value* current_values = current_entry ? current_entry->find("values") : nullptr;
    if (!current_values)
        return false;
    const auto stored = keyable_channel(record, *current_values, context.field);
    if (!stored)
        return false;
    const std::int64_t code = stored->channel_type;
    if (!channel_allowed(
            element_animation_in_layout(context.timeline, context.current, scene_flag, reference),
            code))
        return false;
    // The key takes the sampled value and not the stored one, so it holds what is on show. With
    // linear keys of 0 at time 0 and 100 at 1000, a key added at 500 gets 50.
    const SampledValues sampled = sample_properties(context.timeline, context.current, layer,
                                                    record, *current_values, context.time);
    // Resolved a second time, now from the sampled values, to get the value and unit the key will
    // have.
    auto key = keyable_channel(record, sampled.values, context.field);
    if (!key)
        return false;
    // Sampling returns the volume apart from the other values, so it has to be put into the key
    // here.
    if (code == 34 && sampled.volume)
        key->value = json::Value(json::Object{{"val", *sampled.volume}});

    bool keyed = false;
    // `entries` needs no null check at this point, because the current layout's entry was found in
    // it.
    for (const json::Value& entry : entries->as_array()) {
        const LayoutPair pair = layout_ids(entry);
        const bool is_current = pair == context.current;
        if (!LayoutReach::from_current(context.current).reaches(pair))
            continue;
        const json::Value* values = entry.find("values");
        const auto own = values ? keyable_channel(record, *values, context.field) : std::nullopt;
        // The same key value is written to all accepted layouts. A layout with another channel
        // type or unit is left out, since a number meant as % would be wrong among px keys.
        if (!own || own->channel_type != code || own->unit != key->unit)
            continue;
        const json::Value* existing =
            element_animation_in_layout(context.timeline, pair, scene_flag, reference);
        if (!channel_allowed(existing, code))
            continue;
        // Another layout that has its own keys for this channel keeps them.
        if (!is_current && existing && has_inherit_flag(*existing, static_cast<int>(code)))
            continue;
        // A key already at this time is not overwritten. If that happens in the current layout,
        // the record is reported as not keyed.
        if (const json::Value* track = find_track(existing, code);
            track && channel_has_key_at(*track, context.time))
            continue;
        // This call may add records to the timeline, so `existing` is not used after it and the
        // track is looked up afresh in the returned entry.
        json::Value* animation =
            scene_flag
                ? KESMO_TRY(scene_animation_entry(context.timeline, pair.horizontal, pair.vertical,
                                                  reference))
                : KESMO_TRY(layout_animations(context.timeline, pair.horizontal, pair.vertical,
                                              reference, media_playback_of(record)));
        json::Value& tracks = animation->as_object()["keyframes"];
        if (!tracks.is_array())
            return fail("Invalid property channels");
        json::Value* track = find_track(animation, code);
        if (!track) {
            // The new track takes the unit of the key, which the check above has shown to be the
            // layout's own unit too.
            tracks.as_array().push_back(json::Value(json::Object{
                {"keyValues", json::Value(json::Array{})},
                {"keyframeSegments", json::Value(json::Array{})},
                {"type", json::Value::integer(code)},
                {"unit", json::Value(key->unit)},
            }));
            track = &tracks.as_array().back();
        }
        KESMO_TRY(set_key_at_time(*track, context.time, *key, context.easing));
        // Marks the channel as the current layout's own, once. The base layout gets no mark, and
        // neither do the other layouts that received the key.
        if (is_current && !pair.is_base()) {
            json::Value& inherit = animation->as_object()["inherit"];
            if (inherit.is_null())
                inherit = json::Value(json::Array{});
            if (!inherit.is_array())
                return fail("Invalid animation inheritance");
            if (!has_inherit_flag(*animation, static_cast<int>(code)))
                inherit.as_array().push_back(json::Value::integer(code));
        }
        if (is_current)
            keyed = true;
    }
    return keyed;
}

} // namespace

// Tests the project state and not the JSON document. Layer 0 is the given scene and layer 1 the
// across layer; any other number fails, as does one bad target among good ones. An empty list
// passes.
Result<void> check_editable_targets(const ProjectState& project, std::int64_t scene_id,
                                    std::span<const KeyTarget> targets) {
    for (const KeyTarget& target : targets) {
        const SceneEntry* layer = nullptr;
        if (target.layer == 0)
            layer = find_scene_entry(project, scene_id);
        else if (target.layer == 1 && project.across_scene)
            layer = &*project.across_scene;
        if (!layer || !reachable(layer->pane_entries, target.element_id))
            return fail(std::string(locked_message));
    }
    return {};
}

// An empty target list means that the scene record itself is keyed. Returns the number of records
// that took a key in the current layout; at 0 the document is left unchanged.
Result<std::size_t> add_property_keyframe_to(json::Value& document, const ProjectState& project,
                                             std::int64_t scene_id, std::int64_t timeline_id,
                                             std::uint32_t time, std::span<const KeyTarget> targets,
                                             std::string_view field) {
    KESMO_TRY(check_editable_targets(project, scene_id, targets));
    const LayoutPair current = project_layout(project);
    const std::int64_t easing = easing_choice(project.timeline_easings, scene_id, timeline_id);
    json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    // With no targets the check above had nothing to test, so the lock of the scene is tested
    // here.
    if (targets.empty()) {
        const json::Value* locked = scene->find("isLocked");
        if (locked && locked->is_true())
            return fail("The scene is locked");
    }
    json::Value* timelines = scene->at_pointer("/timelines/timelines");
    json::Value* stored = nullptr;
    // Counts the timelines before the match, because timeline_content_end is told whether this one
    // is the scene's first.
    std::size_t position = 0;
    if (timelines && timelines->is_array())
        for (json::Value& timeline : timelines->as_array()) {
            if (integer_id(timeline) == timeline_id) {
                stored = &timeline;
                break;
            }
            ++position;
        }
    if (!stored || !stored->is_object())
        return fail("Unknown timeline");
    // Work on a copy: a failure part way leaves the stored timeline whole. It also keeps
    // key_record from changing the tree it reads, as the scene record contains the stored
    // timeline.
    json::Value timeline = *stored;

    KeyContext context{timeline, current, time, easing, field};
    std::size_t count = 0;
    if (targets.empty()) {
        if (KESMO_TRY(key_record(context, *scene, LayerKind::Main, true)))
            ++count;
    }
    for (const KeyTarget& target : targets) {
        const LayerKind layer = target.layer == 1 ? LayerKind::Across : LayerKind::Main;
        const json::Value* root = find_layer_container(document, scene_id, layer);
        const json::Value* record = root ? find_element_by_id(*root, target.element_id) : nullptr;
        if (!record)
            return fail("Unknown element");
        if (KESMO_TRY(key_record(context, *record, layer, false)))
            ++count;
    }
    if (count == 0)
        return count;
    const std::int64_t end = timeline_content_end(timeline, current, position == 0);
    const json::Value* duration = timeline.find("duration");
    // Lengthens the timeline when its content now ends later, and does not shorten it.
    if ((duration ? duration->as_integer().value_or(0) : 0) < end)
        timeline.as_object().set("duration", json::Value::integer(end));
    *stored = std::move(timeline);
    return count;
}

Result<EditOutcome<std::size_t>> add_property_keyframe(const Project& project,
                                                       std::int64_t scene_id,
                                                       std::int64_t timeline_id, std::uint32_t time,
                                                       std::span<const KeyTarget> targets,
                                                       std::string_view field) {
    // Checked before the edit starts, so a locked target fails without entering
    // apply_manifest_edit.
    KESMO_TRY(check_editable_targets(project, scene_id, targets));
    return apply_manifest_edit(project, [&](json::Value& document) {
        return add_property_keyframe_to(document, project, scene_id, timeline_id, time, targets,
                                        field);
    });
}

// Changes `animation` in place, key by key, and does not roll back when a later key fails.
Result<void> convert_channel_keys(json::Value& animation,
                                  std::span<const ChannelUnitConversion> requests, bool mark) {
    json::Value* tracks = animation.find("keyframes");
    for (const ChannelUnitConversion& request : requests) {
        const std::string_view unit = request.to_percent ? "%" : "px";
        bool converted = false;
        if (tracks && tracks->is_array()) {
            for (json::Value& track : tracks->as_array()) {
                const json::Value* type = track.find("type");
                const json::Value* stored_unit = track.find("unit");
                if (!type || type->as_integer() != request.channel_type)
                    continue;
                // Tracks already in the wanted unit are skipped, so repeating a request does not
                // convert the numbers twice.
                if (stored_unit && stored_unit->is_string() && stored_unit->as_string() == unit)
                    continue;
                json::Value* keys = track.find("keyValues");
                if (!keys || !keys->is_array())
                    return fail("Invalid keyframes");
                // Dividing by no length would silently zero every key.
                if (request.to_percent && !(request.factor > 0 && std::isfinite(request.factor)))
                    return fail("Cannot convert keyframes for this dimension");
                for (json::Value& key : keys->as_array()) {
                    for (std::string_view side : {"value", "valueMinus", "value_minus"}) {
                        json::Value* value = key.find(side);
                        // A key need not have all three sides, but a side that is present must
                        // hold a finite number.
                        if (!value)
                            continue;
                        json::Value* val = value->find("val");
                        auto number = finite_number(val);
                        if (!number)
                            return fail("Expected numeric keyframes");
                        // Percentages are stored as fractions of the factor: with a factor of 200,
                        // 50 px becomes 0.25, and 0.25 turns back into 50.
                        const double mapped = request.to_percent ? *number / request.factor
                                                                 : *number * request.factor;
                        if (!std::isfinite(mapped))
                            return fail("Keyframe conversion produced a non-finite value");
                        *val = json::Value::from_double(mapped);
                    }
                }
                // Set after the last key is converted, so the unit does not change ahead of the
                // numbers.
                track.as_object().set("unit", json::Value(unit));
                converted = true;
            }
        }
        // The inherit slot is added only if a track really changed; a request that found nothing
        // to convert leaves no mark.
        if (mark && converted)
            KESMO_TRY(add_inherit_slot(animation, static_cast<int>(request.channel_type)));
    }
    return {};
}

} // namespace kesmo::project
