/*
 * Writes freeform path keys into a timeline, from path samples taken for elements or from a shape
 * handed to motion_path_from_shape. add_keyframe_at_playhead checks the request, lets key_element
 * write into a working copy of the timeline for each freeform sample, and puts the copy back once
 * at least one element took a key. key_element spreads a sample over the layouts that the current
 * layout reaches. Both public functions make their changes inside apply_manifest_edit, so a failed
 * step comes back as a failed result.
 */
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/keyframes/path_keys.hpp>
#include <kesmo/project/keyframes/shape_motion_path.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/keyable_channels.hpp>
#include <kesmo/project/model/animation/motion_anchors.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/animation/track_keys.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/shape_library.hpp>

namespace kesmo::project {
namespace {

// Stands both in a track's `type` and in an animation's inherit flags, so the two must use the
// same number.
constexpr int path_code = 60;

json::Value new_path_track() {
    return json::Object{{"type", json::Value::integer(path_code)},
                        {"unit", json::Value(std::string("path"))},
                        {"keyValues", json::Array{}},
                        {"keyframeSegments", json::Array{}}};
}

// A missing or malformed key list counts as having no key, and a key whose time is not an integer
// matches nothing.
bool has_key_at(const json::Value& track, std::int64_t time) {
    const json::Value* keys = track.find("keyValues");
    if (keys == nullptr || !keys->is_array())
        return false;
    for (const json::Value& key : keys->as_array())
        if (const json::Value* t = key.find("time"); t && t->as_integer() == time)
            return true;
    return false;
}

// `path` points into the request's sample array, so a Sample must not outlive the request.
struct Sample {
    std::int64_t id;
    std::int64_t layer;
    const json::Value* path;
};

// Takes a three-item array: [12, 1, path] gives id 12 on layer 1. A negative id fails here, while
// the range of the layer number is left to the caller.
Result<Sample> read_sample(const json::Value& sample) {
    if (!sample.is_array() || sample.as_array().size() != 3)
        return fail("Invalid path sample");
    const auto& items = sample.as_array();
    const auto id = items[0].as_integer();
    const auto layer = items[1].as_integer();
    if (!id || *id < 0 || !layer)
        return fail("Invalid path sample");
    return Sample{*id, *layer, &items[2]};
}

// Keys one freeform; false when it takes no keys.
Result<bool> key_element(json::Value& timeline, const json::Value& element, const Sample& sample,
                         LayoutPair current, bool responsive, std::int64_t time,
                         std::int64_t easing) {
    const json::Value key =
        element_id_value(sample.id, sample.layer == 1 ? LayerKind::Across : LayerKind::Main);
    const json::Value* base_animation = element_animation_in_layout(timeline, {}, false, key);
    const json::Value* base_track = find_track(base_animation, path_code);
    // Copied before the loop writes anything. Once the base layout has its new key, a layout
    // starting from the live base track would find a key at `time` already there and be skipped.
    const std::optional<json::Value> base =
        base_track ? std::optional<json::Value>(*base_track) : std::nullopt;
    const json::Value changes = json::Object{{"value_path", *sample.path}};

    const json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array())
        return false;
    bool keyed = false;
    const LayoutReach reach = LayoutReach::by_responsive_mode(current, responsive);
    for (const json::Value& entry : entries->as_array()) {
        const LayoutPair layout = KESMO_TRY(required_layout_ids(entry));
        const json::Value* values = entry.find("values");
        // Layouts out of reach and those whose values are an outline shape take no path key; the
        // others still can.
        if (!reach.reaches(layout) || (values && is_outline_shape(*values)))
            continue;
        const json::Value* animation = element_animation_in_layout(timeline, layout, false, key);
        // The inherit flag means that this layout has its own path animation. Any layout but the
        // current one then keeps that animation untouched.
        const bool owns = animation != nullptr && has_inherit_flag(*animation, path_code);
        if (layout != current && owns)
            continue;
        json::Value track;
        // The layout's own track comes first, then an empty one, then a copy of the base. If the
        // base has keys at 0 and 2000 and the playhead is at 1000, a layout without a track ends
        // up with keys at 0, 1000 and 2000, so it does not lose the inherited motion.
        if (const json::Value* own = find_track(animation, path_code))
            track = *own;
        else if (owns || layout.is_base() || !base)
            track = new_path_track();
        else
            track = *base;
        // An existing key at this time is kept as it is, and the layout does not count as keyed.
        if (has_key_at(track, time))
            continue;
        KESMO_TRY(edit_track_key(track, path_code, "path", "add_keyframe", time, easing, changes,
                                 values));
        json::Value* record = KESMO_TRY(layout_animations(
            timeline, layout.horizontal, layout.vertical, key, MediaPlayback::Without));
        KESMO_TRY(store_track(*record, path_code, std::move(track)));
        // The flag goes to the current layout alone, and not when that is the base. The other
        // reached layouts store the track without being marked as owners.
        if (layout == current && !layout.is_base() && !owns &&
            !add_inherit_slot(*record, path_code))
            return fail("Malformed animation inheritance");
        keyed = true;
    }
    return keyed;
}

} // namespace

// Returns how many elements took a key, 0 when none did. One bad sample fails the whole edit. A
// second sample for the same element finds the key just written and is not counted again.
Result<EditOutcome<std::int64_t>> add_keyframe_at_playhead(const Project& project,
                                                           const PathKeysAtPlayhead& request) {
    if (request.time < 0 || request.time > latest_key_time)
        return fail("Time outside the timeline range");
    const std::int64_t easing =
        easing_choice(project.timeline_easings, request.scene_id, request.timeline_id);
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<std::int64_t> {
        const LayoutPair current = project_layout(project);
        // Guards against keys landing in another layout than the one the request names.
        if (request.layout != current)
            return fail("The responsive layout changed");
        json::Value* scene = find_layer_container(document, request.scene_id, LayerKind::Main);
        const SceneTimeline found =
            scene ? find_scene_timeline(*scene, request.timeline_id) : SceneTimeline{};
        json::Value* timeline = found.timeline;
        const bool first = found.first;
        if (timeline == nullptr)
            return fail("Unknown object ID");
        const bool responsive = is_responsive_mode(document.find("layoutBreakpoints"));
        // Keys go into this copy, so the document's timeline stays as it was when a later sample
        // fails or nothing is keyed.
        json::Value working = *timeline;

        std::vector<std::pair<std::int64_t, std::int64_t>> keyed;
        if (!request.samples.is_array())
            return fail("Invalid path sample");
        for (const json::Value& item : request.samples.as_array()) {
            const Sample sample = KESMO_TRY(read_sample(item));
            if (sample.layer != 0 && sample.layer != 1)
                return fail("Invalid layer");
            json::Value* layer = scene;
            // Across elements live in their own container, which must exist both in the document
            // and in the project state.
            if (sample.layer == 1) {
                layer = find_layer_container(document, 0, LayerKind::Across);
                if (layer == nullptr || !project.across_scene)
                    return fail("No across layer");
            }
            if (!locate_element(*layer, sample.id))
                return fail("Unknown or locked element");
            const json::Value* element = KESMO_TRY(require_element(*layer, sample.id));
            const json::Value* type = element->find("type");
            // Other element types are passed over without an error, so a mixed selection still
            // keys its freeforms.
            if (type == nullptr ||
                type->as_integer() != static_cast<std::int64_t>(ElementType::Freeform))
                continue;
            if (KESMO_TRY(key_element(working, *element, sample, current, responsive, request.time,
                                      easing)))
                keyed.emplace_back(sample.id, sample.layer);
        }
        if (keyed.empty())
            return std::int64_t{0};
        const std::int64_t end = timeline_content_end(working, current, first);
        const json::Value* duration = working.find("duration");
        // The duration can only grow: content ending at 4200 raises 3000 to 4200 but leaves 5000
        // alone. A missing duration counts as 0.
        if (end > (duration ? duration->as_integer().value_or(0) : 0))
            working.as_object().set("duration", json::Value::integer(end));
        *timeline = std::move(working);
        // Marks the keyed elements after the timeline is stored. That store replaces a value in
        // place, so `scene` still points at the same record.
        for (const auto& [id, layer_number] : keyed) {
            json::Value* layer =
                layer_number == 1 ? find_layer_container(document, 0, LayerKind::Across) : scene;
            if (json::Value* element = find_element_by_id(*layer, id))
                element->as_object().set("expanded_keyframe", json::Value(true));
        }
        return static_cast<std::int64_t>(keyed.size());
    });
}

// Passes two key times on to motion_path_from_shape: a playhead at 500 gives 500 and 3500.
Result<EditOutcome<NoResult>> shape_path_keyframes_at_time(const Project& project,
                                                           const MotionPathAtPlayhead& request) {
    // The second keys land three seconds on, which must stay in range.
    constexpr std::int64_t span = 3000;
    if (request.time < 0 || request.time > latest_key_time - span)
        return fail("Time outside the timeline range");
    const std::int64_t easing =
        easing_choice(project.timeline_easings, request.scene_id, request.timeline_id);
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        return motion_path_from_shape(document, ShapeMotionPath{request.scene_id, request.source,
                                                                request.paths, request.timeline_id,
                                                                request.selection, request.time,
                                                                request.time + span, easing});
    });
}

} // namespace kesmo::project
