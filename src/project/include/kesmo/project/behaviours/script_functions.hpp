#pragma once

// User script functions: the document's `scripts` object, {functions: [...],
// current_id}, each function {id, type, uuid, name, params, content}, where
// `content` is the body without its braces and `type` the kind (0 a plain
// function, 1 to 5 the document, timeline, scene, element and preloader
// event handlers, whose parameters are always "doc", "e").
//
// Every change is checked before it is kept: the name must be an ASCII
// identifier that neither JavaScript nor the exported page's own script
// uses, the parameters distinct identifiers, and the whole function must
// parse with its body staying inside it.

#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

namespace script_messages {
inline constexpr std::string_view select_function = "Select a function";
inline constexpr std::string_view invalid_selection = "Invalid function selection";
inline constexpr std::string_view unknown_script = "Unknown script ID";
inline constexpr std::string_view invalid_parameter = "Invalid function parameter";
inline constexpr std::string_view no_script_id = "No available script ID";
inline constexpr std::string_view unknown_type = "Unknown function type";
inline constexpr std::string_view fixed_parameters = "Event handler parameters are fixed";
inline constexpr std::string_view expected_parameters = "Expected function parameters";
inline constexpr std::string_view bad_name =
    "Function name is reserved or is not a JavaScript identifier";
inline constexpr std::string_view bad_parameter = "Invalid or duplicate function parameter";
inline constexpr std::string_view name_taken = "Function name already exists";
inline constexpr std::string_view invalid_scripts = "Invalid script functions";
inline constexpr std::string_view unknown_operation = "Unknown script operation";
} // namespace script_messages

// Whether a text is an ASCII JavaScript identifier.
[[nodiscard]] bool is_script_identifier(std::string_view text);

// Whether a word is reserved in function and parameter names (the
// language's reserved words, "eval" and "arguments").
[[nodiscard]] bool is_reserved_script_word(std::string_view word);

// Whether a function may be named so: an identifier, no reserved word and
// none of the names the exported page's script defines.
[[nodiscard]] bool is_usable_function_name(std::string_view name);

// The checks a function passes before it is kept, for functions that come
// from a file: the name, the parameters (distinct identifiers, no reserved
// word) and the syntax of the whole function, with their messages.
[[nodiscard]] Result<void> check_script_function(std::string_view name,
                                                 const std::vector<std::string>& params,
                                                 std::string_view content);

// Runs one of "list_function_pane", "list_scripts", "list_function_source",
// "add_script", "add_typed_script", "update_script", "remove_script" and
// "remove_functions" on the document and gives its value. A failure may
// leave the document half changed; the edit that runs it is dropped then.
[[nodiscard]] Result<json::Value> script_function_operation(json::Value& document,
                                                            std::string_view operation,
                                                            const json::Value& arguments);

} // namespace kesmo::project
