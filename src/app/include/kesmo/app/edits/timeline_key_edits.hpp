#pragma once

// The timeline pane's key and item commands on the open document: checks
// that the request still matches what the page showed, the copied keys to
// and from the editor clipboard, the undo label, the remembered easing and
// the selected effect rows. The document work is the behaviour operation's.

#include <string>

#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// The undo label of a timeline-pane command ("scale" is "Move Keyframes").
[[nodiscard]] std::string timeline_key_label(const json::Value& arguments);

// "edit_timeline_keys": the behaviour operation's result without its
// `packet`, which a copy or cut puts on the clipboard. Messages: "No active
// scene", "The timeline changed before the edit", "Missing timeline
// command", "The playhead changed before the edit", "The keyframe selection
// changed", "The timeline item selection changed", "The playback target
// changed", "No timeline keys on the clipboard", "Missing easing curve",
// "Invalid easing curve" and the operation's and the commit's.
[[nodiscard]] Result<json::Value> edit_timeline_keys(Session& session, const json::Value& arguments,
                                                     const EditorReach& reach);

} // namespace kesmo::app
