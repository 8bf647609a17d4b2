/*
 * Finds the time at which a timeline's content ends. `timeline_content_end` takes the largest of
 * the explicit duration, the ends of the chosen layout's items, the labels and the trigger
 * actions. `item_end` does the same for one item over its own keys, its presets and its playback
 * actions, using `key_time_range` and the spans from the text effects code.
 */
#include <algorithm>
#include <limits>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {

namespace {

std::optional<std::pair<std::int64_t, std::int64_t>> key_range_of(const json::Value* tracks) {
    static const json::Value none;
    return key_time_range(tracks ? *tracks : none);
}

// An across-scene element plays its text effects in the first timeline
// without the spread over units.
std::int64_t text_effect_end(const json::Value& preset, bool across) {
    return across ? preset_key_span(preset).max : preset_time_span(preset).end;
}

// The end starts at 0, so an item with no content, or with negative times only, ends at 0.
std::int64_t item_end(const json::Value& item, bool first_timeline) {
    const json::Value* element_id = item.find("element_id");
    // An array of ids marks an element that spans scenes; this matters only in the first timeline.
    bool across = first_timeline && element_id && element_id->is_array();
    std::int64_t end = 0;
    if (auto range = key_range_of(item.find("keyframes")))
        end = range->second;
    for (const json::Value& preset : array_at_key(&item, "preset_anims"))
        end = std::max(end, text_effect_end(preset, across));
    for (const json::Value& playback : array_at_key(&item, "playback")) {
        // A playback action at 500 lasting 2000 ends at 2500, but for an across-scene element only
        // its start, 500, counts. Without a start time the duration alone is used, as if it began
        // at 0.
        std::int64_t duration =
            across ? 0 : integer_at(playback.find("action_data"), "duration").value_or(0);
        std::optional<std::int64_t> start = integer_at(playback.find("event_value"), "action_time");
        end = std::max(end, start ? saturating::add(*start, duration) : duration);
    }
    return end;
}

// Both ids must be integers: an entry with a missing id matches no pair.
bool has_pair(const json::Value& entry, LayoutPair layout) {
    return integer_layout_ids(entry) == layout;
}

} // namespace

// Looks at every key of every track, so neither needs to be in time order. Keys without an integer
// time are skipped, and the result is empty when none has one.
std::optional<std::pair<std::int64_t, std::int64_t>> key_time_range(const json::Value& tracks) {
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (!tracks.is_array())
        return range;
    for (const json::Value& track : tracks.as_array()) {
        for (const json::Value& key : array_at_key(&track, "keyValues")) {
            std::optional<std::int64_t> value = integer_at(key, "time");
            if (!value)
                continue;
            if (!range)
                range = std::pair{*value, *value};
            range->first = std::min(range->first, *value);
            range->second = std::max(range->second, *value);
        }
    }
    return range;
}

// `explicit_duration` is a lower bound, not a limit: with 1000 stored and a key at 1500 the result
// is 1500.
std::int64_t timeline_content_end(const json::Value& timeline, LayoutPair layout,
                                  bool first_timeline) {
    std::int64_t result = integer_at(timeline, "explicit_duration").value_or(0);
    const json::Array& layouts = array_at_key(&timeline, "respAnims");
    auto chosen = std::find_if(layouts.begin(), layouts.end(),
                               [&](const json::Value& entry) { return has_pair(entry, layout); });
    // The base layout is tried only when no entry has the wanted pair. If both searches fail,
    // items add nothing, but labels and triggers still count.
    if (chosen == layouts.end())
        chosen = std::find_if(layouts.begin(), layouts.end(), [](const json::Value& entry) {
            return has_pair(entry, LayoutPair{});
        });
    if (chosen != layouts.end()) {
        for (const json::Value& item : array_at_key(&*chosen, "animations"))
            result = std::max(result, item_end(item, first_timeline));
        if (const json::Value* scene = chosen->find("scene_animation"))
            result = std::max(result, item_end(*scene, first_timeline));
    }
    for (const json::Value& label : array_at_key(&timeline, "map_label_to_ts"))
        result = std::max(result, integer_at(label, "label_value").value_or(0));
    // `triggers` is an array of arrays, and members that are not arrays are skipped. Only an
    // action's start time counts here, without the duration that `item_end` adds for playback.
    for (const json::Value& group : array_at_key(&timeline, "triggers")) {
        if (!group.is_array())
            continue;
        for (const json::Value& action : group.as_array())
            result =
                std::max(result, integer_at(action.find("event_value"), "action_time").value_or(0));
    }
    return result;
}

} // namespace kesmo::project
