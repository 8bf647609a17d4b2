/*
 * Copies selected timeline keys into a JSON packet and pastes such a packet onto chosen elements.
 * Copying groups the key references by channel, cuts each track down to the selected times and
 * counts those times from the earliest selected key. Pasting adds the paste time back, converts
 * units for each layout it reaches and hands the track to apply_preset_keys. Both directions share
 * one record shape: a cut-down track under "channel" beside its element's flags. A paste returns
 * the new keys of the current layout and brings the timeline duration in line with the content.
 */
#include <algorithm>
#include <map>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/preset_keys.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/key_units.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/timelines/key_clipboard.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t motion_path_code = 6;

// Index of the first and last point at a time, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> anchors_at(const json::Array& points,
                                                              std::int64_t time) {
    // A path can hold two points at one time, one for each side of a key. Points at 0, 500, 500
    // and 900 give {1, 2} for time 500; a single match gives the same index twice.
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (json::integer_at(points[i], "time") != time)
            continue;
        if (!found)
            found = std::pair{i, i};
        found->second = i;
    }
    return found;
}

// Moves every non-negative integer time by the paste time.
Result<void> shift_times(json::Array* records, std::int64_t by) {
    // A channel without a motion path passes null here, which counts as success.
    if (records == nullptr)
        return {};
    for (json::Value& record : *records) {
        json::Value* time = json::member_at(&record, "time");
        std::optional<std::int64_t> t = time != nullptr ? time->as_integer() : std::nullopt;
        if (!t || *t < 0)
            continue;
        std::int64_t shifted;
        // Overflow is tested first, since the sum means nothing after it. A time of 200 pasted at
        // 1000 becomes 1200.
        if (__builtin_add_overflow(*t, by, &shifted) || shifted > json::latest_time_ms)
            return fail("Pasted keyframes exceed the timeline");
        *time = json::Value::integer(shifted);
    }
    return {};
}

json::Value copy_of_time(const json::Value& key) {
    const json::Value* time = json::member_at(&key, "time");
    return time != nullptr ? *time : json::Value();
}

bool inherit_lists(const json::Value& animation, std::int64_t code) {
    for (const json::Value& slot : json::array_at_key(&animation, "inherit"))
        if (slot.as_integer() == code)
            return true;
    return false;
}

// Works on its own copy, so the source path keeps its times. Points without a usable time pass
// through unchanged, as they do in shift_times.
json::Value relative_point(json::Value point, std::int64_t origin) {
    if (json::Value* time = point.find("time"))
        if (std::optional<std::int64_t> t = time->as_integer(); t && *t >= 0)
            *time = json::Value::integer(*t - origin);
    return point;
}

} // namespace

// Builds a copy of the track with just the keys at the given times, counted from origin. Copying n
// keys gives n - 1 segments, so segment k still joins keys k and k + 1. With keys at 0, 500 and
// 1000, times {500, 1000} and origin 500, the copy has keys at 0 and 500 and the source's segment
// 1.
Result<json::Value> copy_track_keys(const json::Value& track, const std::set<std::int64_t>& times,
                                    std::int64_t origin) {
    const json::Array& keys = json::array_at_key(&track, "keyValues");
    const json::Array& segments = json::array_at_key(&track, "keyframeSegments");
    const bool motion = json::integer_at(track, "type") == motion_path_code;
    const json::Array* points =
        motion ? json::array_at(json::member_at(&track, "motionPath"), "points") : nullptr;
    // A motion track without points reads as an empty path, so its first selected key fails with
    // the missing anchor message.
    static const json::Array no_points;
    if (motion && points == nullptr)
        points = &no_points;

    json::Array copied_keys;
    json::Array copied_segments;
    json::Array copied_points;
    std::optional<std::size_t> previous;   // source index of the last copied key
    std::optional<std::size_t> last_point; // last point copied for it
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Read before the selection test, so an unreadable time on an unselected key fails the
        // copy too.
        const std::int64_t time = KESMO_TRY(json::integer_at_key(keys[i], "time"));
        if (!times.contains(time))
            continue;
        const bool neighbours = previous && *previous + 1 == i;
        if (!copied_keys.empty()) {
            if (neighbours) {
                if (*previous >= segments.size())
                    return fail("Invalid copied keyframe segment");
                copied_segments.push_back(segments[*previous]);
            } else {
                // Unselected keys lay between these two, so no single source segment applies. They
                // are joined by one with curve 0 and no transition.
                copied_segments.push_back(json::Object{{"easingCurve", json::Value::integer(0)},
                                                       {"hasTransition", false}});
            }
        }
        json::Value key = keys[i];
        key.as_object().set("time", json::Value::integer(time - origin));
        copied_keys.push_back(std::move(key));

        if (motion) {
            auto anchors = anchors_at(*points, time);
            if (!anchors)
                return fail("Missing motion path anchor");
            // After a copied neighbour the points between the two keys come
            // along, so the path keeps its shape.
            const std::size_t start = neighbours && last_point ? *last_point + 1 : anchors->first;
            // Anchors must follow the order of the keys; one at or before the last copied point is
            // refused.
            if (start > anchors->second)
                return fail("Invalid motion path");
            // With points at 0, 250 and 500 and keys at 0 and 500, the first key copies point 0
            // and the second copies points 1 and 2. If the keys were not neighbours, point 1 would
            // stay behind.
            for (std::size_t p = start; p <= anchors->second; ++p)
                copied_points.push_back(relative_point((*points)[p], origin));
            last_point = anchors->second;
        }
        previous = i;
    }
    // Each selected time has to find its key; one whose key was removed leaves the count short.
    if (copied_keys.size() != times.size())
        return fail("A selected keyframe no longer exists");

    // Starting from the whole track keeps its type, which the paste needs to find the channel.
    json::Value copy = track;
    if (!copy.is_object())
        copy = json::Object{};
    copy.as_object().set("keyValues", std::move(copied_keys));
    copy.as_object().set("keyframeSegments", std::move(copied_segments));
    if (motion) {
        json::Object& path = json::object_member(copy, "motionPath");
        path.set("points", std::move(copied_points));
    }
    return copy;
}

Result<json::Value> copy_key_packet(const json::Value& timeline, LayoutPair current,
                                    std::span<const TimelineKeyRef> keys) {
    // All channels share one origin, so their offsets survive: keys at 300 and 500 on two channels
    // are stored at 0 and 200. An empty selection ends as an empty packet, which paste_key_packet
    // refuses.
    std::int64_t origin = keys.empty() ? 0 : keys.front().time_ms;
    for (const TimelineKeyRef& key : keys)
        origin = std::min(origin, key.time_ms);
    const json::Value* layout = layout_entry(timeline.find("respAnims"), current);
    if (layout == nullptr)
        return fail("Missing timeline layout");

    // Selected channels in reference order, each with its times.
    std::map<TimelineKeyRef, std::set<std::int64_t>> channels;
    for (const TimelineKeyRef& key : keys) {
        TimelineKeyRef channel = key;
        // With the time cleared, all keys of one channel meet in one map entry, and the set drops
        // repeated references.
        channel.time_ms = 0;
        channels[channel].insert(key.time_ms);
    }
    json::Array packet;
    for (const auto& [channel, times] : channels) {
        const bool scene = channel.layer == "scene";
        const json::Value* animation =
            element_animation_entry(*layout, scene, key_owner_id(channel));
        if (animation == nullptr || !animation->is_object())
            return fail("Missing source track");
        const Channel* row = channel_by_name(channel.property);
        if (row == nullptr)
            return fail("Unknown keyframe channel");
        const json::Value* track = find_track(animation, row->code);
        if (track == nullptr)
            return fail("Missing source channel");
        // The flags sit on the element's animation, not on the track, so they have to travel
        // beside it.
        auto flag = [&](std::string_view name) {
            const json::Value* value = animation->find(name);
            return value != nullptr ? *value : json::Value();
        };
        packet.push_back(
            json::Object{{"auto_morph", flag("auto_morph")},
                         {"auto_orient", flag("auto_orient")},
                         {"channel", KESMO_TRY(copy_track_keys(*track, times, origin))},
                         {"element_id", json::Value::integer(channel.element_id)},
                         {"layer", channel.layer}});
    }
    return json::Value(std::move(packet));
}

// Both indexes must exist in the document, as they are used directly. References to the scene and
// timeline are held through the whole paste, so no step may add or remove scenes or timelines.
Result<json::Value> paste_key_packet(json::Value& document, std::size_t scene_index,
                                     std::size_t timeline_index, const json::Value& arguments) {
    // 1. What goes where.
    const std::int64_t t0 = KESMO_TRY(json::time_ms_at_key(arguments, "time_ms"));
    const json::Value* packet = arguments.find("packet");
    if (packet == nullptr || !packet->is_array() || packet->as_array().empty())
        return fail("No timeline keys on the clipboard");
    const json::Value* elements = arguments.find("elements");
    if (elements == nullptr || !elements->is_array() || elements->as_array().empty())
        return fail("Select destination elements");

    // 2. The layout, the content end before and the stage.
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    const LayoutPair current = document_current_layout(breakpoints);
    const bool responsive = is_responsive_mode(breakpoints);
    json::Value& scene = document.find("scenes")->as_array()[scene_index];
    json::Value& timeline = scene.find("timelines")->find("timelines")->as_array()[timeline_index];
    const bool first_timeline = timeline_index == 0;
    // Taken before the first write, because step 4 needs the old content end.
    const std::int64_t before = timeline_content_end(timeline, current, first_timeline);
    const PixelSize stage{json::number_at(&document, "width").value_or(0),
                          json::number_at(&document, "height").value_or(0)};

    json::Array pasted;
    // 3. Each destination takes every channel of the packet.
    for (const json::Value& destination : elements->as_array()) {
        const json::Array* pair = destination.is_array() ? &destination.as_array() : nullptr;
        const std::optional<std::int64_t> id =
            pair != nullptr && !pair->empty() ? (*pair)[0].as_integer() : std::nullopt;
        if (!id)
            return fail("Invalid destination");
        const std::optional<std::int64_t> layer =
            pair->size() > 1 ? (*pair)[1].as_integer() : std::nullopt;
        // The layer is required: a destination with just an id has an empty layer, which differs
        // from both 0 and 1 and fails here.
        if (layer != 0 && layer != 1)
            return fail("Invalid destination layer");
        const bool across = *layer == 1;
        const json::Value* container = &scene;
        if (across) {
            const json::Array& layers = json::array_at_key(&document, "acrossScenes");
            if (layers.empty())
                return fail("A selected element no longer exists");
            container = &layers.front();
        }
        // Runs before the lookup, whose result is dereferenced directly.
        KESMO_TRY(check_key_element(*container, *id));
        const json::Value& element = *find_element_by_id(*container, *id);
        const std::optional<std::int64_t> group = find_parent_group(*container, *id);
        if (!group)
            return fail("Missing parent");
        const ContainerSizes parents =
            KESMO_TRY(element_rect_in_container(*container, *group, stage));
        const TimelineKeyRef owner{across ? "across" : "main", *id, "", 0};
        const json::Value id_value = key_owner_id(owner);

        // A packet copied from several elements can hold one channel type more than once. Each
        // destination takes the first and skips the rest.
        std::set<std::int64_t> pasted_types;
        for (const json::Value& record : packet->as_array()) {
            // 3.5.1 to 3.5.4 The channel, moved to the paste time.
            json::Value channel = json::member_at(&record, "channel") != nullptr
                                      ? *record.find("channel")
                                      : json::Value();
            const std::int64_t type = KESMO_TRY(json::integer_at_key(channel, "type"));
            if (!pasted_types.insert(type).second)
                continue;
            // The channel is a copy, so the packet keeps its relative times for the next
            // destination. Keys and path points move by the same amount, which keeps anchors at
            // their keys' times.
            KESMO_TRY(shift_times(json::array_at(&channel, "keyValues"), t0));
            KESMO_TRY(
                shift_times(json::array_at(json::member_at(&channel, "motionPath"), "points"), t0));
            const Channel* row = channel_by_code(type);
            if (row == nullptr)
                return fail("Unknown pasted channel");

            // 3.5.5 Every layout of the element the paste reaches.
            for (const json::Value& entry : json::array_at_key(&element, "respProps")) {
                const LayoutPair layout = KESMO_TRY(required_layout_ids(entry));
                const bool is_current = layout == current;
                if (!LayoutReach::from_current(current).reaches(layout))
                    continue;
                const json::Value* values = entry.find("values");
                const std::optional<std::string_view> unit = channel_unit(type, element, values);
                // A style that cannot take the channel is an error in the current layout but
                // merely skips any other.
                if (!unit) {
                    if (is_current)
                        return fail("The copied channel cannot animate this element style");
                    continue;
                }
                // Each layout converts from the unconverted channel; converting in place would
                // feed one layout's units into the next. A layout without a parent size uses the
                // stage size.
                json::Value converted = channel;
                auto parent = parents.find(layout);
                KESMO_TRY(convert_key_units(converted, type, *unit,
                                            parent != parents.end() ? parent->second : stage,
                                            values != nullptr ? *values : json::Value()));
                json::Value* animation =
                    KESMO_TRY(layout_animations(timeline, layout.horizontal, layout.vertical,
                                                id_value, media_playback_of(element)));
                // Other layouts that list the channel under inherit are left out, while the
                // current one takes the paste regardless.
                if (!is_current && inherit_lists(*animation, type))
                    continue;
                auto flag = [&](std::string_view name) {
                    const json::Value* value = json::member_at(&record, name);
                    return value != nullptr ? *value : json::Value();
                };
                const json::Value source = json::Object{{"auto_morph", flag("auto_morph")},
                                                        {"auto_orient", flag("auto_orient")},
                                                        {"keyframes", json::Array{converted}}};
                const MarkInherited mark =
                    !layout.is_base() && responsive ? MarkInherited::Yes : MarkInherited::No;
                KESMO_TRY(apply_preset_keys(*animation, source, element, layout, mark));
                // Several layouts may be written, but the keys are reported for the current one,
                // with times already moved to the paste time.
                if (!is_current)
                    continue;
                for (const json::Value& key : json::array_at_key(&channel, "keyValues"))
                    pasted.push_back(json::Object{{"element_id", json::Value::integer(*id)},
                                                  {"layer", owner.layer},
                                                  {"property", row->name},
                                                  {"time_ms", copy_of_time(key)}});
            }
        }
    }

    // 4. The duration grows with the pasted keys.
    const std::int64_t after = timeline_content_end(timeline, current, first_timeline);
    const std::optional<std::int64_t> duration = json::integer_at(timeline, "duration");
    // A duration equal to the old content end follows the content; any other only grows. If the
    // end moves from 2000 to 3000, a duration of 2000 becomes 3000 and one of 5000 stays. A
    // missing duration counts as 0.
    if (timeline.is_object() && (duration == before || after > duration.value_or(0)))
        timeline.as_object().set("duration", json::Value::integer(after));
    return json::Value(json::Object{{"keys", std::move(pasted)}});
}

} // namespace kesmo::project
