/*
 * Checks the breakpoint rules of a document, from reading the stored ids and lists to writing a
 * changed state back. A list holds pairs of an id and the size from which that id applies, one
 * list for each axis, and a LayoutPair joins a horizontal and a vertical id, with 0 for the base.
 * Reading comes in a strict form that reports a malformed list and in lenient forms that fall back
 * to 0. The later tests build on these pairs: they choose an id for a size, move a container size
 * into the range of its id, and rebuild per-layout entries when the set of pairs changes.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/records/breakpoints.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Only the boolean true switches the mode on; the number 1 and a missing member count as off. An
// axis without a current id gets 0, and a null record gives the base pair.
TEST(Breakpoints, TheCurrentLayoutCountsOnlyInResponsiveMode) {
    const json::Value on = parse(R"({"responsiveMode":true,"vCurrentId":4})");
    EXPECT_EQ(document_current_layout(&on), (LayoutPair{0, 4}));
    for (const char* off : {R"({"responsiveMode":false,"hCurrentId":3})",
                            R"({"responsiveMode":1,"hCurrentId":3})", R"({"hCurrentId":3})"}) {
        const json::Value record = parse(off);
        EXPECT_EQ(document_current_layout(&record), LayoutPair{}) << off;
    }
    EXPECT_EQ(document_current_layout(nullptr), LayoutPair{});
}

// Unlike document_current_layout, this ignores responsiveMode, so 3 is read although the mode is
// off. The string "2" is no integer and reads as 0, as do both ids of a value that is no object.
TEST(ReadLayoutIds, ReadsIntegersWhateverTheMode) {
    auto record = json::parse(R"({"responsiveMode":false,"hCurrentId":3,"vCurrentId":"2"})");
    ASSERT_TRUE(record);
    EXPECT_EQ(read_layout_ids(*record), (LayoutPair{3, 0}));
    EXPECT_EQ(read_layout_ids(json::Value()), (LayoutPair{0, 0}));
}

// A missing or null list is valid and empty. A pair with one member, an object in place of the
// list and a fractional size each refuse the whole list, so no partly decoded list reaches the
// caller.
TEST(ReadBreakpointList, DecodesPairsAndRefusesMalformedLists) {
    auto record = json::parse(R"({"h":[[1,0],[2,768]],"v":null,"a":[[1]],"b":{},"c":[[1,2.5]]})");
    ASSERT_TRUE(record);
    auto h = read_breakpoint_list(record->find("h"));
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (std::vector<Breakpoint>{{1, 0}, {2, 768}}));
    EXPECT_TRUE(read_breakpoint_list(record->find("v"))->empty());
    EXPECT_TRUE(read_breakpoint_list(nullptr)->empty());
    for (const char* key : {"a", "b", "c"}) {
        SCOPED_TRACE(key);
        auto list = read_breakpoint_list(record->find(key));
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error().message, "Invalid breakpoint list");
    }
}

// A null layoutBreakpoints reads as an empty, non-responsive state, but an array in its place is
// an error. One bad axis, here "v":7, is enough to refuse the state.
TEST(ReadBreakpointState, RefusesARecordThatIsNoObject) {
    auto state = read_breakpoint_state(parse(R"({"layoutBreakpoints":null})"));
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->h.empty() && state->v.empty() && !state->responsive);
    for (const char* document :
         {R"({"layoutBreakpoints":[]})", R"({"layoutBreakpoints":{"v":7}})"}) {
        auto refused = read_breakpoint_state(parse(document));
        ASSERT_FALSE(refused) << document;
        EXPECT_EQ(refused.error().message, "Invalid breakpoint list");
    }
}

TEST(LayoutPairs, CrossesTheIdsOfBothAxesWithTheBasePair) {
    using Pairs = std::vector<LayoutPair>;
    // The horizontal ids are deliberately out of order: 4 comes first here, yet the pairs below
    // come out with 2 before 4. An axis without breakpoints contributes 0, while one with
    // breakpoints contributes only its own ids. That is why h with v gives (2,7) and (4,7) but
    // neither (2,0) nor (0,7); the base pair is added in front.
    const std::vector<Breakpoint> h{{4, 0}, {2, 600}}, v{{7, 0}};
    EXPECT_EQ(layout_pairs({}, {}), (Pairs{{0, 0}}));
    EXPECT_EQ(layout_pairs(h, {}), (Pairs{{0, 0}, {2, 0}, {4, 0}}));
    EXPECT_EQ(layout_pairs({}, v), (Pairs{{0, 0}, {0, 7}}));
    EXPECT_EQ(layout_pairs(h, v), (Pairs{{0, 0}, {2, 7}, {4, 7}}));
}

// The lower bound is inclusive: 599 still belongs to id 1 and 600 already to id 2. A size below
// the first value, or an empty list, gives 0, the base id.
TEST(BreakpointCovering, TakesTheLargestValueAtMostTheSize) {
    const std::vector<Breakpoint> list{{1, 0}, {2, 600}, {3, 1000}};
    EXPECT_EQ(breakpoint_covering(list, 599), 1);
    EXPECT_EQ(breakpoint_covering(list, 600), 2);
    EXPECT_EQ(breakpoint_covering(list, 5000), 3);
    EXPECT_EQ(breakpoint_covering(list, -1), 0);
    EXPECT_EQ(breakpoint_covering({}, 800), 0);
}

// The size may be fractional, but the stored values may not: 600.0 makes the list invalid and the
// answer 0, where 600 gives id 2. A missing axis also gives 0.
TEST(BreakpointForSize, ReadsTheListAsTheBreakpointOperationsDo) {
    EXPECT_EQ(breakpoint_for_size(parse(R"({"h":[[1,0],[2,600]]})"), "h", 650.5), 2);
    EXPECT_EQ(breakpoint_for_size(parse(R"({"h":[[1,0],[2,600]]})"), "v", 650.5), 0);
    // A list the operations refuse selects nothing.
    EXPECT_EQ(breakpoint_for_size(parse(R"({"h":[[1,0],[2,600.0]]})"), "h", 650.5), 0);
}

TEST(BreakpointContainerSize, KeepsASizeInRangeAndMovesOneOutside) {
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const std::vector<Breakpoint> list{{1, 0}, {2, 600}, {3, 900}};
    struct Row {
        const char* name;
        std::vector<Breakpoint> list;
        std::int64_t id;
        std::int64_t current;
        LeavingResponsive leaving;
        std::int64_t expected;
    };
    // When leaving, the id plays no part: 700 lies below the last value 900 and becomes 900 + 100.
    // Otherwise a size outside its range moves to the larger of the midpoint and the upper value
    // less 100: for 600 to 900 that is max(750, 800) = 800, for 0 to 101 it is max(50, 1) = 50.
    // The last range has no upper value, so a size below it becomes its value plus 100, but at
    // least 300. The sum huge - 10 + 100 stops at the largest integer instead of overflowing.
    const Row rows[] = {
        {"leaving raises past the last value", list, 2, 700, LeavingResponsive::Yes, 1000},
        {"leaving keeps a larger size", list, 2, 1200, LeavingResponsive::Yes, 1200},
        {"leaving without breakpoints", {}, 0, 640, LeavingResponsive::Yes, 640},
        {"an unknown id keeps the size", list, 9, 10, LeavingResponsive::No, 10},
        {"inside a middle range", list, 2, 899, LeavingResponsive::No, 899},
        {"above a middle range", list, 2, 1200, LeavingResponsive::No, 800},
        {"below a middle range", list, 2, 100, LeavingResponsive::No, 800},
        {"the middle of a wide range", {{1, 0}, {2, 1000}}, 1, 5000, LeavingResponsive::No, 900},
        {"the middle, truncated", {{1, 0}, {2, 101}}, 1, 500, LeavingResponsive::No, 50},
        {"the last at or above its value", list, 3, 900, LeavingResponsive::No, 900},
        {"below the last", list, 3, 100, LeavingResponsive::No, 1000},
        {"below a small last one", {{1, 0}, {2, 50}}, 2, 10, LeavingResponsive::No, 300},
        {"sums saturate", {{1, 0}, {2, huge - 10}}, 2, 0, LeavingResponsive::No, huge},
    };
    for (const Row& row : rows)
        EXPECT_EQ(breakpoint_container_size(row.list, row.id, row.current, row.leaving),
                  row.expected)
            << row.name;
}

TEST(WriteBreakpointState, WritesOnlySizesThatChangeAndKeepsThemInRange) {
    // The state passed in is responsive for all rows, so the row with responsive false is the one
    // that leaves the mode and uses the leaving rule for its sizes.
    const BreakpointState lists{{{1, 0}, {2, 768}}, {{5, 0}, {6, 10000}}, {}, true};
    struct Row {
        const char* name;
        const char* document;
        LayoutPair ids;
        bool responsive;
        const char* expected;
    };
    // 1024.0 keeps its decimal point because a size that need not move is not rewritten. 700 lies
    // below 768 and becomes 868. On leaving, 9000 would become 10000 + 100 and is capped at 10000.
    // A height that is no number is left alone. The ids are written only in responsive mode; the
    // last document had none, so none appear.
    const Row rows[] = {
        {"a size in range is kept as written; an absent one stays absent",
         R"({"width":1024.0})",
         {2, 6},
         true,
         R"({"layoutBreakpoints":{"hCurrentId":2,"responsiveMode":true,"vCurrentId":6},
             "width":1024.0})"},
        {"a size outside the range moves",
         R"({"width":700,"height":"tall"})",
         {2, 0},
         true,
         R"({"height":"tall","layoutBreakpoints":{"hCurrentId":2,"responsiveMode":true,
             "vCurrentId":0},"width":868})"},
        {"leaving keeps the ids and stops at 10000",
         R"({"width":700,"height":9000})",
         {2, 6},
         false,
         R"({"height":10000,"layoutBreakpoints":{"responsiveMode":false},"width":868})"},
    };
    for (const Row& row : rows) {
        json::Value document = parse(row.document);
        write_breakpoint_state(document, lists, row.ids, row.responsive);
        EXPECT_EQ(text_of(document), compact(row.expected)) << row.name;
    }
}

TEST(RemapLayoutEntries, CopiesNewPairsFromTheNearestLayoutAsItWas) {
    // Entries are tagged with the pair they were made for.
    const char* entries = R"([{"hLayoutId":2,"vLayoutId":7,"t":"2-7"},
        {"hLayoutId":0,"vLayoutId":0,"t":"0-0"},{"hLayoutId":2,"vLayoutId":0,"t":"2-0"},
        {"hLayoutId":0,"vLayoutId":7,"t":"0-7"},{"hLayoutId":9,"vLayoutId":9,"t":"9-9"}])";
    struct Row {
        const char* name;
        std::vector<LayoutPair> pairs;
        LayoutPair source;
        BreakpointAxis axis;
        const char* expected; // the tags in the final order, by their new pairs
    };
    // For a new pair the lookup runs in a fixed order and stops at the first layout that exists.
    // With source (3,3) on the vertical axis, (2,5) tries (2,3), (3,3) and (0,5) before it finds
    // (2,0). That pair is itself dropped from the result, so sources must be looked up in the list
    // as it was before removal. The result follows the order of the pairs, not of the entries, and
    // the entry 9-9 disappears in each row.
    const Row rows[] = {
        {"a horizontal change copies (source h, y)",
         {{0, 0}, {0, 7}, {2, 0}, {2, 7}, {3, 7}},
         {2, 0},
         BreakpointAxis::Horizontal,
         R"([["0-0",0,0],["0-7",0,7],["2-0",2,0],["2-7",2,7],["2-7",3,7]])"},
        {"a vertical change copies (x, source v)",
         {{0, 0}, {2, 0}, {2, 7}, {2, 8}},
         {0, 7},
         BreakpointAxis::Vertical,
         R"([["0-0",0,0],["2-0",2,0],["2-7",2,7],["2-7",2,8]])"},
        {"then the source pair",
         {{0, 0}, {0, 7}, {2, 0}, {2, 7}, {3, 5}},
         {2, 7},
         BreakpointAxis::Horizontal,
         R"([["0-0",0,0],["0-7",0,7],["2-0",2,0],["2-7",2,7],["2-7",3,5]])"},
        {"then (0, y), then (x, 0)",
         {{0, 0}, {0, 7}, {2, 5}, {4, 0}, {4, 7}},
         {3, 3},
         BreakpointAxis::Vertical,
         R"([["0-0",0,0],["0-7",0,7],["2-0",2,5],["0-0",4,0],["0-7",4,7]])"},
        {"the base pair last; pairs that are gone go",
         {{0, 0}, {6, 6}},
         {1, 1},
         BreakpointAxis::Horizontal,
         R"([["0-0",0,0],["0-0",6,6]])"},
    };
    for (const Row& row : rows) {
        // The list is parsed anew for each row because the remapping changes it in place.
        json::Value list = parse(entries);
        remap_layout_entries(list.as_array(), row.pairs, row.source, row.axis);
        // The tag travels with the copied entry while its ids are rewritten, so "2-7" beside 3 and
        // 7 shows which layout the copy came from.
        json::Array seen;
        for (const json::Value& entry : list.as_array())
            seen.push_back(
                json::Array{*entry.find("t"), *entry.find("hLayoutId"), *entry.find("vLayoutId")});
        EXPECT_EQ(text_of(seen), compact(row.expected)) << row.name;
    }
}

// A missing width or height is reported as null instead of being left out. With responsiveMode 1
// the mode counts as off, so the stored id 2 is reported as 0.
TEST(DescribeBreakpoints, ShowsTheCurrentIdsOnlyInResponsiveMode) {
    EXPECT_EQ(text_of(describe_breakpoints(parse(
                  R"({"width":800,"layoutBreakpoints":{"responsiveMode":true,"hCurrentId":2}})"))),
              compact(R"({"current":{"horizontal_id":2,"vertical_id":0},"height":null,
                  "responsive_mode":true,"width":800})"));
    EXPECT_EQ(text_of(describe_breakpoints(parse(
                  R"({"height":5,"layoutBreakpoints":{"responsiveMode":1,"hCurrentId":2}})"))),
              compact(R"({"current":{"horizontal_id":0,"vertical_id":0},"height":5,
                  "responsive_mode":false,"width":null})"));
}

} // namespace
} // namespace kesmo::project
