#pragma once

// The jobs of the command-line modes: each opens its source project, does
// its work and answers whether it succeeded; start-up turns that into the
// exit status. They need the program's resources and nothing of the
// interactive application.

#include <kesmo/app/jobs/command_line_modes.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

// The player runtime and the other files every export copies.
[[nodiscard]] Result<std::filesystem::path> export_runtime_folder(const AppPaths& paths);
[[nodiscard]] Result<std::filesystem::path> export_runtime_folder(const App& app);

// `--export-html5`: the project published into a new folder, every
// resource kept. Fails with the open error, "Choose a new output folder"
// or the publish's error.
[[nodiscard]] Result<void> run_export_html5(const AppPaths& paths, const ExportHtml5& job);

// The job of a mode; the video modes answer that they are not there yet.
[[nodiscard]] Result<void> run_command_line_job(const AppPaths& paths, const CommandLineMode& mode);

} // namespace kesmo::app
