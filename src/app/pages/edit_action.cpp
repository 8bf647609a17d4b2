// The edit_action command and the native Edit menu's selectors.

#include <kesmo/app/pages/edit.hpp>

namespace kesmo::app {

Result<json::Value> edit_action_body(CommandCall& call) {
    const std::string action = *call.get<std::string>("action");
    if (action != "cut" && action != "copy" && action != "paste")
        return fail("Unknown edit action");
    // The headless and GTK shells have no responder chain to send the
    // selector to; the focused web view handles its own edit keys.
    (void)native_edit_selector(action);
    return json::Value(nullptr);
}

std::optional<std::string> native_edit_selector(std::string_view action) {
    for (std::string_view name : {"cut", "copy", "paste", "undo", "redo", "selectAll"})
        if (action == name)
            return std::string(name) + ":";
    return std::nullopt;
}

} // namespace kesmo::app
