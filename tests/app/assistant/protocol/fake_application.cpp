/*
 * Supplies the scripted answers the dispatcher tests rely on, chosen by comparing the tool name or
 * the resource URI. The only state is the growing list of calls, which the resource methods leave
 * untouched.
 */
#include "fake_application.hpp"

#include <stdexcept>

namespace kesmo::mcp::testing {

ToolOutcome FakeApplication::execute_tool(std::string_view name, const json::Value& arguments) {
    const std::string call = std::string(name) + " " + json::write_compact(arguments);
    // Recorded before any branch, so calls that go on to throw or fail are listed too.
    calls.push_back(call);
    if (name == "close_project")
        throw std::runtime_error("the disk went away");
    // An int does not derive from std::exception, so only a catch-all handler can stop it.
    if (name == "save_package")
        throw 42;
    if (name == "save_project")
        return fail("Cannot save here");
    if (name == "get_scene_image")
        return json::Value(json::Object{
            {"content",
             json::Array{
                 json::Object{{"text", "{}"}, {"type", "text"}},
                 json::Object{{"data", "AAAA"}, {"mimeType", "image/jpeg"}, {"type", "image"}}}},
            {"isError", false}});
    return tool_result("ran " + call, false);
}

json::Value FakeApplication::list_resources() {
    return json::Object{{"resources", json::Array{}}};
}

json::Value FakeApplication::resource_templates() {
    return json::Object{{"resourceTemplates", json::Array{}}};
}

std::expected<json::Value, RpcError> FakeApplication::read_resource(const json::Value& params) {
    const json::Value* uri = params.find("uri");
    // The type is tested before the text is read; a missing or non-string uri ends in the same
    // error as an unknown one.
    if (uri != nullptr && uri->is_string() && uri->as_string() == "kesmo://project")
        return json::Value(json::Object{{"contents", json::Array{}}});
    return std::unexpected(RpcError{-32002, "Resource not found"});
}

} // namespace kesmo::mcp::testing
