#pragma once

// The one way the timeline pane's commands reach the document: keys go to
// the bulk key edit, items (labels, triggers, playbacks, effects) to their
// own operations, and a command on both edits both on one working copy.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/timelines/timeline_items.hpp>

namespace kesmo::project {

// Runs `command` with `keys` and `items` on the document copy of an edit:
// "move", "scale", "align", "delete", "cut", "copy", "paste" (with an
// object `packet` of keys and items), "easing", the segment commands,
// "add-playback", "effect-up", "effect-down", "convert-effects" and
// "remove-override". Gives the bulk key edit's result for keys alone, else
// {keys, items} ("copy" and "cut" add `packet`; a paste adds
// `dropped_actions` for copied trigger actions that found nothing to name
// here). A duration that followed the content keeps following it. Messages
// besides the called operations': "Expected string command", "Expected
// integer <key>", "Unknown object ID", "Invalid easing curve", "Duplicate
// selected timeline item", "Select effects in a row", "Select effects to
// convert", "Unsupported command for the selected timeline items", "Pasted
// items exceed timeline range", "No compatible destination for timeline
// items".
[[nodiscard]] Result<json::Value> edit_timeline_keys(const TimelinePaneContext& context,
                                                     json::Value& document,
                                                     const json::Value& arguments);

} // namespace kesmo::project
