#pragma once

// Drags of the stage's container edges and breakpoint markers: stage
// commands that become one layout operation each.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// One layout operation in one run of the edit driver, with the value the
// operation gave; no undo step is named here.
[[nodiscard]] Result<EditOutcome<json::Value>>
layout_edit(const Project& project, std::string_view operation, const json::Value& arguments);

struct CanvasLayoutEdit {
    EditOutcome<json::Value> outcome;
    std::string undo_name;
};

// Nothing when the actions are no container or breakpoint drag (the
// geometry actions take them then). Messages: "Invalid Canvas layout
// parameters", "Expected Canvas integer", "Unknown breakpoint axis",
// "Invalid container size", and the layout operations'.
[[nodiscard]] Result<std::optional<CanvasLayoutEdit>>
canvas_layout_edit(const Project& project, const json::Value& actions);

} // namespace kesmo::project
