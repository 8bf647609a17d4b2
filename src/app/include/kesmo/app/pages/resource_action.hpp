#pragma once

// `resource_action`, the page command behind the resources pane, the
// web-font dialog, stage imports and the code editors' exports. It routes
// a named sub-action to the resource tools, the pane actions or the
// web-font actions and adds what pages need around them: the pending edit
// settled first, paths only from dialogs, a check that a web address
// answers.

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

[[nodiscard]] Result<json::Value> resource_action_body(CommandCall& call);

// Whether an address answers: "File doesn't exist." when it cannot be
// reached within 30 seconds or answers a status from 400 to 599. The body
// is not read.
[[nodiscard]] Result<void> check_web_address(std::string_view url);

} // namespace kesmo::app
