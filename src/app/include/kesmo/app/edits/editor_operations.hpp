#pragma once

// The editor operation executor: one named operation against the session of
// one open document, for the pages' `editor_behavior` command and for the
// assistant's behaviour tools. It picks the operation that runs, the checks
// that guard it, whether it becomes one undo step and under which label.
// The caller holds the session map's lock for the whole call; inside, the
// executor takes only the editor clipboard's lock, briefly.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/behaviours/behaviour_operation.hpp>

namespace kesmo::app {

// One request: the name, its arguments (an object; a missing key reads as
// null) and whether an assistant tool sent it.
struct EditorRequest {
    std::string_view name;
    const json::Value& arguments;
    bool assistant = false;
};

// The system pasteboard's change count, which decides whether copied
// actions are still current; assistant tools, which never paste, pass
// none (a count of 0).
struct EditorReach {
    std::function<std::uint64_t()> pasteboard_count;
};

// Answers the operation's value or its message. A refusal changes nothing;
// a change is one undo step (or, for the view operations, none).
[[nodiscard]] Result<json::Value>
run_editor_operation(Session& session, const EditorRequest& request, const EditorReach& reach = {});

// The undo label of a changed behaviour operation: from fixed rows by the
// name (with "_editor_" made "_"), the arguments, the value and who asked,
// else the name's words capitalised ("update_keyframe": "Update Keyframe").
[[nodiscard]] std::string behaviour_undo_label(std::string_view name, const json::Value& arguments,
                                               const json::Value& value, bool assistant);

// Commits a behaviour outcome under its label when it changed the project,
// with the behaviour road's displayed-timeline and effect-row rules, and
// answers its value.
[[nodiscard]] Result<json::Value> commit_behaviour_outcome(Session& session,
                                                           const EditorRequest& request,
                                                           project::BehaviorOutcome outcome);

// Commits a changed outcome under a label (the current scene, the
// selection kept); nothing for an unchanged one.
[[nodiscard]] Result<void> commit_operation_outcome(Session& session,
                                                    project::BehaviorOutcome& outcome,
                                                    const std::string& label);

} // namespace kesmo::app
