#pragma once

// export_symbol: a symbol of the owner document written to a .kesmosym
// file that add_resource imports into another project.

#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// The symbol `resource_id` of the project (whose file is `project_path`)
// written at `path`, replacing a file there only when `overwrite` is true.
// The file is built in a temporary folder beside `path` and moved into place
// whole; the folder never stays. Answers {resource_id, name, type, path}.
// Fails with "The target symbol already exists", "Missing resource ID",
// "Resource is not a symbol", "failed to persist temporary file path: "
// and the system's text, the path argument's, the listing's, the export's
// and the system's messages.
[[nodiscard]] Result<json::Value> export_symbol_file(const project::Project& project,
                                                     const std::filesystem::path& project_path,
                                                     const json::Value& arguments);

} // namespace kesmo::app
