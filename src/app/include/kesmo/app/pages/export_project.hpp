#pragma once

// `export_project` from a document's page: the two browser previews; the
// save, image and video formats answer that they are not available yet.

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

[[nodiscard]] Result<json::Value> export_project_body(CommandCall& call);

} // namespace kesmo::app
