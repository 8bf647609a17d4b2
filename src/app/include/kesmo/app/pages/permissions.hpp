#pragma once

// Which window may call which page command. Patterns match the whole
// label; "*" stands for any run of characters, none included.

#include <span>
#include <string_view>

namespace kesmo::app {

struct CommandGrant {
    std::span<const std::string_view> patterns;
    std::span<const std::string_view> commands;
};

// The grants, each command listed once.
[[nodiscard]] std::span<const CommandGrant> command_grants();

[[nodiscard]] bool label_matches(std::string_view pattern, std::string_view label);

// True when the name is one of the pages' commands.
[[nodiscard]] bool is_page_command(std::string_view command);

// True when the command is one of the pages' commands and the label matches
// one of its patterns.
[[nodiscard]] bool command_permitted(std::string_view label, std::string_view command);

} // namespace kesmo::app
