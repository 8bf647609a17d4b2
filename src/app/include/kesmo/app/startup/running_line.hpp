#pragma once

// The line that tells a person who started Kesmo that it is running, and
// where to reach it: the way it runs, its settings file and data folder,
// and the assistant endpoint's address with the discovery record that
// kesmo-mcp reads.

#include <string>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// For example "Kesmo Studio: running headless (no display); settings
// /h/.local/share/Brenx/Kesmo Studio/Kesmo Studio.ini; data
// /h/.local/share/com.brenx.kesmo; assistant endpoint
// http://127.0.0.1:56789/mcp, discovery record /h/.local/share/Brenx/Kesmo
// Studio/mcp-server.json; Ctrl-C or SIGTERM quits" (one line, no line end).
[[nodiscard]] std::string running_line(App& app);

} // namespace kesmo::app
