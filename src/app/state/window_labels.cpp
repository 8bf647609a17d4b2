/*
 * Maps window labels to the editor session they belong to and picks windows by label. Timeline and
 * pane labels both reduce to `editor-` plus an id in session_label, which leans on
 * parse_pane_label, and that accepts just the names in the fixed pane table. The two window
 * searches walk the platform's label list and return the first match in its order.
 */
#include <algorithm>

#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

namespace {

// A name added here must not contain a dash, because parse_pane_label ends the pane at the first
// one.
constexpr std::string_view pane_names[] = {"scenes",    "document",  "properties", "elements",
                                           "resources", "functions", "breakpoints"};

} // namespace

bool is_pane_name(std::string_view name) {
    return std::find(std::begin(pane_names), std::end(pane_names), name) != std::end(pane_names);
}

std::optional<PaneLabel> parse_pane_label(std::string_view label) {
    constexpr std::string_view prefix = "workspace-";
    if (label.size() < 10 || !label.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = label.substr(prefix.size());
    // The first dash after the prefix splits the label, so `workspace-scenes-a-b` gives the pane
    // `scenes` and the id `a-b`.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view pane = rest.substr(0, dash);
    if (!is_pane_name(pane))
        return std::nullopt;
    return PaneLabel{std::string(pane), std::string(rest.substr(dash + 1))};
}

bool is_pane_of_editor(std::string_view pane_label, std::string_view other) {
    const auto pane = parse_pane_label(pane_label);
    return pane && other == "editor-" + pane->id;
}

Result<void> require_shell_label(std::string_view label) {
    if (label != "shell")
        return fail("Recent projects are available on the Welcome page.");
    return {};
}

Result<void> require_product_window(std::string_view label) {
    if (label != "shell" && !label.starts_with("editor-"))
        return fail("Invalid product window");
    return {};
}

// `timeline-7` and `workspace-scenes-7` both give `editor-7`; a label of neither form, such as
// `shell`, comes back unchanged.
std::string session_label(std::string_view label) {
    if (label.size() >= 9 && label.starts_with("timeline-"))
        return "editor-" + std::string(label.substr(9));
    if (const auto pane = parse_pane_label(label))
        return "editor-" + pane->id;
    return std::string(label);
}

std::string replace_editor_label(std::string_view label) {
    std::string text(label);
    if (const std::size_t at = text.find("editor-"); at != std::string::npos)
        text.replace(at, 7, "timeline-");
    return text;
}

std::optional<std::string> first_app_window(App& app) {
    for (const std::string& label : app.platform.window_labels())
        if (label == "shell" || label.starts_with("editor-") || label.starts_with("toolbar-") ||
            label.starts_with("timeline-") || label.starts_with("workspace-"))
            return label;
    return std::nullopt;
}

std::optional<std::string> shell_or_editor_window(App& app) {
    for (const std::string& label : app.platform.window_labels()) {
        if (label != "shell" && !label.starts_with("editor-"))
            continue;
        // A failed visibility query counts as hidden, and the search goes on.
        if (auto visible = app.platform.is_visible(label); visible && *visible)
            return label;
    }
    return std::nullopt;
}

} // namespace kesmo::app
