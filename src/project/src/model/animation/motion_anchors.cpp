/*
 * Inserts, removes or moves one anchor of an element's motion path and keeps the location track's
 * keys and segments in step with it. edit_motion_anchor chooses the layouts the edit reaches, and
 * edit_layout_path copies the track's three lists into a PathEdit, runs one of the three
 * operations on it and writes the lists back. An anchor and a key belong together when they carry
 * the same time; anchors without a time only shape the route between keys. Two neighbouring
 * anchors with one time form a jump: the first matches the key's valueMinus, the second its value.
 */
#include <algorithm>
#include <optional>
#include <string>

#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/motion_anchors.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {
namespace {

constexpr int motion_path_code = 6;
constexpr int owned_path_slot = 6;

std::optional<std::int64_t> point_time(const json::Value& point) {
    const json::Value* time = point.find("time");
    if (time == nullptr)
        return std::nullopt;
    auto value = time->as_integer();
    // Negative times mark anchors that belong to no key, such as the -1 that insert_anchor writes
    // for effect paths.
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::int64_t key_time(const json::Value& key) {
    const json::Value* time = key.find("time");
    auto value = time != nullptr ? time->as_integer() : std::nullopt;
    // An unreadable time becomes -1, which no time returned by point_time can equal, so such a key
    // is never matched to an anchor.
    return value.value_or(-1);
}

json::Value point_value(double x, double y) {
    return json::Object{{"x", json::Value::from_double(x)}, {"y", json::Value::from_double(y)}};
}

// Documents written by older builds name the member `value_minus`; keep the
// name a key already uses.
void set_minus(json::Value& key, json::Value value) {
    if (key.find("value_minus") != nullptr)
        key.as_object().set("value_minus", std::move(value));
    else
        key.as_object().set("valueMinus", std::move(value));
}

void set_both(json::Value& key, const json::Value& value) {
    key.as_object().set("value", value);
    set_minus(key, value);
}

std::optional<std::size_t> key_at(const json::Array& keys, std::int64_t time) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (key_time(keys[i]) == time)
            return i;
    return std::nullopt;
}

std::size_t count_carrying(const json::Array& points, std::int64_t time) {
    return static_cast<std::size_t>(std::count_if(points.begin(), points.end(),
                                                  [&](auto& p) { return point_time(p) == time; }));
}

// Only the first anchor may be the start point, so this has to run again whenever an anchor is
// added or removed.
void mark_start(json::Array& points) {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].is_object())
            points[i].as_object().set("startpoint", json::Value(i == 0));
}

// The first track of the location channel that draws a path.
std::optional<std::size_t> path_track(const json::Value& container) {
    const json::Value* tracks = container.find("keyframes");
    if (tracks == nullptr || !tracks->is_array())
        return std::nullopt;
    const json::Array& list = tracks->as_array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json::Value* type = list[i].find("type");
        const json::Value* path = list[i].find("motionPath");
        if (type != nullptr && type->as_integer() == motion_path_code && path != nullptr &&
            path->is_object())
            return i;
    }
    return std::nullopt;
}

// A negative effect id selects the element's own animation, any other id the preset carrying it.
// Null means no preset matches, and the caller treats that as nothing to edit.
json::Value* effect_container(json::Value& animation, std::int64_t effect_id) {
    if (effect_id < 0)
        return &animation;
    json::Value* presets = animation.find("preset_anims");
    if (presets == nullptr || !presets->is_array())
        return nullptr;
    for (json::Value& preset : presets->as_array()) {
        const json::Value* id = preset.find("effectId");
        if (id != nullptr && id->as_integer() == effect_id)
            return &preset;
    }
    return nullptr;
}

// Absent and null both give an empty list; any other value that is not an array is an error.
Result<json::Array> copied_list(const json::Value& track, std::string_view name) {
    const json::Value* list = track.find(name);
    if (list == nullptr || list->is_null())
        return json::Array{};
    if (!list->is_array())
        return fail("Missing motion path");
    return list->as_array();
}

// Working copies of the track's lists. An operation that fails has touched only these, so the
// track keeps its old lists. drop_track asks the caller to erase the whole track, in which case
// the copies are thrown away.
struct PathEdit {
    json::Array points;
    json::Array keys;
    json::Array segments;
    bool drop_track = false;
};

void remove_key(PathEdit& path, std::size_t k) {
    // A track cannot be left without its last key, so the track itself goes.
    if (path.keys.size() == 1) {
        path.drop_track = true;
        return;
    }
    // Drops the segment that starts at the key, or for the last key the one that ends there. With
    // three keys and two segments, k = 1 erases segment 1, and k = 2 is capped to segment 1 as
    // well, so there is still one segment fewer than keys.
    if (!path.segments.empty())
        path.segments.erase(path.segments.begin() +
                            static_cast<std::ptrdiff_t>(std::min(k, path.segments.size() - 1)));
    path.keys.erase(path.keys.begin() + static_cast<std::ptrdiff_t>(k));
}

Result<void> insert_anchor(PathEdit& path, const MotionAnchorEdit& edit, std::int64_t easing) {
    if (edit.index > path.points.size())
        return fail("Invalid motion path anchor");
    // Anchors of effect paths carry no time, whatever time the edit names, and so never create or
    // change a key.
    const std::int64_t time = edit.effect_id < 0 ? edit.time : -1;
    if (time >= 0) {
        // A timed anchor out of order leaves the channel unsampleable.
        for (std::size_t i = edit.index; i-- > 0;)
            if (auto before = point_time(path.points[i])) {
                if (*before >= time)
                    return fail("Invalid motion path anchor");
                break;
            }
        for (std::size_t i = edit.index; i < path.points.size(); ++i)
            if (auto after = point_time(path.points[i])) {
                if (*after <= time)
                    return fail("Invalid motion path anchor");
                break;
            }
    }
    json::Value point = json::Object{
        {"time", json::Value::integer(time)},      {"startpoint", json::Value(false)},
        {"closepath", json::Value(false)},         {"x", json::Value::from_double(edit.x)},
        {"y", json::Value::from_double(edit.y)},   {"x1", json::Value::from_double(edit.x1)},
        {"y1", json::Value::from_double(edit.y1)}, {"x2", json::Value::from_double(edit.x2)},
        {"y2", json::Value::from_double(edit.y2)}};
    path.points.insert(path.points.begin() + static_cast<std::ptrdiff_t>(edit.index),
                       std::move(point));
    mark_start(path.points);
    if (time < 0)
        return {};

    // Relies on keys sorted by time; the position found is also the index at which a new key goes.
    const auto at =
        std::partition_point(path.keys.begin(), path.keys.end(),
                             [&](const json::Value& key) { return key_time(key) < time; });
    const auto position = static_cast<std::size_t>(at - path.keys.begin());
    const json::Value value = point_value(edit.x, edit.y);
    // A key already at this time takes the new position on both sides, since a second key at the
    // same time would be ambiguous.
    if (at != path.keys.end() && key_time(*at) == time) {
        set_both(*at, value);
        return {};
    }
    // A track without keys stays without them; the anchor alone is added.
    if (path.keys.empty())
        return {};
    json::Value segment = json::Object{{"easingCurve", json::Value::integer(easing)},
                                       {"hasTransition", json::Value(true)}};
    // With keys at 0 and 1000 and one segment, a key at 500 has position 1: the old segment now
    // covers 0 to 500 and the new one 500 to 1000. For a key at 2000 the position 2 is capped to
    // 1, the end of the list.
    path.segments.insert(path.segments.begin() +
                             static_cast<std::ptrdiff_t>(std::min(position, path.segments.size())),
                         std::move(segment));
    json::Value key = json::Object{{"time", json::Value::integer(time)},
                                   {"type", json::Value::integer(26)},
                                   {"value", value},
                                   {"valueMinus", value}};
    // The iterator is still valid because only the points and segments have changed since it was
    // found.
    path.keys.insert(at, std::move(key));
    return {};
}

// What happens to the key depends on the anchor's role. An untimed anchor leaves the keys alone,
// half of a jump leaves a key without a jump, an inner or sole anchor takes its key along, and an
// end anchor tries to hand its time to its neighbour. An index past the end does nothing.
void remove_anchor(PathEdit& path, std::size_t index) {
    if (index >= path.points.size())
        return;
    auto& points = path.points;
    const auto time = point_time(points[index]);
    const auto k = time ? key_at(path.keys, *time) : std::nullopt;
    const auto erase_point = [&] {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
    };
    if (!k) {
        erase_point();
    } else if (count_carrying(points, *time) == 2) {
        // The key jumped between two anchors; the one left is the whole key.
        const bool removed_first =
            index + 1 < points.size() && point_time(points[index + 1]) == time;
        json::Value& key = path.keys[*k];
        const json::Value* kept = nullptr;
        if (removed_first) {
            kept = key.find("value");
        } else {
            kept = key.find("valueMinus");
            if (kept == nullptr)
                kept = key.find("value_minus");
            if (kept == nullptr)
                kept = key.find("value");
        }
        // Copied because the pointer refers into the key that set_both is about to overwrite.
        const json::Value value = kept != nullptr ? *kept : json::Value();
        erase_point();
        set_both(key, value);
    } else if (points.size() == 1 || (index != 0 && index + 1 != points.size())) {
        erase_point();
        remove_key(path, *k);
    } else {
        const bool first = index == 0;
        erase_point();
        json::Value& end = first ? points.front() : points.back();
        // The path should still start or end at the same time, so an untimed new end inherits it
        // and the key moves to its position. With times 0, none, 1000, removing the first anchor
        // gives the middle one time 0. A new end that already has a time has its own key, so the
        // removed anchor's key goes.
        if (!point_time(end) && end.is_object()) {
            end.as_object().set("time", json::Value::integer(*time));
            const json::Value* x = end.find("x");
            const json::Value* y = end.find("y");
            set_both(path.keys[*k],
                     json::Object{{"x", x ? *x : json::Value()}, {"y", y ? *y : json::Value()}});
        } else {
            remove_key(path, *k);
        }
    }
    mark_start(points);
}

void move_anchor(PathEdit& path, const MotionAnchorEdit& edit) {
    if (edit.index >= path.points.size() || !path.points[edit.index].is_object())
        return;
    json::Value& point = path.points[edit.index];
    // Read before the members are overwritten, to tell a moved anchor from one whose handles alone
    // changed.
    const auto old_x = finite_number(point.find("x"));
    const auto old_y = finite_number(point.find("y"));
    auto& members = point.as_object();
    members.set("x", json::Value::from_double(edit.x));
    members.set("y", json::Value::from_double(edit.y));
    members.set("x1", json::Value::from_double(edit.x1));
    members.set("y1", json::Value::from_double(edit.y1));
    members.set("x2", json::Value::from_double(edit.x2));
    members.set("y2", json::Value::from_double(edit.y2));
    // Keys store positions and not handles, so a change of handles ends here.
    if (old_x == edit.x && old_y == edit.y)
        return;
    const auto time = point_time(point);
    const auto k = time ? key_at(path.keys, *time) : std::nullopt;
    if (!k)
        return;
    json::Value& key = path.keys[*k];
    const json::Value value = point_value(edit.x, edit.y);
    // An anchor that is alone at its time sets both sides of the key. In a pair, the first sets
    // the arrival side and the second the value. With more than two anchors at the time, the key
    // is left as it is.
    const std::size_t carrying = count_carrying(path.points, *time);
    if (carrying == 1) {
        set_both(key, value);
    } else if (carrying == 2) {
        const bool first =
            edit.index + 1 < path.points.size() && point_time(path.points[edit.index + 1]) == time;
        if (first)
            set_minus(key, value);
        else
            key.as_object().set("value", value);
    }
}

void write_list(json::Value& track, std::string_view name, json::Array list) {
    const json::Value* old = track.find(name);
    // An empty list is not written where the track had none, so an edit adds no empty members.
    if (old == nullptr && list.empty())
        return;
    track.as_object().set(name, json::Value(std::move(list)));
}

// Edits the path of one layout. A missing effect or a missing path track counts as success with
// nothing changed, because a reached layout need not have the path.
Result<void> edit_layout_path(json::Value& animation, LayoutPair layout, bool responsive,
                              const MotionAnchorEdit& edit, std::int64_t easing) {
    json::Value* container = effect_container(animation, edit.effect_id);
    if (container == nullptr)
        return {};
    const auto track_at = path_track(*container);
    if (!track_at)
        return {};
    // The layout takes the path as its own only when it has one to edit.
    if (responsive && !layout.is_base() && !add_inherit_slot(animation, owned_path_slot))
        return fail("Invalid animation inheritance");

    json::Array& tracks = container->find("keyframes")->as_array();
    json::Value& track = tracks[*track_at];
    // path_track returned this track only because its motionPath is an object, so the lookup needs
    // no null check.
    const json::Value* points = track.find("motionPath")->find("points");
    if (points == nullptr || !points->is_array())
        return fail("Missing motion path");
    PathEdit path;
    path.points = points->as_array();
    auto keys = copied_list(track, "keyValues");
    auto segments = copied_list(track, "keyframeSegments");
    if (!keys || !segments)
        return fail("Missing motion path");
    path.keys = std::move(*keys);
    path.segments = std::move(*segments);

    switch (edit.kind) {
    case AnchorEditKind::insert:
        KESMO_TRY(insert_anchor(path, edit, easing));
        break;
    case AnchorEditKind::remove:
        remove_anchor(path, edit.index);
        break;
    case AnchorEditKind::move:
        move_anchor(path, edit);
        break;
    }
    if (path.drop_track) {
        // The reference to the track ends with this erase, so nothing may be written back
        // afterwards.
        tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(*track_at));
        return {};
    }
    track.find("motionPath")->as_object().set("points", json::Value(std::move(path.points)));
    write_list(track, "keyValues", std::move(path.keys));
    write_list(track, "keyframeSegments", std::move(path.segments));
    return {};
}

} // namespace

Result<void> edit_motion_anchor(json::Value& timeline, const json::Value& element_key,
                                LayoutPair current, bool responsive, const MotionAnchorEdit& edit,
                                std::int64_t easing) {
    // Checked once before the loop, so a bad time is refused before any layout changes. Effect
    // paths are exempt because their anchors carry no time.
    if (edit.kind == AnchorEditKind::insert && edit.effect_id < 0 &&
        (edit.time < 0 || edit.time > latest_key_time))
        return fail("Time outside the timeline range");
    json::Value* entries = timeline.find("respAnims");
    if (entries == nullptr || !entries->is_array())
        return {};
    const LayoutReach reach = LayoutReach::by_responsive_mode(current, responsive);
    for (json::Value& entry : entries->as_array()) {
        if (!entry.is_object())
            continue;
        const LayoutPair layout = layout_ids(entry);
        if (!reach.reaches(layout))
            continue;
        json::Value* animation = element_animation_entry(entry, false, element_key);
        if (animation == nullptr || !animation->is_object())
            continue;
        // Outside responsive mode, a layout other than the base that has the path slot flagged
        // holds its own path, and the edit must not reach it.
        if (!responsive && !layout.is_base() && has_inherit_flag(*animation, owned_path_slot))
            continue;
        KESMO_TRY(edit_layout_path(*animation, layout, responsive, edit, easing));
    }
    return {};
}

} // namespace kesmo::project
