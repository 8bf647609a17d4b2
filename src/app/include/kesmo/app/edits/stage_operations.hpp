#pragma once

// The editor operations on what the document window shows: the stage's
// live document, the playhead, the shown timeline, the selection and the
// element and timeline panes. Each first checks that the state the page
// acted on is still the session's, then runs one domain operation and
// commits it under a fixed label, or changes view state only.

#include <string_view>

#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// Whether a name is one of the stage-guarded operations.
[[nodiscard]] bool is_stage_operation(std::string_view name);

// Runs one of them ("flip_horizontal", "copy_shape_path", ...).
[[nodiscard]] Result<json::Value> run_stage_operation(Session& session, std::string_view name,
                                                      const json::Value& arguments,
                                                      const EditorReach& reach);

// "list_sprite_source" or "create_sprite_animation" for the one selected
// image. Messages: "No active scene", "Select one image", "Canvas
// unavailable", "The sprite target changed" and the sprite sheet's.
[[nodiscard]] Result<json::Value> run_sprite_operation(Session& session, std::string_view name,
                                                       const json::Value& arguments);

} // namespace kesmo::app
