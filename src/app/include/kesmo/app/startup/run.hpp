#pragma once

// Runs Kesmo for what its command line asked.

#include <kesmo/app/startup/command_line.hpp>

namespace kesmo::app {

// Returns the process's exit status: 0 after the snapshot is written or the
// usage or version is printed (on standard output), 101 when start-up stops
// on a fatal error (its message on standard error).
[[nodiscard]] int run(const CommandLine& command_line);

} // namespace kesmo::app
