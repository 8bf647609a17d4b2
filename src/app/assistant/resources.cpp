#include <array>

#include <kesmo/app/assistant/executor.hpp>

namespace kesmo::app {

namespace {

struct Fixed {
    std::string_view key, name, description, tool;
};
constexpr std::array<Fixed, 4> fixed_resources{{
    {"project", "Current Project Info",
     "Project settings, scenes and breakpoints, as get_project_info returns them",
     "get_project_info"},
    {"scenes", "Scene List", "Every main scene, as list_scenes returns them", "list_scenes"},
    {"resources", "Project Resources", "Every project resource, as list_resources returns them",
     "list_resources"},
    {"scripts", "JS Functions", "Every JavaScript function, as list_scripts returns them",
     "list_scripts"},
}};

struct Template {
    std::string_view key, name, description, tool;
};
constexpr std::array<Template, 3> scene_templates{{
    {"scene", "Scene Data", "Native data of a main scene, by scene ID", "get_native_scene_data"},
    {"elements", "Scene Elements", "Element rows of a main scene, as list_elements returns them",
     "list_elements"},
    {"timelines", "Scene Timelines", "Native timeline data of a main scene, by scene ID",
     "get_native_timeline_data"},
}};

json::Value resource_entry(std::string uri, std::string name, std::string description) {
    return json::Object{{"description", std::move(description)},
                        {"mimeType", "application/json"},
                        {"name", std::move(name)},
                        {"uri", std::move(uri)}};
}

// A decimal 1 to 2147483647 with an optional sign, white space around it
// allowed.
std::optional<std::int64_t> scene_number(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative || value < 1 || value > 2147483647)
        return std::nullopt;
    return value;
}

} // namespace

json::Value list_mcp_resources(mcp::Application& application) {
    json::Array entries;
    for (const Fixed& row : fixed_resources)
        entries.push_back(resource_entry("kesmo://" + std::string(row.key), std::string(row.name),
                                         std::string(row.description)));
    const mcp::ToolText scenes =
        mcp::read_tool_result(mcp::run_tool_guarded(application, "list_scenes", json::Object{}));
    auto rows = scenes.is_error ? Result<json::Value>(fail("")) : json::parse(scenes.text);
    if (rows && rows->is_array()) {
        for (const json::Value& row : rows->as_array()) {
            const json::Value* id = row.find("scene_id");
            const json::Value* name = row.find("name");
            const auto number = id != nullptr && id->is_number() ? id->as_integer() : std::nullopt;
            if (!number || *number < 0 || name == nullptr || !name->is_string())
                continue;
            const std::string scene = std::to_string(*number);
            const std::string label = "\"" + name->as_string() + "\" (ID " + scene + ")";
            entries.push_back(resource_entry("kesmo://scene/" + scene, "Scene " + label,
                                             "Native data of scene " + label));
            entries.push_back(resource_entry(
                "kesmo://elements/" + scene, "Elements of scene " + label,
                "Element rows of scene " + label + ", as list_elements returns them"));
            entries.push_back(resource_entry("kesmo://timelines/" + scene,
                                             "Timelines of scene " + label,
                                             "Native timeline data of scene " + label));
        }
    }
    return json::Object{{"resources", std::move(entries)}};
}

json::Value mcp_resource_templates() {
    json::Array entries;
    for (const Template& row : scene_templates)
        entries.push_back(
            json::Object{{"description", row.description},
                         {"mimeType", "application/json"},
                         {"name", row.name},
                         {"uriTemplate", "kesmo://" + std::string(row.key) + "/{scene_id}"}});
    return json::Object{{"resourceTemplates", std::move(entries)}};
}

std::expected<json::Value, mcp::RpcError> read_mcp_resource(mcp::Application& application,
                                                            const json::Value& params) {
    const json::Value* uri_value = params.is_object() ? params.find("uri") : nullptr;
    if (uri_value == nullptr || !uri_value->is_string())
        return std::unexpected(mcp::RpcError{-32602, "resources/read needs uri, a string"});
    const std::string& uri = uri_value->as_string();
    const mcp::RpcError not_found{-32002, "Resource not found: " + uri};
    if (!uri.starts_with("kesmo://"))
        return std::unexpected(not_found);
    const std::string_view rest = std::string_view(uri).substr(8);

    std::string_view tool;
    json::Object arguments;
    for (const Fixed& row : fixed_resources)
        if (rest == row.key)
            tool = row.tool;
    if (tool.empty()) {
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::unexpected(not_found);
        const std::string_view key = rest.substr(0, slash);
        const std::string_view scene = rest.substr(slash + 1);
        for (const Template& row : scene_templates)
            if (key == row.key)
                tool = row.tool;
        if (tool.empty() || scene.find('/') != std::string_view::npos)
            return std::unexpected(not_found);
        const auto number = scene_number(scene);
        if (!number)
            return std::unexpected(
                mcp::RpcError{-32602, "The URI requires a positive scene ID: " + uri});
        arguments.set("scene_id", json::Value::integer(*number));
    }

    const mcp::ToolText read =
        mcp::read_tool_result(mcp::run_tool_guarded(application, tool, std::move(arguments)));
    if (read.is_error) {
        if (read.text == no_project_text || read.text.find("Unknown scene") != std::string::npos ||
            read.text.find("No active scene") != std::string::npos)
            return std::unexpected(mcp::RpcError{-32002, not_found.message + ". " + read.text});
        return std::unexpected(mcp::RpcError{-32603, read.text});
    }
    json::Array contents;
    contents.push_back(
        json::Object{{"mimeType", "application/json"}, {"text", read.text}, {"uri", uri}});
    return json::Object{{"contents", std::move(contents)}};
}

} // namespace kesmo::app
