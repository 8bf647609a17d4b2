/*
 * Checks the loaded tool catalogue and the routing of tool names to groups against literal
 * expectations: counts, order, exact member names and a few schemas written out as compact JSON.
 * The tests read one catalogue, loaded from the full list of tool names; a single test loads a
 * second one from a short list to see the filtering. The tests that cover whole schemas share a
 * recursive walk that hands each nested schema to a visitor, which checks it on the spot or
 * collects it for assertions after the walk.
 */
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/mcp/protocol/catalogue.hpp>

namespace kesmo::mcp {
namespace {

// The function-local static loads on the first call and returns the same object afterwards, so
// references and pointers into it, such as the easing lists collected below, stay valid across
// calls.
const ToolCatalogue& catalogue() {
    static const ToolCatalogue loaded = load_tool_catalogue(tool_groups());
    return loaded;
}

std::string name_of(const json::Value& tool) {
    return tool.find("name")->as_string();
}

// The reference points into the shared catalogue, so nothing is copied and it may be kept for the
// length of a test.
const json::Value& schema_of(std::string_view tool) {
    const json::Value* entry = catalogue().find(tool);
    EXPECT_NE(entry, nullptr) << tool;
    return *entry->find("inputSchema");
}

// Every schema in a tool's input schema, with its path.
void each_schema(const json::Value& schema, const std::string& path,
                 const std::function<void(const json::Value&, const std::string&)>& visit) {
    // The parent is visited before its children. The path starts as the tool name and grows with
    // each step, as in "export_html.settings"; an array's element schema adds "[]".
    visit(schema, path);
    // The keys of this object are argument names, not keywords, so an argument that is itself
    // called "properties", as add_element has, is walked like any other.
    if (const json::Value* properties = schema.find("properties"))
        for (const auto& [name, member] : properties->as_object())
            each_schema(member, path + "." + name, visit);
    if (const json::Value* items = schema.find("items"))
        each_schema(*items, path + "[]", visit);
}

TEST(ToolCatalogue, HoldsTheRoutedToolsInFamilyOrder) {
    const json::Array& tools = catalogue().tools;
    // Fatal on a mismatch, because the fixed indices below, up to 73, are only valid in a list
    // this long.
    ASSERT_EQ(tools.size(), 78u);
    EXPECT_EQ(name_of(tools.front()), "get_project_info");
    EXPECT_EQ(name_of(tools.back()), "show_in_editor");
    // The first tool of some families: history, elements, symbols, scenes,
    // timelines, scripts.
    EXPECT_EQ(name_of(tools[14]), "undo");
    // These positions depend on all the tools before them: a tool added or removed earlier in the
    // catalogue shifts each later index by one.
    EXPECT_EQ(name_of(tools[16]), "list_elements");
    EXPECT_EQ(name_of(tools[29]), "create_symbol_from_elements");
    EXPECT_EQ(name_of(tools[39]), "list_scenes");
    EXPECT_EQ(name_of(tools[45]), "list_timelines");
    EXPECT_EQ(name_of(tools[73]), "list_scripts");

    // Compares names as sets, which ignores order and repeats. The size check at the end covers
    // the repeats: 78 tools giving 78 distinct names leaves no room for a duplicate.
    std::set<std::string> names;
    for (const json::Value& tool : tools) {
        std::vector<std::string> members;
        for (const auto& [member, value] : tool.as_object())
            members.push_back(member);
        // Vectors compare in order, so this pins the exact four members as well as their
        // alphabetical iteration; a missing or additional member fails for the tool named in the
        // message.
        EXPECT_EQ(members,
                  (std::vector<std::string>{"annotations", "description", "inputSchema", "name"}))
            << name_of(tool);
        names.insert(name_of(tool));
    }
    EXPECT_EQ(names, std::set<std::string>(tool_groups().begin(), tool_groups().end()));
    EXPECT_EQ(names.size(), 78u);
}

TEST(ToolCatalogue, KeepsOnlyTheNamedTools) {
    // Three names go in and two tools come out: the unknown one is skipped without an error.
    const std::string_view names[] = {"redo", "no_such_tool", "get_project_info"};
    const ToolCatalogue some = load_tool_catalogue(names);
    ASSERT_EQ(some.tools.size(), 2u);
    EXPECT_EQ(name_of(some.tools[0]), "get_project_info"); // document order, not list order
    EXPECT_EQ(name_of(some.tools[1]), "redo");
    // The filter applies to the tools alone; the initialize answer is the same however few are
    // kept.
    EXPECT_EQ(some.initialize, catalogue().initialize);
}

TEST(ToolCatalogue, InitializeAnswersTheProtocolAndElevenInstructionLines) {
    const json::Value& initialize = catalogue().initialize;
    EXPECT_EQ(json::write_compact(*initialize.find("capabilities")),
              R"({"resources":{},"tools":{}})");
    EXPECT_EQ(initialize.find("protocolVersion")->as_string(), "2025-03-26");
    EXPECT_EQ(json::write_compact(*initialize.find("serverInfo")),
              R"({"name":"kesmo-studio-mcp","version":"1.0.0"})");
    const std::string& instructions = initialize.find("instructions")->as_string();
    std::vector<std::string> lines;
    // Splits on newlines. For "a\nb" the first pass takes "a" and moves start to 2, and the second
    // finds no newline, takes "b" and stops.
    for (std::size_t start = 0;;) {
        const std::size_t end = instructions.find('\n', start);
        // On the last line end is npos, and npos - start is still larger than what remains, so
        // substr clamps it to the rest of the text.
        lines.push_back(instructions.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Fatal, since lines[0] is read next. A trailing newline in the text would add an empty
    // twelfth line and fail here.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_TRUE(lines[0].starts_with("Kesmo Studio is a desktop editor for HTML5 animations."));
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("- ")) << lines[i];
    EXPECT_FALSE(lines.back().empty());
}

TEST(ToolCatalogue, EveryEasingListIsTheFortyOneNames) {
    std::vector<const json::Value*> lists;
    for (const json::Value& tool : catalogue().tools)
        each_schema(*tool.find("inputSchema"), name_of(tool),
                    [&](const json::Value& schema, const std::string&) {
                        // An easing list: the one that names the quadratic curves.
                        const json::Value* choices = schema.find("enum");
                        // Schemas without an enum are skipped, and the stored pointers refer to
                        // the catalogue's own arrays rather than to copies.
                        if (choices != nullptr &&
                            std::find(choices->as_array().begin(), choices->as_array().end(),
                                      json::Value("in_quad")) != choices->as_array().end())
                            lists.push_back(choices);
                    });
    // Must hold before front() is called below, which is undefined on an empty vector.
    ASSERT_FALSE(lists.empty());
    // Transition, preset options, keyframes and preset animations use them.
    EXPECT_GE(lists.size(), 8u);
    const json::Array& easing = lists.front()->as_array();
    // The count fits "linear" plus ten runs of four: the first run fills indices 1 to 4, and the
    // last ends at 40. The out_in names checked here therefore sit at multiples of four: 4, 36 and
    // 40.
    ASSERT_EQ(easing.size(), 41u);
    EXPECT_EQ(easing[0].as_string(), "linear");
    EXPECT_EQ(easing[1].as_string(), "in_quad");
    EXPECT_EQ(easing[4].as_string(), "out_in_quad");
    EXPECT_EQ(easing[36].as_string(), "out_in_back");
    EXPECT_EQ(easing[40].as_string(), "out_in_bounce");
    // The first list's positions were checked above, so equality with it carries those checks over
    // to the others.
    for (const json::Value* list : lists)
        EXPECT_EQ(*list, *lists.front());
}

TEST(ToolCatalogue, EverySchemaIsOfTheDialectAndOnlyExportSettingsAreOpen) {
    // The complete set of keywords a schema may use. One outside it, such as "$ref" or "anyOf",
    // fails with the path of the schema that holds it.
    const std::set<std::string> keywords = {
        "type",       "properties", "required", "additionalProperties",
        "enum",       "minimum",    "maximum",  "minLength",
        "minItems",   "maxItems",   "items",    "default",
        "description"};
    std::vector<std::string> open;
    for (const json::Value& tool : catalogue().tools) {
        const json::Value& root = *tool.find("inputSchema");
        EXPECT_EQ(root.find("type")->as_string(), "object") << name_of(tool);
        each_schema(root, name_of(tool), [&](const json::Value& schema, const std::string& path) {
            for (const auto& [keyword, value] : schema.as_object())
                EXPECT_TRUE(keywords.contains(keyword)) << path << " " << keyword;
            // A fatal assertion inside the lambda returns from the lambda only; the walk goes on
            // to the child schemas and the remaining tools.
            ASSERT_NE(schema.find("type"), nullptr) << path;
            if (schema.find("type")->as_string() != "object")
                return;
            // Each object schema has to state additionalProperties itself, as a boolean. Leaving
            // it out would mean open in JSON Schema, so silence is not accepted as closed.
            const json::Value* additional = schema.find("additionalProperties");
            ASSERT_TRUE(additional != nullptr && additional->is_bool()) << path;
            if (additional->as_bool())
                open.push_back(path);
            // A required name that is not among the properties could never be met by a caller of a
            // closed object.
            if (const json::Value* required = schema.find("required")) {
                for (const json::Value& member : required->as_array())
                    EXPECT_NE(schema.find("properties")->find(member.as_string()), nullptr)
                        << path << " requires " << member.as_string();
            }
        });
    }
    // Compares the whole list of open paths, so a newly opened object fails just as closing this
    // one would.
    EXPECT_EQ(open, std::vector<std::string>{"export_html.settings"});
}

TEST(ToolCatalogue, SpotRows) {
    // new_project: width and height required, 1 to 10000 pixels.
    const json::Value& project = schema_of("new_project");
    // Array order counts in the compact text, so height has to come before width.
    EXPECT_EQ(json::write_compact(*project.find("required")), R"(["height","width"])");
    EXPECT_EQ(json::write_compact(*project.find("properties")->find("width")),
              R"({"description":"Pixels","maximum":10000,"minimum":1,"type":"integer"})");
    // list_scripts takes script_id; the tools without members take nothing.
    EXPECT_NE(schema_of("list_scripts").find("properties")->find("script_id"), nullptr);
    // Such a schema has neither a "properties" nor a "required" member, and being closed it
    // refuses any argument at all.
    for (std::string_view tool :
         {"get_project_info", "undo", "redo", "end_symbol_edit", "get_video_export_status",
          "list_scenes", "get_selection", "list_preset_effects"})
        EXPECT_EQ(json::write_compact(schema_of(tool)),
                  R"({"additionalProperties":false,"type":"object"})")
            << tool;
    // add_element and update_element share the element properties.
    EXPECT_EQ(*schema_of("add_element").find("properties")->find("properties"),
              *schema_of("update_element").find("properties")->find("changes"));
    // A nested block: the points of a keyframe path.
    EXPECT_EQ(json::write_compact(
                  *schema_of("add_keyframe").at_pointer("/properties/value_path/required")),
              R"(["points"])");
    EXPECT_EQ(json::write_compact(*catalogue().find("get_project_info")->find("annotations")),
              R"({"openWorldHint":false,"readOnlyHint":true})");
}

TEST(ToolGroups, RoutesEveryNameToItsGroup) {
    EXPECT_EQ(tool_groups().size(), 78u);
    // The group follows from the routing table, not from the wording of a name: redo shares a
    // group with show_in_editor, and new_project shares one with get_video_export_status.
    EXPECT_EQ(tool_group_of("show_in_editor"), ToolGroup::view_and_scene);
    EXPECT_EQ(tool_group_of("redo"), ToolGroup::view_and_scene);
    EXPECT_EQ(tool_group_of("list_keyframes"), ToolGroup::timeline_and_behaviour);
    EXPECT_EQ(tool_group_of("remove_timeline_trigger"), ToolGroup::timeline_and_behaviour);
    EXPECT_EQ(tool_group_of("get_project_info"), ToolGroup::document);
    EXPECT_EQ(tool_group_of("remove_layout_overrides"), ToolGroup::document);
    EXPECT_EQ(tool_group_of("new_project"), ToolGroup::file);
    EXPECT_EQ(tool_group_of("get_video_export_status"), ToolGroup::file);
    EXPECT_EQ(tool_group_of("list_resources"), ToolGroup::resource);
    EXPECT_EQ(tool_group_of("create_symbol_from_elements"), ToolGroup::resource);
    EXPECT_EQ(tool_group_of("add_speech"), ToolGroup::speech);
    EXPECT_EQ(tool_group_of("get_scene_image"), ToolGroup::scene_image);
    // An unrouted name gives no group instead of falling back to a default one.
    EXPECT_EQ(tool_group_of("get_native_scene_data"), std::nullopt);
}

} // namespace
} // namespace kesmo::mcp
