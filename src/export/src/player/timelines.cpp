/*
 * Builds the timeline records of a scene, each with its animations per layout, its triggers,
 * labels and events. Control runs from export_timelines through export_timeline and
 * layout_animations to export_timeline_data, which gathers what one element plays, its own tracks
 * and those of its presets. Two results travel sideways: playbacks of across-scene elements are
 * collected as triggers and merged with the stored ones, and the autoplay map collects the layouts
 * in which a medium starts by itself. The first error ends the whole export, though the autoplay
 * map keeps what was entered before it.
 */
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/actions.hpp>
#include <kesmo/export/player/channels.hpp>
#include <kesmo/export/player/segments.hpp>
#include <kesmo/export/player/timelines.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/timelines/scene_timing.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

constexpr int position_channel = 6;
constexpr int shape_path_channel = 60;

// The actions that run at one moment. The time stays beside the JSON so that export_timeline can
// sort the triggers before writing them.
struct Trigger {
    std::int64_t time = 0;
    json::Array actions;
};

// The time lies inside event_value; an entry without that member is handled as if it held null.
Result<std::int64_t> action_time(const json::Value& entry) {
    static const json::Value none;
    const json::Value* event = entry.find("event_value");
    return require_integer(event != nullptr ? *event : none, "action_time");
}

// `ao` on a moving position and `dm` on a shape path that must not morph,
// as the animation or preset owning the track asks.
void add_markers(json::Array& records, std::int64_t channel, const json::Value& owner) {
    // The two markers belong to different channels, so at most one of them applies and a single
    // choice of name below is enough.
    const bool orient = channel == position_channel && is_true_member(owner, "auto_orient");
    // Only a stored false holds the shape. A missing auto_morph, or one that is no boolean, leaves
    // the records unmarked.
    const json::Value* morph = owner.find("auto_morph");
    const bool hold_shape =
        channel == shape_path_channel && morph != nullptr && morph->is_bool() && !morph->as_bool();
    if (!orient && !hold_shape)
        return;
    for (json::Value& record : records)
        record.as_object().set(orient ? "ao" : "dm", json::Value::integer(1));
}

// The owner is the animation for a direct track and the preset for a preset's track, so each one's
// flags mark only its own records.
Result<json::Array> owned_track_segments(const json::Value& track, const json::Value& owner) {
    json::Array records = KESMO_TRY(export_track_segments(track));
    add_markers(records, KESMO_TRY(require_integer(track, "type")), owner);
    return records;
}

// The ids are compared as JSON values and the first match wins. An element without a resourceId,
// or with an unknown one, gives nullptr, which playback_source passes on.
const json::Value* find_resource(std::span<const json::Value> resources,
                                 const json::Value& element) {
    const json::Value* wanted = element.find("resourceId");
    if (wanted == nullptr)
        return nullptr;
    for (const json::Value& entry : resources)
        if (const json::Value* id = entry.find("id"); id != nullptr && *id == *wanted)
            return &entry;
    return nullptr;
}

// What a played element plays, by its kind.
Result<project::PlaybackSource> playback_source(const json::Value& element, std::int64_t id,
                                                const json::Value& scene,
                                                const ExportContext& context,
                                                project::LayoutPair layout) {
    const json::Value* resource = find_resource(context.resources, element);
    // An element without an integer type becomes -1 and so falls to the error in the default case.
    switch (json::integer_at(element, "type").value_or(-1)) {
    case 1:
    case 2:
        return project::media_duration(element, resource);
    case 7: {
        const json::Value* symbol = json::member_at(resource, "symbolData");
        if (symbol == nullptr)
            return std::unexpected(export_error("Missing playback symbol data"));
        return project::symbol_playback_length(*symbol, scene, id, context.stage, layout);
    }
    default:
        return std::unexpected(export_error("Playback target must be audio, video or symbol"));
    }
}

// The "pb" item of an element of the scene's own layer; for an element of
// the across-scene layer its playbacks become triggers instead.
Result<std::optional<json::Value>>
playback_item(const json::Value& animation, const json::Value& scene, project::LayoutPair layout,
              const ExportContext& context, std::vector<Trigger>& triggers,
              LayoutAutoplayMap* autoplay) {
    const json::Array* playback = KESMO_TRY(optional_list(animation, "playback"));
    if (playback == nullptr || playback->empty())
        return std::nullopt;
    // An array as element_id marks the across-scene layer. Each playback there becomes a trigger
    // of its own with one action, and no pb item is written; when actions are left out, these
    // playbacks leave nothing behind.
    const json::Value* target = animation.find("element_id");
    if (target != nullptr && target->is_array()) {
        if (context.actions == IncludeActions::Yes)
            for (const json::Value& entry : *playback)
                triggers.push_back(
                    {KESMO_TRY(action_time(entry)), array_of(KESMO_TRY(export_action(entry)))});
        return std::nullopt;
    }
    const std::int64_t id = KESMO_TRY(require_integer(animation, "element_id"));
    const json::Value* element = project::find_element_by_id(scene, id);
    if (element == nullptr)
        return std::unexpected(export_error("Missing playback element " + std::to_string(id)));
    const project::PlaybackSource source =
        KESMO_TRY(playback_source(*element, id, scene, context, layout));
    // The calls below take the member as a JSON value, not as a list, so it is fetched again. It
    // exists, since its list was found above.
    const json::Value& entries = *animation.find("playback");
    json::Array spans = KESMO_TRY(project::playback_timestamp(source, entries));
    // The map is passed only for the first timeline and for element animations, so other callers
    // skip this block. An empty list of spans does not count as autoplay, and the test also
    // protects the front() below.
    if (autoplay != nullptr && project::is_audio_or_video(project::element_type_of(*element)) &&
        is_true_member(*element, "autoplay") && !spans.empty()) {
        (*autoplay)[id].insert(layout);
        // The medium also plays from 0, before its first playback.
        if (json::integer_at(spans.front(), "t") != 0)
            spans = KESMO_TRY(project::playback_times(source, entries, true));
    }
    return json::Value(array_of(json::Value("pb"), std::move(spans)));
}

// The records of one channel: its direct track's, and each preset's.
struct ChannelRecords {
    // Empty when no direct track has this channel; export_timeline_data then writes an empty list
    // in its place.
    std::optional<json::Array> direct;
    json::Array presets;
};

// The start and end are the extent of the preset's records, found by export_timeline_data.
Result<json::Value> preset_options(const json::Value& preset, std::int64_t start,
                                   std::int64_t end) {
    std::int64_t length = 0;
    if (__builtin_sub_overflow(end, start, &length))
        return std::unexpected(export_error("Time outside the timeline range"));
    static const json::Value none;
    const json::Value* found = preset.find("effectOptions");
    const json::Value& options = found != nullptr ? *found : none;
    // A preset of no length spreads its text delay over seconds.
    const double delay =
        scaled_number(options.find("textAnimDelay"), end == start ? -3 : 0).value_or(0);
    json::Object record{
        {"ao", json::Value::integer(is_true_member(options, "animObject") ? 1 : 0)},
        {"t", json::Value::integer(start)},
        {"d", json::Value::integer(length)},
        {"de", copy_member(options, "delayEasing")},
        {"ta", copy_member(options, "textAnim")},
        {"td", json::Value::from_double(delay)},
        {"to", copy_member(options, "textDirection")},
    };
    // Unlike the members above, which are written as null when missing, tp is left out unless it
    // is a number.
    if (const json::Value* position = options.find("textPosition");
        position != nullptr && position->is_number())
        record.set("tp", *position);
    return json::Value(std::move(record));
}

Result<std::optional<json::Value>>
export_timeline_data(const json::Value& animation, const json::Value& scene,
                     project::LayoutPair layout, const ExportContext& context,
                     std::vector<Trigger>& triggers, LayoutAutoplayMap* autoplay) {
    // 1. What the element plays.
    json::Array items;
    // This runs first so that pb, when there is one, leads the items. It can also add triggers or
    // an autoplay layout without returning an item.
    if (auto played =
            KESMO_TRY(playback_item(animation, scene, layout, context, triggers, autoplay)))
        items.push_back(std::move(*played));

    // 2. Its own tracks; a later track of a channel replaces an earlier one.
    std::map<std::int64_t, ChannelRecords> channels;
    if (const json::Array* tracks = KESMO_TRY(optional_list(animation, "keyframes")))
        for (const json::Value& track : *tracks) {
            const std::int64_t code = KESMO_TRY(require_integer(track, "type"));
            channels[code].direct = KESMO_TRY(owned_track_segments(track, animation));
        }

    // 3. The tracks of its effect presets, and each preset's extent.
    json::Object options;
    if (const json::Array* presets = KESMO_TRY(optional_list(animation, "preset_anims")))
        for (const json::Value& preset : *presets) {
            const std::int64_t effect = KESMO_TRY(require_integer(preset, "effectId"));
            const json::Array* tracks = KESMO_TRY(optional_list(preset, "keyframes"));
            // A preset without tracks leaves neither records nor options.
            if (tracks == nullptr || tracks->empty())
                continue;
            // Stays empty until a record is seen, which tells a preset without records from one
            // that starts at 0.
            std::optional<std::int64_t> start;
            std::int64_t end = 0;
            for (const json::Value& track : *tracks) {
                json::Array records = KESMO_TRY(owned_track_segments(track, preset));
                for (const json::Value& record : records) {
                    const std::int64_t t = KESMO_TRY(require_integer(record, "t"));
                    const std::int64_t d = KESMO_TRY(require_integer(record, "d"));
                    std::int64_t record_end = 0;
                    if (__builtin_add_overflow(t, d, &record_end))
                        return std::unexpected(export_error("Time outside the timeline range"));
                    // Records at 200 lasting 300 and at 100 lasting 0 give start 100 and end 500,
                    // so preset_options writes t 100 and d 400.
                    start = std::min(start.value_or(t), t);
                    end = std::max(end, record_end);
                }
                const std::int64_t code = KESMO_TRY(require_integer(track, "type"));
                // Presets add to a channel, where a direct track replaces; the effect id in front
                // ties the records to their entry in the options.
                channels[code].presets.push_back(
                    array_of(json::Value::integer(effect), std::move(records)));
            }
            if (start)
                options.set(std::to_string(effect), KESMO_TRY(preset_options(preset, *start, end)));
        }

    // 4. One item per channel, ascending by code.
    for (auto& [code, records] : channels) {
        const std::string_view key = KESMO_TRY(compact_channel_key(code));
        // The direct records hold the second place even when there are none, so a list of presets
        // is found in the third. The lists are moved out, since the map is not read again.
        json::Array item =
            array_of(json::Value(key),
                     json::Value(records.direct ? std::move(*records.direct) : json::Array{}));
        if (!records.presets.empty())
            item.push_back(std::move(records.presets));
        items.push_back(std::move(item));
    }

    // 5.
    if (items.empty())
        return std::nullopt;
    // The element id has to stay in front, because layout_animations overwrites that place for the
    // scene's own animation. The options are written even when empty.
    return json::Value(
        array_of(copy_member(animation, "element_id"), std::move(items), std::move(options)));
}

Result<json::Array> layout_animations(const json::Value& timeline, const json::Value& scene,
                                      const ExportContext& context, std::vector<Trigger>& triggers,
                                      LayoutAutoplayMap* autoplay) {
    json::Array layouts;
    const json::Array* entries = KESMO_TRY(optional_list(timeline, "respAnims"));
    if (entries == nullptr)
        return layouts;
    for (const json::Value& entry : *entries) {
        // The layout ids are required only once there is an animation to export; an entry without
        // one passes even if its ids are missing.
        auto layout_of = [&]() -> Result<project::LayoutPair> {
            return project::LayoutPair{KESMO_TRY(require_integer(entry, "hLayoutId")),
                                       KESMO_TRY(require_integer(entry, "vLayoutId"))};
        };
        json::Array records;
        if (const json::Array* animations = KESMO_TRY(optional_list(entry, "animations")))
            for (const json::Value& animation : *animations) {
                const project::LayoutPair layout = KESMO_TRY(layout_of());
                if (auto record = KESMO_TRY(export_timeline_data(animation, scene, layout, context,
                                                                 triggers, autoplay)))
                    records.push_back(std::move(*record));
            }
        // The scene's own animation takes the same path as an element's but gets no autoplay map,
        // and its record goes after those of the elements.
        if (const json::Value* own = entry.find("scene_animation"); own && own->is_object()) {
            const project::LayoutPair layout = KESMO_TRY(layout_of());
            if (auto record = KESMO_TRY(
                    export_timeline_data(*own, scene, layout, context, triggers, nullptr))) {
                // The first place holds the copied element_id; 0 stands there for the scene
                // itself.
                record->as_array().front() = json::Value::integer(0);
                records.push_back(std::move(*record));
            }
        }
        // A layout in which nothing is animated is left out, so a timeline without any animation
        // gets no ra member.
        if (!records.empty())
            layouts.push_back(array_of(copy_member(entry, "hLayoutId"),
                                       copy_member(entry, "vLayoutId"), std::move(records)));
    }
    return layouts;
}

// Each stored entry is a list of actions that run together. Null and empty entries are skipped,
// while an entry of another kind is an error.
Result<std::vector<Trigger>> stored_triggers(const json::Value& timeline) {
    std::vector<Trigger> triggers;
    const json::Array* entries = KESMO_TRY(optional_list(timeline, "triggers"));
    if (entries == nullptr)
        return triggers;
    for (const json::Value& entry : *entries) {
        if (entry.is_null())
            continue;
        if (!entry.is_array())
            return std::unexpected(export_error("Expected an array"));
        const json::Array& actions = entry.as_array();
        if (actions.empty())
            continue;
        // The first action sets the time for the whole group; the times of the others are not
        // compared with it.
        Trigger trigger{KESMO_TRY(action_time(actions.front())), {}};
        for (const json::Value& action : actions)
            trigger.actions.push_back(KESMO_TRY(export_action(action)));
        triggers.push_back(std::move(trigger));
    }
    return triggers;
}

// A label needs a string as its name, but one without a value is kept with null.
Result<std::optional<json::Value>> labels(const json::Value& timeline) {
    const json::Array* entries = KESMO_TRY(optional_list(timeline, "map_label_to_ts"));
    if (entries == nullptr || entries->empty())
        return std::nullopt;
    json::Object labels;
    for (const json::Value& entry : *entries) {
        const json::Value* name = entry.find("label_name");
        if (name == nullptr || !name->is_string())
            return std::unexpected(export_error("Invalid timeline label"));
        labels.set(name->as_string(), copy_member(entry, "label_value"));
    }
    return json::Value(std::move(labels));
}

Result<json::Value> export_timeline(const json::Value& timeline, const json::Value& scene,
                                    const ExportContext& context, LayoutAutoplayMap* autoplay) {
    // 1.
    json::Object record{{"id", copy_member(timeline, "id")},
                        {"n", copy_member(timeline, "name")},
                        {"dur", copy_member(timeline, "duration")}};
    // The fallback 0 fails the comparison, so a missing duration or one that is no number is never
    // dereferenced. The stored value is written as it stands, not as the double used for the test.
    if (const json::Value* explicit_duration = timeline.find("explicit_duration");
        number_or(explicit_duration, 0) > 0)
        record.set("minDur", *explicit_duration);

    // 2. Animations per layout; across-scene playbacks may add triggers.
    std::vector<Trigger> played;
    // This call fills played through the reference, so it has to come before the triggers are
    // merged in step 3.
    json::Array layouts = KESMO_TRY(layout_animations(timeline, scene, context, played, autoplay));
    if (!layouts.empty())
        record.set("ra", std::move(layouts));

    // 3. Triggers by time, equal times in document order.
    if (context.actions == IncludeActions::Yes) {
        std::vector<Trigger> triggers = KESMO_TRY(stored_triggers(timeline));
        // Played triggers go behind the stored ones, and the stable sort keeps that order at equal
        // times. Stored triggers at 0 and 500 with a played one at 500 end up as 0, stored 500,
        // played 500.
        std::move(played.begin(), played.end(), std::back_inserter(triggers));
        std::stable_sort(triggers.begin(), triggers.end(),
                         [](const Trigger& a, const Trigger& b) { return a.time < b.time; });
        // The member t is left out when there are no triggers, as ra and l are when they would be
        // empty.
        if (!triggers.empty()) {
            json::Array timed;
            timed.reserve(triggers.size());
            for (Trigger& trigger : triggers)
                timed.push_back(
                    array_of(json::Value::integer(trigger.time), std::move(trigger.actions)));
            record.set("t", std::move(timed));
        }
    }

    // 4-5.
    if (auto written = KESMO_TRY(labels(timeline)))
        record.set("l", std::move(*written));
    KESMO_TRY(export_events(timeline, record));
    return json::Value(std::move(record));
}

} // namespace

// Records keep the stored order of the timelines; a scene without any gives an empty list and no
// error.
Result<json::Array> export_timelines(const json::Value& scene, const ExportContext& context,
                                     LayoutAutoplayMap* autoplay) {
    json::Array records;
    static const json::Value none;
    const json::Value* holder = scene.find("timelines");
    const json::Array* timelines = KESMO_TRY(optional_list(holder ? *holder : none, "timelines"));
    if (timelines == nullptr)
        return records;
    records.reserve(timelines->size());
    // Only the first timeline in stored order may fill the autoplay map; the others get nullptr,
    // which also keeps playback_item from adding a play from 0 to their spans.
    for (std::size_t i = 0; i < timelines->size(); ++i)
        records.push_back(KESMO_TRY(
            export_timeline((*timelines)[i], scene, context, i == 0 ? autoplay : nullptr)));
    return records;
}

} // namespace kesmo::html_export
