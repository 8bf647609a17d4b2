#pragma once

// The document command group: `open_project` from the welcome page, a
// document window's recent list or the open-file picker, and `close_project`
// from a document window.

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

// Chooses and checks the path, then opens it.
[[nodiscard]] Result<json::Value> open_project_command(CommandCall& call);

// Asks to save a changed document, then closes its window; null also when
// the user kept the document open.
[[nodiscard]] Result<json::Value> close_project_body(CommandCall& call);

} // namespace kesmo::app
