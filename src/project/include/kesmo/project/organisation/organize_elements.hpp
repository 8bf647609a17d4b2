#pragma once

// The one road of structural edits of a scene's element tree: grouping,
// ungrouping, stacking moves, drops, and moves between a scene's own layer
// and the across-scene layer. Each runs on the edit driver's copy of the
// document and keeps every moved element's stage geometry and keys.

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Runs `operation` ("move_elements_to_layer", "group_elements",
// "group_editor_selection", "ungroup_elements", "drag_elements",
// "move_element") with its arguments (`scene_id`, `layer`, the selection
// and the operation's own members). `time` is the requesting editor's
// playhead when it shows the scene, else 0. Result: the operation's result
// object, with `changed`. Any other name fails with "Unknown element
// operation" (arranging has its own entry).
[[nodiscard]] Result<json::Value> organize_elements(json::Value& document,
                                                    std::string_view operation,
                                                    const json::Value& arguments,
                                                    std::uint32_t time, LayoutPair current);

// The undo name a successful run is committed under.
[[nodiscard]] std::string_view organize_undo_name(std::string_view operation,
                                                  const json::Value& arguments);

} // namespace kesmo::project
