#pragma once

// Finding and making the animation records of a timeline: a `respAnims`
// entry per layout, an animation entry per element in it, a track per
// channel in that. Every key, preset and playback edit starts here, so the
// lookups treat a damaged member as "not there" and only the writers fail.
//
// Entries are found by their `element_id` compared as JSON: a bare id for
// the scene's layer, [id] for the across-scene layer, so equal ids of the
// two layers stay apart.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// The `element_id` under which an element's animation entries are found: a
// copy of its `id` (null when missing), wrapped in a one-element array for
// the across-scene layer.
[[nodiscard]] json::Value element_id_value(const json::Value& element, ElementLayer layer);
// The same for an element known by its integer id.
[[nodiscard]] json::Value element_id_value(std::int64_t id, ElementLayer layer);

// Whether a record is the scene record itself (its `type` is the integer 8);
// its animation lives in `scene_animation` instead of `animations`.
[[nodiscard]] bool is_scene_record(const json::Value& element);

// The easing code (0 to 40) the session last chose per (scene id, timeline
// id), which new key segments take.
using TimelineEasings = std::map<std::pair<std::int64_t, std::int64_t>, std::uint8_t>;

// The easing choice of a timeline, 0 (linear) when there is none.
[[nodiscard]] std::int64_t easing_choice(const TimelineEasings& easings, std::int64_t scene_id,
                                         std::int64_t timeline_id);

// A JSON number whose value is finite as a double; nothing for anything
// else (a missing member, a text, "1e400").
[[nodiscard]] std::optional<double> finite_number(const json::Value* value);

// A number for a key or anchor; fails with "Keyframe value out of range"
// when arithmetic left the finite doubles, so that no such number reaches a
// document.
[[nodiscard]] Result<json::Value> keyframe_number(double value);

// The value a key holds just before its time: its `valueMinus`, else its
// `value_minus`, else its `value` (a member holding null counts as absent);
// nullptr when the key has none of them.
[[nodiscard]] const json::Value* copied_key_value(const json::Value& key);

// A timeline of a scene's `timelines.timelines` by its integer `id`, and
// whether it is the scene's first (its content end counts across-scene
// elements differently); a null timeline when there is none.
struct SceneTimeline {
    json::Value* timeline = nullptr;
    bool first = false;
};
[[nodiscard]] SceneTimeline find_scene_timeline(json::Value& scene, std::int64_t timeline_id);
[[nodiscard]] const json::Value* find_scene_timeline(const json::Value& scene,
                                                     std::int64_t timeline_id);
// The same, failing with "Unknown timeline" when there is none.
[[nodiscard]] Result<SceneTimeline> require_scene_timeline(json::Value& scene,
                                                           std::int64_t timeline_id);
[[nodiscard]] Result<const json::Value*> require_scene_timeline(const json::Value& scene,
                                                                std::int64_t timeline_id);

// The timeline's `respAnims` entry of a layout pair, for writing: the first
// entry whose `hLayoutId` and `vLayoutId` are those integers, appended as
// {hLayoutId, vLayoutId, animations: []} when there is none. A missing or
// null `respAnims` becomes an empty array first. Fails with "Malformed
// animation layouts" when `respAnims` is something else.
[[nodiscard]] Result<json::Value*>
find_animation_layout(json::Value& timeline, std::int64_t horizontal, std::int64_t vertical);

// The animation entry of an element in a layout entry of `respAnims`: the
// entry's `scene_animation` for the scene record (whatever it holds, nullptr
// when missing), else the first entry of its `animations` whose `element_id`
// equals the element id value; nullptr when there is none or `animations`
// is not an array.
[[nodiscard]] const json::Value* element_animation_entry(const json::Value& layout_entry,
                                                         bool scene_record,
                                                         const json::Value& element_id);
[[nodiscard]] json::Value* element_animation_entry(json::Value& layout_entry, bool scene_record,
                                                   const json::Value& element_id);

// Every entry of a layout entry's `animations` whose `element_id` equals the
// element id value, in order (a damaged file may hold several); none when
// `animations` is not an array.
[[nodiscard]] std::vector<json::Value*> element_animation_entries(json::Value& layout_entry,
                                                                  const json::Value& element_id);

enum class MediaPlayback { Without, With };

// With for an element record whose type plays media (plays_media).
[[nodiscard]] MediaPlayback media_playback_of(const json::Value& element);

// The animation entry of an element in a layout, for writing: the first
// entry of the layout's `animations` whose `element_id` equals the element
// id value, appended as {element_id, auto_orient: false, auto_morph: true,
// inherit: [], keyframes: [], preset_anims: []} (with `playback`: [] for
// MediaPlayback::With) when there is none. Fails with the message of
// find_animation_layout, or "Malformed animation tracks" when `animations`
// is not an array.
[[nodiscard]] Result<json::Value*> layout_animations(json::Value& timeline, std::int64_t horizontal,
                                                     std::int64_t vertical,
                                                     const json::Value& element_id,
                                                     MediaPlayback playback);

// ---------------------------------------------------------------------------
// Channels: the properties a keyframe track can animate, by code.

struct Channel {
    int code = 0;
    std::string_view name; // "left", "border.width", "motion_path", ...
};

// The 70 channels in their listing order (ascending code).
[[nodiscard]] std::span<const Channel> channel_table();

// The row whose name is exactly the text, or nullptr.
[[nodiscard]] const Channel* channel_by_name(std::string_view name);
// The row of a code, or nullptr for a code that is no channel.
[[nodiscard]] const Channel* channel_by_code(std::int64_t code);
// What a stored track plays, for showing and sampling it: the channel of its
// code, or translate_x (84) and translate_y (85), which the player plays
// although edits key the translation on the location channel; nullptr for
// any other code.
[[nodiscard]] const Channel* played_channel_by_code(std::int64_t code);

// The kinds of key values (a key's `type`).
namespace value_kind {
inline constexpr int number = 6;
inline constexpr int text = 10;
inline constexpr int point = 26;
inline constexpr int colour = 67;
inline constexpr int path = 1024;
} // namespace value_kind

// Where operations exchange a channel's key values: the argument and result
// member (`value`, `value_string`, `value_point` or `value_path`) and the
// key's value kind.
struct ValueField {
    std::string_view field;
    int kind = value_kind::number;
};
[[nodiscard]] ValueField value_field(std::int64_t code);

// The unit a channel's numbers take on this element in the layout whose
// `values` are given (null when it has none): "px", "%", "deg", "color",
// "path" or ""; nothing when the element's type, pin or styles leave the
// channel nothing to animate (left on a right-pinned element, a border
// colour without a border, a width whose unit is automatic, ...).
[[nodiscard]] std::optional<std::string_view>
channel_unit(std::int64_t code, const json::Value& element, const json::Value* values);

// ---------------------------------------------------------------------------
// Tracks of an animation entry (its `keyframes`).

// The first track of the code, or nullptr (also for no animation).
[[nodiscard]] const json::Value* find_track(const json::Value* animation, std::int64_t code);
[[nodiscard]] json::Value* find_track(json::Value* animation, std::int64_t code);

// Puts the track in place of the animation's first track of the code, or
// after its tracks when it has none. Fails with "Malformed animation track"
// when the animation's `keyframes` is no list.
[[nodiscard]] Result<void> store_track(json::Value& animation, std::int64_t code,
                                       json::Value track);

// The index of that first track in a track list, or nothing.
[[nodiscard]] std::optional<std::size_t> track_index(const json::Value& tracks, std::int64_t code);

// The track's `unit` when it is a text.
[[nodiscard]] std::optional<std::string_view> track_unit(const json::Value* track);

// Whether a track's `keyValues` hold two keys or more whose first and last
// `time` members differ: only such a motion track draws a route.
[[nodiscard]] bool spans_two_key_times(const json::Value& track);

// Whether a track of left, right, top or bottom holds keys: such an element
// cannot take a motion path as well.
[[nodiscard]] bool has_keyed_position_channel(const json::Value& tracks);

} // namespace kesmo::project
