#pragma once

// The scene, element, timeline, view and history tools, run on one locked
// session.

#include <string_view>

#include <kesmo/app/state/session.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// The tool's answer, or its failure text. Edits of a session opened for
// inspection are refused before anything else runs.
[[nodiscard]] Result<json::Value> run_domain_tool(Session& session, std::string_view name,
                                                  const json::Value& arguments);

} // namespace kesmo::app
