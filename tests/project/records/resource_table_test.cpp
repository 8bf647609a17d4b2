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

} // namespace
} // namespace kesmo::project
