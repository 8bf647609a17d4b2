/*
 * Writes property values into an animation channel, either as a key at one time or by shifting the
 * whole channel so that it shows the wanted value at that time. set_key_at_time edits copies of
 * the key and segment lists, stores them, and for locations then brings the motion path into line.
 * offset_channel picks a method by the form of the value: locations move keys and path anchors,
 * numbers move keys within their bounds, and values that cannot be added to replace one side of a
 * single key. Both entry points rely on keys stored in time order and on one segment between each
 * two neighbouring keys.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/keyframe_values.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t display_channel = 15;
constexpr std::int64_t rich_text_channel = 61;

// A key's time for placing keys: an unsigned integer, 0 when it is not one.
std::uint64_t placing_time(const json::Value& key) {
    const json::Value* time = key.find("time");
    if (time == nullptr || !time->is_number())
        return 0;
    return json::unsigned_value(time->number_text()).value_or(0);
}

// The number of leading keys before a time (keys in stored order).
std::size_t position_of(const json::Array& keys, std::uint32_t t) {
    // Binary search for the first key at or after t, so the keys must be sorted. Times 0, 100,
    // 100, 200 with t = 100 give 1, the first of the two equal keys, and t = 300 gives 4, the size
    // of the list.
    std::size_t lo = 0;
    std::size_t hi = keys.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (placing_time(keys[mid]) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

json::Array list_copy(const json::Value& channel, std::string_view key) {
    const json::Value* list = channel.find(key);
    // A missing or malformed list counts as empty, which lets a new channel start without either
    // list.
    return list != nullptr && list->is_array() ? list->as_array() : json::Array{};
}

const json::Value& value_of(const json::Value& key) {
    // The shared null value lets callers compare the sides of a key without checking pointers
    // first.
    static const json::Value none;
    const json::Value* value = key.find("value");
    return value != nullptr ? *value : none;
}

const json::Value& left_value_of(const json::Value& key) {
    static const json::Value none;
    const json::Value* left = copied_key_value(key);
    return left != nullptr ? *left : none;
}

json::Value val_object(double number) {
    return json::Object{{"val", json::Value::from_double(number)}};
}

std::int64_t round_half_away(double value) {
    // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. The clamp keeps
    // huge values inside the 64-bit range, outside which the cast would be undefined.
    return static_cast<std::int64_t>(std::clamp(std::round(value), -9.2e18, 9.2e18));
}

// Moves the whole path rigidly by the gap between the wanted point and the point sampled at t.
// With a sampled x of 40 and a wanted x of 100, a key at x 10 goes to 70 and a handle at x1 15
// goes to 75.
[[nodiscard]] Result<void> offset_location(json::Value& channel, std::uint32_t t,
                                           const PropertyChannel& record) {
    // Sampled before the loops, since they move the very keys and anchors the sample is taken
    // from.
    auto sampled = sample_track_at(channel, t);
    if (!sampled)
        return fail("Cannot sample the motion path at this time");
    auto x = finite_number(record.value.find("x"));
    auto y = finite_number(record.value.find("y"));
    if (!x || !y)
        return fail("Missing motion coordinates");

    for (int axis = 0; axis < 2; ++axis) {
        const std::string name(axis == 0 ? "x" : "y");
        const double d = axis == 0 ? *x - sampled->x : *y - sampled->y;
        json::Value* keys = channel.find("keyValues");
        if (keys == nullptr || !keys->is_array())
            return fail("Missing motion keys");
        for (json::Value& key : keys->as_array())
            for (std::string_view side : {"value", "valueMinus", "value_minus"}) {
                json::Value* point = key.find(side);
                if (point == nullptr || point->is_null())
                    continue;
                json::Value* coordinate = point->find(name);
                auto number = finite_number(coordinate);
                if (!number)
                    return fail("Missing motion coordinate");
                *coordinate = KESMO_TRY(keyframe_number(*number + d));
            }
        json::Value* points = channel.at_pointer("/motionPath/points");
        if (points == nullptr || !points->is_array())
            return fail("Missing motion anchors");
        for (json::Value& anchor : points->as_array())
            for (const std::string& key : {name, name + "1", name + "2"})
                if (json::Value* coordinate = anchor.find(key)) {
                    if (auto number = finite_number(coordinate))
                        *coordinate = KESMO_TRY(keyframe_number(*number + d));
                }
    }
    return {};
}

// Adds the same difference to the value of each key and clamps each result separately. If t
// samples to 50 and the target is 80, a key at 10 becomes 40, and with an upper bound of 100 a key
// at 90 stops at 100. p is the number of keys before t.
[[nodiscard]] Result<void> offset_numbers(json::Value& channel, std::uint32_t t, std::size_t p,
                                          const PropertyChannel& record) {
    auto target = finite_number(record.value.find("val"));
    if (!target)
        return fail("Expected numeric property");
    const double sampled = KESMO_TRY(sample_channel_number(channel, t));
    const double d = *target - sampled;
    const ValueBounds bounds = channel_value_bounds(record.channel_type, record.unit);
    auto shifted = [&](double v) { return std::clamp(v + d, bounds.lowest, bounds.highest); };
    const bool box_channel = record.channel_type >= 0 && record.channel_type <= 5;

    json::Array& list = channel.find("keyValues")->as_array();
    for (json::Value& key : list) {
        auto v = finite_number(key.at_pointer("/value/val"));
        if (!v)
            return fail("Expected numeric keyframe");
        const double nv = shifted(*v);
        const json::Value& left = left_value_of(key);
        // Equal sides mean the key has no jump, so both take the new value. When they differ, the
        // arrival side is shifted only for channel types 0 to 5 and otherwise stays as it was.
        if (left == value_of(key)) {
            set_key_side(key, KeySide::Before, val_object(nv));
        } else if (box_channel) {
            if (auto lv = finite_number(left.find("val")))
                set_key_side(key, KeySide::Before, val_object(shifted(*lv)));
        }
        set_key_side(key, KeySide::Value, val_object(nv));
    }

    // Segment p - 1 joins the keys on either side of t, so it exists only when t has a key before
    // it and one at or after it. Clamping may have made its ends equal, hence the flag is worked
    // out again.
    if (p > 0 && p < list.size()) {
        json::Value* segments = channel.find("keyframeSegments");
        if (segments != nullptr && segments->is_array() && p - 1 < segments->as_array().size() &&
            segments->as_array()[p - 1].is_object()) {
            const double a = finite_number(list[p - 1].at_pointer("/value/val")).value_or(0);
            const double b = finite_number(left_value_of(list[p]).find("val")).value_or(a);
            // Ends count as different only when their rounded values differ. In percent, 0.504 and
            // 0.496 scale to 50.4 and 49.6, both round to 50, and the segment loses its
            // transition.
            const double s = record.unit == "%" ? 100 : 1;
            segments->as_array()[p - 1].as_object().set(
                "hasTransition", round_half_away(a * s) != round_half_away(b * s));
        }
    }
    return {};
}

} // namespace

// Sets the value at t, changing the key there or inserting one. The checks come before any write,
// so a unit mismatch or a bad segment count leaves the channel untouched.
Result<void> set_key_at_time(json::Value& channel, std::uint32_t t, const PropertyChannel& record,
                             std::int64_t easing_code) {
    const json::Value* unit = channel.find("unit");
    if (!channel.is_object() || unit == nullptr || !unit->is_string() ||
        unit->as_string() != record.unit)
        return fail("Keyframe and element units differ");

    json::Array keys = list_copy(channel, "keyValues");
    json::Array segments = list_copy(channel, "keyframeSegments");
    const std::size_t n = keys.size();
    // n keys need n - 1 segments, and none when there are no keys. The insertion below depends on
    // this to keep both lists aligned.
    if (segments.size() != (n == 0 ? 0 : n - 1))
        return fail("Invalid keyframe segments");

    std::size_t p = position_of(keys, t);
    if (p < n && placing_time(keys[p]) == t) {
        // Of keys that share the time the later one is the one shown.
        while (p + 1 < n && placing_time(keys[p + 1]) == t)
            ++p;
        json::Value& key = keys[p];
        if (value_of(key) == record.value)
            return {};
        // A key without a jump must stay without one, so its arrival side follows. A key that
        // already jumps keeps its arrival side.
        if (value_of(key) == left_value_of(key))
            set_key_side(key, KeySide::Before, record.value);
        set_key_side(key, KeySide::Value, record.value);
    } else {
        // The first key of a channel has no neighbour and so gets no segment.
        if (n > 0) {
            bool transition = false;
            if (record.channel_type != display_channel &&
                record.channel_type != rich_text_channel) {
                // The new segment leads to the following key, whose arrival side counts, or from
                // the last key when the new one is appended.
                const json::Value& neighbour =
                    p < n ? left_value_of(keys[p]) : value_of(keys.back());
                transition = record.form == ValueForm::Location || neighbour != record.value;
            }
            // With keys at 0, 100, 200 and segments A, B, a key at 50 has p = 1 and gives A, new,
            // B: A now ends at 50 and the new segment runs from 50 to 100. A key at 300 has p = 3,
            // which is capped to 2, the end of the list.
            segments.insert(segments.begin() +
                                static_cast<std::ptrdiff_t>(std::min(segments.size(), p)),
                            json::Object{{"easingCurve", json::Value::integer(easing_code)},
                                         {"hasTransition", transition}});
        }
        keys.insert(
            keys.begin() + static_cast<std::ptrdiff_t>(p),
            json::Object{{"time", json::Value::integer(t)},
                         {"type", json::Value::integer(static_cast<std::int64_t>(record.form))},
                         {"value", record.value},
                         {"valueMinus", record.value}});
    }
    json::Object& object = channel.as_object();
    object.set("keyValues", std::move(keys));
    object.set("keyframeSegments", std::move(segments));

    if (record.form != ValueForm::Location)
        return {};
    const json::Array& stored = channel.find("keyValues")->as_array();
    auto at = std::find_if(stored.begin(), stored.end(),
                           [&](const json::Value& key) { return placing_time(key) == t; });
    if (at == stored.end())
        return fail("Missing motion key");
    // Copied because the path edit below writes to the channel that holds the key.
    const json::Value key = *at;
    bool anchored = false;
    if (const json::Value* points = channel.at_pointer("/motionPath/points");
        points != nullptr && points->is_array())
        anchored = std::any_of(points->as_array().begin(), points->as_array().end(),
                               [&](const json::Value& point) {
                                   const json::Value* time = point.find("time");
                                   return time != nullptr && time->as_integer() == t;
                               });
    // The path edit only checks that value_point is present; the positions come from the key
    // passed beside it. Passing t as both old and new time keeps the anchor's time.
    const json::Value change = json::Object{{"value_point", value_of(key)}};
    return edit_motion_path_key(channel, anchored ? "update_keyframe" : "add_keyframe", t, t, &key,
                                change);
}

// Makes the channel show the record's value at t without adding a key. Rich text channels are left
// as they are and still report success.
Result<void> offset_channel(json::Value& channel, std::uint32_t t, const PropertyChannel& record) {
    if (record.form == ValueForm::Location)
        return offset_location(channel, t, record);
    if (record.channel_type == rich_text_channel)
        return {};
    // Callers offset channels that have keys; without keys nothing governs
    // the time and the numeric sample reports it.
    json::Value* keys = channel.find("keyValues");
    json::Array* list = keys != nullptr && keys->is_array() ? &keys->as_array() : nullptr;
    const std::size_t p = list != nullptr ? position_of(*list, t) : 0;
    if (record.form == ValueForm::Text || record.form == ValueForm::Colour ||
        record.form == ValueForm::Path || record.channel_type == display_channel) {
        if (list == nullptr || list->empty())
            return {};
        // Such values have no difference to add, so one key takes the value outright. With keys at
        // 100 and 200, t = 150 writes the value side of the key at 100, and t = 50 writes the
        // arrival side of the first key.
        set_key_side((*list)[p > 0 ? p - 1 : 0], p > 0 ? KeySide::Value : KeySide::Before,
                     record.value);
        return {};
    }
    return offset_numbers(channel, t, p, record);
}

} // namespace kesmo::project
