#pragma once

// A quit that nobody can answer the save questions of: without a display
// the system's quit (SIGINT, SIGTERM) must not end the program over unsaved
// work, nor leave it running without a word.

#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// One line per open document with unsaved changes, in document order:
// "Kesmo Studio stays open: <path, or Untitled (<label>)> has unsaved
// changes; save or close it, then quit again".
[[nodiscard]] std::vector<std::string> unsaved_document_lines(App& app);

// Writes those lines to standard error and leaves everything open; with
// none, closes all documents (none asks anything) and the program ends.
void quit_unattended(App& app);

} // namespace kesmo::app
