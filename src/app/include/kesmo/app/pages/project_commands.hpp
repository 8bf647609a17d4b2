#pragma once

// Bodies of the page commands that are built in: the session lookups of
// the dispatcher, the agreement answer, opening a project, quitting.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

// The body of a command that has one here, else none.
[[nodiscard]] CommandBody built_in_command_body(std::string_view name);

// Opens a project from the welcome page, a document window's recent list
// or the open-file picker. Fails with "Unknown project selection",
// "Missing sample name", "Invalid sample name", the recent-list check's
// text or the open's.
[[nodiscard]] Result<void>
open_project_selection(App& app, const std::string& label, const std::string& source,
                       const std::optional<std::string>& document,
                       const std::optional<std::string>& page,
                       const std::optional<std::string>& path,
                       const std::optional<std::array<std::string, 4>>& picker_labels);

} // namespace kesmo::app
