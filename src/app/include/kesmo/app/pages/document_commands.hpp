#pragma once

// The document command group: `open_project` from the welcome page, a
// document window's recent list or the open-file picker.

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

// Chooses and checks the path, then opens it.
[[nodiscard]] Result<json::Value> open_project_command(CommandCall& call);

} // namespace kesmo::app
