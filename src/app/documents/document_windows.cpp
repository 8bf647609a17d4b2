#include "document_windows.hpp"

#include <algorithm>

namespace kesmo::app {

namespace fs = std::filesystem;

std::string front_window(App& app) {
    if (auto active = *lock_shared(app.states.get<ActiveFrame>().shared);
        active && app.platform.has_window(*active))
        return *active;
    return "shell";
}

void remove_label(std::vector<std::string>& list, const std::string& label) {
    std::erase(list, label);
}

Result<void> set_active_frame(App& app, const std::string& label) {
    *lock_shared(app.states.get<ActiveFrame>().shared) = label;
    (void)app.platform.unminimize(label);
    return app.platform.focus(label);
}

bool is_decimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace kesmo::app
