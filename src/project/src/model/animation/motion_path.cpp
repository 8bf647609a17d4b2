/*
 * Finds where an element is on its motion path at a given time, and keeps the path's anchors in
 * line with the keys of its channel. sample_track_at turns a time into an eased share of the arc
 * length between two timed anchors and walks the cubic curves to that point. motion_path_segment
 * uses the sample to cut the path in two, and edit_motion_path_key uses the cut to add an anchor
 * between existing ones. Keys and anchors are linked by equal times; anchors between two timed
 * ones bend the route, and two anchors with one time are the arrival and departure sides of a
 * jump.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>
#include <kesmo/project/records/easing.hpp>

namespace kesmo::project {

namespace {

struct Point {
    double x = 0;
    double y = 0;
};

Point lerp(Point p, Point q, double u) {
    return {(q.x - p.x) * u + p.x, (q.y - p.y) * u + p.y};
}

double distance(Point p, Point q) {
    return std::hypot(q.x - p.x, q.y - p.y);
}

struct Cubic {
    Point p0, p1, p2, p3;
};

// The de Casteljau construction at a parameter.
struct CubicSplit {
    // After a cut at q, the left half has the handles a and ab and the right half bc and c; b is
    // only an intermediate point. For (0,0), (0,8), (8,8), (8,0) at 0.5, a is (0,4), ab is (2,6),
    // q is (4,6), bc is (6,6) and c is (8,4).
    Point a, b, c, ab, bc, q;
};

CubicSplit split_cubic(const Cubic& cubic, double u) {
    CubicSplit s;
    s.a = lerp(cubic.p0, cubic.p1, u);
    s.b = lerp(cubic.p1, cubic.p2, u);
    s.c = lerp(cubic.p2, cubic.p3, u);
    s.ab = lerp(s.a, s.b, u);
    s.bc = lerp(s.b, s.c, u);
    s.q = lerp(s.ab, s.bc, u);
    return s;
}

// Chords per cubic: one per 4 units of its control polygon, at most 65535
// (plus one).
std::size_t subdivisions(const Cubic& cubic) {
    double polygon =
        distance(cubic.p0, cubic.p1) + distance(cubic.p1, cubic.p2) + distance(cubic.p2, cubic.p3);
    // A control polygon 10 units long gives round(2.5) = 3, which the callers turn into 4 chords
    // by adding one.
    double n = std::round(polygon / 4);
    // Written as a negated test so that a NaN length also ends here. An infinite one is capped
    // below, which keeps the cast defined.
    if (!(n > 0))
        return 0;
    return static_cast<std::size_t>(std::min(n, 65535.0));
}

// Adds up n + 1 chords at equal parameter steps. sample_track_at walks the same steps, so the
// length it uses up there agrees with the length measured here.
double arc_length(const Cubic& cubic, std::size_t n) {
    const double m = static_cast<double>(n + 1);
    double length = 0;
    Point previous = cubic.p0;
    for (std::size_t i = 1; i <= n + 1; ++i) {
        Point next = split_cubic(cubic, static_cast<double>(i) / m).q;
        length += distance(previous, next);
        previous = next;
    }
    return length;
}

// The suffix selects the point: empty for the anchor itself, "1" for the handle on the arriving
// side, "2" for the one on the leaving side.
std::optional<Point> anchor_point(const json::Value& anchor, std::string_view suffix) {
    std::string x_key = "x";
    std::string y_key = "y";
    x_key += suffix;
    y_key += suffix;
    auto x = finite_number(anchor.find(x_key));
    auto y = finite_number(anchor.find(y_key));
    if (!x || !y)
        return std::nullopt;
    return Point{*x, *y};
}

std::optional<Cubic> anchor_cubic(const json::Value& from, const json::Value& to) {
    auto p0 = anchor_point(from, "");
    auto p3 = anchor_point(to, "");
    if (!p0 || !p3)
        return std::nullopt;
    // A missing handle falls back to its own anchor; with both missing the piece is a straight
    // line.
    return Cubic{*p0, anchor_point(from, "2").value_or(*p0), anchor_point(to, "1").value_or(*p3),
                 *p3};
}

const json::Array& anchors_of(const json::Value& channel) {
    return array_at_key(channel.find("motionPath"), "points");
}

std::optional<std::int64_t> integer_time(const json::Value& object) {
    const json::Value* time = object.find("time");
    return time != nullptr ? time->as_integer() : std::nullopt;
}

// A sample that rests on an anchor: on_segment is false, so motion_path_segment inserts after this
// index without cutting a curve.
std::optional<MotionSample> at_anchor(const json::Array& anchors, std::size_t index) {
    auto point = anchor_point(anchors[index], "");
    if (!point)
        return std::nullopt;
    return MotionSample{point->x, point->y, index, false, 0};
}

const json::Value* segment_flag(const json::Value& segment, std::string_view first,
                                std::string_view second) {
    const json::Value* flag = segment.find(first);
    return flag != nullptr ? flag : segment.find(second);
}

} // namespace

// Returns the position at t, or nothing when the keys and anchors do not fit together. On a key,
// before the first key and after the last one it returns an anchor. Between two keys it holds the
// left anchor or travels along the curves, depending on the segment's transition flag.
std::optional<MotionSample> sample_track_at(const json::Value& channel, std::int64_t t) {
    const json::Array& keys = array_at_key(&channel, "keyValues");
    const json::Array& anchors = anchors_of(channel);
    if (keys.empty())
        return std::nullopt;

    // A key without an integer time sorts as -1, ahead of the usual times.
    auto search_time = [](const json::Value& key) { return integer_time(key).value_or(-1); };
    // Leading keys before t; the loop keeps keys[lo - 1] before t and
    // keys[hi] at or after it, whatever order the keys are in.
    std::size_t lo = 0;
    std::size_t hi = keys.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (search_time(keys[mid]) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    const std::size_t b = lo;
    const json::Value& k = b < keys.size() ? keys[b] : keys.back();

    // No travel is needed here: t is on a key or outside the keyed range, so the nearest key
    // decides.
    if (search_time(k) == t || b == 0 || b == keys.size()) {
        auto key_time = integer_time(k);
        if (!key_time)
            return std::nullopt;
        const json::Value& stored = *k.find("time");
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            const json::Value* anchor_time = anchors[i].find("time");
            if (anchor_time != nullptr && *anchor_time == stored) {
                // Of several anchors with the key's time the last one wins, which is the side
                // shown from the key onwards. Before the key the first one wins. If anchors 2 and
                // 3 both have time 100, t = 100 gives anchor 3 and t = 50 gives anchor 2.
                found = i;
                if (t < *key_time)
                    break;
            }
        }
        if (!found)
            return std::nullopt;
        return at_anchor(anchors, *found);
    }

    auto before = integer_time(keys[b - 1]);
    auto after = integer_time(keys[b]);
    if (!before || !after)
        return std::nullopt;
    std::optional<std::size_t> left;
    std::optional<std::size_t> right;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        auto anchor_time = integer_time(anchors[i]);
        // Travel leaves from the last anchor at the earlier time and arrives at the first one at
        // the later time, so jumps at either key stay out of the route.
        if (anchor_time == *before)
            left = i;
        if (anchor_time == *after && !right)
            right = i;
    }
    if (!left || !right)
        return std::nullopt;
    const std::size_t l = *left;
    const std::size_t r = *right;

    static const json::Value no_segment;
    const json::Array* segments = array_at(&channel, "keyframeSegments");
    // Segment b - 1 joins keys b - 1 and b. A missing segment acts as one without a transition,
    // and the element rests at the left anchor until the next key.
    const json::Value& segment =
        segments != nullptr && b - 1 < segments->size() ? (*segments)[b - 1] : no_segment;
    const json::Value* transition = segment_flag(segment, "hasTransition", "has_transition");
    if (transition == nullptr || !transition->is_true())
        return at_anchor(anchors, l);

    const json::Value* easing = segment_flag(segment, "easingCurve", "easing_curve");
    const std::int64_t code = easing != nullptr ? easing->as_integer().value_or(0) : 0;
    // In doubles: the difference of two times from a file may not fit 64
    // bits, and two far-out times may round to one double.
    const double start = static_cast<double>(*before);
    const double span = static_cast<double>(*after) - start;
    const double progress = span > 0 ? (static_cast<double>(t) - start) / span : 0.0;
    const double eased = evaluate_easing(code, progress);
    // The anchors must run in the same direction as the keys; otherwise there is no route between
    // the two, and r - l below would wrap around.
    if (r <= l)
        return std::nullopt;

    struct Segment {
        Cubic cubic;
        std::size_t chords;
        double length;
    };
    // One curve for each pair of neighbouring anchors from l to r. The untimed anchors between
    // them make this more than one, and easing applies to the run as a whole.
    std::vector<Segment> run;
    run.reserve(r - l);
    double total = 0;
    for (std::size_t i = l; i < r; ++i) {
        auto cubic = anchor_cubic(anchors[i], anchors[i + 1]);
        if (!cubic)
            return std::nullopt;
        std::size_t chords = subdivisions(*cubic);
        double length = arc_length(*cubic, chords);
        total += length;
        run.push_back({*cubic, chords, length});
    }
    if (!std::isfinite(total))
        return std::nullopt;

    // An easing that overshoots is held to the ends of the run, since the path has no points
    // beyond them.
    const double m = std::clamp(eased, 0.0, 1.0);
    double remaining = m * total;
    std::size_t chosen = 0;
    // Finds the curve that contains the eased distance. With lengths 30 and 50 and m = 0.5, the
    // distance is 40; the first curve uses 30, leaving 10 in the second and a fraction of 0.2. The
    // last curve is never passed, even if rounding leaves too much distance.
    while (chosen + 1 < run.size() && run[chosen].length < remaining) {
        remaining -= run[chosen].length;
        ++chosen;
    }
    const Segment& segment_run = run[chosen];
    // A share of the curve's length, not the curve parameter at the sampled point;
    // motion_path_segment corrects for the difference. A curve of zero length takes the eased
    // share instead.
    const double fraction =
        segment_run.length > 0 ? std::clamp(remaining / segment_run.length, 0.0, 1.0) : m;

    // Starts at the end of the curve, which is the answer when rounding leaves some distance after
    // the last chord or when no chord has any length.
    Point position = segment_run.cubic.p3;
    Point previous = segment_run.cubic.p0;
    const double steps = static_cast<double>(segment_run.chords + 1);
    for (std::size_t i = 1; i <= segment_run.chords + 1; ++i) {
        Point next = split_cubic(segment_run.cubic, static_cast<double>(i) / steps).q;
        double d = distance(previous, next);
        // The point lies on this chord, at the remaining distance along it. Requiring d > 0 avoids
        // dividing by zero on a collapsed chord.
        if (d >= remaining && d > 0) {
            position = {previous.x + (next.x - previous.x) * (remaining / d),
                        previous.y + (next.y - previous.y) * (remaining / d)};
            break;
        }
        remaining -= d;
        previous = next;
    }
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        return std::nullopt;
    // The index names the anchor where the chosen curve starts, so an anchor inserted at this
    // point goes directly after it.
    return MotionSample{position.x, position.y, l + chosen, true, fraction};
}

// ---------------------------------------------------------------------------
// Editing the path

namespace {

constexpr std::string_view point_message = "Expected a point with numeric x and y";

[[nodiscard]] Result<Point> read_point(const json::Value* value) {
    if (value == nullptr)
        return fail(std::string(point_message));
    auto x = finite_number(value->find("x"));
    auto y = finite_number(value->find("y"));
    if (!x || !y)
        return fail(std::string(point_message));
    return Point{*x, *y};
}

// The pointer refers into the anchor, so it must not be used after the list holding the anchor has
// grown or shrunk.
[[nodiscard]] Result<json::Object*> anchor_object(json::Value& anchor) {
    if (!anchor.is_object())
        return fail("Malformed motion path");
    return &anchor.as_object();
}

[[nodiscard]] Result<void> set_anchor_point(json::Object& anchor, std::string_view suffix,
                                            Point point) {
    std::string x_key = "x";
    std::string y_key = "y";
    x_key += suffix;
    y_key += suffix;
    anchor.set(x_key, KESMO_TRY(keyframe_number(point.x)));
    anchor.set(y_key, KESMO_TRY(keyframe_number(point.y)));
    return {};
}

// Both handles sit on the anchor itself, so it adds no bend until they are moved. It is never
// marked as the start point here; the callers see to that.
json::Value new_anchor(const json::Value& x, const json::Value& y, std::int64_t t) {
    return json::Object{
        {"closepath", false},
        {"startpoint", false},
        {"time", json::Value::integer(t)},
        {"x", x},
        {"x1", x},
        {"x2", x},
        {"y", y},
        {"y1", y},
        {"y2", y},
    };
}

// Puts an anchor on `point`, dragging its handles along so the curve keeps
// its shape.
[[nodiscard]] Result<void> move_anchor_to(json::Value& anchor, const json::Value* point) {
    Point target = KESMO_TRY(read_point(point));
    json::Object& object = *KESMO_TRY(anchor_object(anchor));
    auto coordinate = [&](std::string_view key) {
        return finite_number(object.find(key)).value_or(0);
    };
    // Measured before anything is written, because both handles move by the same amount. An anchor
    // at x 10 with x1 = 5 and x2 = 20 that goes to x 40 gets x1 = 35 and x2 = 50.
    const double dx = target.x - coordinate("x");
    const double dy = target.y - coordinate("y");
    for (std::string_view key : {"x1", "x2"})
        object.set(key, KESMO_TRY(keyframe_number(coordinate(key) + dx)));
    for (std::string_view key : {"y1", "y2"})
        object.set(key, KESMO_TRY(keyframe_number(coordinate(key) + dy)));
    // The point's own JSON values are copied, not numbers converted and written anew, so the
    // anchor holds exactly what the point holds.
    object.set("x", *point->find("x"));
    object.set("y", *point->find("y"));
    return {};
}

// The range is half open: the anchor at index to is not included.
json::Array slice(const json::Array& anchors, std::size_t from, std::size_t to) {
    return json::Array(anchors.begin() + static_cast<std::ptrdiff_t>(from),
                       anchors.begin() + static_cast<std::ptrdiff_t>(to));
}

bool has_key_time(const json::Value& anchor) {
    auto time = integer_time(anchor);
    return time && *time >= 0;
}

} // namespace

// Checks the point, then keeps just its x and y as they were stored and drops other members.
Result<json::Value> parse_point(const json::Value* value) {
    KESMO_TRY(read_point(value));
    return json::Object{{"x", *value->find("x")}, {"y", *value->find("y")}};
}

// Cuts the path at t into the anchors before it, one anchor at t and the anchors after it. It
// works on a copy, so the channel is not changed, and the caller joins the parts again.
Result<PathSplit> motion_path_segment(const json::Value& channel, std::int64_t t) {
    json::Array anchors = anchors_of(channel);

    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < anchors.size(); ++i)
        if (integer_time(anchors[i]) == t) {
            if (!first)
                first = i;
            last = i;
        }
    if (first) {
        // An anchor already exists at t. A jump pair becomes one anchor that arrives like the
        // first and leaves with the handle of the last, or with the last one's position when that
        // handle is missing.
        json::Value anchor = anchors[*first];
        auto handle = anchor_point(anchors[last], "2");
        if (!handle)
            handle = anchor_point(anchors[last], "");
        if (!handle)
            return fail("Invalid outgoing handle");
        KESMO_TRY(set_anchor_point(*KESMO_TRY(anchor_object(anchor)), "2", *handle));
        return PathSplit{slice(anchors, 0, *first), std::move(anchor),
                         slice(anchors, last + 1, anchors.size())};
    }

    auto sample = sample_track_at(channel, t);
    if (!sample)
        return fail("Missing motion path segment");
    json::Value anchor =
        new_anchor(KESMO_TRY(keyframe_number(sample->x)), KESMO_TRY(keyframe_number(sample->y)), t);
    if (!anchors.empty()) {
        // A time outside the anchors puts the whole path on one side and leaves the other empty.
        auto first_time = integer_time(anchors.front());
        if (first_time && *first_time > t)
            return PathSplit{{}, std::move(anchor), std::move(anchors)};
        auto last_time = integer_time(anchors.back());
        if (last_time && *last_time < t)
            return PathSplit{std::move(anchors), std::move(anchor), {}};
    }
    const std::size_t c = sample->anchor_index;
    if (sample->on_segment) {
        if (c + 1 >= anchors.size())
            return fail("Malformed motion path");
        auto cubic = anchor_cubic(anchors[c], anchors[c + 1]);
        if (!cubic)
            return fail("Malformed motion path");
        CubicSplit s = split_cubic(*cubic, sample->fraction);
        // The neighbours' handles are shortened to the points of the construction, so that the two
        // halves together trace the old curve.
        KESMO_TRY(set_anchor_point(*KESMO_TRY(anchor_object(anchors[c])), "2", s.a));
        KESMO_TRY(set_anchor_point(*KESMO_TRY(anchor_object(anchors[c + 1])), "1", s.c));
        // The cut is made at a share of length and the sample was measured along chords, so the
        // cut point may miss the sampled one. Shifting the new handles by the gap keeps their
        // direction relative to the anchor.
        const Point shift{sample->x - s.q.x, sample->y - s.q.y};
        KESMO_TRY(set_anchor_point(anchor.as_object(), "1", {s.ab.x + shift.x, s.ab.y + shift.y}));
        KESMO_TRY(set_anchor_point(anchor.as_object(), "2", {s.bc.x + shift.x, s.bc.y + shift.y}));
    }
    return PathSplit{slice(anchors, 0, c + 1), std::move(anchor),
                     slice(anchors, c + 1, anchors.size())};
}

// Brings the anchors in line with one key. Apart from add_keyframe and remove_keyframe, any
// operation name is treated as an update of the anchors at t. Only an update writes new_t, and
// only it reads the changes. The key may be null for a removal, but an addition needs its value.
Result<void> edit_motion_path_key(json::Value& channel, std::string_view operation, std::int64_t t,
                                  std::int64_t new_t, const json::Value* key,
                                  const json::Value& changes) {
    if (!channel.is_object())
        return fail("Missing motion path");
    json::Value& path = channel.as_object()["motionPath"];
    if (path.is_null())
        path = json::Object{{"pathH", json::Value::integer(0)},
                            {"pathW", json::Value::integer(0)},
                            {"points", json::Array{}}};
    const json::Value* key_value = key != nullptr ? key->find("value") : nullptr;

    const json::Array& current = anchors_of(channel);
    if (operation == "add_keyframe" && current.size() >= 2) {
        auto first_time = integer_time(current.front());
        auto last_time = integer_time(current.back());
        // Both comparisons are strict: only a key inside the timed range cuts a curve. One at or
        // beyond an end is placed by the plain insertion further down.
        if (first_time && *first_time < t && last_time && *last_time > t) {
            // Split the route as it runs without a key at t.
            const json::Value* split_source = &channel;
            // A caller such as set_key_at_time has already stored the key at t. Sampling would
            // then stop at that key, look for an anchor with its time and find none, so the cut is
            // made on a copy without the key.
            json::Value without_key;
            const json::Array* keys = array_at(&channel, "keyValues");
            if (keys != nullptr) {
                auto at = std::find_if(keys->begin(), keys->end(),
                                       [&](const json::Value& k) { return integer_time(k) == t; });
                if (at != keys->end()) {
                    without_key = channel;
                    auto& copied_keys = without_key.as_object()["keyValues"].as_array();
                    auto index = static_cast<std::size_t>(at - keys->begin());
                    copied_keys.erase(copied_keys.begin() + static_cast<std::ptrdiff_t>(index));
                    json::Value* segments = without_key.find("keyframeSegments");
                    if (segments != nullptr && segments->is_array() &&
                        !segments->as_array().empty()) {
                        auto& list = segments->as_array();
                        // Undoes the segment that came with the key. For keys 0, 500, 1000 and the
                        // key at index 1, segment 1 goes and segment 0 covers 0 to 1000 again.
                        std::size_t drop = std::min(index, list.size() - 1);
                        list.erase(list.begin() + static_cast<std::ptrdiff_t>(drop));
                    }
                    split_source = &without_key;
                }
            }
            PathSplit split = KESMO_TRY(motion_path_segment(*split_source, t));
            // The cut gives the point on the old route; the key may want another, and its handles
            // move along with it.
            KESMO_TRY(move_anchor_to(split.anchor, key_value));
            // The first anchor keeps its place and its start mark, because t lies after it, so no
            // marks change on this route.
            json::Array points = std::move(split.before);
            points.push_back(std::move(split.anchor));
            points.insert(points.end(), std::make_move_iterator(split.after.begin()),
                          std::make_move_iterator(split.after.end()));
            path.as_object().set("points", std::move(points));
            return {};
        }
    }

    json::Value* points_member = path.find("points");
    if (points_member == nullptr || !points_member->is_array())
        return fail("Missing motion path");
    json::Array& anchors = points_member->as_array();
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < anchors.size(); ++i)
        if (integer_time(anchors[i]) == t)
            found.push_back(i);

    if (operation == "add_keyframe") {
        KESMO_TRY(read_point(key_value));
        // Goes before the first anchor with a later time, passing over untimed ones, or at the end
        // when there is none.
        std::size_t n = 0;
        while (n < anchors.size()) {
            auto time = integer_time(anchors[n]);
            if (time && *time > t)
                break;
            ++n;
        }
        // The old first anchor gives up the start mark; the new first one receives it at the end
        // of the method.
        if (n == 0 && !anchors.empty())
            KESMO_TRY(anchor_object(anchors.front()))->set("startpoint", false);
        anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(n),
                       new_anchor(*key_value->find("x"), *key_value->find("y"), t));
    } else if (operation == "remove_keyframe") {
        // Erased from the back so that the remaining indices stay right.
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            anchors.erase(anchors.begin() + static_cast<std::ptrdiff_t>(*it));
        // Anchors without a key time have meaning only between two timed ones, so those left at
        // either end go too. With times 0, none, 1000, removing 0 leaves just the anchor at 1000.
        while (!anchors.empty() && !has_key_time(anchors.front()))
            anchors.erase(anchors.begin());
        while (!anchors.empty() && !has_key_time(anchors.back()))
            anchors.pop_back();
        if (anchors.empty())
            return {};
    } else {
        if (found.empty())
            return fail("Missing motion path anchor");
        // One anchor is a plain key and two are a jump; with more, the sides of the key cannot be
        // told apart.
        if (found.size() > 2)
            return fail("Complex split motion-path anchor is not editable");
        const std::size_t first = found.front();
        std::size_t last = found.back();

        const json::Value* transition = changes.find("has_transition");
        if (transition != nullptr && transition->is_bool() && !transition->as_bool()) {
            // Without a transition there is no route to the next key. Anchors that lack an integer
            // time are removed up to the next one that has it, and the two facing handles collapse
            // onto their anchors.
            std::size_t next = last + 1;
            while (next < anchors.size() && !integer_time(anchors[next]))
                ++next;
            if (next < anchors.size()) {
                anchors.erase(anchors.begin() + static_cast<std::ptrdiff_t>(last + 1),
                              anchors.begin() + static_cast<std::ptrdiff_t>(next));
                json::Object& from = *KESMO_TRY(anchor_object(anchors[last]));
                json::Object& to = *KESMO_TRY(anchor_object(anchors[last + 1]));
                from.set("x2", from["x"]);
                from.set("y2", from["y"]);
                to.set("x1", to["x"]);
                to.set("y1", to["y"]);
            }
        }
        // Done before the positions, since the indices found above hold only until an anchor is
        // inserted or erased.
        for (std::size_t index : found)
            KESMO_TRY(anchor_object(anchors[index]))->set("time", json::Value::integer(new_t));

        const std::size_t handle_last = last;
        // Only the presence of these members matters here; the new positions are read from the two
        // sides of the key.
        if (changes.find("value_point") != nullptr ||
            changes.find("value_point_minus") != nullptr) {
            if (key == nullptr)
                return fail(std::string(point_message));
            const json::Value* minus = copied_key_value(*key);
            KESMO_TRY(move_anchor_to(anchors[first], minus));
            const bool joined = minus != nullptr && key_value != nullptr && *minus == *key_value;
            // The jump has closed, so two anchors become one. It keeps the arriving handle of the
            // first and takes the leaving handle of the second, which was moved beforehand so that
            // its handle fits the new position.
            if (last > first && joined) {
                KESMO_TRY(move_anchor_to(anchors[last], key_value));
                json::Value closing = std::move(anchors[last]);
                anchors.erase(anchors.begin() + static_cast<std::ptrdiff_t>(last));
                json::Object& kept = *KESMO_TRY(anchor_object(anchors[first]));
                kept.set("x2", closing.as_object()["x2"]);
                kept.set("y2", closing.as_object()["y2"]);
            } else if (!joined) {
                // The key has begun to jump: the existing anchor stays as the arrival side and a
                // second one with the same time is added for the departure. A key arriving at x 10
                // and leaving from x 50 ends with anchors at 10 and 50.
                if (first == last) {
                    KESMO_TRY(read_point(key_value));
                    anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(first + 1),
                                   new_anchor(*key_value->find("x"), *key_value->find("y"), new_t));
                } else {
                    KESMO_TRY(move_anchor_to(anchors[last], key_value));
                }
            }
        }
        // Set after the anchors have moved, because move_anchor_to drags the handles and would
        // shift a position given explicitly.
        if (const json::Value* control_in = changes.find("control_in")) {
            Point point = KESMO_TRY(read_point(control_in));
            KESMO_TRY(set_anchor_point(*KESMO_TRY(anchor_object(anchors[first])), "1", point));
        }
        if (const json::Value* control_out = changes.find("control_out")) {
            Point point = KESMO_TRY(read_point(control_out));
            if (handle_last < anchors.size())
                KESMO_TRY(
                    set_anchor_point(*KESMO_TRY(anchor_object(anchors[handle_last])), "2", point));
        }
    }
    if (!anchors.empty())
        KESMO_TRY(anchor_object(anchors.front()))->set("startpoint", true);
    return {};
}

// Replaces the anchors from the first key to the second with what a single key at new_t needs: one
// anchor, or two when the position jumps there.
Result<void> merge_motion_anchors(json::Value& channel, const json::Value& first_key,
                                  const json::Value& second_key, std::int64_t new_t) {
    json::Value* points = channel.at_pointer("/motionPath/points");
    if (points == nullptr || !points->is_array())
        return fail("Missing motion path");
    json::Array& anchors = points->as_array();
    const json::Value* first_time = first_key.find("time");
    const json::Value* second_time = second_key.find("time");
    // Compares the stored JSON times, not parsed integers. An anchor without a time matches a key
    // without one.
    auto time_is = [](const json::Value& anchor, const json::Value* time) {
        const json::Value* own = anchor.find("time");
        return own != nullptr ? time != nullptr && *own == *time : time == nullptr;
    };
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // The first match for the earlier key and the last match for the later one make the range
        // include both halves of any jump at either end.
        if (!first && time_is(anchors[i], first_time))
            first = i;
        if (time_is(anchors[i], second_time))
            last = i;
    }
    if (!first)
        return fail("Missing first anchor");
    if (!last)
        return fail("Missing last anchor");
    if (*first >= *last)
        return fail("Invalid motion path anchor order");

    // Copied because the originals are erased below; a malformed anchor is also refused before the
    // list has changed.
    json::Value a = anchors[*first];
    json::Value b = anchors[*last];
    json::Object& earlier = *KESMO_TRY(anchor_object(a));
    json::Object& later = *KESMO_TRY(anchor_object(b));
    later.set("time", json::Value::integer(new_t));
    auto copy = [](const json::Object& from, std::string_view key) {
        const json::Value* value = from.find(key);
        return value != nullptr ? *value : json::Value();
    };
    json::Array joined;
    const json::Value* minus = copied_key_value(first_key);
    const json::Value* value = second_key.find("value");
    // The joined key arrives where the first key did and leaves where the second did. If either
    // side is missing they count as different, and the pair is kept.
    if (minus != nullptr && value != nullptr && *minus == *value) {
        // No jump at the joined key: one anchor, entered as the earlier one was.
        later.set("x1", copy(earlier, "x1"));
        later.set("y1", copy(earlier, "y1"));
        later.set("startpoint", copy(earlier, "startpoint"));
        joined.push_back(std::move(b));
    } else {
        // The position jumps: a split pair, straight on either side of the key.
        earlier.set("time", json::Value::integer(new_t));
        earlier.set("x2", copy(earlier, "x"));
        earlier.set("y2", copy(earlier, "y"));
        later.set("x1", copy(later, "x"));
        later.set("y1", copy(later, "y"));
        joined.push_back(std::move(a));
        joined.push_back(std::move(b));
    }
    // Both ends of the range go, together with the anchors between them. With first = 2 and last =
    // 5, four anchors are erased and the joined one or two go in at index 2.
    anchors.erase(anchors.begin() + static_cast<std::ptrdiff_t>(*first),
                  anchors.begin() + static_cast<std::ptrdiff_t>(*last + 1));
    anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(*first),
                   std::make_move_iterator(joined.begin()), std::make_move_iterator(joined.end()));
    return {};
}

} // namespace kesmo::project
