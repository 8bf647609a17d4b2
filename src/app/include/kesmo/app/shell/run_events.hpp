#pragma once

// The application's run events: an exit request is held back while a
// document is open and not closing (close all documents asks to save),
// files handed over by the system join the launch queue, and the main
// window's placement is kept when the application ends.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

void handle_run_event(App& app, bool interactive, RunEvent& event);

// The local path of a file URL ("file:///a/b%20c" or with the host
// "localhost"), the path percent-decoded once; none for other URLs, for
// malformed escapes and for a path holding NUL.
[[nodiscard]] std::optional<std::string> file_url_path(std::string_view url);

// Whether the system's quit may go ahead now. Never waits for the session
// map: a map held by another thread counts as open documents. When it
// answers false, close all documents has been started.
enum class QuitAnswer { now, cancel };
[[nodiscard]] QuitAnswer should_terminate(App* app);

// Close all documents on the runtime; a failure prints
// "Cannot close all projects: " and the application stays open. Where the
// unattended quit is filled in, it runs instead.
void exit_request_task(App& app);
// The same for a document window's close button: "Closing Kesmo Studio: ".
void close_button_quit_task(App& app);

} // namespace kesmo::app
