#pragma once

// An application for the dispatcher's tests. Its executor answers
//   close_project    by throwing std::runtime_error("the disk went away")
//   save_package     by throwing something that is not an exception
//   save_project     with the failure text "Cannot save here"
//   get_scene_image  with a result of its own: a text and an image
//   any other tool   with the result "ran <name> <arguments as compact JSON>"
// and records every call. The resource methods answer empty lists; reading
// "kesmo://project" answers no contents, any other URI -32002.

#include <string>
#include <vector>

#include <kesmo/mcp/protocol/dispatch.hpp>

namespace kesmo::mcp::testing {

class FakeApplication : public Application {
public:
    ToolOutcome execute_tool(std::string_view name, const json::Value& arguments) override;
    json::Value list_resources() override;
    json::Value resource_templates() override;
    std::expected<json::Value, RpcError> read_resource(const json::Value& params) override;

    // "<name> <arguments>" of every call, in order.
    std::vector<std::string> calls;
};

} // namespace kesmo::mcp::testing
