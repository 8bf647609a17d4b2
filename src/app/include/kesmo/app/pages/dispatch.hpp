#pragma once

// The one handler of the pages' commands: matches the name, decides where
// the command runs (at once on the main thread, or as a task on the
// runtime's workers), decodes its inputs in their declared order and
// answers the page with the body's value or error text.

#include <any>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/pages/arguments.hpp>
#include <kesmo/app/platform/platform.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

enum class CommandThread { main, task };

struct CommandInput {
    // Inputs that are not JSON arguments.
    enum class Kind { window, app, session_map, argument };
    Kind kind = Kind::argument;
    std::string_view key;
    args::Decoder read = nullptr;
    bool optional = false;
};

// What a body receives: the calling window, the application and the
// decoded JSON arguments by key (an optional one missing or null is empty).
struct CommandCall {
    App& app;
    std::string command;
    std::string label;
    std::vector<std::pair<std::string_view, std::any>> arguments;

    [[nodiscard]] const std::any& argument(std::string_view key) const;
    template <class T>
    [[nodiscard]] std::optional<T> get(std::string_view key) const {
        const std::any& value = argument(key);
        if (!value.has_value())
            return std::nullopt;
        return std::any_cast<T>(value);
    }
};

using CommandBody = std::function<Result<json::Value>(CommandCall&)>;

struct CommandSpec {
    std::string_view name;
    CommandThread thread;
    std::vector<CommandInput> inputs;
};

// The 69 commands of the pages.
[[nodiscard]] std::span<const CommandSpec> command_specs();
[[nodiscard]] const CommandSpec* find_command(std::string_view name);

// Decodes the inputs in their order; the first failure gives the page's
// "invalid args `<key>` for command `<name>`: ..." text.
[[nodiscard]] Result<CommandCall> decode_command(App& app, const CommandSpec& spec,
                                                 const Invocation& invocation);

// Fills in a command's body (register_page_commands fills in every body that
// is built); a command without one answers "<name> is not available yet".
void set_command_body(App& app, std::string_view name, CommandBody body);

// False, with the invocation unanswered, for a name that is no command.
bool dispatch_invoke(App& app, Invocation invocation);

} // namespace kesmo::app
