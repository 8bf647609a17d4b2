/*
 * Checks that stripping removes editor-only members at the top level, in layers, scenes and
 * timelines, and leaves the rest of the document alone.
 */
#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/editor_state.hpp>

namespace kesmo::project {
namespace {

TEST(StripEditorState, RemovesOnlyTheVolatileMembers) {
    // The 3, the "x" and the empty list under "timelines" stand where objects are expected, and
    // must come through unchanged. Only nextId goes from layoutBreakpoints, so the object itself
    // stays.
    auto document = json::parse(R"({
        "autoKeyframeMode":true,"autoKeyframeRange":false,"width":800,
        "layoutBreakpoints":{"nextId":4,"responsiveMode":true},
        "acrossScenes":[{"id":9,"nextChildId":1000,"name":"L"},3],
        "scenes":[{"id":1,"isSelected":true,"nextChildId":1005,"name":"S",
                   "timelines":{"current_timeline":2,"timelines":[
                       {"id":1,"current_time":500,"auto_keyframe_time":10,"duration":9},"x"]}},
                  {"id":2,"timelines":[]}]})");
    ASSERT_TRUE(document);
    strip_editor_state(*document);
    // The compact writer sorts members by name, so the expected text has another order than the
    // input.
    EXPECT_EQ(
        json::write_compact(*document),
        R"({"acrossScenes":[{"id":9,"name":"L"},3],"layoutBreakpoints":{"responsiveMode":true},)"
        R"("scenes":[{"id":1,"name":"S","timelines":{"timelines":[{"duration":9,"id":1},"x"]}},)"
        R"({"id":2,"timelines":[]}],"width":800})");

    json::Value not_a_document = json::Value::integer(5);
    strip_editor_state(not_a_document);
    EXPECT_EQ(json::write_compact(not_a_document), "5");
}

} // namespace
} // namespace kesmo::project
