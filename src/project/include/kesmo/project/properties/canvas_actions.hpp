#pragma once

// The stage's move command: a list of numbered actions, each naming an
// element as [id, layer]. All are checked before anything is applied, and
// the command becomes one undo step or fails as a whole.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/properties/canvas_geometry.hpp>

namespace kesmo::project {

// (element id, layer) pairs the editor has selected.
using CanvasSelection = std::span<const std::pair<std::int64_t, std::int64_t>>;

struct CanvasContext {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::uint32_t time = 0; // the playhead, ms
    CanvasSelection selection;
};

// The edits a command's actions make.
struct ParsedCanvasCommand {
    std::vector<MotionAnchorEdit> anchors; // in action order
    ElementGeometryEdits elements;
};

// Checks and collects every action; `actions` should be an array (anything
// else holds no actions). Messages: "Missing Canvas parameters",
// "Incomplete Canvas action", "Missing Canvas element", "Invalid Canvas
// element", "The Canvas selection changed", "Invalid motion path anchor",
// "Incomplete geometry properties", "Invalid geometry property", "Unknown
// Canvas geometry property", "Invalid geometry value", "Invalid shape
// adjustment count", "Missing freeform points", "Missing path width and
// height", "Invalid freeform point", "Unsupported Canvas edit", and the JSON
// reader's message for freeform points that do not parse.
[[nodiscard]] Result<ParsedCanvasCommand> parse_canvas_actions(const json::Value& actions,
                                                               CanvasSelection selection);

// Parses the command and applies it; also "Unknown scene".
[[nodiscard]] Result<EditOutcome<NoResult>> canvas_geometry_action(const Project& project,
                                                                   const CanvasContext& context,
                                                                   const json::Value& actions,
                                                                   std::string_view text);

// The undo name of a command.
[[nodiscard]] std::string canvas_geometry_undo_name(const json::Value& actions,
                                                    std::string_view text);

} // namespace kesmo::project
