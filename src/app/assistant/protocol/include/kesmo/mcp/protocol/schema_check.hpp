#pragma once

// The check of tool arguments against a catalogue schema: a validator for the
// part of JSON Schema the catalogue uses (type, enum, minimum, maximum,
// required, properties, additionalProperties, minItems, maxItems, items,
// minLength). It stops at the first violation and names it by its path
// ("arguments.changes.width").
//
// Integers are 32-bit: a number passes "integer" when it is a whole number
// from -2147483648 to 2147483647 ("5.0" and "5e0" included), and is then
// rewritten as plain digits ("5"), so that later steps read it as an integer.
// String lengths count UTF-16 code units.
//
// Messages:
//   "<path> must be <type>"                  wrong kind of value (null included)
//   "<path> must be one of the values listed in its enum"
//   "<path> must be >= <bound>", "<path> must be <= <bound>"
//   "<path>.<member> is required"
//   "<path>.<member> is not supported"       a member a closed object lacks
//   "<path> has too few items", "<path> has more than <count> items"
//   "<path> is too short"

#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::mcp {

// Checks `value` against `schema`; `path` names the value in messages. Integer
// members are normalised in place up to the first violation.
[[nodiscard]] Result<void> check_arguments_schema(json::Value& value, const json::Value& schema,
                                                  std::string_view path);

} // namespace kesmo::mcp
