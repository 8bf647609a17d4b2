/*
 * Turns the keys of a preset effect into an element's own channel tracks, and moves a preset's
 * keys in time. Each source track is copied, position channels are shifted so the copy begins
 * where the element stands, and the copy then becomes a new track or is spliced into the existing
 * one of its channel. The splice asks what the old animation gives at both ends of the copy, so
 * that the joints fit. Retiming is a separate entry point that works on the preset record alone,
 * from its designed times. Tracks are searched by bisection, which needs their keys in time order.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/preset_keys.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

constexpr std::int64_t motion_path_channel = 6;
constexpr std::int64_t translate_z_channel = 86;
constexpr std::int64_t path_channel = 60;
constexpr std::size_t no_track = static_cast<std::size_t>(-1);

bool is_position_channel(std::int64_t code) {
    return (code >= 0 && code <= 3) || code == motion_path_channel || code == translate_z_channel;
}

// start + offset written as a key time, kept inside the signed range.
std::int64_t shifted_time(std::uint64_t start, std::int64_t offset) {
    // The start is unsigned and the offset signed, so the sum is taken in 128 bits. A start near
    // the top of the unsigned range then ends at the largest signed value instead of wrapping to a
    // negative time.
    const __int128 sum = static_cast<__int128>(start) + offset;
    if (sum > Limits::max())
        return Limits::max();
    if (sum < Limits::min())
        return Limits::min();
    return static_cast<std::int64_t>(sum);
}

const json::Value* present(const json::Value& object, std::string_view key) {
    return json::present_at(&object, key);
}

std::optional<double> number_member(const json::Value* object, std::string_view key) {
    return finite_number(json::member_at(object, key));
}

// Key values compare by their numbers, so 1 and 1.0 are the same value.
bool same_value(const json::Value* a, const json::Value* b) {
    // A missing value equals nothing, not even another missing one. Callers rely on this: two keys
    // without values are not taken for a joint where nothing changes.
    if (a == nullptr || b == nullptr)
        return false;
    if (a->is_number() && b->is_number())
        return a->as_double() == b->as_double();
    if (a->is_object() && b->is_object()) {
        const json::Object& x = a->as_object();
        const json::Object& y = b->as_object();
        if (x.size() != y.size())
            return false;
        // Both objects are walked in step, which works because an object keeps its members sorted
        // by name. The equal sizes checked above keep the second iterator in range.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !same_value(&i->second, &j->second))
                return false;
        return true;
    }
    return *a == *b;
}

// ---------------------------------------------------------------------------
// Relative position: the copy starts where the element stands.

json::Value element_base(std::int64_t code, const json::Value* values) {
    // "transform2d" is consulted when "transform" is absent, not when a single member of it is
    // missing; such a member counts as 0.
    const json::Value* transform = json::member_at(values, "transform");
    if (transform == nullptr)
        transform = json::member_at(values, "transform2d");
    const json::Value* path = json::member_at(values, "path");
    auto number_or_zero = [](const json::Value* object, std::string_view key) {
        return json::Value::from_double(number_member(object, key).value_or(0));
    };
    if (code == motion_path_channel)
        return json::Object{{"x", number_or_zero(transform, "translateX")},
                            {"y", number_or_zero(transform, "translateY")}};
    if (code == translate_z_channel)
        return json::Object{{"val", number_or_zero(transform, "translateZ")}};
    // Channels 0 and 1 start from "l", channels 2 and 3 from "t". The other two position channels
    // have returned above.
    return json::Object{{"val", number_or_zero(path, code <= 1 ? "l" : "t")}};
}

// Finds where the old track stands at t0, trying in turn a key exactly there, the running
// transition, the last earlier key and the first key. With keys at 0 and 1000 and t0 at 400, a
// transition gives the value sampled at 400; without one, the key at 0 counts.
Result<std::optional<json::Value>> existing_base(const json::Value& existing, std::int64_t t0) {
    const json::Array& keys = json::array_at_key(&existing, "keyValues");
    // An empty result lets the caller keep the base it took from the element's layout values.
    if (keys.empty())
        return std::optional<json::Value>();
    auto copy_of = [](const json::Value* value) {
        // A key without a value gives a null value, not an empty result. It therefore replaces the
        // caller's base, and the shift that follows refuses it for lack of numbers.
        return std::optional<json::Value>(value != nullptr ? *value : json::Value());
    };
    for (const json::Value& key : keys)
        if (json::integer_at(key, "time") == t0)
            return copy_of(key.find("value"));
    if (auto sampled = KESMO_TRY(boundary_channel_value(existing, t0, BoundarySide::Right)))
        return sampled;
    const json::Value* before = nullptr;
    // There is no break, so the last key before t0 is the one kept.
    for (const json::Value& key : keys)
        if (auto time = json::integer_at(key, "time"); time && *time < t0)
            before = &key;
    if (before != nullptr)
        return copy_of(before->find("value"));
    // All keys lie after t0 here, so the track is taken to stand at the value with which it
    // arrives at its first key.
    return copy_of(copied_key_value(keys.front()));
}

// A side that is absent or null is passed over, while a side that is present without a number on
// the axis is an error. The number found also shows that the value is an object, which the write
// below needs.
Result<void> shift_member(json::Value& key, std::string_view side, std::string_view axis,
                          double delta, std::string_view message) {
    json::Value* value = key.find(side);
    if (value == nullptr || value->is_null())
        return {};
    std::optional<double> number = number_member(value, axis);
    if (!number)
        return fail(std::string(message));
    value->as_object().set(axis, KESMO_TRY(keyframe_number(*number + delta)));
    return {};
}

// Moves the whole route by one offset, the base minus the first key's value, so its shape stays
// the same. With a base of (100, 50) and a first key at (20, 10) the offset is (80, 40), and a key
// at (30, 10) goes to (110, 50).
Result<void> shift_motion(json::Value& copy, const json::Value& base) {
    std::optional<double> base_x = number_member(&base, "x");
    std::optional<double> base_y = number_member(&base, "y");
    if (!base_x || !base_y)
        return fail("Invalid motion origin");
    json::Array* keys = json::array_at(&copy, "keyValues");
    if (keys == nullptr)
        return fail("Missing preset keyframes");
    const json::Value* first = keys->front().find("value");
    std::optional<double> first_x = number_member(first, "x");
    std::optional<double> first_y = number_member(first, "y");
    if (!first_x || !first_y)
        return fail("Invalid motion key");
    // The offset is worked out before the loop because the loop moves the first key as well.
    const double dx = *base_x - *first_x;
    const double dy = *base_y - *first_y;
    // The arriving value may be stored under either spelling, so whichever is present moves along
    // with the leaving value.
    for (json::Value& key : *keys)
        for (std::string_view side : {"value", "valueMinus", "value_minus"}) {
            KESMO_TRY(shift_member(key, side, "x", dx, "Invalid motion key"));
            KESMO_TRY(shift_member(key, side, "y", dy, "Invalid motion key"));
        }
    json::Array* anchors = json::array_at(json::member_at(&copy, "motionPath"), "points");
    if (anchors == nullptr)
        return fail("Missing preset path");
    for (json::Value& anchor : *anchors) {
        if (!anchor.is_object())
            return fail("Invalid motion anchor");
        // The handles are stored as absolute positions and must move with their anchor, or the
        // curve would bend. An anchor lacking one of the six numbers fails the shift.
        for (std::string_view axis : {"x", "x1", "x2", "y", "y1", "y2"}) {
            std::optional<double> number = number_member(&anchor, axis);
            if (!number)
                return fail("Invalid motion anchor");
            anchor.as_object().set(
                axis, KESMO_TRY(keyframe_number(*number + (axis[0] == 'x' ? dx : dy))));
        }
    }
    return {};
}

Result<void> shift_position(json::Value& copy, const json::Value& base) {
    std::optional<double> base_value = number_member(&base, "val");
    if (!base_value)
        return fail("Invalid destination position");
    // The track must have at least one key. The caller has returned already for an empty one, so
    // neither the array nor its front is checked here.
    json::Array& keys = *json::array_at(&copy, "keyValues");
    std::optional<double> first = number_member(keys.front().find("value"), "val");
    if (!first)
        return fail("Invalid copied position");
    const double delta = *base_value - *first;
    for (json::Value& key : keys)
        for (std::string_view side : {"value", "valueMinus", "value_minus"})
            KESMO_TRY(shift_member(key, side, "val", delta, "Invalid copied position"));
    return {};
}

// ---------------------------------------------------------------------------
// Splicing a copy into the existing track of its channel.

std::int64_t time_or_min(const json::Value& key) {
    // A key without a readable time counts as the earliest, which gives the bisections below a
    // definite answer for it.
    return json::integer_at(key, "time").value_or(Limits::min());
}

json::Value default_segment() {
    return json::Object{{"easingCurve", json::Value::integer(0)}, {"hasTransition", true}};
}

// Joins the old route up to t0, the copied anchors and the old route from t1 on. At a joint the
// anchor takes its outer handle from the old route and keeps its inner one from the copy. The copy
// must still hold its own keys at this point, since its first and last key are read below.
Result<void> splice_anchors(json::Value& copy, const json::Value& existing, std::int64_t t0,
                            std::int64_t t1, bool joins_before, bool joins_after) {
    json::Value& path = copy.as_object()["motionPath"];
    if (!path.is_object())
        path = json::Object{};
    json::Array* copied = json::array_at(&path, "points");
    if (copied == nullptr || copied->empty())
        return fail("Missing pasted motion anchors");
    // The old route is cut only where it goes on beyond the copy.
    PathSplit at_start;
    // A side that is not joined keeps its empty split, so the loops over its anchors add nothing.
    PathSplit at_end;
    if (joins_before)
        at_start = KESMO_TRY(motion_path_segment(existing, t0));
    if (joins_after)
        at_end = KESMO_TRY(motion_path_segment(existing, t1));
    const json::Array& keys = json::array_at_key(&copy, "keyValues");
    auto lies_at = [](const json::Value& anchor, const json::Value* value) {
        return value != nullptr && same_value(anchor.find("x"), value->find("x")) &&
               same_value(anchor.find("y"), value->find("y"));
    };
    auto take_handle = [](json::Value& anchor, const json::Value& from, std::string_view x,
                          std::string_view y) {
        const json::Value* hx = from.find(x);
        const json::Value* hy = from.find(y);
        anchor.as_object().set(x, hx != nullptr ? *hx : json::Value());
        anchor.as_object().set(y, hy != nullptr ? *hy : json::Value());
    };

    json::Array anchors = std::move(at_start.before);
    if (joins_before) {
        const json::Value* start = copied_key_value(keys.front());
        // An anchor that already lies at the key's point is reused, so the joint does not get two
        // anchors in one place. Otherwise a new one is added at the value with which the old route
        // arrives, and the copied route follows it.
        if (lies_at(copied->front(), start) && copied->front().is_object()) {
            take_handle(copied->front(), at_start.anchor, "x1", "y1");
        } else {
            json::Value added = motion_anchor_from_value(start ? *start : json::Value(), t0);
            take_handle(added, at_start.anchor, "x1", "y1");
            anchors.push_back(std::move(added));
        }
    }
    if (joins_after) {
        const json::Value* end = keys.back().find("value");
        if (lies_at(copied->back(), end) && copied->back().is_object()) {
            take_handle(copied->back(), at_end.anchor, "x2", "y2");
        } else {
            json::Value added = motion_anchor_from_value(end ? *end : json::Value(), t1);
            take_handle(added, at_end.anchor, "x2", "y2");
            // The end anchor goes onto the copied list, not the joined one: the copied anchors
            // have not been moved over yet, and it has to come after them.
            copied->push_back(std::move(added));
        }
    }
    for (json::Value& anchor : *copied)
        anchors.push_back(std::move(anchor));
    for (json::Value& anchor : at_end.after)
        anchors.push_back(std::move(anchor));
    // The copy's first anchor may now lie in the middle of the route, so the flag is set again by
    // position in the joined list.
    for (std::size_t i = 0; i < anchors.size(); ++i)
        if (anchors[i].is_object())
            anchors[i].as_object().set("startpoint", i == 0);
    path.as_object().set("points", std::move(anchors));
    return {};
}

// Replaces the old keys from t0 to t1, both included, by the copied ones. With old keys at 0, 500,
// 1000 and 2000 and a copy from 400 to 1200, lo is 1 and hi is 3: the keys at 500 and 1000 go, and
// those at 0 and 2000 stay around the copy.
Result<void> splice(json::Value& copy, const json::Value& existing, std::int64_t code) {
    json::Array& copied_keys = *json::array_at(&copy, "keyValues");
    const std::size_t p = copied_keys.size();
    const std::int64_t t0 = KESMO_TRY(json::integer_at_key(copied_keys.front(), "time"));
    const std::int64_t t1 = KESMO_TRY(json::integer_at_key(copied_keys.back(), "time"));
    const json::Array& old_keys = json::array_at_key(&existing, "keyValues");
    const json::Array& old_segments = json::array_at_key(&existing, "keyframeSegments");
    const std::size_t n = old_keys.size();

    auto first_not_before =
        std::partition_point(old_keys.begin(), old_keys.end(),
                             [&](const json::Value& key) { return time_or_min(key) < t0; });
    auto first_after =
        std::partition_point(old_keys.begin(), old_keys.end(),
                             [&](const json::Value& key) { return time_or_min(key) <= t1; });
    const auto lo = static_cast<std::size_t>(first_not_before - old_keys.begin());
    // A stored copy whose last key comes before its first replaces nothing;
    // without the clamp the keys between would be written twice.
    const auto hi = std::max(lo, static_cast<std::size_t>(first_after - old_keys.begin()));

    // The old animation arrives unchanged at the copy and goes on after it.
    if (p >= 2) {
        // No result means that no transition runs into t0, and the copied key then keeps its own
        // arriving value. A copy with a single key skips this step, since that key would be both
        // ends.
        if (auto left = KESMO_TRY(boundary_channel_value(existing, t0, BoundarySide::Left))) {
            json::Object& first = copied_keys.front().as_object();
            // The spelling the key already uses is kept, so it does not end up with two arriving
            // values.
            first.set(first.contains("value_minus") ? "value_minus" : "valueMinus", *left);
        }
        if (auto right = KESMO_TRY(boundary_channel_value(existing, t1, BoundarySide::Right)))
            copied_keys.back().as_object().set("value", *right);
    }

    json::Array keys(old_keys.begin(), old_keys.begin() + static_cast<std::ptrdiff_t>(lo));
    for (json::Value& key : copied_keys)
        keys.push_back(key);
    keys.insert(keys.end(), old_keys.begin() + static_cast<std::ptrdiff_t>(hi), old_keys.end());

    const json::Array& copied_segments = json::array_at_key(&copy, "keyframeSegments");
    json::Array segments;
    // Segment i runs from key i to key i + 1. With lo at 1 and three copied keys, segments 1 and 2
    // come from the copy and the others from the old track.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        json::Value segment;
        if (i >= lo && i < lo + p - 1) {
            if (i - lo < copied_segments.size())
                segment = copied_segments[i - lo];
        } else {
            // A pair outside the copy takes the old segment that runs at its first key's time. For
            // an old key that is its own segment. For a last copied key at 1200, with old keys at
            // 1000 and 2000, it is the one that starts at 1000.
            const std::int64_t time = time_or_min(keys[i]);
            auto last =
                std::partition_point(old_keys.begin(), old_keys.end(), [&](const json::Value& key) {
                    return time_or_min(key) <= time;
                });
            const auto index = static_cast<std::size_t>(last - old_keys.begin());
            segment = index > 0 && index - 1 < old_segments.size() ? old_segments[index - 1]
                                                                   : default_segment();
            // These are the two pairs where old and copied keys meet. If the value leaving the
            // first equals the value arriving at the second, nothing changes between them and the
            // transition is switched off.
            const bool junction = i + 1 == lo || i + 1 == lo + p;
            if (junction && segment.is_object() &&
                same_value(keys[i].find("value"), copied_key_value(keys[i + 1])))
                segment.as_object().set("hasTransition", false);
        }
        segments.push_back(std::move(segment));
    }

    // This has to come before the joined keys are stored, because the anchors are matched against
    // the copy's own first and last key. Old keys left before or after the copy decide which sides
    // are joined.
    if (code == motion_path_channel)
        KESMO_TRY(splice_anchors(copy, existing, t0, t1, lo > 0, hi < n));
    copy.as_object().set("keyValues", std::move(keys));
    copy.as_object().set("keyframeSegments", std::move(segments));
    return {};
}

// Shifting and splicing work on a copy of the track, so the source stays as it is and the
// destination's track is replaced once both have succeeded.
Result<void> apply_track(json::Value& destination, const json::Value& source,
                         const json::Value& track, const json::Value* values, MarkInherited mark) {
    const std::int64_t code = KESMO_TRY(json::integer_at_key(track, "type"));
    const std::size_t p = json::array_at_key(&track, "keyValues").size();
    if (p == 0)
        return {};
    json::Value copy = track;
    // One segment belongs to each pair of neighbouring keys, so any beyond p - 1 are dropped
    // before the splice counts on that. Here p is at least 1, and the subtraction cannot wrap.
    if (json::Array* segments = json::array_at(&copy, "keyframeSegments");
        segments && segments->size() > p - 1)
        segments->resize(p - 1);

    json::Value* tracks = destination.find("keyframes");
    const std::size_t existing_index =
        tracks != nullptr ? track_index(*tracks, code).value_or(no_track) : no_track;
    const json::Value* existing =
        existing_index != no_track ? &tracks->as_array()[existing_index] : nullptr;

    // A track with a single key keeps its stored position; two or more keys describe a movement,
    // which is made relative to the element.
    if (is_position_channel(code) && p != 1) {
        json::Value base = element_base(code, values);
        // The layout's values are the fallback. An existing track with keys takes precedence,
        // because it decides where the element stands at that time.
        if (existing != nullptr) {
            const json::Value& first = json::array_at_key(&copy, "keyValues").front();
            const std::int64_t t0 = KESMO_TRY(json::integer_at_key(first, "time"));
            if (auto from_track = KESMO_TRY(existing_base(*existing, t0)))
                base = std::move(*from_track);
        }
        if (code == motion_path_channel)
            KESMO_TRY(shift_motion(copy, base));
        else
            KESMO_TRY(shift_position(copy, base));
    }

    if (existing == nullptr) {
        // A missing channel is added to the list, but a missing list is not created; it makes the
        // call fail.
        if (tracks == nullptr || !tracks->is_array())
            return fail("Invalid destination channels");
        tracks->as_array().push_back(std::move(copy));
    } else {
        KESMO_TRY(splice(copy, *existing, code));
        // The entry is overwritten last, since `existing` points into this array and the splice
        // reads from it.
        tracks->as_array()[existing_index] = std::move(copy);
    }

    // A flag that the source lacks is written as null, so an older value in the destination does
    // not survive.
    auto copy_flag = [&](std::string_view key) {
        const json::Value* flag = source.find(key);
        destination.as_object().set(key, flag != nullptr ? *flag : json::Value());
    };
    if (code == motion_path_channel)
        copy_flag("auto_orient");
    else if (code == path_channel)
        copy_flag("auto_morph");

    if (mark == MarkInherited::Yes)
        KESMO_TRY(add_inherit_slot(destination, code));
    return {};
}

} // namespace

// Spreads the keys over the duration in proportion to their designed times. A row of "effectOrg"
// holds the channel code and then one time per key: with [6, 0, 250, 500], a start of 2000 and a
// duration of 1000, the keys go to 2000, 2500 and 3000.
Result<void> retime_preset_keys(json::Value& preset, std::uint64_t start_ms,
                                std::int64_t duration_ms) {
    // The designed timing: the latest designed time and the most segments of a track.
    const json::Array& effect_org = json::array_at_key(&preset, "effectOrg");
    std::int64_t latest = 0;
    std::int64_t most_segments = 0;
    for (const json::Value& row : effect_org) {
        if (!row.is_array())
            continue;
        const json::Array& times = row.as_array();
        for (std::size_t i = 1; i < times.size(); ++i)
            if (auto time = times[i].as_integer())
                latest = std::max(latest, *time);
        // A row with k keys has k + 1 entries and k - 1 segments. An empty row gives -2, which the
        // maximum ignores.
        most_segments = std::max(most_segments, static_cast<std::int64_t>(times.size()) - 2);
    }
    // The length has at least one millisecond for each segment of the longest track, so a duration
    // of 0 still leaves room for separate keys.
    const std::int64_t length = std::max(duration_ms, most_segments);

    json::Value* tracks = preset.find("keyframes");
    if (tracks == nullptr || !tracks->is_array())
        return fail("Invalid preset keys");
    for (json::Value& track : tracks->as_array()) {
        const std::optional<std::int64_t> code = json::integer_at(track, "type");
        auto row = std::find_if(effect_org.begin(), effect_org.end(), [&](const json::Value& r) {
            return code && r.is_array() && !r.as_array().empty() &&
                   r.as_array().front().as_integer() == code;
        });
        if (row == effect_org.end())
            return fail("Missing original preset timing");
        json::Array* keys = json::array_at(&track, "keyValues");
        if (keys == nullptr)
            return fail("Missing key values");
        const json::Array& times = row->as_array();
        // This check also keeps the index i + 1 in the loop below within the row.
        if (times.size() != keys->size() + 1)
            return fail("Original preset timing differs from keyframe count");

        std::vector<std::pair<std::int64_t, std::int64_t>> moved;
        std::int64_t previous = -1;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            json::Value& key = (*keys)[i];
            // The old time is read before it is overwritten; the pairs of old and new time let the
            // path anchors follow their keys.
            const std::int64_t current = KESMO_TRY(json::integer_at_key(key, "time"));
            std::int64_t offset = 0;
            // If no designed time is above 0 there is nothing to scale by. The offsets start at 0,
            // and the minimum step below places three keys at 0, 1 and 2.
            if (latest != 0) {
                std::optional<std::int64_t> designed = times[i + 1].as_integer();
                if (!designed)
                    return fail("Invalid timing");
                offset =
                    saturating::rounded(static_cast<double>(*designed) /
                                        static_cast<double>(latest) * static_cast<double>(length));
            }
            // Each offset is at least one more than the previous, so rounding cannot put two keys
            // at one time. Starting from -1 allows the first key an offset of 0.
            offset = std::max(offset, saturating::add(previous, 1));
            previous = offset;
            const std::int64_t time = shifted_time(start_ms, offset);
            key.as_object().set("time", json::Value::integer(time));
            moved.emplace_back(current, time);
        }
        if (json::Array* anchors = json::array_at(json::member_at(&track, "motionPath"), "points"))
            for (json::Value& anchor : *anchors) {
                std::optional<std::int64_t> time = json::integer_at(anchor, "time");
                if (!time)
                    continue;
                // An anchor moves with the key that had exactly its old time, the first such key
                // if several did. An anchor that matches no key keeps its time.
                auto match = std::find_if(moved.begin(), moved.end(),
                                          [&](const auto& pair) { return pair.first == *time; });
                if (match != moved.end())
                    anchor.as_object().set("time", json::Value::integer(match->second));
            }
    }
    return {};
}

Result<void> apply_preset_keys(json::Value& destination, const json::Value& source,
                               const json::Value& element, LayoutPair layout, MarkInherited mark) {
    // The element must have an entry for this layout, because position channels may need its
    // values as their starting point. This is settled before any track is written.
    const json::Value* entry = layout_entry(element.find("respProps"), layout);
    if (entry == nullptr)
        return fail("Missing element layout");
    if (!destination.is_object())
        return fail("Invalid destination channels");
    const json::Value* values = entry->find("values");
    for (const json::Value& track : json::array_at_key(&source, "keyframes"))
        KESMO_TRY(apply_track(destination, source, track, values, mark));
    return {};
}

// Gives the value that a running transition has at time_ms, seen from the asked side. An empty
// result means that no transition runs there, which callers treat as nothing to adjust; an error
// means that one runs but cannot be evaluated.
Result<std::optional<json::Value>> boundary_channel_value(const json::Value& track,
                                                          std::int64_t time_ms, BoundarySide side) {
    const json::Array& keys = json::array_at_key(&track, "keyValues");
    const auto before = static_cast<std::size_t>(
        std::partition_point(keys.begin(), keys.end(),
                             [&](const json::Value& key) { return time_or_min(key) < time_ms; }) -
        keys.begin());
    const bool on_key = before < keys.size() && json::integer_at(keys[before], "time") == time_ms;
    // The segment that runs through the time on the asked side.
    std::size_t start = before;
    // With keys at 0 and 1000, time 400 lies in segment 0 from either side. Time 1000 seen from
    // the left also belongs to segment 0, but from the right it would need a segment 1, which has
    // no end key, and the result is empty.
    if (side == BoundarySide::Left || !on_key) {
        if (before == 0)
            return std::optional<json::Value>();
        start = before - 1;
    }
    if (start + 1 >= keys.size())
        return std::optional<json::Value>();
    const json::Array& segments = json::array_at_key(&track, "keyframeSegments");
    const json::Value* transition = nullptr;
    if (start < segments.size()) {
        transition = present(segments[start], "hasTransition");
        if (transition == nullptr)
            transition = present(segments[start], "has_transition");
    }
    // A segment that lacks the flag under both spellings counts as having no transition.
    if (transition == nullptr || !transition->is_true())
        return std::optional<json::Value>();

    // On a key nothing has to be sampled: the left side is the value the key arrives with, the
    // right side the one it leaves with.
    if (on_key) {
        const json::Value* value = side == BoundarySide::Left ? copied_key_value(keys[before])
                                                              : keys[before].find("value");
        return std::optional<json::Value>(value != nullptr ? *value : json::Value());
    }
    const std::optional<std::int64_t> code = json::integer_at(track, "type");
    // The sampler takes an unsigned 32-bit time. Checking the range first keeps the cast from
    // turning a negative time into a large one.
    const bool fits = time_ms >= 0 && time_ms <= std::numeric_limits<std::uint32_t>::max();
    if (fits && code != path_channel) {
        if (auto sample = sample_key_values(track, static_cast<std::uint32_t>(time_ms))) {
            const json::Value* start_value = keys[start].find("value");
            // The sample comes without its member name, so the segment's first key decides whether
            // it is stored as "rgba" or "val", as the other keys of the track are.
            const bool colour = start_value != nullptr && start_value->find("rgba") != nullptr;
            return std::optional<json::Value>(json::Object{{colour ? "rgba" : "val", *sample}});
        }
    }
    // A motion path has two coordinates and is sampled as a point along its route when the general
    // sampling above gave no value.
    if (code == motion_path_channel) {
        auto point = sample_track_at(track, time_ms);
        if (!point)
            return fail("Invalid original motion path");
        return std::optional<json::Value>(
            json::Object{{"x", KESMO_TRY(keyframe_number(point->x))},
                         {"y", KESMO_TRY(keyframe_number(point->y))}});
    }
    return fail("Cannot interpolate the existing channel at the effect boundary");
}

// Both handles start on the anchor itself, so it adds no bend until a caller gives it another
// handle. A missing coordinate becomes null.
json::Value motion_anchor_from_value(const json::Value& value, std::int64_t time_ms) {
    const json::Value* x = value.find("x");
    const json::Value* y = value.find("y");
    json::Value vx = x != nullptr ? *x : json::Value();
    json::Value vy = y != nullptr ? *y : json::Value();
    return json::Object{{"closepath", false},
                        {"startpoint", false},
                        {"time", json::Value::integer(time_ms)},
                        {"x", vx},
                        {"x1", vx},
                        {"x2", vx},
                        {"y", vy},
                        {"y1", vy},
                        {"y2", vy}};
}

} // namespace kesmo::project
