#pragma once

// The rules on tool arguments that the schemas cannot say: members that
// exclude or need each other, absolute paths and their extensions, web
// addresses, the parameters an action takes, the events a listener target
// takes, the export settings, and the script checks. They read only the
// arguments, which have passed the schema check, never the project, the
// disk or the network.
//
// Paths are also refused inside Kesmo Studio's own data and settings
// folders ("<member> must not be inside Kesmo Studio's own data and settings
// folders"): the settings hold the endpoint's token.

#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::mcp {

// The first rule of the tool that the arguments break, as its message; tools
// without rules pass.
[[nodiscard]] Result<void> check_tool_arguments(std::string_view tool,
                                                const json::Value& arguments);

// The refusal of a path that is not local and absolute: "<name> must be a
// local absolute path, such as /home/name/Projects/name".
[[nodiscard]] std::string absolute_path_refusal(std::string_view name);

} // namespace kesmo::mcp
