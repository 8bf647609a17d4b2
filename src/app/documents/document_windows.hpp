#pragma once

// The windows of open documents as the document concerns share them: the one
// in front, making one active, label lists, and the decimal ids in labels.

#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// The active frame when its window still exists, else "shell".
[[nodiscard]] std::string front_window(App& app);
// Makes the window the active frame, restored and focused.
[[nodiscard]] Result<void> set_active_frame(App& app, const std::string& label);
void remove_label(std::vector<std::string>& list, const std::string& label);
// Digits only, at least one.
[[nodiscard]] bool is_decimal(std::string_view text);

} // namespace kesmo::app
