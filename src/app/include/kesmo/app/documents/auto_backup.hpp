#pragma once

// Changed documents are backed up beside their project file at the
// preferred interval; a backup goes once nothing is unsaved.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// What keeping one open document's unsaved changes gave.
struct KeptDocument {
    std::string name; // the project file's path, or "Untitled (<label>)"
    // Where its changes are kept; none for a project that never had a file,
    // which nothing on disk can hold.
    std::optional<std::filesystem::path> backup;
    Result<void> written;
};

// Backs up, now and whatever the preferences say, every open document
// whose family has unsaved changes, in document order; a project that never
// had a file is listed, changed or not. The errors of the merge of related
// documents and of the backup.
[[nodiscard]] std::vector<KeptDocument> keep_unsaved_documents(App& app);

// Passes until the runtime stops; started on a thread the runtime joins.
void auto_backup_loop(App& app);

} // namespace kesmo::app
