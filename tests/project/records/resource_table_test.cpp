/*
 * Checks the helpers that read entries of the resource table: file names, the deletion mark, type
 * and script tests, summaries, and the search for resource ids in a project value. Most cases come
 * in pairs, one that is accepted and a near miss that is not, since the helpers want exact JSON
 * types and do not convert texts or decimals.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include <kesmo/project/records/resource_table.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ResourceTable, ReadsFileNamesDeletionAndSvgNames) {
    EXPECT_EQ(resource_file_name(parse(R"({"fileName":"a.png","fileNames":["b.mp3"]})")), "a.png");
    // A `fileName` that is not a text is passed over for the first of `fileNames`. If that is no
    // text either, the result is an empty string and not an error.
    EXPECT_EQ(resource_file_name(parse(R"({"fileName":7,"fileNames":["b.mp3","c.ogg"]})")),
              "b.mp3");
    EXPECT_EQ(resource_file_name(parse(R"({"fileNames":[1]})")), "");

    EXPECT_TRUE(is_deleted_resource(parse(R"({"deleted":true})")));
    // Only the boolean true marks a deletion; the text "true" does not.
    EXPECT_FALSE(is_deleted_resource(parse(R"({"deleted":"true"})")));
    EXPECT_FALSE(is_deleted_resource(parse(R"({})")));

    // Case is ignored, and a bare ".svg" counts. The text file test below differs here, as it
    // turns down a bare ".js".
    for (const char* name : {"logo.svg", "LOGO.SvG", ".svg"})
        EXPECT_TRUE(is_svg_file_name(name)) << name;
    for (const char* name : {"svg", "logo.svgz", "logo.png", "logo_svg"})
        EXPECT_FALSE(is_svg_file_name(name)) << name;
}

TEST(ResourceTable, TellsAddressedScriptsAndTextFiles) {
    EXPECT_TRUE(is_url_script_resource(parse(R"({"type":5,"resourceType":1})")));
    EXPECT_TRUE(is_url_script_resource(parse(R"({"type":6,"resourceType":3})")));
    // Both numbers must be JSON integers, so 5.0, "5" and 1e0 all fail, and a missing
    // `resourceType` fails too.
    for (const char* entry :
         {R"({"type":5,"resourceType":0})", R"({"type":7,"resourceType":1})", R"({"type":5})",
          R"({"type":5.0,"resourceType":1})", R"({"type":"5","resourceType":1})",
          R"({"type":6,"resourceType":1e0})"})
        EXPECT_FALSE(is_url_script_resource(parse(entry))) << entry;

    for (const char* name : {"a.html", "b.CSS", "c.Svg", "d.js", "preloader/preloader_res/x.js"})
        EXPECT_TRUE(is_text_resource_extension(name)) << name;
    // The extension has to end the last path part and follow a name: "a.js.png" ends in another
    // one, and in "a.js/b" the dot belongs to a directory.
    for (const char* name : {"js", ".js", "a.htm", "a.json", "a.js.png", "a.js/b", ""})
        EXPECT_FALSE(is_text_resource_extension(name)) << name;
}

TEST(ResourceTable, KindsSummariesAndAddresses) {
    struct Row {
        const char* entry;
        const char* summary; // or the message
    };
    // Types 0 and 9 are accepted, while 10, -1, 1.0 and a missing type give the error. A missing
    // name or id is no error and appears as null in the summary.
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
        // One column serves both outcomes. An expectation that starts with a brace is JSON and is
        // compacted first; anything else is compared with the error message as it stands.
        EXPECT_EQ(summary ? testing::text_of(*summary) : summary.error().message,
                  row.summary[0] == '{' ? testing::compact(row.summary) : row.summary)
            << row.entry;
    }
    EXPECT_TRUE(is_url_script_resource(parse(R"({"type":5,"resourceType":3})")));
    EXPECT_TRUE(is_url_script_resource(parse(R"({"type":6,"resourceType":1})")));
    EXPECT_FALSE(is_url_script_resource(parse(R"({"type":6,"resourceType":0})")));
    EXPECT_FALSE(is_url_script_resource(parse(R"({"type":7,"resourceType":1})")));
    // Entries that are not texts are dropped, and the others keep their order.
    EXPECT_EQ(media_file_names(parse(R"({"fileNames":["a.mp3",7,"a.ogg"]})")),
              (std::vector<std::string>{"a.mp3", "a.ogg"}));
}

// Ids are found in nested children, in a fill and in an event's action data. The set holds 3, 4
// and 6; the text "5" and the decimal 2.0 are left out, and is_resource_referenced has to agree
// with the collected set on 6 and 5.
TEST(ResourceTable, ReferencesAtAnyDepth) {
    const json::Value value = parse(R"({"scenes":[{"children":[{"resourceId":3,
        "fill":{"imageResourceId":4}},{"fontResourceId":"5","x":{"resourceId":2.0}}]}],
        "events":[{"action_data":{"resourceId":6}}]})");
    std::set<std::int64_t> ids;
    collect_referenced_resource_ids(value, ids);
    EXPECT_EQ(ids, (std::set<std::int64_t>{3, 4, 6}));
    EXPECT_TRUE(is_resource_referenced(value, 6));
    EXPECT_FALSE(is_resource_referenced(value, 5)) << "a text is no reference";
}

} // namespace
} // namespace kesmo::project
