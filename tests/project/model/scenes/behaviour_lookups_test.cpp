// The lookups the behaviour and timeline operations share.

#include <gtest/gtest.h>

#include <kesmo/project/model/scenes/behaviour_lookups.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// The string "2" and the double 2.0 do not count as the integer 2, so the first match is at index
// 2, ahead of the duplicate at index 3. A value that is not an array gives the same error as an
// absent id.
TEST(IndexOfId, FindsTheFirstIntegerIdOnly) {
    const json::Value records = parse(R"([{"id":"2"},{"id":2.0},{"id":2},{"id":2}])");
    EXPECT_EQ(index_of_id(records, 2).value(), 2u);
    EXPECT_EQ(index_of_id(records, 3).error().message, "Unknown object ID");
    EXPECT_EQ(index_of_id(parse("{}"), 2).error().message, "Unknown object ID");
}

TEST(ListenerAction, MergesTheSameActionsDataAndKeepsUnknownMembers) {
    const json::Value stored = parse(R"({"action":101,"event":0,"note":"kept",
        "event_value":{"action_time":5},
        "action_data":{"url":"a","use_click_tag":true,"extra":1}})");
    // With the same action, action_data is merged by member: extra survives, url is replaced, and
    // use_click_tag goes because the request omits it. The empty event_value leaves action_time at
    // 5.
    EXPECT_EQ(text_of(listener_action(stored, parse(R"({"action":101,"event":1,
                  "event_value":{},"action_data":{"url":"b"}})"))),
              compact(R"({"action":101,"action_data":{"extra":1,"url":"b"},"event":1,
                          "event_value":{"action_time":5},"note":"kept"})"));
    // A changed action takes action_data from the request alone, while note still survives from
    // the stored record.
    EXPECT_EQ(text_of(listener_action(stored, parse(R"({"action":102,"event":0,
                  "event_value":{"action_time":9},"action_data":{"text":"t"}})"))),
              compact(R"({"action":102,"action_data":{"text":"t"},"event":0,
                          "event_value":{"action_time":9},"note":"kept"})"));
}

TEST(ElementLayoutProps, ListsIntegerPairsOrTheBase) {
    // The entry without vLayoutId and the one whose hLayoutId is a string are left out, so two of
    // four pairs remain.
    auto pairs = element_layout_props(parse(R"({"respProps":[{"hLayoutId":0,"vLayoutId":0},
        {"hLayoutId":2,"vLayoutId":1},{"hLayoutId":3},{"hLayoutId":"4","vLayoutId":0}]})"));
    EXPECT_EQ(pairs, (std::vector<LayoutPair>{{0, 0}, {2, 1}}));
    EXPECT_EQ(element_layout_props(parse("{}")), (std::vector<LayoutPair>{{0, 0}}));
}

} // namespace
} // namespace kesmo::project
