#pragma once

// The floating toolbar windows of a document window, as far as others need
// them: whether one of them holds the focus.

#include <array>
#include <string>
#include <string_view>

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app {

inline constexpr std::array<std::string_view, 4> toolbar_names = {"File", "Edit", "Insert",
                                                                  "Modify"};

// True when `window` is a document window ("editor-<id>") and one of its
// toolbar windows ("toolbar-<name>-<id>") is there and focused; a focus query
// that fails counts as not focused.
[[nodiscard]] bool toolbar_window_focused(const Platform& platform, std::string_view window);

} // namespace kesmo::app
