#pragma once

// The named rules the semantic checks of the tools are built from.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::mcp::rules {

[[nodiscard]] inline bool given(const json::Value& object, std::string_view member) {
    return object.find(member) != nullptr;
}

// Of the members exactly one is given, else "give exactly one of a, b or c".
[[nodiscard]] Result<void> exactly_one_of(const json::Value& object,
                                          std::initializer_list<std::string_view> members);

// `changes` is an object with a member, else "changes names no property to
// change".
[[nodiscard]] Result<void> changes_present(const json::Value& arguments);

// The member, when given, is a local absolute path outside Kesmo Studio's
// own data and settings folders. `name` names it in the message.
[[nodiscard]] Result<void> path_rule(const json::Value& object, std::string_view member,
                                     std::string_view name);

// The file name of the path ends in one of the extensions (ASCII case
// ignored), else the message.
[[nodiscard]] Result<void> extension_rule(std::string_view path,
                                          std::span<const std::string_view> extensions,
                                          std::string_view message);

enum class Schemes { http_or_https, https_only };

// The member, when given, is an absolute http or https URL with a host.
[[nodiscard]] Result<void> web_url_rule(const json::Value& object, std::string_view member,
                                        std::string_view name, Schemes schemes);

// The scheme of an address that runs code where a browser opens it
// ("javascript", "vbscript" or "data", in lower case, read as a browser
// reads a scheme), or nothing.
[[nodiscard]] std::optional<std::string> code_scheme(std::string_view address);

// Listener targets, events and actions.
[[nodiscard]] Result<void> listener_target_rule(const json::Value& target);
[[nodiscard]] Result<void> event_rule(const json::Value& target, const json::Value* event);
[[nodiscard]] Result<void> action_rule(const json::Value& object);
[[nodiscard]] Result<void> action_list_rule(const json::Value* actions, std::string_view name);

} // namespace kesmo::mcp::rules
