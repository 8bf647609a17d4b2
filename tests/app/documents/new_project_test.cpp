// New projects: the first manifest from the options, where the project
// file goes, and the folders made for it.

#include <gtest/gtest.h>

#include <kesmo/app/documents/new_project.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

Result<json::Value> document_of(const NewOptions& options) {
    return new_project_document(options, "2026-01-02T03:04:05Z", "abcdefgh");
}

std::string text_at(const json::Value& root, std::string_view pointer) {
    const json::Value* value = root.at_pointer(pointer);
    return value ? json::write_compact(*value) : "missing";
}

// (hLayoutId, vLayoutId) of each layout entry of a record.
std::string layouts_of(const json::Value& record) {
    std::string out;
    for (const json::Value& entry : record.find("respProps")->as_array())
        out += "(" + json::write_compact(*entry.find("hLayoutId")) + "," +
               json::write_compact(*entry.find("vLayoutId")) + ")";
    return out;
}

TEST(NewProjectDocument, FillsTheTemplateFromTheOptions) {
    ::setenv("USER", "ada", 1);
    NewOptions options;
    options.width = 320;
    options.height = 480;
    options.scene_count = 3;
    options.autoplay = false;
    auto root = document_of(options);
    ASSERT_TRUE(root) << root.error().message;
    const json::Value& document = *root->find("document");
    EXPECT_EQ(text_at(*root, "/appName"), R"("Kesmo Studio")");
    EXPECT_EQ(root->find("locations")->as_object().size(), 21u);
    EXPECT_EQ(text_at(*root, "/locations/1020"), R"("")");
    EXPECT_EQ(text_at(*root, "/videoConfig"), "{}");
    EXPECT_EQ(text_at(document, "/created"), R"("2026-01-02T03:04:05Z")");
    EXPECT_EQ(text_at(document, "/modified"), R"("2026-01-02T03:04:05Z")");
    EXPECT_EQ(text_at(document, "/author"), R"("ada")");
    EXPECT_EQ(text_at(document, "/modifiedBy"), R"("ada")");
    EXPECT_EQ(text_at(document, "/containerID"), R"("abcdefgh")");
    EXPECT_EQ(text_at(document, "/autoplay"), "false");
    EXPECT_EQ(text_at(document, "/width"), "320");
    EXPECT_EQ(text_at(document, "/initResponsive"), "false");
    EXPECT_EQ(text_at(document, "/layoutBreakpoints"),
              R"({"hCurrentId":0,"nextId":1,"responsiveMode":false,"vCurrentId":0})");
    // The stage size reaches the first scene's base layout, not the layer's.
    EXPECT_EQ(text_at(document, "/scenes/0/respProps/0/values/path"),
              R"({"coordinateType":0,"h":480,"l":0,"t":0,"unitH":0,"unitW":0,"unitX":0,)"
              R"("unitY":0,"w":320})");
    EXPECT_EQ(text_at(document, "/acrossScenes/0/respProps/0/values/path/w"), "1");
    // The zoom is a floating-point number in the file.
    EXPECT_EQ(text_at(document, "/scenes/2/timelines/timelines/0/pixel_per_second"), "50.0");
    EXPECT_EQ(text_at(document, "/acrossScenes/0/timelines/timelines/0/pixel_per_second"), "50.0");
    const json::Array& scenes = document.find("scenes")->as_array();
    ASSERT_EQ(scenes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scenes[i].find("id")->as_integer(), std::int64_t(i + 1));
        EXPECT_EQ(scenes[i].find("name")->as_string(), "Scene_" + std::to_string(i + 1));
        EXPECT_EQ(scenes[i].find("isSelected")->is_true(), i == 0);
        EXPECT_EQ(json::write_compact(*scenes[i].find("respProps")),
                  json::write_compact(*scenes[0].find("respProps")));
    }
    // The result reads back as a project.
    EXPECT_TRUE(project::parse_manifest(write_indented(*root)));

    ::unsetenv("USER");
    options.autoplay.reset();
    root = document_of(options);
    ASSERT_TRUE(root);
    EXPECT_EQ(text_at(*root, "/document/author"), R"("")");
    EXPECT_EQ(text_at(*root, "/document/autoplay"), "true");
}

TEST(NewProjectDocument, RangesOfSizeAndSceneCount) {
    struct Row {
        std::uint32_t width, height;
        std::uint16_t scenes;
        bool accepted;
    };
    const Row rows[] = {{10000, 1, 1000, true},
                        {0, 600, 1, false},
                        {800, 10001, 1, false},
                        {800, 600, 0, false},
                        {800, 600, 1001, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " " +
                     std::to_string(row.scenes));
        NewOptions options;
        options.width = row.width;
        options.height = row.height;
        options.scene_count = row.scenes;
        auto root = document_of(options);
        if (row.accepted) {
            ASSERT_TRUE(root) << root.error().message;
            EXPECT_EQ(root->at_pointer("/document/scenes")->as_array().size(), row.scenes);
        } else {
            ASSERT_FALSE(root);
            EXPECT_EQ(root.error().message, "Invalid project dimensions or scene count");
        }
    }
}

TEST(NewProjectDocument, ResponsiveBreakpointsAndLayouts) {
    NewOptions options;
    options.responsive = true;
    options.horizontal = {1024, 768, 768};
    auto root = document_of(options);
    ASSERT_TRUE(root) << root.error().message;
    const json::Value& document = *root->find("document");
    EXPECT_EQ(text_at(document, "/layoutBreakpoints"),
              R"({"h":[[1,768],[2,1024]],"hCurrentId":1,"nextId":3,"responsiveMode":true,)"
              R"("v":[],"vCurrentId":0})");
    EXPECT_EQ(text_at(document, "/initResponsive"), "true");
    EXPECT_EQ(text_at(document, "/viewportWMeta"), "-2");
    EXPECT_EQ(layouts_of(document.at_pointer("/scenes")->as_array()[0]), "(0,0)(1,0)(2,0)");
    EXPECT_EQ(layouts_of(document.at_pointer("/acrossScenes")->as_array()[0]), "(0,0)(1,0)(2,0)");
    // A responsive stage is one whole of its container, whatever the size.
    EXPECT_EQ(text_at(document, "/scenes/0/respProps/2/values/path"),
              R"({"coordinateType":0,"h":1,"l":0,"t":0,"unitH":1,"unitW":1,"unitX":0,)"
              R"("unitY":0,"w":1})");
    EXPECT_EQ(text_at(document, "/width"), "800");

    options.horizontal = {375};
    options.vertical = {345};
    root = document_of(options);
    ASSERT_TRUE(root);
    EXPECT_EQ(layouts_of(root->at_pointer("/document/scenes")->as_array()[0]),
              "(0,0)(0,2)(1,0)(1,2)");
    EXPECT_EQ(text_at(*root, "/document/layoutBreakpoints/nextId"), "3");
    EXPECT_EQ(text_at(*root, "/document/layoutBreakpoints/vCurrentId"), "2");

    // Breakpoints only count when the document is responsive.
    options.responsive = false;
    root = document_of(options);
    ASSERT_TRUE(root);
    EXPECT_EQ(layouts_of(root->at_pointer("/document/scenes")->as_array()[0]), "(0,0)");

    options.responsive = true;
    for (const auto& [horizontal, vertical] :
         std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>{
             {std::vector<std::uint32_t>(65, 500), {}}, {{0}, {}}, {{}, {10001}}}) {
        options.horizontal = horizontal;
        options.vertical = vertical;
        auto refused = document_of(options);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Invalid breakpoint");
    }
}

TEST(NewProjectDocument, WrittenWithATwoSpaceIndent) {
    auto value = json::parse(R"({"b":{"c":[1,{}],"d":[]},"a":"x"})");
    ASSERT_TRUE(value);
    EXPECT_EQ(write_indented(*value), "{\n  \"a\": \"x\",\n  \"b\": {\n    \"c\": [\n      1,\n"
                                      "      {}\n    ],\n    \"d\": []\n  }\n}");
}

TEST(ProjectLocation, CleanedNamesAndTakenFolders) {
    TempHome home;
    const fs::path place = home.root / "place";
    fs::create_directories(place / "kept");
    write_file(place / "taken", "file");
    fs::create_symlink(home.root, place / "linked");
    fs::create_directories(home.root / "elsewhere");
    const fs::path canonical = fs::canonical(place);
    struct Row {
        std::string name;
        std::string location;
        std::string expected; // the file, or the message
    };
    const std::string no_folder = "Could not create folder to store project files.";
    const Row rows[] = {
        {"  demo.kesmo ", place.string(), (canonical / "demo" / "demo.kesmo").string()},
        {"demo.KESMO", place.string(), (canonical / "demo.KESMO" / "demo.KESMO.kesmo").string()},
        {"kept", (place / "." / "kept" / "..").string(),
         (canonical / "kept" / "kept.kesmo").string()},
        {"taken", place.string(), no_folder},
        {"linked", place.string(), no_folder},
        {"com1", place.string(), "Invalid project name"},
        {"demo", (home.root / "missing").string(), "The selected folder does not exist."},
        {"demo", (place / "taken").string(), "The selected folder does not exist."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + " in " + row.location);
        NewOptions options;
        options.name = row.name;
        options.location = row.location;
        auto file = check_project_location(options);
        EXPECT_EQ(file ? file->string() : file.error().message, row.expected);
    }
}

TEST(ProjectFolder, MadeWholeOrNotAtAll) {
    TempHome home;
    auto root = json::parse(R"({"appName":"Kesmo Studio","document":{}})");
    ASSERT_TRUE(root);
    const fs::path file = home.root / "demo" / "demo.kesmo";
    ASSERT_TRUE(create_project_folder(file, *root));
    EXPECT_EQ(read_file(file), write_indented(*root));
    EXPECT_TRUE(fs::is_directory(home.root / "demo" / "demo_res"));
    EXPECT_TRUE(fs::is_empty(home.root / "demo" / "demo_res"));

    // A folder that was there already is reused, and kept when making fails.
    fs::create_directories(home.root / "kept");
    write_file(home.root / "kept" / "notes.txt", "mine");
    ASSERT_TRUE(create_project_folder(home.root / "kept" / "kept.kesmo", *root));
    fs::remove_all(home.root / "kept" / "kept_res");
    fs::remove(home.root / "kept" / "kept.kesmo");
    fs::create_directories(home.root / "kept" / "kept_res");
    auto taken = create_project_folder(home.root / "kept" / "kept.kesmo", *root);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "Could not create folder to store project files.");
    EXPECT_EQ(read_file(home.root / "kept" / "notes.txt"), "mine");

    // Recovery data refuses before anything is made.
    write_file(home.root / "held" / "held.kesmobak", "{}");
    auto held = create_project_folder(home.root / "held" / "held.kesmo", *root);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().message, "This project has recovery data. Choose another name.");
    EXPECT_FALSE(fs::exists(home.root / "held" / "held_res"));

    // A manifest already in place fails the move; what this call made goes.
    fs::create_directories(home.root / "race");
    write_file(home.root / "race" / "race.kesmo", "theirs");
    auto raced = create_project_folder(home.root / "race" / "race.kesmo", *root);
    ASSERT_FALSE(raced);
    EXPECT_EQ(read_file(home.root / "race" / "race.kesmo"), "theirs");
    EXPECT_FALSE(fs::exists(home.root / "race" / "race_res"));
    EXPECT_EQ(std::distance(fs::directory_iterator(home.root / "race"), fs::directory_iterator()),
              1);
}

} // namespace
} // namespace kesmo::app
