/*
 * Runs current_element_layout over small JSON elements and compares both the layouts handed to the
 * writer and the element text afterwards. WidthWriter is the writer for the successful cases: it
 * stores `w` and logs each layout it is called for, so a test sees which layouts were reached as
 * well as what was stored. The layout rules under test depend on the `inherit` list in each
 * layout's `values`, where a listed slot means the layout keeps its own value. The last test
 * exercises add_inherit_slot alone, on lists that are missing, null, filled or of the wrong type.
 */
#include <gtest/gtest.h>

#include <kesmo/project/records/layout_write.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Three layouts: the base, (1, 0) following the base, (2, 0) keeping its width.
constexpr std::string_view three_layouts = R"({"respProps":[
    {"hLayoutId":0,"vLayoutId":0,"values":{"w":100,"inherit":[]}},
    {"hLayoutId":1,"vLayoutId":0,"values":{"w":100,"inherit":[]}},
    {"hLayoutId":2,"vLayoutId":0,"values":{"w":50,"inherit":[4]}}]})";

// A writer that stores a width and records which layouts it saw.
struct WidthWriter {
    json::Value width;
    // Borrowed from the test, which must keep the vector alive for the call. The pointer also lets
    // the const call operator append to it.
    std::vector<LayoutPair>* seen;
    Result<void> operator()(json::Value& values, LayoutPair layout) const {
        // Logged before the value is stored, so the vector holds the layouts in the order of the
        // calls, and comparing it checks that order too.
        seen->push_back(layout);
        values.as_object().set("w", width);
        return {};
    }
};

// Every case starts from a fresh copy of the three layouts and writes slot 4. Writing 300 in (1,
// 0) changes 100, so its `inherit` goes from [] to [4]; writing 100 there is no change and the
// list stays []. Layout (2, 0) already lists 4, so 70 is stored and the list remains [4]. Only a
// write in the base spreads, and it passes over (2, 0) for the same reason.
TEST(LayoutWriteRule, ReachesTheLayoutsThatFollowTheBaseOrTheCurrentLayoutAlone) {
    struct Case {
        std::string_view name;
        LayoutPair current;
        int width;
        std::vector<LayoutPair> written;
        std::string_view expected;
    };
    const Case cases[] = {
        {"base write reaches every layout that does not keep the slot",
         {0, 0},
         300,
         {{0, 0}, {1, 0}},
         R"({"respProps":[
             {"hLayoutId":0,"vLayoutId":0,"values":{"w":300,"inherit":[]}},
             {"hLayoutId":1,"vLayoutId":0,"values":{"w":300,"inherit":[]}},
             {"hLayoutId":2,"vLayoutId":0,"values":{"w":50,"inherit":[4]}}]})"},
        {"a changing write in another layout lists the slot there",
         {1, 0},
         300,
         {{1, 0}},
         R"({"respProps":[
             {"hLayoutId":0,"vLayoutId":0,"values":{"w":100,"inherit":[]}},
             {"hLayoutId":1,"vLayoutId":0,"values":{"w":300,"inherit":[4]}},
             {"hLayoutId":2,"vLayoutId":0,"values":{"w":50,"inherit":[4]}}]})"},
        {"an equal write in another layout lists nothing", {1, 0}, 100, {{1, 0}}, three_layouts},
        {"a layout that keeps the slot is written without listing it twice",
         {2, 0},
         70,
         {{2, 0}},
         R"({"respProps":[
             {"hLayoutId":0,"vLayoutId":0,"values":{"w":100,"inherit":[]}},
             {"hLayoutId":1,"vLayoutId":0,"values":{"w":100,"inherit":[]}},
             {"hLayoutId":2,"vLayoutId":0,"values":{"w":70,"inherit":[4]}}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value element = parse(three_layouts);
        std::vector<LayoutPair> seen;
        auto written = current_element_layout(element, c.current, 4,
                                              WidthWriter{json::Value::integer(c.width), &seen});
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_EQ(seen, c.written);
        // Both sides are compact JSON text, so the line breaks in the expected literals do not
        // matter, while any stray change in an untouched layout would show.
        EXPECT_EQ(text_of(element), compact(c.expected));
    }
}

// The caller asks for (3, 0), but an element without `respProps` has just its own top-level
// values. The writer gets the element itself and is told (0, 0), and no `inherit` list is added
// although `w` changes from 1 to 2.
TEST(LayoutWriteRule, WritesAnElementWithoutLayoutsAsOneLayout) {
    json::Value element = parse(R"({"w":1})");
    std::vector<LayoutPair> seen;
    ASSERT_TRUE(
        current_element_layout(element, {3, 0}, 4, WidthWriter{json::Value::integer(2), &seen}));
    EXPECT_EQ(seen, (std::vector<LayoutPair>{{0, 0}}));
    EXPECT_EQ(text_of(element), R"({"w":2})");
}

// Layout (1, 0) lists 6, not 84, and still counts as keeping slot 84, so the base write leaves it
// out and the writer runs for (0, 0) alone.
TEST(LayoutWriteRule, TheLocationSlotStandsForTranslation) {
    json::Value element = parse(R"({"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[6]}}]})");
    std::vector<LayoutPair> seen;
    ASSERT_TRUE(
        current_element_layout(element, {0, 0}, 84, WidthWriter{json::Value::integer(2), &seen}));
    EXPECT_EQ(seen, (std::vector<LayoutPair>{{0, 0}}));
}

TEST(LayoutWriteRule, Failures) {
    std::vector<LayoutPair> seen;
    json::Value element = parse(three_layouts);
    auto missing =
        current_element_layout(element, {3, 0}, 4, WidthWriter{json::Value::integer(1), &seen});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing current element layout");
    // The lookup of the layout has to fail before the writer runs: nothing is logged and the
    // element text is unchanged, which also lets the refusal case below reuse `element`.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(text_of(element), compact(three_layouts));

    // An empty layout list has no current layout either.
    json::Value no_entries = parse(R"({"respProps":[]})");
    EXPECT_FALSE(
        current_element_layout(no_entries, {0, 0}, 4, WidthWriter{json::Value::integer(1), &seen}));

    // Here `inherit` is an object with a "4" key. It is rejected as malformed instead of being
    // read as a list that names slot 4.
    json::Value bad_flags = parse(R"({"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":{"4":true}}}]})");
    auto invalid =
        current_element_layout(bad_flags, {1, 0}, 4, WidthWriter{json::Value::integer(1), &seen});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, "Invalid inheritance flags");

    // An error returned by the writer comes back to the caller with its own message.
    const Result<void> refused = fail("refused");
    auto failing = current_element_layout(element, {0, 0}, 4,
                                          [&](json::Value&, LayoutPair) { return refused; });
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error().message, "refused");
}

// A missing or null `inherit` becomes a new list, and a new slot goes at the end: [4] turns into
// [4,61]. A slot already present leaves the list and its order as they were, so [61,4] stays
// [61,4]. A text is an error even if it spells the slot number.
TEST(InheritSlots, AreAddedOnceToAListThatMayBeMissing) {
    struct Case {
        std::string_view values;
        std::string_view expected;
    };
    const Case cases[] = {
        {"{}", R"({"inherit":[61]})"},
        {R"({"inherit":null})", R"({"inherit":[61]})"},
        {R"({"inherit":[4]})", R"({"inherit":[4,61]})"},
        {R"({"inherit":[61,4]})", R"({"inherit":[61,4]})"},
    };
    for (const Case& c : cases) {
        json::Value values = parse(c.values);
        ASSERT_TRUE(add_inherit_slot(values, 61));
        EXPECT_EQ(text_of(values), c.expected) << c.values;
    }
    json::Value text_flags = parse(R"({"inherit":"61"})");
    auto failed = add_inherit_slot(text_flags, 61);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Invalid inheritance flags");
}

} // namespace
} // namespace kesmo::project
