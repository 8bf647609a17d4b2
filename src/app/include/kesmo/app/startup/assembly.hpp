#pragma once

// The composition root: the application assembled after the command-line
// scan (its state objects, services, page commands and the handlers the
// platform calls), run on the platform start-up chose.

#include <kesmo/app/startup/command_line.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// The state objects in their fixed order; Launches only when interactive.
void register_state_objects(App& app, bool interactive);

// What start-up hands the platform before the event loop runs: the state
// objects, the focus tracking of the launch queue (interactive only), the
// reload of ended pages and the command dispatcher behind the permission
// table.
void assemble_application(App& app, bool interactive);

// Installs the process's signal watch: SIGINT and SIGTERM become exit
// requests of the platform, whichever thread they land on. Call before the
// application starts its threads, so that they leave the signals alone.
void watch_exit_signals(Platform& platform);

// app_main after the scan, on the given platform: builds the application,
// runs the event loop and answers the exit status. In the interactive mode
// a second instance hands its launch over to the first and ends with 0.
[[nodiscard]] int run_application(Platform& platform, const StartupContext& context);

} // namespace kesmo::app
