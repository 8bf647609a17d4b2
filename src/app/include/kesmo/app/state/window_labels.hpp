#pragma once

// Window labels carry each window's role and document: "shell",
// "editor-<id>", "timeline-<id>", "workspace-<pane>-<id>",
// "toolbar-<name>-<id>". Their parsing, the checks on them, and the
// searches for a window by its role.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// One of the seven pane names: "scenes", "document", "properties",
// "elements", "resources", "functions", "breakpoints".
[[nodiscard]] bool is_pane_name(std::string_view name);

struct PaneLabel {
    std::string pane;
    std::string id;
    friend bool operator==(const PaneLabel&, const PaneLabel&) = default;
};

// "workspace-<pane>-<id>" with one of the seven pane names.
[[nodiscard]] std::optional<PaneLabel> parse_pane_label(std::string_view label);
[[nodiscard]] bool is_pane_of_editor(std::string_view pane_label, std::string_view other);
// "Recent projects are available on the Welcome page."
[[nodiscard]] Result<void> require_shell_label(std::string_view label);
// "Invalid product window"
[[nodiscard]] Result<void> require_product_window(std::string_view label);

// The session key of a window label.
[[nodiscard]] std::string session_label(std::string_view label);
// The first "editor-" replaced by "timeline-".
[[nodiscard]] std::string replace_editor_label(std::string_view label);

[[nodiscard]] std::optional<std::string> first_app_window(App& app);
[[nodiscard]] std::optional<std::string> shell_or_editor_window(App& app);

} // namespace kesmo::app
