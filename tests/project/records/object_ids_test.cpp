/*
 * Feeds containers to next_object_id and checks the id it picks, which is the larger of the
 * `nextChildId` counter and one more than the highest integer id found among the children at any
 * depth. The second test covers the upper limit, where the call fails instead of returning an id
 * that does not fit in 32 signed bits.
 */
#include <gtest/gtest.h>

#include <kesmo/project/records/object_ids.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ObjectIds, LieAboveEveryIdInUseAndNeverBelowTheCounter) {
    struct Case {
        std::string_view name;
        std::string_view container;
        std::int64_t expected;
    };
    // A missing or non-integer counter counts as 1000, and the highest id starts from 0. So
    // counter 0 without children gives max(0, 0 + 1) = 1, counter 5 gives max(5, 1) = 5, and a
    // grandchild 1200 beats counter 1000 with 1201. A child id of -50 leaves the highest id at 0,
    // giving 1 again.
    const Case cases[] = {
        {"empty container", "{}", 1000},
        {"counter 5", R"({"nextChildId":5})", 5},
        {"counter 0", R"({"nextChildId":0})", 1},
        {"counter that is no integer", R"({"nextChildId":5.0})", 1000},
        {"grandchild raises the maximum",
         R"({"nextChildId":1000,"children":[{"id":5},{"id":12,"children":[{"id":1200}]}]})", 1201},
        {"counter above the maximum", R"({"nextChildId":3000,"children":[{"id":1200}]})", 3000},
        {"largest id that leaves room", R"({"nextChildId":0,"children":[{"id":2147483646}]})",
         2147483647},
        {"texts and missing ids do not count",
         R"({"nextChildId":0,"children":[{"id":"5000"},{},{"id":7.0},{"id":3}]})", 4},
        {"negative ids never lower it below 0", R"({"nextChildId":0,"children":[{"id":-50}]})", 1},
        {"children that are no array", R"({"nextChildId":0,"children":{"id":9}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = next_object_id(parse(c.container));
        ASSERT_TRUE(id) << id.error().message;
        EXPECT_EQ(*id, c.expected);
    }
}

TEST(ObjectIds, FailWhenTheNewIdWouldPassTheLargestSigned32BitInteger) {
    // The limit is 2147483647: a highest id of 2147483646 still yields it, but 2147483647 leaves
    // no successor. The second container holds the largest 64-bit integer, to which one cannot be
    // added without overflow, so the limit has to be tested before the addition.
    for (std::string_view container : {
             R"({"children":[{"id":1,"children":[{"id":2147483647}]}]})",
             R"({"children":[{"id":9223372036854775807}]})",
             // A counter past the limit fails the same way, with or without children.
             R"({"nextChildId":2147483648})",
             R"({"nextChildId":2147483648,"children":[{"id":4}]})",
         }) {
        SCOPED_TRACE(container);
        auto id = next_object_id(parse(container));
        ASSERT_FALSE(id);
        EXPECT_EQ(id.error().message, "No available object IDs");
    }
}

} // namespace
} // namespace kesmo::project
