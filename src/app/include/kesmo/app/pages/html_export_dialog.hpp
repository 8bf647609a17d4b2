#pragma once

// `html_export_dialog`: the Export to HTML5 dialog of a document window
// ("open", "choose", "start", "status", "cancel", "reveal", "browse").

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

[[nodiscard]] Result<json::Value> html_export_dialog_body(CommandCall& call);

} // namespace kesmo::app
