#pragma once

// Calls into a document's windows: the workspace's native events, the
// editor refreshes, and the round trip through the main thread.

#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// Evaluates window.kesmoWorkspace?.nativeEvent(<event>) in the window.
[[nodiscard]] Result<void> workspace_native_event(App& app, const std::string& label,
                                                  const json::Value& event);

// window.refreshEditor?.() in the other windows of the caller's document,
// or of every document; evaluation errors are ignored.
void refresh_document_windows(App& app, const std::string& label);
void refresh_all_editor_windows(App& app, const std::string& label);
// Returns once the main thread has handled what was queued before.
void sync_window_round_trip(App& app, const std::string& label);

} // namespace kesmo::app
