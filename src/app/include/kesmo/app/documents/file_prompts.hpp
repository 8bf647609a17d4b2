#pragma once

// Questions about files and documents are shown by the window's own page
// (`window.kesmoFileQuestion`); the asker waits for `answer_file_prompt`.

#include <optional>
#include <string>

#include <kesmo/app/shell/app.hpp>

namespace kesmo::app {

struct PromptAnswer {
    std::string choice;
    std::optional<json::Value> destination; // project-destination only (Save As)
    std::optional<std::string> backup_path;
};

// Shows a question with the given members (plus `token` and `kind`) and
// waits until it is answered or the window is gone ("Cancel"). Fails with
// "A file confirmation is already open" or the shell's evaluation text.
[[nodiscard]] Result<PromptAnswer> show_file_question(App& app, const std::string& window,
                                                      const std::string& kind,
                                                      json::Object members);
// The same with the one member `name`; gives the chosen button.
[[nodiscard]] Result<std::string> ask_file_question(App& app, const std::string& window,
                                                    const std::string& kind,
                                                    const std::string& name);

// The page command: "Expired file confirmation", "Invalid answer",
// "sending on a closed channel". Destinations (Save As) wait for the save
// commands and are refused as "Invalid answer" until then.
[[nodiscard]] Result<json::Value> answer_file_prompt(App& app, const std::string& label,
                                                     const std::string& token,
                                                     const std::string& choice,
                                                     bool with_destination);

} // namespace kesmo::app
