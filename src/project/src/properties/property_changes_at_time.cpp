/*
 * Applies one property change at a given time to a JSON document in a fixed order: geometry keys,
 * a measurement of where the affected timelines' content ends, the properties, then the durations.
 * The ends have to be taken before the properties are set, because the last step compares them
 * with the state after that write. Both walks use the same scene filter, so an end is matched to
 * its timeline purely by position.
 */
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/geometry_keys.hpp>
#include <kesmo/project/keyframes/property_keyframes.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>

namespace kesmo::project {

namespace {

// The timelines of the affected scenes, in document order.
template <class Visit>
void for_each_timeline(json::Value& document, const PropertyChangeAtTime& change, Visit&& visit) {
    json::Array* scenes = json::array_at(&document, "scenes");
    // A document without scenes is simply not visited; the caller turns that case into an error
    // before the second walk.
    if (!scenes)
        return;
    std::size_t scene_position = 0;
    for (json::Value& scene : *scenes) {
        if (!scene_selected(change.layer, change.scene_id, scene))
            continue;
        json::Value* timelines = scene.at_pointer("/timelines/timelines");
        json::Array* list = timelines && timelines->is_array() ? &timelines->as_array() : nullptr;
        // The position counts selected scenes only. A selected scene without a timeline array is
        // still visited, with null, so that it uses up a number: if the first of two scenes has no
        // array, the second is position 1 in both walks.
        visit(scene_position++, list);
    }
}

} // namespace

Result<void> apply_property_changes_at_time(json::Value& document,
                                            const PropertyChangeAtTime& change) {
    // 1. Geometry keys first: nothing else is written when they refuse.
    KESMO_TRY(update_geometry_keys(
        document, GeometryKeysChange{change.layout, change.easings, change.scene_id, change.layer,
                                     change.timeline_id, change.time_ms, change.before,
                                     change.after, change.parent_sizes}));

    // 2. The content ends as they are now.
    std::vector<std::vector<std::int64_t>> ends;
    // Adds one inner vector per visited scene, even an empty one, which keeps `ends[scene]`
    // aligned with the second walk.
    for_each_timeline(document, change, [&](std::size_t, json::Array* timelines) {
        std::vector<std::int64_t>& scene_ends = ends.emplace_back();
        for (std::size_t k = 0; timelines && k < timelines->size(); ++k)
            scene_ends.push_back(timeline_content_end((*timelines)[k], change.layout, k == 0));
    });

    // 3. The properties at the playhead.
    KESMO_TRY(set_element_properties(
        document, PropertyKeyframeChange{change.easings, change.scene_id, change.layer,
                                         change.timeline_id, change.time_ms,
                                         change.auto_keyframe_mode, change.auto_keyframe_range,
                                         change.layout, change.change, change.new_channel_names,
                                         change.before, change.after, &change.parent_sizes}));

    // 4, 5. Durations follow the content ends, pairing scenes and timelines
    // by position.
    if (!json::array_at(&document, "scenes"))
        return fail("Missing scenes");
    for_each_timeline(document, change, [&](std::size_t scene, json::Array* timelines) {
        // These bounds skip scenes and timelines that had no measured end in the first walk.
        if (scene >= ends.size() || !timelines)
            return;
        const std::vector<std::int64_t>& before = ends[scene];
        for (std::size_t k = 0; k < timelines->size() && k < before.size(); ++k)
            refresh_timeline_duration((*timelines)[k], before[k], change.layout, k == 0);
    });
    return {};
}

} // namespace kesmo::project
