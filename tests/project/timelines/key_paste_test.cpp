// Pasting copied keys through the bulk key edit, inside the edit driver.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Element 5 measures its width in px in the base layout and in % of the
// 800 px stage in breakpoint (2, 0); element 7 does the same inside group 6,
// which has no width. The timeline's duration follows its content (2000).
std::string manifest(std::string_view mode = R"("responsiveMode":false)") {
    // Builds the respProps member for one element. The first width is in px for the base layout,
    // the second a fraction of the parent for the breakpoint, so the default 0.25 means 200 px on
    // the 800 px stage.
    auto layouts = [](std::string_view base_width, std::string_view share = "0.25") {
        return R"("respProps":[
          {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":)" +
               std::string(base_width) +
               R"(,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0},"background":{"fillStyle":1}}},
          {"hLayoutId":2,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":)" +
               std::string(share) +
               R"(,"h":50,"unitX":0,"unitY":0,"unitW":1,"unitH":0},"background":{"fillStyle":1}}}])";
    };
    // Both layouts have respProps, but respAnims starts with the base entry alone, so a paste that
    // reaches the breakpoint has to add its entry. Group 6 gets width 0 in both layouts, which
    // leaves element 7 nothing to take a percentage of.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{)" +
           std::string(mode) + R"(,"h":[[1,0],[2,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}},{"hLayoutId":2,"vLayoutId":0,"values":{}}],
        "children":[{"id":5,"type":5,"name":"Box",)" +
           layouts("100") + R"(},
          {"id":6,"type":6,"name":"G",)" +
           layouts("0", "0") + R"(,"children":[{"id":7,"type":5,"name":"In",)" + layouts("10") +
           R"(}]}],
        "timelines":{"timelines":[{"id":1,"name":"T","duration":2000,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":5,"inherit":[],"keyframes":[
            {"type":14,"unit":"%","keyValues":[{"time":2000,"type":6,"value":{"val":1}}],"keyframeSegments":[]}]}]}]}]}}],
      "acrossScenes":[{"id":100,"name":"A","children":[]}]}})";
}

// Elements 8 and 9 are not in the manifest: a packet carries keys, and the destinations come from
// the elements argument. Both records hold the width channel, so pasting onto a single element has
// to choose between them.
constexpr const char* width_packet =
    R"([{"layer":"main","element_id":8,"auto_orient":null,"auto_morph":null,
  "channel":{"type":4,"unit":"px","keyValues":[{"time":0,"type":6,"value":{"val":100}},{"time":500,"type":6,"value":{"val":200}}],
    "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}},
 {"layer":"main","element_id":9,"auto_orient":null,"auto_morph":null,
  "channel":{"type":4,"unit":"px","keyValues":[{"time":0,"type":6,"value":{"val":7}}],"keyframeSegments":[]}}])";

// The time, elements and packet are pasted in as raw JSON, which lets the refusal table pass a
// negative time or a quoted id. Each destination is a pair of element id and layer number, where 0
// is reported back as "main".
OperationRun paste(Project& project, std::string_view time, std::string_view elements,
                   std::string_view packet = width_packet) {
    const json::Value arguments = parse(
        R"({"scene_id":1,"timeline_id":1,"command":"paste","time_ms":)" + std::string(time) +
        R"(,"elements":)" + std::string(elements) + R"(,"packet":)" + std::string(packet) + "}");
    return testing::run_document_operation(
        project, [&](json::Value& document) { return bulk_key_edit(document, arguments); });
}

const std::string layouts = "/scenes/0/timelines/timelines/0/respAnims";

// "time:value " of the width keys of element 5 in a layout entry.
std::string width_keys(const OperationRun& outcome, int entry) {
    std::string listed;
    const json::Value* animations =
        outcome.document_after.at_pointer(layouts + "/" + std::to_string(entry) + "/animations");
    // A missing layout entry gives "no layout", while an entry without width keys gives an empty
    // string, so a test can tell the two apart.
    if (animations == nullptr)
        return "no layout";
    // Type 4 is the width channel; the opacity track of the fixture has type 14 and is passed
    // over. The element id is not compared, so the list is meant for pastes onto one element.
    for (const json::Value& animation : animations->as_array())
        for (const json::Value& track : json::array_at_key(&animation, "keyframes"))
            if (json::integer_at(track, "type") == 4)
                for (const json::Value& key : json::array_at_key(&track, "keyValues"))
                    listed += text_of(*key.find("time")) + ":" +
                              text_of(*key.at_pointer("/value/val")) + " ";
    return listed;
}

TEST(KeyPaste, ReachesEveryFollowingLayoutInItsUnit) {
    KESMO_PARSE_OK(project, manifest());
    OperationRun outcome = paste(project, "1500", "[[5,0]]");
    // The whole respAnims array is named because the breakpoint entry is new, not just altered.
    expect_changes_below(outcome, {layouts});
    ASSERT_TRUE(outcome.result);
    // The first width record wins; the % layout takes fractions of 800 px.
    EXPECT_EQ(width_keys(outcome, 0), "1500:100 2000:200 ");
    // Keys at 0 and 500 shift by 1500 to 1500 and 2000. Their values become 100 / 800 = 0.125 and
    // 200 / 800 = 0.25.
    EXPECT_EQ(width_keys(outcome, 1), "1500:0.125 2000:0.25 ");
    // The result names each pasted key once, although it was written to two layouts.
    EXPECT_EQ(text_of(*outcome.result),
              compact(R"({"keys":[{"element_id":5,"layer":"main","property":"width","time_ms":1500},
                                  {"element_id":5,"layer":"main","property":"width","time_ms":2000}]})"));
    // The last pasted key falls on 2000, where the opacity key already ends the content, so the
    // duration does not grow.
    EXPECT_EQ(
        text_of(*outcome.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")),
        "2000");

    // On a breakpoint only that layout takes the keys.
    KESMO_PARSE_OK(breakpoint, manifest(R"("responsiveMode":true,"hCurrentId":2,"vCurrentId":0)"));
    OperationRun there = paste(breakpoint, "0", "[[5,0]]");
    ASSERT_TRUE(there.result) << there.result.error().message;
    // An empty string, not "no layout": the base entry is still there with its opacity track and
    // has gained no width keys.
    EXPECT_EQ(width_keys(there, 0), "");
    EXPECT_EQ(width_keys(there, 1), "0:0.125 500:0.25 ");
}

TEST(KeyPaste, TheLastMillisecondIsAccepted) {
    KESMO_PARSE_OK(project, manifest());
    // The packet spans 500 ms, so its last key lands on 999999499 + 500 = 999999999, and the
    // duration grows from 2000 to that time.
    OperationRun outcome = paste(project, "999999499", "[[5,0]]");
    ASSERT_TRUE(outcome.result) << outcome.result.error().message;
    EXPECT_EQ(
        text_of(*outcome.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")),
        "999999999");
}

TEST(KeyPaste, RefusalsChangeNothing) {
    struct Row {
        const char* time;
        const char* elements;
        const char* packet;
        const char* message;
    };
    // The first row starts one millisecond later than the accepted paste, which puts its last key
    // at 1000000000. Layer 1 is a valid number, but element 5 is not on it, so that row reports a
    // missing element, whereas layer 2 is refused as a layer.
    const Row rows[] = {
        {"999999500", "[[5,0]]", width_packet, "Pasted keyframes exceed the timeline"},
        {"0", "[[7,0]]", width_packet, "Parent has zero size"},
        {"0", "[[5,0]]", "[]", "No timeline keys on the clipboard"},
        {"0", "[]", width_packet, "Select destination elements"},
        {"0", R"([["5",0]])", width_packet, "Invalid destination"},
        {"0", "[[5,2]]", width_packet, "Invalid destination layer"},
        {"0", "[[99,0]]", width_packet, "A selected element no longer exists"},
        {"0", "[[5,1]]", width_packet, "A selected element no longer exists"},
        {"0", "[[5,0]]", R"([{"channel":{"type":22,"keyValues":[]}}])", "Unknown pasted channel"},
        {"0", "[[5,0]]", R"([{"channel":{"type":"4","keyValues":[]}}])", "Expected integer type"},
        {"-1", "[[5,0]]", width_packet, "Time outside the timeline range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // A new project for each row keeps one request from influencing the next.
        KESMO_PARSE_OK(project, manifest());
        expect_refusal(paste(project, row.time, row.elements, row.packet), row.message);
    }
}

} // namespace
} // namespace kesmo::project
