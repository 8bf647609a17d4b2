#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>

namespace kesmo::project {
namespace {

std::string manifest_with(const std::string& resources) {
    return R"({"document":{"scenes":[{"odd":[1,{"x":null}]}],"resources":)" + resources + "}}";
}

struct FilesCase {
    const char* name;
    const char* resources;
    std::vector<std::string> files; // empty with a message: the failure
    const char* message = "";
};

TEST(StoredResourceFiles, NamesTheFilesEachKindNeeds) {
    const FilesCase cases[] = {
        {"byte order, capitals first, each name once",
         R"([{"type":0,"fileName":"b.png"},{"type":0,"fileName":"a.png"},
             {"type":4,"fileName":"C.png"},{"type":8,"fileName":"a.png"}])",
         {"C.png", "a.png", "b.png"}},
        {"a deleted image still counts",
         R"([{"type":0,"fileName":"gone.png","deleted":true}])",
         {"gone.png"}},
        {"media take every name of fileNames",
         R"([{"type":1,"fileNames":["x.ogg","x.mp3"]},{"type":2,"fileNames":[]}])",
         {"x.mp3", "x.ogg"}},
        {"scripts of resourceType 1 or 3 have no file",
         R"([{"type":5,"fileName":"a.js","resourceType":3},{"type":6,"resourceType":1},
             {"type":6,"fileName":"s.css","resourceType":2},{"type":5,"fileName":"b.js"}])",
         {"b.js", "s.css"}},
        {"null members count as absent",
         R"([{"type":5,"fileName":"n.js","resourceType":null}])",
         {"n.js"}},
        {"audio needs fileNames even with a fileName",
         R"([{"type":1,"fileName":"x.mp3"}])",
         {},
         "Missing media filenames"},
        {"a script of resourceType 2 needs its fileName",
         R"([{"type":5,"resourceType":2}])",
         {},
         "Missing resource filename"},
        {"a null fileName is missing",
         R"([{"type":3,"fileName":null}])",
         {},
         "Missing resource filename"},
        {"unknown kinds are refused",
         R"([{"type":10,"fileName":"x"}])",
         {},
         "Unsupported resource type for saving"},
        {"names must stay in their folder",
         R"([{"type":0,"fileName":"a/b.png"}])",
         {},
         "Invalid project resource filename"},
        {"no NUL inside a name",
         R"([{"type":1,"fileNames":["a\u0000.mp3"]}])",
         {},
         "Invalid project resource filename"},
    };
    for (const FilesCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto document = parse_stored_envelope(manifest_with(row.resources));
        ASSERT_TRUE(document) << document.error().message;
        auto files = stored_resource_files(*document);
        if (*row.message) {
            ASSERT_FALSE(files);
            EXPECT_EQ(files.error().message, row.message);
        } else {
            ASSERT_TRUE(files) << files.error().message;
            EXPECT_EQ(std::vector<std::string>(files->begin(), files->end()), row.files);
        }
    }
}

TEST(ParseStoredEnvelope, ReadsTheResourceTableAndThePreloaderFlag) {
    auto document = parse_stored_envelope(
        "\n {\"appName\":\"x\",\"document\":{\"hasCustomLoader\":true,\"resources\":[{\"type\":7,"
        "\"fileName\":\"f\",\"fileNames\":[\"g\"],\"resourceType\":4,\"deleted\":1}]}} \n");
    ASSERT_TRUE(document) << document.error().message;
    EXPECT_TRUE(document->custom_loader());
    ASSERT_EQ(document->resources.size(), 1u);
    const StoredResource& resource = document->resources[0];
    EXPECT_EQ(resource.type, 7u);
    EXPECT_EQ(resource.file_name, "f");
    EXPECT_EQ(resource.file_names, std::vector<std::string>{"g"});
    EXPECT_EQ(resource.resource_type, 4u);

    auto without_flag = parse_stored_envelope(R"({"document":{"resources":[]}})");
    ASSERT_TRUE(without_flag);
    EXPECT_FALSE(without_flag->has_custom_loader);
}

TEST(ParseStoredEnvelope, RefusesWhatIsNotAResourceTable) {
    struct Case {
        const char* text;
        const char* message_start;
    };
    const Case cases[] = {
        {R"({"document":{"scenes":[]}})", "missing field `resources`"},
        {R"({"other":1})", "missing field `document`"},
        {R"({"document":"x"})", "invalid type: string \"x\", expected struct ResourceTable"},
        {R"({"document":{"resources":[3]}})",
         "invalid type: integer `3`, expected struct StoredResource"},
        {R"({"document":{"resources":[{"fileName":"a"}]}})", "missing field `type`"},
        {R"({"document":{"resources":[{"type":-1}]}})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"document":{"resources":[{"type":1.0}]}})",
         "invalid type: floating point `1.0`, expected u64"},
        {R"({"document":{"resources":[{"type":0,"type":0}]}})", "duplicate field `type`"},
        {R"({"document":{"resources":[],"hasCustomLoader":"yes"}})", "invalid type: string"},
        {R"({"document":{"resources":[]}} x)", "trailing characters"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        auto document = parse_stored_envelope(row.text);
        ASSERT_FALSE(document);
        EXPECT_TRUE(document.error().message.starts_with(row.message_start))
            << document.error().message;
        EXPECT_NE(document.error().message.find(" at line 1 column "), std::string::npos);
    }
}

json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << value.error().message;
    return value ? *value : json::Value();
}

TEST(StoredSymbolDocument, LeavesOutProjectMembersAndResetsTimelines) {
    // Every member a whole project has, beside two of the symbol's own.
    const json::Value document = parsed(R"({"docVersion":4,"resources":[],"scripts":{},
        "hasCustomLoader":true,"loaderType":1,"resFolderHtml5Output":"r",
        "preResFolderHtml5Output":"p","containerID":"c","cssDoc":"","htmlOutput":"",
        "autoplay":true,"autoKeyframeMode":true,"autoKeyframeRange":false,
        "defaultLoadingIndicatorProps":{},"initResponsive":true,"embedSytemFont":true,
        "viewportHMeta":1,"viewportWMeta":1,"videoConfig":{},"width":20,"Zoom":2})");
    EXPECT_EQ(*stored_symbol_document(document), parsed(R"({"width":20,"Zoom":2})"));

    // The first scene's timelines are no object and stay; the others are
    // reset, the across-scene layer's too, keeping a valid zoom and the
    // values already stored for looping and the next preset.
    const json::Value scenes = parsed(R"({"scenes":[
        {"id":1,"timelines":[{"grid_size":7}]},
        {"id":2,"timelines":{"timelines":[{"id":1,"grid_size":7,"pixel_per_second":0}]}}],
        "acrossScenes":[{"timelines":{"timelines":[{"id":3,"pixel_per_second":2,
                                                    "loop_timeline":true,"next_preset_id":2004}]}}]})");
    const json::Value stored = *stored_symbol_document(scenes);
    EXPECT_EQ(*stored.at_pointer("/scenes/0"), *scenes.at_pointer("/scenes/0"));
    const json::Value& reset = *stored.at_pointer("/scenes/1/timelines/timelines/0");
    EXPECT_EQ(reset.find("grid_size")->number_text(), "1");
    EXPECT_EQ(reset.find("pixel_per_second")->as_double(), 50.0);
    EXPECT_EQ(*reset.find("loop_timeline"), json::Value(false));
    EXPECT_EQ(reset.find("next_preset_id")->number_text(), "2000");
    EXPECT_EQ(*reset.find("show_snapping"), json::Value(true));
    const json::Value& across = *stored.at_pointer("/acrossScenes/0/timelines/timelines/0");
    EXPECT_EQ(across.find("pixel_per_second")->number_text(), "2");
    EXPECT_EQ(*across.find("loop_timeline"), json::Value(true));
    EXPECT_EQ(across.find("next_preset_id")->number_text(), "2004");

    for (const char* text : {"null", "[]", "\"doc\""}) {
        auto refused = stored_symbol_document(parsed(text));
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error().message, "Invalid symbol document");
    }
}

} // namespace
} // namespace kesmo::project
