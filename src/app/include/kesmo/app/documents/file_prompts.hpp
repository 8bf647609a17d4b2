#pragma once

// Questions about files and documents are shown by the window's own page
// (`window.kesmoFileQuestion`); the asker waits for `answer_file_prompt`.

#include <functional>
#include <optional>
#include <string>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

struct PromptAnswer {
    std::string choice;
    std::optional<json::Value> destination; // project-destination only (Save As)
    std::optional<std::string> backup_path;
    // A confirmed overwrite: the replaced project's `disk_state_token` then.
    std::optional<std::string> overwrite_revision;
};

// Shows a question with the given members (plus `token` and `kind`) and
// waits until it is answered, or the window is gone or the runtime stops
// ("Cancel"). Fails with
// "A file confirmation is already open" or the shell's evaluation text.
[[nodiscard]] Result<PromptAnswer> show_file_question(App& app, const std::string& window,
                                                      const std::string& kind,
                                                      json::Object members);
// A question that a window shows from the start: `show` gets {"kind",
// "token"} for its page and builds it; the wait is show_file_question's.
[[nodiscard]] Result<PromptAnswer>
ask_in_new_window(App& app, const std::string& window, const std::string& kind,
                  const std::function<Result<void>(const json::Value& question)>& show);
// The same with the one member `name`; gives the chosen button.
[[nodiscard]] Result<std::string> ask_file_question(App& app, const std::string& window,
                                                    const std::string& kind,
                                                    const std::string& name);

// Answers the question pending in the window "Cancel", as its page would;
// nothing when none is or it has its answer. The application's window
// events call it as a window is destroyed.
void cancel_file_question(App& app, const std::string& window);

// The page command: "Expired file confirmation", "Invalid answer",
// "sending on a closed channel". A Save As destination that names an
// existing project answers "confirm-overwrite" and keeps the question open
// for the user's "Yes" or "No"; "Yes" refuses a project that is open with
// "Cannot overwrite a project that is currently open.".
[[nodiscard]] Result<json::Value> answer_file_prompt(App& app, const std::string& label,
                                                     const std::string& token,
                                                     const std::string& choice,
                                                     const std::optional<json::Value>& destination);

} // namespace kesmo::app
