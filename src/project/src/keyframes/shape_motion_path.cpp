/*
 * Turns a drawn shape's outline into the motion path of each selected element, for every layout
 * that qualifies. For each layout, the outline is scaled and rotated into plain anchors, the
 * motion keys' times are placed on those anchors, the outline is moved to the path's start, and
 * the keys then read their positions back from the anchors. That order matters, because the last
 * step finds its anchor by the time written earlier. Tracks are edited in a copy of the timeline,
 * which replaces the stored one only after the whole selection has succeeded, so a failure part
 * way leaves the stored timeline as it was.
 */
#include <cmath>
#include <optional>
#include <utility>

#include <kesmo/project/keyframes/shape_motion_path.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/keyable_channels.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/elements/shape_layouts.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {
namespace {

// Serves both as the track's type and as the code looked up in an animation's inheritance flags,
// so the two uses have to stay in step.
constexpr int motion_code = 6;
// Factor from degrees to radians, since the stored angles are in degrees and std::cos and std::sin
// take radians.
constexpr double degrees = 0.017453292519943295;

struct Point2 {
    double x = 0;
    double y = 0;
};

// `translateX`, `translateY` or `rotate` of the values' transform record, 0
// when missing or no number.
double transform_member(const json::Value& values, std::string_view key) {
    if (!values.is_object())
        return 0;
    const json::Value* record = values.find(transform_key(values));
    return record != nullptr ? finite_number(record->find(key)).value_or(0) : 0;
}

Point2 translate_of(const json::Value& values) {
    return {transform_member(values, "translateX"), transform_member(values, "translateY")};
}

// Both keys start out at the element's present translation and the path has no points. These are
// placeholders: the keys are later moved onto the outline's anchors and the points are filled in.
// One segment is enough because it joins the only two keys.
json::Value new_motion_track(const ShapeMotionPath& request, const json::Value& values) {
    const Point2 at = translate_of(values);
    const json::Value start =
        json::Object{{"x", json::Value::from_double(at.x)}, {"y", json::Value::from_double(at.y)}};
    return json::Object{
        {"type", json::Value::integer(motion_code)},
        {"unit", json::Value("")},
        {"keyValues",
         json::Array{motion_key(start, request.start_time), motion_key(start, request.end_time)}},
        {"keyframeSegments",
         json::Array{json::Object{{"easingCurve", json::Value::integer(request.easing)},
                                  {"hasTransition", json::Value(true)}}}},
        {"motionPath", json::Object{{"pathW", json::Value::integer(0)},
                                    {"pathH", json::Value::integer(0)},
                                    {"points", json::Array{}}}}};
}

// A size that scales a drawn path: a positive number, else 1.
double scale_of(double measured, const json::Value* drawn) {
    const auto size = finite_number(drawn);
    // A drawn size of 100 measured at 200 gives 2. Zero never reaches the division, so an outline
    // without a usable size keeps its own coordinates.
    return size && *size > 0 ? measured / *size : 1;
}

double number_or_zero(const json::Value& point, std::string_view key) {
    return finite_number(point.find(key)).value_or(0);
}

// Step 9: the keys' times onto the outline's anchors.
void place_key_times(json::Array& points, const std::vector<std::int64_t>& times) {
    const std::size_t keys = times.size();
    const std::size_t count = points.size();
    // The first key always sits on the first anchor. Neither list may be empty here; the caller
    // passes an outline of at least two points and the times of a track that spans two key times.
    points.front().as_object().set("time", json::Value::integer(times.front()));
    if (count > keys) {
        // With more anchors than keys, the inner keys take the anchors right after the first and
        // the last key takes the final anchor. Five anchors with times 0, 500, 1000 get 0 on
        // anchor 0, 500 on anchor 1 and 1000 on anchor 4; anchors 2 and 3 carry no time and only
        // shape the curve.
        for (std::size_t i = 1; i + 1 < keys; ++i)
            points[i].as_object().set("time", json::Value::integer(times[i]));
        points.back().as_object().set("time", json::Value::integer(times.back()));
        return;
    }
    // With as many keys as anchors or more, every anchor gets a time. Two anchors with times 0,
    // 100, 200, 300 take 0 and 100, and the loop at the end adds two anchors at the final position
    // for 200 and 300, so the element rests there.
    for (std::size_t i = 1; i < count; ++i)
        points[i].as_object().set("time", json::Value::integer(times[i]));
    json::Object& last = points.back().as_object();
    last.set("closepath", json::Value(false));
    // Held by value, because the push_back calls below may reallocate the array and leave
    // references into its last point dangling.
    const json::Value x = *last.find("x");
    const json::Value y = *last.find("y");
    // The x2/y2 pair is laid on the anchor itself, like all the pairs of the copies that may
    // follow.
    last.set("x2", x);
    last.set("y2", y);
    for (std::size_t i = count; i < keys; ++i)
        points.push_back(json::Object{{"x", x},
                                      {"y", y},
                                      {"x1", x},
                                      {"y1", y},
                                      {"x2", x},
                                      {"y2", y},
                                      {"time", json::Value::integer(times[i])},
                                      {"startpoint", json::Value(false)},
                                      {"closepath", json::Value(false)}});
}

// Step 10: the outline moved so that it starts at the anchor.
Result<void> shift_points(json::Array& points, Point2 anchor) {
    // Read before the loop, which overwrites the first point along with the others; the offset
    // must stay the same for all of them.
    const Point2 first{number_or_zero(points.front(), "x"), number_or_zero(points.front(), "y")};
    for (json::Value& point : points) {
        // The x1/y1 and x2/y2 pairs are absolute coordinates too, so they move by the same offset
        // and the curve keeps its form. An outline starting at (20, 0) with its anchor at (5, 5)
        // moves by (-15, 5), which takes (30, 10) to (15, 15).
        for (auto [key, delta] : {std::pair{"x", anchor.x - first.x},
                                  {"x1", anchor.x - first.x},
                                  {"x2", anchor.x - first.x},
                                  {"y", anchor.y - first.y},
                                  {"y1", anchor.y - first.y},
                                  {"y2", anchor.y - first.y}})
            point.as_object().set(key,
                                  KESMO_TRY(keyframe_number(number_or_zero(point, key) + delta)));
    }
    points.front().as_object().set("startpoint", json::Value(true));
    return {};
}

// Step 11: each key takes the anchor that carries its time.
Result<void> keys_onto_anchors(json::Value& track, const json::Array& points) {
    json::Value* keys = track.find("keyValues");
    if (keys == nullptr || !keys->is_array())
        return fail("Missing motion keys");
    // Relies on the times already being set on the points. The first anchor with an equal time
    // wins, so keys that share a time also share a position.
    for (json::Value& key : keys->as_array()) {
        const json::Value* time = key.find("time");
        const json::Value* anchor = nullptr;
        for (const json::Value& point : points)
            if (const json::Value* at = point.find("time"); at && time && *at == *time) {
                anchor = &point;
                break;
            }
        if (anchor == nullptr)
            return fail("Missing motion path anchor");
        const json::Value value =
            json::Object{{"x", *anchor->find("x")}, {"y", *anchor->find("y")}};
        json::Object& stored = key.as_object();
        // Both sides of the key get the same position, so the motion has no jump at the key.
        stored.set("value", value);
        // A key that has only the value_minus spelling keeps it; otherwise valueMinus is written.
        // No key gains a second spelling this way.
        if (stored.contains("value_minus") && !stored.contains("valueMinus"))
            stored.set("value_minus", value);
        else
            stored.set("valueMinus", value);
    }
    return {};
}

// The element points into the document, so it stays usable while edits go to the separate timeline
// copy. The reference is the form in which animations name the element, and playback tells whether
// its type plays media.
struct Selected {
    const json::Value* element = nullptr;
    json::Value reference;
    bool playback = false;
};

Result<Selected> selected_element(const json::Value& document, const json::Value& scene,
                                  const ElementReference& selected) {
    const json::Value* root = nullptr;
    json::Value reference;
    // The layer decides both where the element is searched and how it is referenced: element 7 is
    // the plain number 7 in the scene, but the one-item array [7] in the first entry of
    // acrossScenes.
    if (selected.layer == 0) {
        root = &scene;
        reference = json::Value::integer(selected.element_id);
    } else if (selected.layer == 1) {
        const json::Value* across = document.find("acrossScenes");
        if (across == nullptr || !across->is_array() || across->as_array().empty())
            return fail("No across layer");
        root = &across->as_array().front();
        reference = json::Array{json::Value::integer(selected.element_id)};
    } else {
        return fail("Unknown scene layer");
    }
    const json::Value* element = KESMO_TRY(require_element(*root, selected.element_id));
    return Selected{element, std::move(reference), plays_media(element_type_of(*element))};
}

// The outline for a layout of the selected element, turned and scaled, or
// nothing when it has too few points.
Result<std::optional<json::Array>> layout_outline(const ShapeLayouts& source,
                                                  const json::Value& paths, LayoutPair layout) {
    const ShapeLayout* own = nullptr;
    std::size_t index = 0;
    // An exact layout match is preferred; only without one does the next loop fall back to the
    // base layout. The index is kept because the request's paths are in the same order as the
    // source's layouts.
    for (std::size_t i = 0; i < source.layouts.size() && own == nullptr; ++i)
        if (source.layouts[i].layout == layout) {
            own = &source.layouts[i];
            index = i;
        }
    for (std::size_t i = 0; i < source.layouts.size() && own == nullptr; ++i)
        if (source.layouts[i].layout.is_base()) {
            own = &source.layouts[i];
            index = i;
        }
    if (own == nullptr)
        return fail("Missing shape layout");
    // Stands in for absent points: it is no array, so the transform yields an empty outline and
    // the layout is skipped rather than failing.
    static const json::Value none;
    const json::Value* points = &none;
    double sx = 1;
    double sy = 1;
    // This type stores its own path with the size it was drawn at, so it is scaled to the layout's
    // measured size. In the other branch the points come with the request and stay at scale 1, as
    // their size must equal the layout's exactly; a missing size counts as a mismatch.
    if (source.type == 11) {
        if (const json::Value* bzpath = own->values.find("bzpath")) {
            if (const json::Value* stored = bzpath->find("points"))
                points = stored;
            sx = scale_of(own->width, bzpath->find("pathW"));
            sy = scale_of(own->height, bzpath->find("pathH"));
        }
    } else {
        const json::Value& path = paths.as_array()[index];
        const auto width = finite_number(path.find("path_width"));
        const auto height = finite_number(path.find("path_height"));
        if (width != own->width || height != own->height)
            return fail("The shape layouts changed");
        if (const json::Value* drawn = path.find("points"))
            points = drawn;
    }
    json::Array outline =
        KESMO_TRY(transform_shape_points(*points, sx, sy, transform_member(own->values, "rotate")));
    // One point gives no movement, so this is reported as nothing to apply, not as an error.
    if (outline.size() < 2)
        return std::optional<json::Array>();
    return std::optional<json::Array>(std::move(outline));
}

} // namespace

json::Value motion_key(const json::Value& value, std::int64_t time) {
    return json::Object{{"time", json::Value::integer(time)},
                        {"type", json::Value::integer(value_kind::point)},
                        {"value", value},
                        {"valueMinus", value}};
}

// Times come back in key order, so position i here belongs to key i. Keys that are no array give
// an empty list, while a missing, non-integer or negative time fails.
Result<std::vector<std::int64_t>> key_times(const json::Value& keys) {
    std::vector<std::int64_t> times;
    if (!keys.is_array())
        return times;
    for (const json::Value& key : keys.as_array()) {
        const json::Value* time = key.find("time");
        const auto value = time != nullptr ? time->as_integer() : std::nullopt;
        if (!value || *value < 0)
            return fail("Invalid keyframe time");
        times.push_back(*value);
    }
    return times;
}

// Scaling comes before rotation, so sx and sy act along the shape's own unrotated axes. With sx 2,
// sy 1 and an angle of 90, the point (10, 0) becomes (20, 0) and then about (0, 20). Only the two
// flags and the three coordinate pairs are carried over, so no old time can reach the key
// matching.
Result<json::Array> transform_shape_points(const json::Value& points, double sx, double sy,
                                           double angle) {
    json::Array result;
    if (!points.is_array())
        return result;
    const double turn = angle * degrees;
    const double cosine = std::cos(turn);
    const double sine = std::sin(turn);
    for (const json::Value& point : points.as_array()) {
        json::Object made;
        made.set("startpoint", json::Value(point.is_object() && point.find("startpoint") &&
                                           point.find("startpoint")->is_true()));
        made.set("closepath", json::Value(point.is_object() && point.find("closepath") &&
                                          point.find("closepath")->is_true()));
        for (auto [kx, ky] : {std::pair{"x", "y"}, {"x1", "y1"}, {"x2", "y2"}}) {
            const auto x = finite_number(point.find(kx));
            const auto y = finite_number(point.find(ky));
            if (!x || !y)
                return fail("Invalid shape path");
            const double scaled_x = *x * sx;
            const double scaled_y = *y * sy;
            const double turned_x = scaled_x * cosine - scaled_y * sine;
            const double turned_y = scaled_x * sine + scaled_y * cosine;
            // Finite inputs can still overflow when multiplied, so the result is checked as well.
            if (!std::isfinite(turned_x) || !std::isfinite(turned_y))
                return fail("Invalid shape path");
            made.set(kx, json::Value::from_double(turned_x));
            made.set(ky, json::Value::from_double(turned_y));
        }
        result.push_back(std::move(made));
    }
    // A closed outline is turned into an open one that ends where it began: the flag is dropped
    // and the starting point is appended once more. A closed triangle of three points thus becomes
    // four. The flag is cleared before copying, so a lone closed point does not yield a closed
    // copy.
    if (!result.empty() && result.back().find("closepath")->is_true()) {
        result.back().as_object().set("closepath", json::Value(false));
        const json::Value* start = &result.front();
        // There is no break, so the last point marked as a start wins: with several subpaths, the
        // end returns to the start of the final one. Without any mark the first point is used.
        for (const json::Value& point : result)
            if (point.find("startpoint")->is_true())
                start = &point;
        // Copied before push_back, which may reallocate and invalidate the pointer.
        json::Value copy = *start;
        copy.as_object().set("startpoint", json::Value(false));
        result.push_back(std::move(copy));
    }
    return result;
}

// Applies the request to the whole selection or not at all. Layouts that cannot take a path are
// skipped silently, while malformed data ends the call with an error.
Result<void> motion_path_from_shape(json::Value& document, const ShapeMotionPath& request) {
    // 1. The source's layouts; an AutoShape's outlines must match them.
    const ShapeLayouts source = KESMO_TRY(read_shape_layouts(
        document, request.scene_id, request.source.element_id, request.source.layer));
    if (source.type == 9 &&
        (!request.paths.is_array() || request.paths.as_array().size() != source.layouts.size()))
        return fail("The shape layouts changed");
    // 2. The layouts the mode reaches.
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    const bool responsive = is_responsive_mode(breakpoints);
    const LayoutPair current = document_current_layout(breakpoints);
    const LayoutReach reach = LayoutReach::by_responsive_mode(current, responsive);
    // 3. The scene and a working copy of the timeline.
    json::Value* scene = KESMO_TRY(require_scene(document, request.scene_id));
    const auto [timeline, first] = KESMO_TRY(require_scene_timeline(*scene, request.timeline_id));
    // All edits and lookups below use this copy, so a later layout sees the tracks already stored
    // for earlier ones.
    json::Value working = *timeline;
    bool changed = false;

    // 4. Each selected element, each of its layouts.
    for (const ElementReference& selected : request.selection) {
        const Selected target = KESMO_TRY(selected_element(document, *scene, selected));
        for (const LayoutValuesItem& item : layout_values_list(*target.element)) {
            const LayoutPair layout = item.layout;
            // 4.2.1 The layout's own animation, 4.2.2 whether it takes the path.
            const json::Value* own =
                element_animation_in_layout(working, layout, false, target.reference);
            const bool own_path = own != nullptr && has_inherit_flag(*own, motion_code);
            // Off the responsive mode a breakpoint layout's own path stays.
            if (!reach.reaches(layout) || (!responsive && !layout.is_base() && own_path))
                continue;
            // 4.2.3 Positions keyed on their own leave no room for a path.
            if (const json::Value* tracks = own ? own->find("keyframes") : nullptr;
                tracks && has_keyed_position_channel(*tracks))
                continue;
            // 4.2.4 and 4.2.5 The outline.
            std::optional<json::Array> outline =
                KESMO_TRY(layout_outline(source, request.paths, layout));
            if (!outline)
                continue;
            // 4.2.6 The track to start from.
            json::Value track;
            // The layout's own track comes first, which keeps its key times and easing. A
            // breakpoint layout that does not own its path otherwise starts from the base layout's
            // track, and a new track is made only when neither exists. The track is a copy, so
            // editing it leaves the source track alone.
            if (const json::Value* stored = find_track(own, motion_code)) {
                track = *stored;
            } else if (const json::Value* base =
                           !layout.is_base() && !own_path
                               ? find_track(element_animation_in_layout(working, LayoutPair{},
                                                                        false, target.reference),
                                            motion_code)
                               : nullptr) {
                track = *base;
            } else {
                track = new_motion_track(request, *item.values);
            }
            // 4.2.7 Two distinct key times at least.
            if (!spans_two_key_times(track))
                continue;
            const std::vector<std::int64_t> times = KESMO_TRY(key_times(*track.find("keyValues")));
            // 4.2.8 Where the path starts.
            Point2 anchor = translate_of(*item.values);
            // An existing path keeps its starting point, so replacing its outline does not shift
            // where the motion begins. A new track has no points yet and starts from the layout's
            // translation.
            if (const json::Value* start = track.at_pointer("/motionPath/points/0")) {
                const auto x = finite_number(start->find("x"));
                const auto y = finite_number(start->find("y"));
                if (x && y)
                    anchor = {*x, *y};
            }
            // 4.2.9 to 4.2.11 Times, position and keys.
            place_key_times(*outline, times);
            KESMO_TRY(shift_points(*outline, anchor));
            KESMO_TRY(keys_onto_anchors(track, *outline));
            // 4.2.12 The path and the segments.
            json::Value& path = track.as_object()["motionPath"];
            // Only a missing or malformed path is rebuilt; an existing object keeps its other
            // members and just has its points replaced.
            if (!path.is_object())
                path = json::Object{{"pathW", json::Value::integer(0)},
                                    {"pathH", json::Value::integer(0)}};
            path.as_object().set("points", std::move(*outline));
            if (json::Value* segments = track.find("keyframeSegments");
                segments && segments->is_array())
                for (json::Value& segment : segments->as_array()) {
                    if (!segment.is_object())
                        continue;
                    // As with the keys, the spelling already present is kept, so a segment does
                    // not end up with two versions of the flag.
                    if (segment.find("has_transition") != nullptr)
                        segment.as_object().set("has_transition", json::Value(true));
                    else
                        segment.as_object().set("hasTransition", json::Value(true));
                }
            // 4.2.13 Stored in the layout's animation.
            json::Value* animation = KESMO_TRY(
                layout_animations(working, layout.horizontal, layout.vertical, target.reference,
                                  target.playback ? MediaPlayback::With : MediaPlayback::Without));
            KESMO_TRY(store_track(*animation, motion_code, std::move(track)));
            // 4.2.14 A breakpoint layout now owns its path.
            if (responsive && !layout.is_base() && !own_path &&
                !add_inherit_slot(*animation, motion_code))
                return fail("Malformed animation inheritance");
            changed = true;
        }
    }
    // 5. The duration grows to the content.
    if (!changed)
        return {};
    // Measured on the edited copy, so newly added keys count towards the end.
    const std::int64_t end = timeline_content_end(working, current, first);
    const json::Value* duration = working.find("duration");
    // The duration is only ever raised, never shortened. A missing or non-integer duration counts
    // as 0.
    if (end > (duration ? duration->as_integer().value_or(0) : 0))
        working.as_object().set("duration", json::Value::integer(end));
    *timeline = std::move(working);
    return {};
}

} // namespace kesmo::project
