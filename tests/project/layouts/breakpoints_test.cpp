/*
 * Checks the two readers of a breakpoint record: one gives the current horizontal and vertical
 * layout ids, the other decodes a list of integer pairs or returns an error.
 */
#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/layouts/breakpoints.hpp>

namespace kesmo::project {
namespace {

TEST(ReadLayoutIds, ReadsIntegersWhateverTheMode) {
    auto record = json::parse(R"({"responsiveMode":false,"hCurrentId":3,"vCurrentId":"2"})");
    ASSERT_TRUE(record);
    // The string "2" reads as 0 instead of failing, and responsiveMode false does not hide the 3.
    EXPECT_EQ(read_layout_ids(*record), (LayoutPair{3, 0}));
    EXPECT_EQ(read_layout_ids(json::Value()), (LayoutPair{0, 0}));
}

TEST(ReadBreakpointList, DecodesPairsAndRefusesMalformedLists) {
    auto record = json::parse(R"({"h":[[1,0],[2,768]],"v":null,"a":[[1]],"b":{},"c":[[1,2.5]]})");
    ASSERT_TRUE(record);
    auto h = read_breakpoint_list(record->find("h"));
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (std::vector<Breakpoint>{{1, 0}, {2, 768}}));
    EXPECT_TRUE(read_breakpoint_list(record->find("v"))->empty());
    EXPECT_TRUE(read_breakpoint_list(nullptr)->empty());
    // An entry of one number, an object in place of a list, and the fraction 2.5.
    for (const char* key : {"a", "b", "c"}) {
        SCOPED_TRACE(key);
        auto list = read_breakpoint_list(record->find(key));
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error().message, "Invalid breakpoint list");
    }
}

} // namespace
} // namespace kesmo::project
