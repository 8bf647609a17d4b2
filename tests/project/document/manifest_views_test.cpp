/*
 * Runs the readers that turn manifest text into views and checks defaults, accepted forms and
 * error messages. A view keeps raw members as spans into the text it was read from, so a test
 * holds on to that string and resolves the spans against it. The view and layout readers stop at
 * an error and report its position. The pane entry collector works from raw array items instead
 * and drops the ones it cannot read.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest_views.hpp>

namespace kesmo::project {
namespace {

std::string with_document(const std::string& members) {
    return R"({"document":{)" + members + "}}";
}

// The extra members follow the name directly, so they have to be empty or begin with a comma.
std::string with_scene(const std::string& members) {
    return with_document(R"("docVersion":4,"scenes":[{"id":1,"name":"S")" + members + "}]");
}

TEST(ReadDocVersion, AcceptsDigitsAndTheOldStringForm) {
    struct Row {
        const char* stored;
        std::optional<std::uint32_t> version;
    };
    // An empty version marks a value that must be refused. The number must be written as plain
    // digits and fit 32 bits: 4294967295 passes, 4294967296 does not, and 4.0 and 4e0 fail
    // although they equal 4. Of the strings here only "1.0" is read, as version 1.
    const Row rows[] = {
        {"4", 4},
        {"\"1.0\"", 1},
        {"1", 1},
        {"0", 0},
        {"4294967295", 4294967295u},
        {"\"4\"", {}},
        {"4.0", {}},
        {"-1", {}},
        {"4294967296", {}},
        {"null", {}},
        {"\"1.00\"", {}},
        {"true", {}},
        {"[4]", {}},
        {"4e0", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        auto value = json::parse(row.stored);
        ASSERT_TRUE(value);
        auto version = read_doc_version(*value);
        if (row.version) {
            ASSERT_TRUE(version) << version.error().message;
            EXPECT_EQ(*version, *row.version);
        } else {
            ASSERT_FALSE(version);
            EXPECT_EQ(version.error().message, "Invalid project version");
        }
    }
}

TEST(Manifest, FillsDefaultsOfOptionalMembers) {
    std::string text = with_scene("");
    auto view = read_manifest_view(text);
    ASSERT_TRUE(view) << view.error().message;
    const Document& document = view->document;
    EXPECT_TRUE(document.layout_breakpoints.is_null());
    EXPECT_FALSE(document.auto_keyframe_mode);
    EXPECT_TRUE(document.across_scenes.empty());
    ASSERT_EQ(document.scenes.size(), 1u);
    const StoredScene& scene = document.scenes[0];
    EXPECT_TRUE(scene.auto_advance);
    EXPECT_FALSE(scene.is_aspect_ratio_locked);
    EXPECT_TRUE(scene.expanded_elementpane);
    EXPECT_TRUE(scene.expanded_timeline);
    EXPECT_FALSE(scene.events);
    EXPECT_FALSE(scene.timelines);
    EXPECT_FALSE(scene.next_child_id);
    // The name is a span of raw text, so it still has its quotes and has to be resolved against
    // the same string that was read.
    EXPECT_EQ(scene.name.of(text), "\"S\"");
}

TEST(Manifest, ReadsNullAsAbsentOnlyWhereTheMemberAllowsIt) {
    // These three take null as absent; the error rows further down show autoAdvance, children and
    // respProps refusing it.
    std::string text = with_scene(R"(,"timelines":null,"events":null,"nextChildId":null)");
    auto view = read_manifest_view(text);
    ASSERT_TRUE(view) << view.error().message;
    EXPECT_FALSE(view->document.scenes[0].timelines);
    EXPECT_FALSE(view->document.scenes[0].events);
    EXPECT_FALSE(view->document.scenes[0].next_child_id);
}

TEST(Manifest, KeepsRawMembersOfAnyKindAndSkipsUnknownOnes) {
    std::string text = with_scene(R"(,"isSelected":true,"extra":{"deep":[1,{"x":null}]})");
    // The 3 bytes are the letter S with its two quotes. An object in place of a string passes
    // because the view stores the name without checking its kind, and the odd spaces show that
    // nothing is written anew.
    text.replace(text.find("\"S\""), 3, R"({"odd" : [ 1 ]})");
    auto view = read_manifest_view(text);
    ASSERT_TRUE(view) << view.error().message;
    EXPECT_EQ(view->document.scenes[0].name.of(text), R"({"odd" : [ 1 ]})");
}

// Text that must be refused, with the beginning of the expected message. The position that follows
// it differs by row, so it is checked just for being there.
struct ViewError {
    const char* name;
    std::string text;
    const char* message_start;
};

TEST(Manifest, ReportsTheFirstErrorOfAnyView) {
    // A member called documents does not pass for document, a repeated member is an error rather
    // than the last one winning, and a member the view ignores must still be well-formed JSON: the
    // comma in [1,] fails the whole read.
    const ViewError rows[] = {
        {"missing document", R"({"documents":{}})", "missing field `document`"},
        {"missing version", with_document(R"("scenes":[])"), "missing field `docVersion`"},
        {"missing scenes", with_document(R"("docVersion":4)"), "missing field `scenes`"},
        {"bad version", with_document(R"("docVersion":"4","scenes":[])"),
         "Invalid project version"},
        {"duplicate member", with_document(R"("docVersion":4,"docVersion":4,"scenes":[])"),
         "duplicate field `docVersion`"},
        {"null flag", with_scene(R"(,"autoAdvance":null)"),
         "invalid type: null, expected a boolean"},
        {"null children", with_scene(R"(,"children":null)"),
         "invalid type: null, expected a sequence"},
        {"null layouts", with_scene(R"(,"respProps":null)"),
         "invalid type: null, expected a sequence"},
        {"fraction id", with_document(R"("docVersion":4,"scenes":[{"id":1.5,"name":"S"}])"),
         "invalid type: floating point `1.5`, expected i64"},
        {"scene name missing", with_document(R"("docVersion":4,"scenes":[{"id":1}])"),
         "missing field `name`"},
        {"across scene bad",
         with_document(R"("docVersion":4,"scenes":[],"acrossScenes":[{"name":"A"}])"),
         "missing field `id`"},
        {"unknown member malformed", with_scene(R"(,"extra":[1,])"), "trailing comma"},
        {"trailing text", with_scene("") + " x", "trailing characters"},
    };
    for (const ViewError& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = read_manifest_view(row.text);
        ASSERT_FALSE(view);
        EXPECT_TRUE(view.error().message.starts_with(row.message_start)) << view.error().message;
        EXPECT_NE(view.error().message.find(" at line "), std::string::npos)
            << view.error().message;
    }
}

TEST(LayoutList, ReadsBoxesAndTreatsANullPathAsAbsent) {
    // The two layout ids may come in either order, the unknown w is skipped, and the numbers stay
    // text, so 1.50 is not shortened to 1.5.
    std::string text = R"([
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":1.50,"t":-2,"unitX":0,"unitY":1,"w":9},"inherit":[0,2]}},
        {"vLayoutId":3,"hLayoutId":2,"values":{"path":null}},
        {"hLayoutId":0,"vLayoutId":1,"values":{}}])";
    json::Cursor cursor(text);
    auto layouts = read_layout_list(cursor);
    ASSERT_TRUE(layouts) << layouts.error().message;
    ASSERT_EQ(layouts->size(), 3u);
    const Geometry& box = *(*layouts)[0].values.path;
    EXPECT_EQ(box.l.of(text), "1.50");
    EXPECT_EQ(box.t.of(text), "-2");
    EXPECT_EQ(box.unit_y, 1);
    EXPECT_EQ(box.coordinate_type, 0);
    EXPECT_TRUE((*layouts)[0].values.inherits(2));
    EXPECT_EQ((*layouts)[1].h_layout_id, 2);
    EXPECT_FALSE((*layouts)[1].values.path);
    EXPECT_FALSE((*layouts)[2].values.path);

    // A path must have unitY: leaving it out fails the whole list, whereas the coordinate type
    // missing above was read as 0.
    std::string missing_unit =
        R"([{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":1,"t":2,"unitX":0}}}])";
    json::Cursor again(missing_unit);
    auto failed = read_layout_list(again);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("missing field `unitY`"));
}

TEST(PaneEntries, ListChildrenLastFirstAndDropUnreadableItems) {
    std::string text = R"([
        {"id":1,"name":"A","events":[{}],"children":[{"id":11,"name":"A1"},{"id":12,"name":"A2","isLocked":true}]},
        {"id":2,"name":7,"children":[{"id":21,"name":"lost"}]},
        {"id":3,"name":"C","type":9,"events":[],"title":"ignored","isVisible":false},
        {"id":1,"name":"A again"}])";
    auto children = json::read_raw_array(text);
    ASSERT_TRUE(children);
    ElementNameMap names;
    // The list is walked from its end, so the ids come out as 1, 3, 1. Item 2 has a number for a
    // name and is dropped together with its child 21, without an error for the rest. Id 1 appears
    // twice in the entries but once in the map.
    std::vector<PaneEntry> entries = collect_pane_entries(text, *children, names);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[1].id, 3);
    EXPECT_EQ(entries[1].type, 9);
    EXPECT_FALSE(entries[1].is_visible);
    // An empty events array counts as no events, while the [{}] of the first item counts as some.
    EXPECT_FALSE(entries[1].has_events);
    EXPECT_EQ(entries[2].id, 1);
    EXPECT_TRUE(entries[2].has_events);
    ASSERT_EQ(entries[2].children.size(), 2u);
    EXPECT_EQ(entries[2].children[0].id, 12);
    EXPECT_TRUE(entries[2].children[0].is_locked);
    // Visited last child first, so the first "A" (visited last) names id 1.
    EXPECT_EQ(names, (ElementNameMap{{1, "A"}, {3, "C"}, {11, "A1"}, {12, "A2"}}));
}

TEST(HasArrayEntries, IsTrueOnlyForANonEmptyArray) {
    std::string text = R"([[], {}, [{}], null, [ ], 3])";
    auto values = json::read_raw_array(text);
    ASSERT_TRUE(values);
    EXPECT_FALSE(has_array_entries(text, (*values)[0]));
    EXPECT_FALSE(has_array_entries(text, (*values)[1]));
    EXPECT_TRUE(has_array_entries(text, (*values)[2]));
    EXPECT_FALSE(has_array_entries(text, (*values)[3]));
    EXPECT_FALSE(has_array_entries(text, (*values)[4]));
    EXPECT_FALSE(has_array_entries(text, (*values)[5]));
    EXPECT_FALSE(has_array_entries(text, std::nullopt));
}

} // namespace
} // namespace kesmo::project
