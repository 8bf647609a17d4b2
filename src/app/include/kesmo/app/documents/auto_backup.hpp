#pragma once

// Changed documents are backed up beside their project file at the
// preferred interval; a backup goes once nothing is unsaved.

#include <chrono>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// The interval: KESMO_TEST_BACKUP_INTERVAL_MS when set, else the
// preferences' minutes.
[[nodiscard]] Clock::Duration backup_interval(App& app);

// One pass at the app clock's now: every document with a locked project file
// whose checkpoint is an interval old is taken; a changed one is backed up,
// an unchanged one loses its backup. Writes with only the project file's
// lock held; failures go to standard error. Nothing while backups are off.
void auto_backup_pass(App& app);

// Passes until the runtime stops; started on a thread the runtime joins.
void auto_backup_loop(App& app);

} // namespace kesmo::app
