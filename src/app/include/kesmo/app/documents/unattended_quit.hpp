#pragma once

// A quit that nobody can answer the save questions of: without a display
// the system's quit (SIGINT, SIGTERM) ends the program at once, and every
// unsaved document is kept as a backup beside its project, which the next
// opening of that project offers.

#include <string>
#include <vector>

#include <kesmo/app/documents/auto_backup.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// The line that names what became of one document:
// "Kesmo Studio: the unsaved changes of <path> are kept in <backup>; opening
// the project offers them", "Kesmo Studio: cannot keep the unsaved changes
// of <path>: <error>", or "Kesmo Studio: Untitled (<label>) was never saved
// and is not kept".
[[nodiscard]] std::string kept_document_line(const KeptDocument& document);

// Keeps every unsaved document, writes one line for each to standard error,
// and ends the program: with 0, or with 1 when a backup could not be
// written. A quit that arrives meanwhile does nothing: the first ends the
// program as soon as the backups are written.
void quit_unattended(App& app);

} // namespace kesmo::app
