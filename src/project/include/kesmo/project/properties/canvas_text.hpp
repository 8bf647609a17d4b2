#pragma once

// The stage's text command: when the user finishes editing a text on the
// stage, its rich-text editor sends one record with the new HTML, its
// formats, the word and letter counts of the text and the box height it
// measured. The record is checked against the project, applied to the
// element's layouts with its text effects and the timeline's duration
// (text_format.hpp), and the changes that need them get keys at the
// editor's time.
//
// Only the edited scene (or the across-scene layer) is read from its span
// of the manifest and spliced back there; the new text is parsed once. The
// edit driver runs only when a change needs keys.

#include <cstdint>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// The undo name a text command is committed under.
inline constexpr std::string_view canvas_text_undo_name = "Change Text";

// What a text command changed.
struct CanvasTextChange {
    std::int64_t scene_id = 0;
    std::vector<std::int64_t> element_ids; // the edited text element

    friend bool operator==(const CanvasTextChange&, const CanvasTextChange&) = default;
};

// Runs a `canvas_text` record from the stage of the window that shows the
// scene. The record:
//   {actions: [formatting, text units], sceneId, symbolResourceId: -1,
//    responsive, hLayoutId, vLayoutId, editorTimeline?, editorTime?,
//    textFit?: {height?, minHeight?}}
// (`editorTimeline` absent or null: the scene's current timeline;
// `editorTime` in ms, 0 to 2^32 - 1, absent or null: 0), where an action is
// {cmd, isUndoCmd?, params: [{type, value}, ...]}: cmd
// 1008 with 18 parameters (text_property_changes lists them after the first,
// [element id, layer]; layer 0 the scene, 1 the across-scene layer), then
// cmd 118 with a JSON text {id, sceneLayer} and the word and letter counts.
// Parameter types: 1 an integer or null, 4 a Boolean, 5 a text, 8 an array;
// a parameter without `value` is refused.
//
// The outcome holds a new project only when the manifest text changed, with
// the splices from the project's text to it (for commit_undoable under
// canvas_text_undo_name). The project is never touched. Messages: "Missing
// Canvas text command", "Invalid Canvas text command context", "Invalid
// Canvas action", "Invalid Canvas text operation", "Invalid Canvas text
// parameters", "Missing text element", "Missing text layer", "Invalid Canvas
// text unit counts", "Scene changed", "Across-scene layer missing", "Missing
// across-scene data", "Unknown text layer", "The text element is locked or
// missing", "The text layout has changed", "Invalid Canvas text timeline",
// "Invalid Canvas text time", "Text element missing", "Element does not
// support text", those of text_format.hpp, the JSON reader's for an element
// description that does not parse, and those of reading and parsing the
// manifest and of keying at the editor's time.
[[nodiscard]] Result<EditOutcome<CanvasTextChange>>
run_canvas_text_command(const Project& project, std::int64_t scene_id, const json::Value& record);

} // namespace kesmo::project
