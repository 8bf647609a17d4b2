/*
 * Checks how breakpoint lists become pairs of layout ids, and how one layout record is then copied
 * for each pair.
 */
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/records/layout_pairs.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

TEST(LayoutRecords, ComeFromTheBreakpointLists) {
    auto pairs = breakpoint_layout_ids(parse(R"({"layoutBreakpoints":{"h":[[1,0],[2,600]],
        "v":[[3,0]]}})"));
    ASSERT_TRUE(pairs);
    // The pair 0 and 0 comes first, then the h ids 1 and 2 are each combined with the v id 3.
    EXPECT_EQ(*pairs, (std::vector<LayoutPair>{{0, 0}, {1, 3}, {2, 3}}));
    EXPECT_EQ(breakpoint_layout_ids(parse(R"({"layoutBreakpoints":{"h":5}})")).error().message,
              "Invalid breakpoint list");
    // The record's own id 9 is replaced, while its values are repeated unchanged.
    EXPECT_EQ(text_of(expand_layout_records(parse(R"({"hLayoutId":9,"values":{"a":1}})"), *pairs)),
              compact(R"([{"hLayoutId":0,"vLayoutId":0,"values":{"a":1}},
                  {"hLayoutId":1,"vLayoutId":3,"values":{"a":1}},
                  {"hLayoutId":2,"vLayoutId":3,"values":{"a":1}}])"));
}

} // namespace
} // namespace kesmo::project
