#pragma once

// The checks of a script function given by an assistant (`add_script`, and
// `changes` of `update_script`): its name and parameters must be JavaScript
// identifiers that are not reserved words, and its body must not break the
// exported page's script through an unbalanced bracket or an unterminated
// string, template literal or block comment. The body check is a
// conservative scanner, not a parser: where it cannot tell what a "/"
// means, it accepts the body.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::mcp {

// Checks the members `name`, `params` and `body` of an object; a missing
// member is not checked. Messages:
//   "name <name> is not a JavaScript identifier, or is a reserved word or a
//    name of the exported page"
//   "parameter <parameter> is not a JavaScript identifier, or is a reserved word"
//   "parameter <parameter> is repeated"
//   "body has <problem>, which would break the exported page"
[[nodiscard]] Result<void> check_script(const json::Value& script);

// The problem the scanner finds in a body (UTF-8), or nothing: "an
// unterminated <quote> string", "an unterminated template literal", "an
// unterminated /* comment", "a <c> that is not closed", "a <c> that closes
// nothing".
[[nodiscard]] std::optional<std::string> find_script_body_problem(std::string_view body);

} // namespace kesmo::mcp
