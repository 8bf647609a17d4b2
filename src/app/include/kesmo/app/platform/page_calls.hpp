#pragma once

// A page's command call on its way to the dispatcher, the same on every
// platform: the refusals the shell answers itself, and the one road by which
// an admitted call reaches the handler.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app {

inline constexpr std::size_t max_command_argument_bytes = std::size_t{64} << 20;
inline constexpr std::string_view malformed_command_call = "Malformed command call";
inline constexpr std::string_view oversized_command_arguments =
    "Command arguments are larger than 64 MiB";

// "Command <name> is not allowed in window <label>"
[[nodiscard]] std::string command_not_allowed(std::string_view command, std::string_view label);
// "Command <name> not found"
[[nodiscard]] std::string command_not_found(std::string_view command);

// A call's argument text as a page sends it: a JSON object of at most
// 64 MiB. Fails with the shell's text for anything else.
[[nodiscard]] Result<void> check_command_arguments(std::string_view text);

// `admit` first, then `handle` (false: no such command); each refusal
// answers the call at once.
void deliver_page_call(const std::function<Admission(const Invocation&)>& admit,
                       const std::function<bool(Invocation)>& handle, Invocation invocation);

} // namespace kesmo::app
