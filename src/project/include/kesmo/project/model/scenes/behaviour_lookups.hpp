#pragma once

// Small lookups the behaviour, timeline and playback operations share over
// the document copy of an edit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The index of the first record of a list whose `id` is that integer; fails
// with "Unknown object ID" (also when `records` is no array).
[[nodiscard]] Result<std::size_t> index_of_id(const json::Value& records, std::int64_t id);

// What an operation on one element of one timeline addresses: the integer
// arguments `scene_id`, `timeline_id` and `element_id`, the scene in the
// document's `scenes` and the timeline in its `timelines.timelines`.
struct TimelineAddress {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::int64_t element_id = 0;
    json::Value* scene = nullptr;
    json::Value* timeline = nullptr;
    std::size_t timeline_index = 0; // 0 for the scene's main timeline
};

// Reads the three ids, then finds the scene and the timeline. Fails with
// "Expected integer <key>" or "Unknown object ID".
[[nodiscard]] Result<TimelineAddress> timeline_address(json::Value& document,
                                                       const json::Value& arguments);

// A stored action record changed by a new one: `action`, `event` and (when
// the new record has one) `event_value.action_time` come from the new
// record; the new `action_data` is merged into the stored one when both
// records have the same `action` and the stored data is an object (for the
// URL action 101 without its stale `use_click_tag`), else replaces it. Every
// other member of the stored record stays.
[[nodiscard]] json::Value listener_action(json::Value existing, const json::Value& changed);

// The layout pairs of a record's `respProps` entries whose `hLayoutId` and
// `vLayoutId` are both integers, in order; only the base pair when none is.
[[nodiscard]] std::vector<LayoutPair> element_layout_props(const json::Value& record);

// The document of a symbol resource's file, read from the project's files
// (an unsaved file from memory first, then the project's container) and
// parsed. Without a project: "The symbol sidecar is required to resolve
// playback timing"; a resource without a `fileName` text: "Missing symbol
// resource"; else the errors of reading and parsing the file.
[[nodiscard]] Result<json::Value> symbol_playback_sidecar(const ProjectState* project,
                                                          const json::Value& resource);

// The same document, or nothing when it can't be read.
[[nodiscard]] std::optional<json::Value> read_symbol_document(const ProjectState* project,
                                                              const json::Value& resource);

// The messages of the trigger and easing lookups.
namespace lookup_messages {
inline constexpr std::string_view invalid_group = "Invalid timeline trigger group";
inline constexpr std::string_view invalid_triggers = "Invalid trigger list";
inline constexpr std::string_view trigger_changed = "The selected timeline trigger changed";
inline constexpr std::string_view invalid_easing = "Invalid easing curve";
} // namespace lookup_messages

// A member of an object (or of nothing) to look records up in; a null
// value, which holds no records, when it is missing.
[[nodiscard]] const json::Value& member_or_null(const json::Value* object, std::string_view key);

// The first element under a `children` list, depth first in document order,
// whose `name` equals the value (as JSON values); nullptr when none. (By id:
// find_element_by_id and find_element_path in model/tree/element_lookups.)
[[nodiscard]] const json::Value* find_element_by_name(const json::Array& children,
                                                      const json::Value& name);

// Which trigger of a time an operation means: its `group_index` argument
// missing (every trigger at the time), null (none: a new trigger) or an
// index.
struct TriggerGroup {
    enum class Kind : std::uint8_t { Absent, Null, Index };
    Kind kind = Kind::Absent;
    std::size_t index = 0;

    friend bool operator==(const TriggerGroup&, const TriggerGroup&) = default;
};

// Reads `group_index`: missing, null or an unsigned integer; anything else
// fails with "Invalid timeline trigger group".
[[nodiscard]] Result<TriggerGroup> trigger_group_index(const json::Value& arguments);

// A timeline's `triggers` (none when missing), each of which must be an
// array of action records; else "Invalid trigger list".
[[nodiscard]] Result<std::span<const json::Value>>
timeline_trigger_groups(const json::Value& timeline);

// The action records of the triggers chosen at a time: for Absent every
// record of every trigger at that time, in order; for an index that
// trigger's records, which must exist and be at that time (else "The
// selected timeline trigger changed"); for Null none.
[[nodiscard]] Result<std::vector<json::Value>>
find_trigger(const TriggerGroup& group, std::span<const json::Value> triggers, std::int64_t time);

// The first entry of a scene's `timelines.timelines`, or nullptr.
[[nodiscard]] const json::Value* first_timeline(const json::Value& scene);

// A copy of the shape library of the built-in element data (`shapes`), null
// when it has none.
[[nodiscard]] json::Value shape_catalog_entries();

// Remembers the easing (0 to 40) that new keys of a scene timeline take;
// "Invalid easing curve" for a code out of range, which changes nothing.
[[nodiscard]] Result<void> set_timeline_easing(ProjectState& project, std::int64_t scene_id,
                                               std::int64_t timeline_id, std::int64_t code);

} // namespace kesmo::project
