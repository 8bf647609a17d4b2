#pragma once

// The JavaScript check of a user function's text (tree-sitter with the
// JavaScript grammar compiled into the build).
//
// The check is a parse, not a compile: what needs scope analysis (`break`
// outside a loop, `let` declared twice in a block, `await` outside an async
// function, bad regular-expression flags) passes. JSX, which the grammar
// reads and browsers do not, is refused.

#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

namespace script_syntax_messages {
inline constexpr std::string_view invalid_function = "Invalid JavaScript function: ";
inline constexpr std::string_view escaped_body = "The body must stay inside its function";
inline constexpr std::string_view too_deep =
    "Invalid JavaScript function: The function nests too deeply to check";
} // namespace script_syntax_messages

// Fails with "Invalid JavaScript function: Unexpected syntax at line L
// column C" (both from 1, the column in characters, of the first damaged or
// missing piece or JSX node in the text), or with "The body must stay inside
// its function" when the text is not one statement that ends where the text
// ends, or with "Invalid JavaScript function: The function nests too deeply
// to check" when its parse would pass 40,000 open constructs.
[[nodiscard]] Result<void> check_function_syntax(std::string_view function_text);

} // namespace kesmo::project
