/*
 * Turns one stored animation track into a flat list of records: transitions between neighbouring
 * keys and jumps at single keys. export_track_segments checks the track, walks its keys in stored
 * order and lets export_segment build each record. A key can hold two values, one for arriving at
 * it and one from then on, and key_value_member picks the side that each end of a record needs. On
 * the position channel add_motion_path then adds points of the motion path. An error at any step
 * ends the export of the track without a partial list.
 */
#include <optional>
#include <span>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/channels.hpp>
#include <kesmo/export/player/segments.hpp>
#include <kesmo/json/json_members.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

enum class SegmentMode : bool { Jump, Transition };

constexpr int position_channel = 6;

// Being static, the value outlives the call, so key_value_member can return a reference to it for
// a key that has no value.
const json::Value& null_value() {
    static const json::Value none;
    return none;
}

// A member read under its current name, else under its older one.
const json::Value* either_member(const json::Value& object, std::string_view name,
                                 std::string_view older) {
    if (const json::Value* member = json::present_at(&object, name))
        return member;
    return json::present_at(&object, older);
}

// Only a stored true moves; without the flag the segment is a hold.
bool moves(const json::Value& segment) {
    const json::Value* flag = either_member(segment, "hasTransition", "has_transition");
    return flag != nullptr && flag->is_true();
}

json::Value easing_of(const json::Value& segment) {
    const json::Value* easing = either_member(segment, "easingCurve", "easing_curve");
    return easing != nullptr ? *easing : json::Value();
}

// The points of a track's motion path; none when it has no path.
Result<const json::Array*> motion_points(const json::Value& track) {
    const json::Value* path = either_member(track, "motionPath", "motion_path");
    const json::Value* points = json::present_at(path, "points");
    if (points == nullptr)
        return nullptr;
    if (!points->is_array())
        return std::unexpected(export_error("Expected an array"));
    return &points->as_array();
}

std::optional<std::size_t> first_point_at_time(const json::Array& points, std::int64_t time) {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (json::integer_at(points[i], "time") == time)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> last_point_at_time(const json::Array& points, std::int64_t time) {
    // The test reads i before the decrement, so the unsigned index runs from size - 1 down to 0
    // and an empty list never enters the loop.
    for (std::size_t i = points.size(); i-- > 0;)
        if (json::integer_at(points[i], "time") == time)
            return i;
    return std::nullopt;
}

json::Array anchor(const json::Value& point) {
    return array_of(copy_member(point, "x"), copy_member(point, "y"));
}

// Each point becomes six places in this fixed order; a coordinate it lacks is written as null, so
// the others keep their places.
json::Array motion_control_points(std::span<const json::Value> points) {
    json::Array control;
    control.reserve(points.size());
    for (const json::Value& point : points) {
        json::Array record;
        record.reserve(6);
        for (std::string_view key : {"x", "y", "x1", "y1", "x2", "y2"})
            record.push_back(copy_member(point, key));
        control.push_back(std::move(record));
    }
    return control;
}

// Anchors and control points of a position record from `from` to `to` ms.
Result<void> add_motion_path(const json::Value& track, std::int64_t from, std::int64_t to,
                             json::Object& record) {
    static const json::Array no_points;
    // A track without a path is searched as an empty list, so it ends in the missing start anchor
    // error and not in a record without anchors.
    const json::Array* found = KESMO_TRY(motion_points(track));
    const json::Array& points = found != nullptr ? *found : no_points;
    // Several points may share a time. A transition runs from the last point of its start time to
    // the first point of its end time, while a record with equal times runs from the first to the
    // last point of that time. With points at 0, 500, 500 and 1000, the jump at 500 takes indexes
    // 1 to 2 and the transition from 500 to 1000 takes 2 to 3.
    const std::optional<std::size_t> start =
        from == to ? first_point_at_time(points, from) : last_point_at_time(points, from);
    if (!start)
        return std::unexpected(export_error("Missing start anchor"));
    const std::optional<std::size_t> end =
        from == to ? last_point_at_time(points, to) : first_point_at_time(points, to);
    if (!end)
        return std::unexpected(export_error("Missing end anchor"));
    // The count below is unsigned, so an end further before the start would wrap to a huge length.
    // Start 1 with end 0 still passes and gives 0 + 1 - 1 = 0 control points.
    if (*end + 1 < *start)
        return std::unexpected(export_error("Invalid motion path order"));
    record.set("s", anchor(points[*start]));
    record.set("e", anchor(points[*end]));
    // The end anchor just before the start anchor leaves nothing between.
    record.set("cp", motion_control_points(std::span(points).subspan(*start, *end + 1 - *start)));
    return {};
}

// A jump gets the same key twice, so its duration is 0 and it leads from the key's before side to
// its own value. A transition leaves from the first key's own value and arrives at the second
// key's before side.
Result<json::Object> export_segment(const json::Value& track, const AnimatedChannel& channel,
                                    const json::Value& from, const json::Value& to,
                                    SegmentMode mode) {
    const std::int64_t start = KESMO_TRY(require_integer(from, "time"));
    const std::int64_t end = KESMO_TRY(require_integer(to, "time"));
    std::int64_t duration = 0;
    if (__builtin_sub_overflow(end, start, &duration))
        return std::unexpected(export_error("Time outside the timeline range"));
    const KeySide start_side = mode == SegmentMode::Jump ? KeySide::Before : KeySide::At;
    const KeySide end_side = mode == SegmentMode::Transition ? KeySide::Before : KeySide::At;
    json::Object record;
    record.set("t", json::Value::integer(start));
    record.set("d", json::Value::integer(duration));
    record.set("s",
               KESMO_TRY(convert_key_value(channel, track, key_value_member(from, start_side))));
    record.set("e", KESMO_TRY(convert_key_value(channel, track, key_value_member(to, end_side))));
    // This sets s and e again, now from the path's points, so it has to follow the two
    // conversions. The key values must still convert, or the record fails.
    if (channel.code == position_channel)
        KESMO_TRY(add_motion_path(track, start, end, record));
    return record;
}

} // namespace

// A key without a before value reads the same on both sides, which is how export_track_segments
// finds that nothing changes there. The reference may point into the key, so the key must outlive
// it.
const json::Value& key_value_member(const json::Value& key, KeySide side) {
    if (side == KeySide::Before) {
        if (const json::Value* before = key.find("valueMinus"))
            return *before;
        if (const json::Value* before = key.find("value_minus"))
            return *before;
    }
    const json::Value* value = key.find("value");
    return value != nullptr ? *value : null_value();
}

Result<json::Array> export_track_segments(const json::Value& track) {
    // 1-2. The channel, the keys and the segments between them.
    const std::int64_t code = KESMO_TRY(require_integer(track, "type"));
    const AnimatedChannel* channel = KESMO_TRY(animated_channel(code));
    static const json::Array none;
    const json::Value* stored_keys = json::present_at(&track, "keyValues");
    const json::Value* stored_segments = json::present_at(&track, "keyframeSegments");
    if ((stored_keys != nullptr && !stored_keys->is_array()) ||
        (stored_segments != nullptr && !stored_segments->is_array()))
        return std::unexpected(export_error("Expected an array"));
    const json::Array& keys = stored_keys != nullptr ? stored_keys->as_array() : none;
    // A track stored without its segments holds each key, as the editor
    // plays it.
    json::Array holds;
    // Three keys give two empty objects; moves finds no flag in them, so the loop below writes
    // three jumps. The test for empty keys keeps size() - 1 from wrapping.
    if (stored_segments == nullptr && !keys.empty())
        holds.resize(keys.size() - 1, json::Value(json::Object{}));
    const json::Array& segments = stored_segments != nullptr ? stored_segments->as_array() : holds;

    // 3.
    if (segments.size() != (keys.empty() ? 0 : keys.size() - 1))
        return std::unexpected(export_error("Keyframe segment count mismatch"));

    // 4. A key that a moving segment enters gets a jump only when its value
    // changes there and no moving segment leaves it; a key no moving
    // segment enters gets one unless its value holds and one leaves it.
    json::Array records;
    // Segment n - 1 enters key n and segment n leaves it; the count check above keeps both indexes
    // in range.
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const json::Value& key = keys[n];
        const bool in = n > 0 && moves(segments[n - 1]);
        if (in) {
            json::Object transition = KESMO_TRY(
                export_segment(track, *channel, keys[n - 1], key, SegmentMode::Transition));
            transition.set("es", easing_of(segments[n - 1]));
            records.push_back(std::move(transition));
        }
        const bool equal =
            key_value_member(key, KeySide::Before) == key_value_member(key, KeySide::At);
        const bool out = n < segments.size() && moves(segments[n]);
        // With both sides equal at three keys, the first segment moving and the second holding,
        // key 0 adds nothing, key 1 its transition and key 2 a jump. Where the value changes
        // between two moving segments no jump is needed, because the next transition already
        // starts from the new value.
        if ((in && !equal && !out) || (!in && !(equal && out)))
            records.push_back(
                KESMO_TRY(export_segment(track, *channel, key, key, SegmentMode::Jump)));
    }
    return records;
}

} // namespace kesmo::html_export
