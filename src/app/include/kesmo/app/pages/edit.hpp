#pragma once

// The pages' editing road: the `edit` command, `editor_behavior`, the
// selection and stage commands, the tab list, the edit actions and the
// pending-edit answers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/edits/edit_request.hpp>
#include <kesmo/app/pages/arguments.hpp>
#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/state/session.hpp>

namespace kesmo::app {

// The bodies of edit, editor_behavior, acknowledge_page, select_time,
// select_elements, editor_info, edit_action,
// timeline_finished and answer_file_prompt.
[[nodiscard]] Result<json::Value> edit_body(CommandCall& call);
[[nodiscard]] Result<json::Value> editor_behavior_body(CommandCall& call);
[[nodiscard]] Result<json::Value> acknowledge_page_body(CommandCall& call);
[[nodiscard]] Result<json::Value> select_time_body(CommandCall& call);
// The animated values of the shown timeline at `time` while it plays; null
// for a stale page, another scene or timeline, or a paused editor.
[[nodiscard]] Result<json::Value> timeline_values_body(CommandCall& call);
// canvas_move and canvas_text: a stage gesture or text edit as one undo step.
[[nodiscard]] Result<json::Value> canvas_move_body(CommandCall& call);
[[nodiscard]] Result<json::Value> canvas_text_body(CommandCall& call);
[[nodiscard]] Result<json::Value> select_elements_body(CommandCall& call);
[[nodiscard]] Result<json::Value> editor_info_body(CommandCall& call);
[[nodiscard]] Result<json::Value> edit_action_body(CommandCall& call);
[[nodiscard]] Result<json::Value> timeline_finished_body(CommandCall& call);
[[nodiscard]] Result<json::Value> answer_file_prompt_body(CommandCall& call);

// The Cut/Copy/Paste selector of the native Edit menu, or none.
[[nodiscard]] std::optional<std::string> native_edit_selector(std::string_view action);

} // namespace kesmo::app
