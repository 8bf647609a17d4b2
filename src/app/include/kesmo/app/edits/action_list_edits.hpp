#pragma once

// The Events and Triggers panes' clipboard and ordering commands on the
// open document: the document work is the behaviour operation's; here the
// copied actions go to and come from the editor clipboard, and a change is
// committed as one undo step.

#include <optional>

#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// The listener target of the current scene and selection: the scene with
// nothing selected, the element when one is; none otherwise, for an owner
// that has no handlers, or without a current scene.
[[nodiscard]] std::optional<json::Value> selection_event_target(const Session& session);

// The undo label of an action-list edit.
[[nodiscard]] std::string action_edit_label(const json::Value& arguments);

// "edit_event_actions": the behaviour operation's result without its
// `packet`, which a copy or cut puts on the clipboard. A `packet` handed in
// replaces the clipboard's. Messages: "This project is open for
// inspection", "No active scene", "Choose a scene or one element", "No
// actions on the clipboard", "The clipboard changed" and the operation's
// and the commit's.
[[nodiscard]] Result<json::Value> edit_event_actions(Session& session, const json::Value& arguments,
                                                     const EditorReach& reach,
                                                     const json::Value* packet = nullptr);

} // namespace kesmo::app
