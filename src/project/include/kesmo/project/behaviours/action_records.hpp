#pragma once

// Actions in their two shapes.
//
// Stored (in an owner's `events` and in timeline `triggers`):
//   {event, action, event_value, action_data}
// with the codes of the catalogues, `event_value` {} for a listener and
// {action_time} for a trigger action, and compact `action_data` keys
// (timeline_id, element_id, time, speed, volume, scene_id, trans_*, url,
// new_window, use_click_tag, text, function_id, resourceId). A stored
// record may hold members of other versions; they survive updates.
//
// API (pages, tools, the action clipboard): {action, action_params} with
// the action's name and snake_case parameters. Converting to the stored
// form checks every parameter against the document; converting back is
// lenient. -20 marks a target that was lost (a layer move, a paste): it
// lists as it is and is refused when sent back, so the user picks anew.

#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

namespace action_messages {
inline constexpr std::string_view expected_parameters = "Expected action parameters";
inline constexpr std::string_view main_timeline_only =
    "Document and across-layer actions control the main timeline";
inline constexpr std::string_view unknown_object = "Unknown object ID";
inline constexpr std::string_view invalid_symbol_target = "Invalid symbol target";
inline constexpr std::string_view invalid_layer = "Invalid action layer";
inline constexpr std::string_view unknown_element = "Unknown target element";
inline constexpr std::string_view wrong_element_type = "Action does not apply to this element type";
inline constexpr std::string_view label_or_time = "Choose a label or time";
inline constexpr std::string_view time_out_of_range = "Time outside the timeline range";
inline constexpr std::string_view invalid_speed = "Invalid speed";
inline constexpr std::string_view volume_out_of_range = "Volume outside 0..100";
inline constexpr std::string_view scene_or_special = "Choose a scene or special scene";
inline constexpr std::string_view unknown_special_scene = "Unknown special scene";
inline constexpr std::string_view transition_conflict =
    "Transition conflicts with the default transition";
inline constexpr std::string_view invalid_transition = "Invalid scene transition";
inline constexpr std::string_view enter_url = "Enter a URL";
inline constexpr std::string_view forbidden_scheme =
    "This URL scheme cannot be used in a URL action";
inline constexpr std::string_view unknown_image = "Unknown image resource";
} // namespace action_messages

inline constexpr std::int64_t lost_target = -20;

// The stored record of an API action for the event code (200 with the
// trigger's time for a trigger action). `action_scene` is the scene whose
// main layer and timelines the action may name (none for document and
// across-layer owners without one); symbol levels above the current one
// exist only in a symbol document. Fails with the first problem found.
[[nodiscard]] Result<json::Value> action_from_api(const json::Value& document,
                                                  const json::Value* action_scene,
                                                  const json::Value& api, std::int64_t event_code,
                                                  std::optional<std::int64_t> action_time,
                                                  DocumentRole role);

// Whether a resource entry is an image (`type` the number 0) that is not
// marked `deleted`: the only resources "change_image" may show.
[[nodiscard]] bool is_live_image_resource(const json::Value& resource);

// The API form of a stored record; "Unknown action in project" when its
// code has no name. Anything else missing reads as its default.
[[nodiscard]] Result<json::Value> action_to_api(const json::Value& stored);

// action_to_api of each record, in order; the first failure ends it.
[[nodiscard]] Result<json::Array> action_to_api(const json::Array& stored);

// Where a label rename is applied: inside the label's own scene, inside
// another scene, or at document level (the document's `events` and the
// across-scene layer).
struct LabelRenameScope {
    enum class Level : std::uint8_t { LabelScene, OtherScene, Document };
    Level level = Level::LabelScene;
    std::int64_t timeline_id = 0; // of the renamed label's timeline
    bool first_timeline = false;  // that timeline is its scene's first
    bool label_elsewhere = false; // another scene's first timeline has the old name
};

// Renames the label in every action under `value` (at any depth) whose
// target is the label's timeline in the scope: the time actions naming it
// by `time`, timeline actions by `timeline_id` (-1 or none: the scene's
// first timeline), the others through the current symbol level
// (`element_id` -1).
void rename_label_in_actions(json::Value& value, std::string_view old_name,
                             std::string_view new_name, const LabelRenameScope& scope);

// The rename after a label of a scene's timeline changed name, applied to
// the document's `events`, its `acrossScenes` and every scene, each in its
// scope. Nothing happens when the scene or timeline is not found.
void rename_label_in_document(json::Value& document, std::int64_t scene_id,
                              std::int64_t timeline_id, std::string_view old_name,
                              std::string_view new_name);

} // namespace kesmo::project
