#pragma once

// Event listeners: the entries of an owner's `events` list (the document,
// a scene, the across-scene layer, an element or a timeline), each a stored
// action record with an event code and an empty `event_value`. The list's
// order is the order in which they run; listeners of different events may
// interleave, and each is known to the API by its event and its place among
// the listeners of that event.
//
// API targets: {kind: "document"} (with an optional `scene_id` whose main
// layer and timelines the actions may name), {kind: "scene", scene_id,
// layer}, {kind: "element", scene_id, layer, element_id} and {kind:
// "timeline", scene_id, timeline_id}. In a custom preloader document the
// document owner takes the preloader events instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

namespace listener_messages {
inline constexpr std::string_view unknown_layer = "Unknown layer";
inline constexpr std::string_view unknown_element = "Unknown element";
inline constexpr std::string_view unknown_target = "Unknown event target";
inline constexpr std::string_view missing_event = "Missing event";
inline constexpr std::string_view actions_changed = "The actions changed before the edit";
inline constexpr std::string_view unknown_index = "Unknown event listener index";
inline constexpr std::string_view invalid_order = "Invalid listener order";
inline constexpr std::string_view unknown_operation = "Unknown listener operation";
inline constexpr std::string_view invalid_events = "Invalid event list";
inline constexpr std::string_view across_elements_only_start = "Invalid action_params: ";
inline constexpr std::string_view across_elements_only_end =
    " can refer to across-layer elements only. Give layer across or another target.";
} // namespace listener_messages

// Where a target's listeners live.
struct ListenerTarget {
    std::string kind;                       // "document", "scene", "element" or "timeline"
    std::string owner_pointer;              // of the owner in the document ("" for the document)
    json::Value normalised;                 // the target as results report it
    std::optional<std::size_t> scene_index; // the scene of a main-layer or timeline target
    std::optional<std::int64_t> timeline_id;
};

// Finds the owner of an API target. Fails with "Expected string kind",
// "Expected integer " and the key, "Unknown object ID", "Unknown layer",
// "Unknown element" or "Unknown event target".
[[nodiscard]] Result<ListenerTarget> resolve_listener_target(const json::Value& document,
                                                             const json::Value& target);

// The scene a resolved target lies in, or nullptr.
[[nodiscard]] const json::Value* target_scene(const ListenerTarget& target,
                                              const json::Value& document);

// Whether the timeline is the one the target names.
[[nodiscard]] bool is_target_first_timeline(const json::Value& timeline,
                                            const ListenerTarget& target);

// The listing of an owner's listeners: each listed one's API record with
// its `event` name and `index` among the listed listeners of that event, in
// list order. Only the event's listeners when one is given; listeners of
// events without a name, and of the preloader events unless the owner is a
// preloader document's, are left out. Fails with "Expected integer event"
// or "Unknown action in project".
[[nodiscard]] Result<json::Array>
listener_listing(const json::Array& events, std::optional<std::int64_t> event, bool preloader);

// Runs "list_event_listeners", "add_event_listener", "update_event_listener"
// or "remove_event_listener" on the document copy. `role` is the role the
// caller lets the operation see (a preloader document's pages see the
// preloader owner; the tools a plain document).
[[nodiscard]] Result<json::Value> event_listener_operation(json::Value& document,
                                                           std::string_view operation,
                                                           const json::Value& arguments,
                                                           DocumentRole role);

// The stored actions of a timeline trigger at a time from its API actions.
// For "update_timeline_trigger" an action equal (in API form) to the stored
// one at its position keeps that record as it is, and a changed one is
// merged into it; otherwise each is built anew. The first failure ends it.
[[nodiscard]] Result<json::Array>
update_trigger_actions(const json::Value& document, const json::Value* action_scene,
                       std::string_view operation, std::span<const json::Value> stored,
                       const json::Array& actions, std::int64_t time, DocumentRole role);

} // namespace kesmo::project
