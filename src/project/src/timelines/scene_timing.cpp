/*
 * Works out when audio plays on a timeline and how long a scene lasts in a given layout. For the
 * main timeline, list_timelines_with_timing gathers the audio elements through audio_sources,
 * turns each autoplaying one into segments with playback_times, and then trims the first segment
 * to what follows it. The order matters: the segments must exist before the duration is settled,
 * because a zero duration is derived from them, and trimming needs the final duration.
 * scene_duration is a separate entry point that picks the layout from a width and height.
 */
#include <algorithm>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/timelines/scene_timing.hpp>
#include <kesmo/project/timelines/timeline_operations.hpp>

namespace kesmo::project {

namespace {

// Upper limit for a duration derived from audio segments; it is the largest signed 32-bit value.
constexpr std::int64_t longest = 2147483647;

// Reports the time of the first record that playback_kind accepts. has_playback separates two
// empty results: no such record at all, and a record that carries no time.
std::optional<std::int64_t> first_playback_time(const PlaybackSource& source,
                                                const json::Value& playbacks, bool& has_playback) {
    has_playback = false;
    if (!playbacks.is_array())
        return std::nullopt;
    for (const json::Value& record : playbacks.as_array())
        if (playback_kind(source.base, record)) {
            has_playback = true;
            return integer_at(record.find("event_value"), "action_time");
        }
    return std::nullopt;
}

// Walks the tree depth first, parents before their children. The pointers refer into the given
// node, so the document must stay unchanged while they are used.
void collect_audio(const json::Value& node, std::vector<const json::Value*>& found) {
    for (const json::Value& child : array_at_key(&node, "children")) {
        if (element_type_of(child) == ElementType::Audio)
            found.push_back(&child);
        collect_audio(child, found);
    }
}

std::int64_t integer_or_zero(const json::Value& segment, std::string_view key) {
    return integer_at(&segment, key).value_or(0);
}

} // namespace

// With autoplay, a start at time 0 is put before the recorded playbacks, unless the first of them
// already begins there. For example, a first playback at 1500 gives the list 0, 1500, while one at
// 0 leaves the records as they are.
Result<json::Array> playback_times(const PlaybackSource& source, const json::Value& playbacks,
                                   bool autoplay) {
    if (!autoplay)
        return playback_timestamp(source, playbacks);
    bool has_playback = false;
    std::optional<std::int64_t> first = first_playback_time(source, playbacks, has_playback);
    // A playback without a time counts as starting at 0 here, so no second start is added for it.
    if (has_playback && !(first && *first > 0))
        return playback_timestamp(source, playbacks);
    json::Array list{json::Object{
        {"action", json::Value::integer(media_playback_base)},
        {"action_data", json::Object{{"speed", json::Value::integer(100)}}},
        {"event_value", json::Object{{"action_time", json::Value::integer(0)}}},
    }};
    // The added start must come first, as later steps treat the front segment as the autoplay one.
    if (playbacks.is_array())
        list.insert(list.end(), playbacks.as_array().begin(), playbacks.as_array().end());
    return playback_timestamp(source, json::Value(std::move(list)));
}

// An exact match wins wherever it stands in the list; the entry for the default LayoutPair is used
// only if there is none. Of duplicates the first counts, and the result is null if neither exists.
const json::Value* layout_entry_or_base(const json::Value& timeline, LayoutPair layout) {
    const json::Value* exact = nullptr;
    const json::Value* base = nullptr;
    for (const json::Value& entry : array_at_key(&timeline, "respAnims")) {
        const std::optional<LayoutPair> ids = integer_layout_ids(entry);
        if (exact == nullptr && ids == layout)
            exact = &entry;
        if (base == nullptr && ids == LayoutPair{})
            base = &entry;
    }
    return exact != nullptr ? exact : base;
}

// Lists main layer elements before across ones. The element and resource pointers refer into the
// document and scene, which must outlive the result, while the playbacks are copied. Elements
// without an id, a resource id or a matching resource are skipped silently.
std::vector<AudioSource> audio_sources(const json::Value& document, const json::Value& scene,
                                       const json::Value* layout_entry, bool main_timeline) {
    std::vector<AudioSource> sources;
    const json::Array& across = array_at_key(&document, "acrossScenes");
    const json::Array& scenes = array_at_key(&document, "scenes");
    // The has_value check is needed because two missing ids would otherwise compare equal and make
    // any scene without an id look like the first.
    const bool first_scene = !scenes.empty() && integer_at(&scenes.front(), "id").has_value() &&
                             integer_at(&scenes.front(), "id") == integer_at(&scene, "id");
    for (LayerKind layer : {LayerKind::Main, LayerKind::Across}) {
        const json::Value* container = &scene;
        if (layer == LayerKind::Across) {
            if (across.empty())
                break;
            container = &across.front();
        }
        std::vector<const json::Value*> elements;
        collect_audio(*container, elements);
        for (const json::Value* element : elements) {
            std::optional<std::int64_t> id = integer_at(element, "id");
            std::optional<std::int64_t> resource_id = integer_at(element, "resourceId");
            if (!id || !resource_id)
                continue;
            const json::Value* resource = nullptr;
            for (const json::Value& candidate : array_at_key(&document, "resources"))
                if (integer_at(&candidate, "id") == resource_id) {
                    resource = &candidate;
                    break;
                }
            if (resource == nullptr)
                continue;
            AudioSource source;
            source.element = element;
            source.resource = resource;
            source.reference = element_id_value(*element, layer);
            // Stays an empty array if no animation belongs to the element, so callers can use
            // as_array without a check.
            source.playbacks = json::Array{};
            for (const json::Value& animation : array_at_key(layout_entry, "animations")) {
                const json::Value* owner = animation.find("element_id");
                if (owner != nullptr && *owner == source.reference) {
                    source.playbacks = json::Array(array_at_key(&animation, "playback"));
                    break;
                }
            }
            const json::Value* autoplay = element->find("autoplay");
            // Across audio autoplays only with the first scene, whereas main layer audio does so
            // in its own scene. Both need the main timeline.
            source.autoplay = main_timeline && autoplay != nullptr && autoplay->is_true() &&
                              (layer == LayerKind::Main || first_scene);
            sources.push_back(std::move(source));
        }
    }
    return sources;
}

// Only the scene's first timeline gets audio; others return with just their duration. Audio whose
// length or segments can't be determined is dropped, and the rest is still listed.
AutoplayTiming list_timelines_with_timing(const json::Value& document, const json::Value& scene,
                                          const json::Value& timeline, LayoutPair layout) {
    const json::Array& timelines = array_at_key(scene.at_pointer("/timelines"), "timelines");
    const json::Value* own_id = timeline.find("id");
    const json::Value* first_id = timelines.empty() ? nullptr : timelines.front().find("id");
    const bool main_timeline = first_id != nullptr && own_id != nullptr && *first_id == *own_id;
    AutoplayTiming timing;
    timing.duration = timeline_duration_in_layout(timeline, layout, main_timeline);
    if (!main_timeline)
        return timing;

    // Holds the results of the first pass, since trimming has to wait until the duration is known.
    struct Kept {
        AudioSource audio;
        PlaybackSource source;
        json::Array segments;
    };
    std::vector<Kept> kept;
    for (AudioSource& audio :
         audio_sources(document, scene, layout_entry_or_base(timeline, layout), true)) {
        if (!audio.autoplay)
            continue;
        Result<PlaybackSource> source = media_duration(*audio.element, audio.resource);
        if (!source)
            continue;
        Result<json::Array> segments = playback_times(*source, audio.playbacks, true);
        if (!segments)
            continue;
        kept.push_back({std::move(audio), *source, std::move(*segments)});
    }

    // An empty timeline lasts as long as its audio. Segments with t 0, d 3000 and t 4000, d 2000
    // end at 3000 and 6000, so the duration becomes 6000.
    if (timing.duration == 0) {
        std::int64_t end = 0;
        for (const Kept& item : kept)
            for (const json::Value& segment : item.segments)
                end = std::max(end, std::min(longest, integer_or_zero(segment, "t") +
                                                          integer_or_zero(segment, "d")));
        timing.duration = end;
    }

    for (Kept& item : kept) {
        const json::Array& records = item.audio.playbacks.as_array();
        std::optional<std::int64_t> first_time =
            records.empty() ? std::nullopt
                            : integer_at(records.front().find("event_value"), "action_time");
        // True if the first record has no time or one not above 0. Its segments then stay as
        // playback_times returned them.
        const bool recorded_first = !records.empty() && !(first_time && *first_time > 0);
        if (!recorded_first && !item.segments.empty()) {
            // The first segment may last until the timeline ends or the second segment begins,
            // whichever is earlier: duration 10000 and a second start at 4000 give 4000.
            std::int64_t limit = timing.duration;
            if (item.segments.size() > 1)
                if (std::optional<std::int64_t> second = integer_at(&item.segments[1], "t"))
                    limit = std::min(limit, *second);
            json::Object& first = item.segments.front().as_object();
            const json::Value* loop = item.audio.element->find("loop");
            if (loop != nullptr && loop->is_true()) {
                // Looping audio fills the gap, whatever the length of the media.
                first.set("d", json::Value::integer(limit));
            } else {
                const std::int64_t length = item.source.length;
                // Set before the insert below, which may move the array's items and leave the
                // reference dangling.
                first.set("d", json::Value::integer(std::min(length, limit)));
                // Media that ends early gets a zero-length segment at its end. With a limit of
                // 4000, a length of 3000 adds one at t 3000, between the first and second
                // segments; a length of 6000 is cut to 4000 and adds nothing.
                if (length < limit)
                    item.segments.insert(
                        item.segments.begin() + 1,
                        json::Object{{"a", json::Array{json::Value::integer(5),
                                                       json::Value::integer(length)}},
                                     {"d", json::Value::integer(0)},
                                     {"t", json::Value::integer(length)}});
            }
        }
        timing.audio.push_back(json::Object{{"element_id", std::move(item.audio.reference)},
                                            {"segments", std::move(item.segments)}});
    }
    return timing;
}

// The result lies between 0 and 4294967295: larger values are an error, negative ones become 0. A
// scene without timelines fails too.
Result<std::int64_t> scene_duration(const json::Value& document, std::int64_t scene_id,
                                    double width, double height) {
    const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    const json::Array& timelines = array_at_key(scene->at_pointer("/timelines"), "timelines");
    if (timelines.empty())
        return fail("Missing main timeline");
    // Stands in for absent breakpoints, as the lookups below take a reference. It is static so
    // that the reference stays valid.
    static const json::Value none;
    const json::Value* found = document.find("layoutBreakpoints");
    const json::Value& breakpoints = found != nullptr ? *found : none;
    const LayoutPair layout{breakpoint_for_size(breakpoints, "h", width),
                            breakpoint_for_size(breakpoints, "v", height)};
    std::int64_t length = 0;
    // The stored duration is used only for the document's current layout. For any other layout the
    // length is computed from the timeline's content.
    if (layout == document_current_layout(found))
        length = integer_at(&timelines.front(), "duration").value_or(0);
    else
        length = timeline_content_end(timelines.front(), layout, true);
    if (length > 4294967295)
        return fail("Invalid scene duration");
    return std::max<std::int64_t>(length, 0);
}

} // namespace kesmo::project
