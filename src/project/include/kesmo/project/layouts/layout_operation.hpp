#pragma once

// The one entry of the layout operations: breakpoints, project settings,
// output settings, scene properties and layout override removal. It runs
// inside the edit driver on the document copy; the caller commits a changed
// result under its undo name:
//
//   auto outcome = apply_manifest_edit(project, [&](json::Value& document) {
//       return apply_layout_operation("add_breakpoint", arguments, project, document);
//   });

#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Runs the operation of that name with its argument object on the document
// and gives its JSON result: `remove_layout_overrides`,
// `update_scene_properties` and `update_document_output` at once; for
// `update_project`, `add_breakpoint`, `remove_breakpoint`,
// `update_breakpoint`, `set_current_breakpoint` and
// `select_editor_breakpoint` once the breakpoints were read (a damaged list
// fails with "Invalid breakpoint list", as it does for any other name).
// "Unknown layout operation" for another name. The project (its scene index
// and current layout) is only read.
[[nodiscard]] Result<json::Value> apply_layout_operation(std::string_view operation,
                                                         const json::Value& arguments,
                                                         const ProjectState& project,
                                                         json::Value& document);

} // namespace kesmo::project
