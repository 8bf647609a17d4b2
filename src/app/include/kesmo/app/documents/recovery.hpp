#pragma once

// A loose project with a backup beside it opens through the recovery
// window, which asks whether to open the backup, the saved project or both.
// The window's request keeps the project locked until it is answered.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/shared.hpp>
#include <kesmo/project/files/project_lock.hpp>

namespace kesmo::app {

// The labels of recovery windows begin with it.
inline constexpr std::string_view recovery_prefix = "recovery-";

// Builds the window `recovery-<id>` for the locked project; no session yet.
[[nodiscard]] Result<void> ask_recovery(App& app,
                                        std::shared_ptr<Shared<project::ProjectFileState>> file);

// The recovery window that waits for the project at that path, if any.
[[nodiscard]] std::optional<std::string> pending_recovery_window(App& app,
                                                                 const std::filesystem::path& path);
[[nodiscard]] bool recovery_dialog_pending(App& app, const std::filesystem::path& path);

// "cancel" opens nothing and keeps the files; "saved" opens the saved
// project and clears the recovery data; "backup" opens the backup, marked as
// such, and keeps it; "both" opens the saved project and the backup (the
// latter without a file of its own), then clears the recovery data. The
// window closes. "This dialog has closed" without a request,
// "Unknown recovery choice" for another choice.
[[nodiscard]] Result<void> choose_recovery(App& app, const std::string& label,
                                           const std::string& choice);

} // namespace kesmo::app
