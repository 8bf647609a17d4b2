#pragma once

// Rows of applied effects in the timeline pane: the effects of one owner
// that share an `effectLayer` form a row, drawn from the end of the
// `preset_anims` list upwards. Selected effects move out of their row into a
// new row just above or below it, or one effect is renamed.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Runs `command` "up", "down" or "rename" (with `name`) on the effect
// `preset_id` of the owner `element_id` on `layer` ("main", the default,
// "across" or "scene") of the timeline `scene_id`/`timeline_id`, with the
// selection `preset_ids` (default: the effect alone). Moves reach the
// current layout, or every layout from the base layout; renames every
// layout. Gives `preset_id`. Messages: "Expected integer <key>", "Unknown
// object ID", "Invalid layer", "Invalid preset selection", "The selected
// effect changed", "Expected string <key>", "The effect name cannot be
// empty.", "Invalid effect operation" and "Select effects in the same row".
[[nodiscard]] Result<json::Value> edit_effect_row(json::Value& document,
                                                  const json::Value& arguments);

} // namespace kesmo::project
