/*
 * Checks the helpers that read single facts from resource entries and find the files behind them.
 * The first three tests work on plain names and parsed JSON, and look closely at fields that are
 * missing or have another type. The last one opens a project in a folder and goes from a resource
 * id to a file name, then from a name to the path and size on disk.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include <kesmo/project/resources/resource_table.hpp>

#include "../test_json.hpp"
#include "resource_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ResourceTable, ReadsFileNamesDeletionAndSvgNames) {
    EXPECT_EQ(resource_file_name(parse(R"({"fileName":"a.png","fileNames":["b.mp3"]})")), "a.png");
    // A fileName that is no text is passed over for the first of fileNames; with no text in
    // either, the answer is empty.
    EXPECT_EQ(resource_file_name(parse(R"({"fileName":7,"fileNames":["b.mp3","c.ogg"]})")),
              "b.mp3");
    EXPECT_EQ(resource_file_name(parse(R"({"fileNames":[1]})")), "");

    EXPECT_TRUE(is_deleted_resource(parse(R"({"deleted":true})")));
    // Deletion needs the JSON value true; a text spelling it leaves the entry in use.
    EXPECT_FALSE(is_deleted_resource(parse(R"({"deleted":"true"})")));
    EXPECT_FALSE(is_deleted_resource(parse(R"({})")));

    for (const char* name : {"logo.svg", "LOGO.SvG", ".svg"})
        EXPECT_TRUE(is_svg_file_name(name)) << name;
    for (const char* name : {"svg", "logo.svgz", "logo.png", "logo_svg"})
        EXPECT_FALSE(is_svg_file_name(name)) << name;
}

TEST(ResourceTable, KindsSummariesAndAddresses) {
    struct Row {
        const char* entry;
        const char* summary; // or the message
    };
    // Types run from 0 to 9 and must be JSON integers, so 1.0 is refused. A missing name or id is
    // no error and comes back as null.
    const Row rows[] = {
        {R"({"id":3,"name":"A","type":0})", R"({"name":"A","resource_id":3,"type":"image"})"},
        {R"({"type":9})", R"({"name":null,"resource_id":null,"type":"misc"})"},
        {R"({"id":1,"type":10})", "Invalid resource type"},
        {R"({"id":1,"type":-1})", "Invalid resource type"},
        {R"({"id":1,"type":1.0})", "Invalid resource type"},
        {R"({"id":1})", "Invalid resource type"},
    };
    for (const Row& row : rows) {
        auto summary = resource_summary(parse(row.entry));
        EXPECT_EQ(summary ? testing::text_of(*summary) : summary.error().message,
                  row.summary[0] == '{' ? testing::compact(row.summary) : row.summary)
            << row.entry;
    }
    // The type has to be 5 or 6 before resourceType counts: 7 with 1 is no match, and neither is 6
    // with 0.
    EXPECT_TRUE(is_url_script_resource(parse(R"({"type":5,"resourceType":3})")));
    EXPECT_TRUE(is_url_script_resource(parse(R"({"type":6,"resourceType":1})")));
    EXPECT_FALSE(is_url_script_resource(parse(R"({"type":6,"resourceType":0})")));
    EXPECT_FALSE(is_url_script_resource(parse(R"({"type":7,"resourceType":1})")));
    EXPECT_EQ(media_file_names(parse(R"({"fileNames":["a.mp3",7,"a.ogg"]})")),
              (std::vector<std::string>{"a.mp3", "a.ogg"}));
}

TEST(ResourceTable, ReferencesAtAnyDepth) {
    // References are found under several keys, here resourceId and imageResourceId, but the value
    // must be an integer: the text "5" and the number 2.0 are skipped, which leaves 3, 4 and 6.
    const json::Value value = parse(R"({"scenes":[{"children":[{"resourceId":3,
        "fill":{"imageResourceId":4}},{"fontResourceId":"5","x":{"resourceId":2.0}}]}],
        "events":[{"action_data":{"resourceId":6}}]})");
    std::set<std::int64_t> ids;
    collect_referenced_resource_ids(value, ids);
    EXPECT_EQ(ids, (std::set<std::int64_t>{3, 4, 6}));
    EXPECT_TRUE(is_resource_referenced(value, 6));
    EXPECT_FALSE(is_resource_referenced(value, 5)) << "a text is no reference";
}

TEST(ResourceTable, FilePathsAndStamps) {
    testing::ProjectFolder folder;
    Project project =
        testing::open_in(folder, R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":1,"type":1,"fileNames":["a.mp3","a.ogg"]},
        {"id":2,"type":0,"fileName":"gone.png","deleted":true},
        {"id":3,"type":6,"resourceType":3,"fileName":"https://cdn/a.css"}]}})");
    // Bytes held in the project make a.ogg unsaved. a.mp3 is found although it is not on disk yet,
    // as the lookup goes by the manifest entry.
    project.renamed_files["a.ogg"] = FileBytes(std::string("held"));
    auto main = resource_file_path(project, folder.manifest(), 1);
    ASSERT_TRUE(main) << main.error().message;
    EXPECT_EQ(main->file_name, "a.mp3");
    EXPECT_FALSE(main->unsaved);
    EXPECT_TRUE(resource_file_path(project, folder.manifest(), 1, "a.ogg")->unsaved);
    struct Row {
        std::int64_t id;
        std::optional<std::string_view> name;
        const char* message;
    };
    const Row rows[] = {
        {2, std::nullopt, "Resource not found"},
        {3, std::nullopt, "The resource has an external URL"},
        {1, "b.wav", "Unknown resource file"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(resource_file_path(project, folder.manifest(), row.id, row.name).error().message,
                  row.message);

    testing::write_bytes(folder.resource("a.mp3"), "12345");
    std::filesystem::last_write_time(folder.resource("a.mp3"),
                                     std::filesystem::file_time_type(std::chrono::seconds(3)));
    auto stamp = resource_file_stamp(folder.manifest(), "a.mp3");
    ASSERT_TRUE(stamp) << stamp.error().message;
    EXPECT_EQ(stamp->path, folder.resource("a.mp3").string());
    EXPECT_EQ(stamp->size, 5u);
    EXPECT_EQ(resource_file_stamp(folder.manifest(), "none.mp3").error().kind,
              ErrorKind::not_found);
    EXPECT_EQ(resource_file_stamp(folder.manifest(), "a/b").error().message,
              "Invalid project resource filename");

    // A package stamps its entries with its own size and time.
    const auto package = folder.root() / "Show.KESMOPACK";
    // The file is no real archive and has no a.mp3 inside: the stamp is taken from the package
    // itself, 13 bytes long. The extension is recognised in capitals too.
    testing::write_bytes(package, "package bytes");
    auto packaged = resource_file_stamp(package, "a.mp3");
    ASSERT_TRUE(packaged) << packaged.error().message;
    EXPECT_EQ(packaged->path, (package / "a.mp3").string());
    EXPECT_EQ(packaged->size, 13u);
}

} // namespace
} // namespace kesmo::project
