#pragma once

// The timeline and behaviour tools. The listings the model answers from the
// document alone are read here; every other name answers "Unknown domain
// tool <name>" until the editor's operations run them.

#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// `document` is the session's document view (the manifest's `document`),
// a copy the listing may read as it likes.
[[nodiscard]] Result<json::Value>
run_behaviour_tool(std::string_view name, const json::Value& arguments, json::Value document);

} // namespace kesmo::app
