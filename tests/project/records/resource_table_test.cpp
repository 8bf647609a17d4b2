#include <gtest/gtest.h>

#include <kesmo/project/records/resource_table.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ResourceTable, ReadsFileNamesDeletionAndSvgNames) {
    EXPECT_EQ(resource_file_name(parse(R"({"fileName":"a.png","fileNames":["b.mp3"]})")), "a.png");
    EXPECT_EQ(resource_file_name(parse(R"({"fileName":7,"fileNames":["b.mp3","c.ogg"]})")),
              "b.mp3");
    EXPECT_EQ(resource_file_name(parse(R"({"fileNames":[1]})")), "");

    EXPECT_TRUE(is_deleted_resource(parse(R"({"deleted":true})")));
    EXPECT_FALSE(is_deleted_resource(parse(R"({"deleted":"true"})")));
    EXPECT_FALSE(is_deleted_resource(parse(R"({})")));

    for (const char* name : {"logo.svg", "LOGO.SvG", ".svg"})
        EXPECT_TRUE(is_svg_file_name(name)) << name;
    for (const char* name : {"svg", "logo.svgz", "logo.png", "logo_svg"})
        EXPECT_FALSE(is_svg_file_name(name)) << name;
}

TEST(ResourceTable, TellsLocalScriptsAndTextFiles) {
    EXPECT_TRUE(is_local_script_resource(parse(R"({"type":5,"resourceType":1})")));
    EXPECT_TRUE(is_local_script_resource(parse(R"({"type":6,"resourceType":3})")));
    for (const char* entry :
         {R"({"type":5,"resourceType":0})", R"({"type":7,"resourceType":1})", R"({"type":5})",
          R"({"type":5.0,"resourceType":1})", R"({"type":"5","resourceType":1})",
          R"({"type":6,"resourceType":1e0})"})
        EXPECT_FALSE(is_local_script_resource(parse(entry))) << entry;

    for (const char* name : {"a.html", "b.CSS", "c.Svg", "d.js", "preloader/preloader_res/x.js"})
        EXPECT_TRUE(is_text_resource_extension(name)) << name;
    for (const char* name : {"js", ".js", "a.htm", "a.json", "a.js.png", "a.js/b", ""})
        EXPECT_FALSE(is_text_resource_extension(name)) << name;
}

} // namespace
} // namespace kesmo::project
