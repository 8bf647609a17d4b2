#include <kesmo/app/pages/toolbar_window.hpp>

namespace kesmo::app {

bool toolbar_window_focused(const Platform& platform, std::string_view window) {
    constexpr std::string_view prefix = "editor-";
    if (!window.starts_with(prefix))
        return false;
    const std::string_view id = window.substr(prefix.size());
    for (std::string_view name : toolbar_names) {
        const std::string label = "toolbar-" + std::string(name) + "-" + std::string(id);
        if (platform.has_window(label) && platform.is_focused(label).value_or(false))
            return true;
    }
    return false;
}

} // namespace kesmo::app
