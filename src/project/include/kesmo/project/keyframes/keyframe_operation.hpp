#pragma once

// The keyframe operations of one owner's channel: an element of a scene
// ("main"), of the across-scene layer ("across"), or the scene itself
// ("scene"). Keys added or changed while the base layout is current go into
// every layout that follows the base for that channel (same unit, channel
// not in the layout's `inherit`); a change made in a breakpoint layout stays
// there and lists the channel in that layout's `inherit`.
//
// The operations edit the document they are given, the caller's working
// copy of an edit, and never commit:
//
//   auto outcome = apply_manifest_edit(project, [&](json::Value& document) {
//       return keyframe_operation(document, "add_keyframe", arguments,
//                                 easing_choice(project.timeline_easings, scene, timeline));
//   });

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Runs "list_keyframes", "list_keyframe_channels", "add_keyframe",
// "update_keyframe", "drag_keyframe" or "remove_keyframe" (any other name is
// a change taken from the arguments) with the argument object `scene_id`,
// `timeline_id`, `element_id`, `layer`, `property`, `time_ms`, the change
// (`changes` for an update or drag, else the arguments themselves). New
// segments without an easing take `default_easing`. Gives the result object:
// the address, and the listing, or the property, time and key record of the
// key edited, with `changed` for every write but an addition. The timeline's
// `duration` follows its content end when it did before or the content
// outgrew it. Messages: "Unknown object ID", "Expected integer <key>",
// "Unknown element", "No across layer", "Unknown scene", "Invalid layer",
// "Unknown animation property", "No editable properties for the active
// responsive layout", "The current element style does not animate that
// property", "Unknown keyframe", "A keyframe already exists at this time",
// "This element already has animated position channels", "Malformed
// animation track", "Invalid Auto-Orient value", "No editable responsive
// layout for this element", "No property row for this element and
// timeline", "Invalid inheritance flags", the layout and animation lookups'
// messages and those of edit_track_key.
[[nodiscard]] Result<json::Value> keyframe_operation(json::Value& document,
                                                     std::string_view operation,
                                                     const json::Value& arguments,
                                                     std::int64_t default_easing);

// One step of a batch of key edits on the same document: the operation
// above without the timeline's `duration` refresh and without `changed`, so
// that it never copies the timeline. The batch refreshes the duration as the
// steps one by one would have.
[[nodiscard]] Result<json::Value> keyframe_step(json::Value& document, std::string_view operation,
                                                const json::Value& arguments,
                                                std::int64_t default_easing);

} // namespace kesmo::project
