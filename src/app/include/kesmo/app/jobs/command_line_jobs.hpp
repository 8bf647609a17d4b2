#pragma once

// The jobs of the command-line modes: each opens its source project, does
// its work and answers whether it succeeded; the job thread of start-up
// turns that into the exit status.

#include <kesmo/app/jobs/command_line_modes.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

// The player runtime and the other files every export copies.
[[nodiscard]] Result<std::filesystem::path> export_runtime_folder(const App& app);

// `--export-html5`: the project published into a new folder, every
// resource kept. Fails with the open error, "Choose a new output folder"
// or the publish's error.
[[nodiscard]] Result<void> run_export_html5(const App& app, const ExportHtml5& job);

// Gives the command-line modes their jobs; the video modes are not there yet.
void register_command_line_jobs(App& app);

} // namespace kesmo::app
