#include <algorithm>
#include <map>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/timelines/animation_tracks.hpp>
#include <kesmo/project/timelines/key_clipboard.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t motion_path_code = 6;

// Index of the first and last point at a time, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> anchors_at(const json::Array& points,
                                                              std::int64_t time) {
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

json::Value relative_point(json::Value point, std::int64_t origin) {
    if (json::Value* time = point.find("time"))
        if (std::optional<std::int64_t> t = time->as_integer(); t && *t >= 0)
            *time = json::Value::integer(*t - origin);
    return point;
}

} // namespace

Result<json::Value> copy_track_keys(const json::Value& track, const std::set<std::int64_t>& times,
                                    std::int64_t origin) {
    const json::Array& keys = json::array_at_key(&track, "keyValues");
    const json::Array& segments = json::array_at_key(&track, "keyframeSegments");
    const bool motion = json::integer_at(track, "type") == motion_path_code;
    const json::Array* points =
        motion ? json::array_at(json::member_at(&track, "motionPath"), "points") : nullptr;
    static const json::Array no_points;
    if (motion && points == nullptr)
        points = &no_points;

    json::Array copied_keys;
    json::Array copied_segments;
    json::Array copied_points;
    std::optional<std::size_t> previous;   // source index of the last copied key
    std::optional<std::size_t> last_point; // last point copied for it
    for (std::size_t i = 0; i < keys.size(); ++i) {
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
            if (start > anchors->second)
                return fail("Invalid motion path");
            for (std::size_t p = start; p <= anchors->second; ++p)
                copied_points.push_back(relative_point((*points)[p], origin));
            last_point = anchors->second;
        }
        previous = i;
    }
    if (copied_keys.size() != times.size())
        return fail("A selected keyframe no longer exists");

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

} // namespace kesmo::project
