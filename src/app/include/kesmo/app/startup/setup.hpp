#pragma once

// The start-up steps of the interactive application once the event loop is
// ready: the settings, the preferences, the threads that run for the life of
// the process, the first-launch agreement and the welcome window.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/startup/command_line.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// Once, on the main thread, when the event loop is ready. Fails when the
// application data folder or the path of backup-settings.json is unknown,
// when the agreement window cannot be built, or when the welcome window
// cannot.
[[nodiscard]] Result<void> setup_app(App& app, StartupContext context);

// The welcome window "shell", the endpoint step and the first launch.
[[nodiscard]] Result<void> open_shell_window(App& app, std::vector<std::string> launch_paths);

// The application whose setup step ran first in this process, or null
// before that; the system's quit question reads it.
[[nodiscard]] App* registered_app_handle();

// Sets where a video export also looks for its encoder, once, in every
// mode; fails when the application data folder is unknown.
[[nodiscard]] Result<void> locate_video_encoder();

// tools/ffmpeg in the application data folder, where a video export also
// looks for its encoder; set by locate_video_encoder.
[[nodiscard]] std::optional<std::filesystem::path> extra_ffmpeg_location();

} // namespace kesmo::app
