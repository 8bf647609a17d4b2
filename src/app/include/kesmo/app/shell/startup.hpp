#pragma once

// Assembling the application after the command-line scan: state objects,
// the setup step, the first-launch agreement and the welcome window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/command_line.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

using NextStep = std::function<Result<void>(App&)>;

// The state objects in their fixed order; Launches only when interactive.
void register_state_objects(App& app, bool interactive);

// What start-up hands the platform before the event loop runs: the state
// objects, the focus tracking of the launch queue (interactive only), the
// reload of ended pages and the command dispatcher behind the permission
// table.
void assemble_application(App& app, bool interactive);

// Once, on the main thread, when the event loop is ready. Fails when the
// application data folder or the path of backup-settings.json is unknown,
// when the agreement window cannot be built, or when the welcome window
// cannot.
[[nodiscard]] Result<void> setup_app(App& app, StartupContext context);

// The welcome window "shell", the endpoint step and the first launch.
[[nodiscard]] Result<void> open_shell_window(App& app, std::vector<std::string> launch_paths);

// Builds the welcome window "shell" at its saved placement and shows it:
// at the start, and again when a launch finds the program without it.
[[nodiscard]] Result<void> show_welcome_window(App& app);

// SHA-256 of the text with every CR before an LF removed, in lower-case hex.
[[nodiscard]] std::string agreement_digest(std::string_view text);

// Gives the next step back when nothing needs asking (also after storing
// the digest when `accept_unasked`, the command line's --accept-agreement,
// accepts it); otherwise opens the agreement window and parks the step in
// Gate.
[[nodiscard]] Result<std::optional<NextStep>> check_first_launch_agreement(App& app, NextStep next,
                                                                           bool accept_unasked);

// The agreement window's answer: acceptance stores the digest as
// "Kesmo/AcceptedLicenseDigest" and goes on with the start-up; refusal ends
// the application with status 0. Null when nothing is pending.
[[nodiscard]] Result<json::Value> answer_license_agreement(App& app, bool accept);
void agreement_window_events(App& app, const std::string& label, const WindowEvent& event);

// The application whose setup step ran first in this process, or null
// before that; the system's quit question reads it.
[[nodiscard]] App* registered_app_handle();

// tools/ffmpeg in the application data folder, where a video export also
// looks for its encoder; set by the first setup step.
[[nodiscard]] std::optional<std::filesystem::path> extra_ffmpeg_location();

// Installs the process's signal watch: SIGINT and SIGTERM become exit
// requests of the platform, whichever thread they land on. Call before the
// application starts its threads, so that they leave the signals alone.
void watch_exit_signals(Platform& platform);

// app_main after the scan, on the given platform: builds the application,
// runs the event loop and answers the exit status. In the interactive mode
// a second instance hands its launch over to the first and ends with 0.
[[nodiscard]] int run_application(Platform& platform, const StartupContext& context);

} // namespace kesmo::app
