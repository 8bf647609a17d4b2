#pragma once

// The launch queue: projects handed over by the first launch, the system, a
// second launch and a reopen, drained one entry at a time once the welcome
// window exists, and not while close all documents runs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// The first launch's paths go to the front; the queue becomes ready.
void push_first_launch(App& app, std::vector<std::string> paths);
// A launch from outside goes to the back, also without paths.
void push_launch(App& app, std::vector<std::string> paths);
// Starts a drain on the blocking pool when the queue is ready, not draining,
// not empty and close all documents is not running.
void spawn_launch_drain(App& app);
// The drain itself: takes entries until none is left or the busy flag is set.
void launch_drain(App& app);
// The end of close all documents: clears the busy flag, then drains again.
void release_launch_drain(App& app, bool exiting);
// Remembers the window that gained the focus last.
void record_focused_label(App& app, const std::string& label, const WindowEvent& event);

// The filter of launch paths, shared by the command line and the launches a
// second instance hands over: after "--" every argument is a path; "--" itself sets the flag;
// an argument whose first character is "-" is dropped; any other is a path.
[[nodiscard]] std::optional<std::string> launch_path_arguments(bool& after_separator,
                                                               const std::string& argument);

// A project file by its extension, "kesmo" or "kesmopack" in any ASCII case.
[[nodiscard]] bool is_project_file(const std::filesystem::path& path);

// A project dropped on a window opens on the blocking pool (opening reads
// files and may ask questions); a failure is reported to the user.
void open_dropped_project(App& app, const std::string& path);

// A second launch: its arguments (the program's path first) filtered to
// paths, each joined onto its working folder, queued as one launch.
void second_launch_handler(App& app, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_folder);

} // namespace kesmo::app
