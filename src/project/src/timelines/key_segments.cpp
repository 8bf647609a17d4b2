/*
 * Edits the segments between selected timeline keys: sets an easing curve, adds or removes a
 * transition, or plays a run of keys backwards. The ranges to edit are worked out once, as key
 * indexes in the current layout's track, and then applied by index to that channel in each layout
 * the edit reaches. Motion path tracks need a second step, because their points have to stay in
 * line with the keys. The result lists the keys that were passed in, with new times for the
 * inverted ones.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/timelines/key_segments.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t motion_path_code = 6;
constexpr std::int64_t display_code = 15;
constexpr std::int64_t text_code = 61;

// Stored records use either spelling of a member; a write keeps the one
// that is there.
void write_member(json::Value& record, std::string_view snake, std::string_view camel,
                  json::Value value) {
    if (!record.is_object())
        return;
    // A record with neither spelling gets the camel-case one.
    record.as_object().set(record.find(snake) != nullptr ? snake : camel, std::move(value));
}

bool has_transition(const json::Value& segment) {
    const json::Value* flag = json::member_at(&segment, "hasTransition");
    if (flag == nullptr)
        flag = json::member_at(&segment, "has_transition");
    return flag != nullptr && flag->is_true();
}

json::Value easing_of(const json::Value& segment) {
    const json::Value* easing = json::member_at(&segment, "easingCurve");
    if (easing == nullptr)
        easing = json::member_at(&segment, "easing_curve");
    return easing != nullptr ? *easing : json::Value::integer(0);
}

const json::Value* value_of(const json::Value& key) {
    return json::present_at(&key, "value");
}

// A key jumps when the value reached from the left differs from the one it goes on with. A left
// value without a value of its own also counts.
bool has_jump(const json::Value& key) {
    const json::Value* left = copied_key_value(key);
    const json::Value* value = value_of(key);
    return left != nullptr && !(value != nullptr && *left == *value);
}

// The key's new value must be set before this call, because the test below compares against it. A
// left value already stored is overwritten in any case, so no old one stays behind.
void write_left_value(json::Value& key, const json::Value& left) {
    const bool stored = key.find("valueMinus") != nullptr || key.find("value_minus") != nullptr;
    const json::Value* value = value_of(key);
    // A key without a left value already has its value on the left.
    if (!stored && value != nullptr && *value == left)
        return;
    write_member(key, "value_minus", "valueMinus", left);
}

json::Value member_or_null_copy(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr ? *member : json::Value();
}

// Handles are left out of the comparison, so two halves of a doubled anchor match even when their
// curves differ.
bool same_point(const json::Value& a, const json::Value& b) {
    for (std::string_view name : {"time", "x", "y"})
        if (member_or_null_copy(a, name) != member_or_null_copy(b, name))
            return false;
    return true;
}

Result<json::Array*> motion_points(json::Value& track) {
    json::Array* points = json::array_at(json::member_at(&track, "motionPath"), "points");
    if (points == nullptr)
        return fail("Missing motion path");
    return points;
}

// Plays the points of a range backwards: handles swap sides and times
// mirror about the range's middle.
Result<void> invert_motion_points(json::Value& track, std::int64_t ti, std::int64_t tj,
                                  bool start_jump, bool end_jump, bool transition_before,
                                  bool transition_after) {
    json::Array& points = *KESMO_TRY(motion_points(track));
    auto [s, e] = KESMO_TRY(segment_motion_anchors(points, ti, tj));
    // Where the path runs on smoothly across an outer key, the anchor is
    // doubled so each side keeps its own handle.
    if (!end_jump && transition_after)
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(e), points[e]);
    // The end was doubled first, so s is still right here. The copy now at s belongs to the path
    // before the range, which moves the range up by one.
    if (!start_jump && transition_before) {
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(s), points[s]);
        ++s;
        ++e;
    }
    // With ti 1000 and tj 3000 the total is 4000: a point at 1500 moves to 2500 and the two
    // anchors trade times.
    const std::int64_t total = ti + tj;
    for (std::size_t p = s; p <= e; ++p) {
        json::Value& point = points[p];
        if (!point.is_object())
            continue;
        json::Object& members = point.as_object();
        // x1 and y1 form the handle towards the previous point, x2 and y2 the one towards the
        // next, so a reversed path needs them swapped.
        for (auto [a, b] : {std::pair{"x1", "x2"}, std::pair{"y1", "y2"}}) {
            json::Value first = member_or_null_copy(point, a);
            json::Value second = member_or_null_copy(point, b);
            members.set(a, std::move(second));
            members.set(b, std::move(first));
        }
        if (json::Value* time = point.find("time"))
            if (std::optional<std::int64_t> t = time->as_integer(); t && *t >= 0)
                *time = json::Value::integer(total - *t);
    }
    std::reverse(points.begin() + static_cast<std::ptrdiff_t>(s),
                 points.begin() + static_cast<std::ptrdiff_t>(e) + 1);
    // An anchor that landed on the time and place of the point beyond the range merges into it,
    // and the outer point takes over its incoming handle. The end is handled first so that s stays
    // valid.
    if (e + 1 < points.size() && same_point(points[e + 1], points[e])) {
        if (points[e + 1].is_object())
            for (std::string_view name : {"x1", "y1"})
                points[e + 1].as_object().set(name, member_or_null_copy(points[e], name));
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(e));
    }
    // At the start the outer point takes the outgoing handle instead.
    if (s > 0 && same_point(points[s - 1], points[s])) {
        if (points[s - 1].is_object())
            for (std::string_view name : {"x2", "y2"})
                points[s - 1].as_object().set(name, member_or_null_copy(points[s], name));
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(s));
    }
    return {};
}

// Key indexes of one stretch, with last always greater than first. The times serve only to report
// moved keys; edit_range reads each track's own times again.
struct Range {
    std::size_t first = 0;
    std::size_t last = 0;
    std::int64_t first_time = 0; // in the reference track, before the edit
    std::int64_t last_time = 0;
};

// Shared by all ranges of one edit. It refers to the arguments, so it must not outlive them.
struct SegmentRun {
    std::string_view command;
    const json::Value& arguments;
    std::optional<std::int64_t> curve; // read at the first edited range
};

// Rewrites the keys from first to last in mirrored order, with left and right values swapped. Keys
// at 0 and 1000 with values 10 and 50, no jumps and no outer transitions, end up with values 50
// and 10. The indexes must have passed the test in edit_range.
Result<void> invert_range(json::Value& track, std::int64_t code, Range range) {
    json::Array& keys = track.find("keyValues")->as_array();
    json::Array& segments = track.find("keyframeSegments")->as_array();
    // Snapshots, because the loops below overwrite entries that later steps still read.
    const std::vector<json::Value> k(keys.begin(), keys.end());
    const std::vector<json::Value> seg(segments.begin(), segments.end());
    const std::size_t i = range.first;
    const std::size_t j = range.last;
    const std::int64_t ti = KESMO_TRY(json::integer_at_key(k[i], "time"));
    const std::int64_t tj = KESMO_TRY(json::integer_at_key(k[j], "time"));
    const std::int64_t total = ti + tj;

    const bool transition_before = i > 0 && has_transition(seg[i - 1]);
    // The track's last key may have no segment after it, hence the size test.
    const bool transition_after = j < seg.size() && has_transition(seg[j]);
    const bool before = has_jump(k[i]) || transition_before;
    const bool after = has_jump(k[j]) || transition_after;
    if (code == motion_path_code)
        KESMO_TRY(invert_motion_points(track, ti, tj, has_jump(k[i]), has_jump(k[j]),
                                       transition_before, transition_after));

    static const json::Value none;
    auto left_of = [](const json::Value& key) -> const json::Value& {
        const json::Value* left = copied_key_value(key);
        return left != nullptr ? *left : none;
    };
    auto own_value = [](const json::Value& key) -> const json::Value& {
        const json::Value* value = value_of(key);
        return value != nullptr ? *value : none;
    };
    for (std::size_t m = 0; m <= j - i; ++m) {
        const std::size_t p = i + m;
        const std::size_t q = j - m;
        json::Value key = k[q];
        if (!key.is_object())
            continue;
        // The old left value becomes the new right one. The last position differs: if a jump or
        // transition followed, it keeps the old end value so that the rest of the track starts as
        // before. In the example above, a transition after 1000 gives that key left value 10 and
        // value 50.
        if (q != i)
            key.as_object().set("value", left_of(k[q]));
        else if (!after)
            key.as_object().set("value", own_value(k[i]));
        else
            key.as_object().set("value", own_value(k[j]));
        // The first position keeps the old start's left value if something leads into it.
        // Otherwise its left value equals its new value and there is no jump.
        if (m != 0)
            write_left_value(key, own_value(k[q]));
        else
            write_left_value(key, before ? left_of(k[i]) : left_of(k[j]));
        const std::int64_t tq = KESMO_TRY(json::integer_at_key(k[q], "time"));
        // Keys at 0, 300 and 1000 end up at 0, 700 and 1000.
        key.as_object().set("time", json::Value::integer(total - tq));
        keys[p] = std::move(key);
    }
    // For i 0 and j 3, segments 0, 1 and 2 take flag and curve from 2, 1 and 0. Curve numbers are
    // carried over as stored, and other members stay in place.
    for (std::size_t n = 0; n < j - i; ++n) {
        const json::Value& from = seg[j - 1 - n];
        json::Value& to = segments[i + n];
        write_member(to, "has_transition", "hasTransition", has_transition(from));
        write_member(to, "easing_curve", "easingCurve", easing_of(from));
    }
    return {};
}

// Applies the command to one range. An invert takes a run of segments; other commands get ranges
// of one segment and change the one at range.first.
Result<void> edit_range(json::Value& track, std::int64_t code, Range range, SegmentRun& run) {
    const json::Array* keys = json::array_at(&track, "keyValues");
    const json::Array* segments = json::array_at(&track, "keyframeSegments");
    // The range was found in the current layout, so it is tested against this track. A track with
    // too few keys or segments fails the whole edit.
    if (keys == nullptr || segments == nullptr || range.last >= keys->size() ||
        segments->size() < range.last)
        return fail("The selected animation segment changed");
    if (run.command == "invert")
        return invert_range(track, code, range);

    const std::int64_t ti = KESMO_TRY(json::integer_at_key((*keys)[range.first], "time"));
    const std::int64_t tj = KESMO_TRY(json::integer_at_key((*keys)[range.last], "time"));
    json::Value& segment = track.find("keyframeSegments")->as_array()[range.first];
    if (run.command == "easing") {
        // Parsed on first use and then kept, so the curve is not looked at when no range is
        // edited. Both 0 and 40 are accepted.
        if (!run.curve) {
            run.curve = KESMO_TRY(json::integer_at_key(run.arguments, "curve"));
            if (*run.curve < 0 || *run.curve > 40)
                return fail("Invalid easing curve");
        }
        write_member(segment, "easing_curve", "easingCurve", json::Value::integer(*run.curve));
        return {};
    }
    const bool wanted = run.command == "create-transition";
    if (has_transition(segment) == wanted)
        return {};
    // A segment that cannot take a transition is left as it is and counts as success, so the rest
    // of a mixed selection still goes through.
    if (wanted && code != motion_path_code) {
        if (code == display_code || code == text_code)
            return {};
        const json::Value* start = value_of((*keys)[range.first]);
        const json::Value* end_left = copied_key_value((*keys)[range.last]);
        // Nothing to interpolate between equal values.
        if (start != nullptr && end_left != nullptr && *start == *end_left)
            return {};
    }
    // Clearing the flag on a motion track also removes the bends between the two keys.
    if (!wanted && code == motion_path_code)
        KESMO_TRY(straighten_motion_segment(track, ti, tj));
    write_member(track.find("keyframeSegments")->as_array()[range.first], "has_transition",
                 "hasTransition", wanted);
    return {};
}

bool inherit_lists(const json::Value& animation, std::int64_t code) {
    for (const json::Value& slot : json::array_at_key(&animation, "inherit"))
        if (slot.as_integer() == code)
            return true;
    return false;
}

} // namespace

Result<std::pair<std::size_t, std::size_t>>
segment_motion_anchors(const json::Array& points, std::int64_t start, std::int64_t end) {
    // Takes the last point at start and the first later one at end, the inner sides of doubled
    // anchors. With point times 0, 1000, 1000 and 2000, the range from 1000 to 2000 gives {2, 3}
    // and that from 0 to 1000 gives {0, 1}.
    std::optional<std::size_t> s;
    for (std::size_t p = 0; p < points.size(); ++p)
        if (json::integer_at(points[p], "time") == start)
            s = p;
    if (!s)
        return fail("Missing start motion anchor");
    for (std::size_t p = *s + 1; p < points.size(); ++p)
        if (json::integer_at(points[p], "time") == end)
            return std::pair{*s, p};
    return fail("Missing end motion anchor");
}

Result<void> straighten_motion_segment(json::Value& track, std::int64_t start, std::int64_t end) {
    json::Array& points = *KESMO_TRY(motion_points(track));
    auto [s, e] = KESMO_TRY(segment_motion_anchors(points, start, end));
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(s) + 1,
                 points.begin() + static_cast<std::ptrdiff_t>(e));
    // With the inner points gone, the end anchor directly follows the start.
    e = s + 1;
    // A handle placed on its own anchor adds no bend, so the stretch becomes a straight line. The
    // handles facing away from it are kept.
    if (points[s].is_object()) {
        points[s].as_object().set("x2", member_or_null_copy(points[s], "x"));
        points[s].as_object().set("y2", member_or_null_copy(points[s], "y"));
    }
    if (points[e].is_object()) {
        points[e].as_object().set("x1", member_or_null_copy(points[e], "x"));
        points[e].as_object().set("y1", member_or_null_copy(points[e], "y"));
    }
    return {};
}

// Both indexes must exist in the document, as they are used directly. Keys outside the edited
// ranges come back unchanged and in the order given.
Result<json::Value> edit_key_segments(json::Value& document, std::size_t scene_index,
                                      std::size_t timeline_index,
                                      std::span<const TimelineKeyRef> keys,
                                      const json::Value& arguments, std::string_view command) {
    // 1. The layout and the mode.
    const LayoutPair current = document_current_layout(document.find("layoutBreakpoints"));
    const bool responsive = is_responsive_mode(document.find("layoutBreakpoints"));
    const LayoutReach reach = LayoutReach::by_responsive_mode(current, responsive);
    json::Value& scene = document.find("scenes")->as_array()[scene_index];
    json::Value& timeline = scene.find("timelines")->find("timelines")->as_array()[timeline_index];

    // 2. Selected channels and chosen segment starts.
    std::map<TimelineKeyRef, std::set<std::int64_t>> channels;
    for (TimelineKeyRef key : keys) {
        const std::int64_t time = key.time_ms;
        key.time_ms = 0;
        channels[key].insert(time);
    }
    std::set<TimelineKeyRef> chosen_starts;
    // Parsed for each command, so a bad reference fails an invert too, although an invert goes by
    // the selected keys alone.
    for (const json::Value& item : json::array_at_key(&arguments, "segments"))
        chosen_starts.insert(KESMO_TRY(read_key_ref(item)));

    std::vector<TimelineKeyRef> result_keys(keys.begin(), keys.end());
    std::vector<bool> mirrored(result_keys.size(), false);
    SegmentRun run{command, arguments, std::nullopt};
    const bool inverting = command == "invert";

    for (const auto& [channel, times] : channels) {
        // 3.1 The channel and its owner.
        const Channel* row = channel_by_name(channel.property);
        if (row == nullptr)
            return fail("Unknown keyframe channel");
        const std::int64_t code = row->code;
        const json::Value owner = key_owner_id(channel);
        const bool scene_layer = channel.layer == "scene";

        // 3.2 The reference track in the current layout.
        json::Array* layouts = json::array_at(&timeline, "respAnims");
        if (layouts == nullptr)
            return fail("Missing animation layouts");
        const json::Value* reference = layout_entry(timeline.find("respAnims"), current);
        if (reference == nullptr)
            return fail("Missing selected layout");
        const json::Value* animation = element_animation_entry(*reference, scene_layer, owner);
        const json::Value* track =
            animation != nullptr && animation->is_object() ? find_track(animation, code) : nullptr;
        if (track == nullptr)
            return fail("The selected channel changed");

        // 3.3 The ranges to edit, by key index.
        const json::Array& reference_keys = json::array_at_key(track, "keyValues");
        std::vector<Range> ranges;
        for (std::size_t a = 0; a + 1 < reference_keys.size(); ++a) {
            const std::int64_t ta = KESMO_TRY(json::integer_at_key(reference_keys[a], "time"));
            const std::int64_t tb = KESMO_TRY(json::integer_at_key(reference_keys[a + 1], "time"));
            // A segment takes part only if the keys at both of its ends are selected.
            if (!times.contains(ta) || !times.contains(tb))
                continue;
            if (!inverting) {
                TimelineKeyRef start = channel;
                start.time_ms = ta;
                if (!chosen_starts.contains(start))
                    continue;
            }
            // Touching segments join into one range, so an invert mirrors the whole run instead of
            // each piece. Selected keys 0, 1, 2, 4 and 5 give the ranges 0 to 2 and 4 to 5.
            if (inverting && !ranges.empty() && ranges.back().last == a) {
                ranges.back().last = a + 1;
                ranges.back().last_time = tb;
            } else {
                ranges.push_back({a, a + 1, ta, tb});
            }
        }
        if (ranges.empty())
            continue;

        // 3.4 to 3.6 Every layout that takes the edit.
        bool current_done = false;
        for (json::Value& entry : *layouts) {
            const LayoutPair pair = layout_ids(entry);
            const bool is_current = pair == current;
            if (!reach.reaches(pair))
                continue;
            // The current layout was required to have this channel; other layouts without it are
            // passed over.
            json::Value* target = element_animation_entry(entry, scene_layer, owner);
            if (target == nullptr || !target->is_object())
                continue;
            const bool breakpoint = !pair.is_base();
            // Outside responsive mode, a breakpoint that lists the channel under inherit is left
            // alone.
            if (!responsive && breakpoint && inherit_lists(*target, code))
                continue;
            json::Value* edited = find_track(target, code);
            if (edited == nullptr)
                continue;
            // Kept for comparison, so that a breakpoint gets its inherit slot only if the edit
            // changed the track. Setting the curve it already has leaves it unmarked.
            const json::Value before = *edited;
            for (const Range& range : ranges)
                KESMO_TRY(edit_range(*edited, code, range, run));
            if (responsive && breakpoint && !(*edited == before))
                KESMO_TRY(add_inherit_slot(*target, static_cast<int>(code)));

            // 5. Inverted keys of the current layout report their new times.
            if (!inverting || !is_current || current_done)
                continue;
            current_done = true;
            for (const Range& range : ranges) {
                const std::int64_t ti = range.first_time;
                const std::int64_t tj = range.last_time;
                for (std::size_t n = 0; n < result_keys.size(); ++n) {
                    TimelineKeyRef& key = result_keys[n];
                    // The mirrored mark stops a moved key from being moved again by a later range.
                    if (mirrored[n] || !same_channel(key, channel) || key.time_ms < ti ||
                        key.time_ms > tj)
                        continue;
                    // In a range from 1000 to 3000, a key at 1500 is reported at 2500.
                    key.time_ms = ti + tj - key.time_ms;
                    mirrored[n] = true;
                }
            }
        }
    }
    json::Array listed;
    for (const TimelineKeyRef& key : result_keys)
        listed.push_back(key_ref_value(key));
    return json::Value(json::Object{{"keys", std::move(listed)}});
}

} // namespace kesmo::project
