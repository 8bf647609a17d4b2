// Timeline pane commands on items and keys, through the edit driver.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/timelines/timeline_pane.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Scene 1: labels a, b, c at 100, 200, 300 (duration 3000, the content
// end), element Box (5) with a fade effect from 2000 to 3000 and an opacity
// key, element Only (6), a trigger at 500 showing Box and Only and two more
// at 700 and 800. Scene 2
// has its own Box (77), labels intro and intro_1, and no Only.
constexpr const char* manifest = R"({"document":{"docVersion":4,"width":800,"height":600,
  "scenes":[
    {"id":1,"name":"S","type":8,"children":[
       {"id":5,"type":5,"name":"Box","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":10,"h":10,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]},
       {"id":6,"type":5,"name":"Only"}],
     "timelines":{"timelines":[{"id":1,"name":"Main","duration":3000,
       "map_label_to_ts":[{"label_name":"a","label_value":100},{"label_name":"b","label_value":200},{"label_name":"c","label_value":300}],
       "triggers":[[{"event":200,"action":71,"event_value":{"action_time":500},"action_data":{"element_id":5}},
                    {"event":200,"action":71,"event_value":{"action_time":500},"action_data":{"element_id":6}}],
                   [{"event":200,"action":71,"event_value":{"action_time":700},"action_data":{"element_id":5}}],
                   [{"event":200,"action":71,"event_value":{"action_time":800},"action_data":{"element_id":5}}]],
       "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":5,"inherit":[],
         "keyframes":[{"type":14,"unit":"%","keyValues":[{"time":1000,"type":6,"value":{"val":1}}],"keyframeSegments":[]}],
         "preset_anims":[{"effectId":2000,"effectName":"Fade","effectLayer":0,
           "keyframes":[{"type":14,"keyValues":[{"time":2000},{"time":3000}]}]}]}]}]}]}},
    {"id":2,"name":"T","type":8,"children":[{"id":77,"type":5,"name":"Box"}],
     "timelines":{"timelines":[{"id":3,"name":"Main","duration":0,
       "map_label_to_ts":[{"label_name":"intro","label_value":0},{"label_name":"intro_1","label_value":10}]}]}}]}})";

const TimelinePaneContext pane;

OperationRun run(Project& project, const std::string& arguments) {
    const json::Value parsed = parse(arguments);
    return testing::run_document_operation(
        project, [&](json::Value& document) { return edit_timeline_keys(pane, document, parsed); });
}

std::string command(std::string_view name, std::string_view rest, int scene = 1, int timeline = 1) {
    return R"({"scene_id":)" + std::to_string(scene) + R"(,"timeline_id":)" +
           std::to_string(timeline) + R"(,"command":")" + std::string(name) + "\"" +
           std::string(rest) + "}";
}

constexpr const char* labels = R"(,"items":[{"kind":"label","name":"a","time_ms":100},
  {"kind":"label","name":"b","time_ms":200},{"kind":"label","name":"c","time_ms":300}])";
constexpr const char* fade =
    R"({"kind":"effect","element_id":5,"layer":"main","preset_id":2000,"time_ms":2000)";

TEST(TimelinePane, MovesItemsLatestFirstAndReturnsThemInThatOrder) {
    KESMO_PARSE_OK(project, manifest);
    OperationRun moved = run(project, command("move", std::string(labels) + R"(,"delta_ms":100)"));
    expect_changes_below(moved, {"/scenes/0/timelines/timelines/0/map_label_to_ts"});
    std::string order;
    for (const json::Value& item : moved.result->find("items")->as_array())
        order += item.find("name")->as_string() + "@" + text_of(*item.find("time_ms")) + " ";
    EXPECT_EQ(order, "c@400 b@300 a@200 ");
    EXPECT_EQ(text_of(*moved.result->find("keys")), "[]");
}

TEST(TimelinePane, DeletesTriggersFromTheHighestGroupAndKeepsAnEmptyDrag) {
    KESMO_PARSE_OK(project, manifest);
    // Group 2 goes first, so group 0 is still where the pages saw it.
    OperationRun deleted = run(project, command("delete", R"(,"items":[
        {"kind":"trigger","time_ms":500,"group_index":0},{"kind":"trigger","time_ms":800,"group_index":2}])"));
    expect_changes_below(deleted, {"/scenes/0/timelines/timelines/0/triggers"});
    EXPECT_EQ(deleted.document_after.at_pointer("/scenes/0/timelines/timelines/0/triggers")
                  ->as_array()
                  .size(),
              1u);

    OperationRun still = run(project, command("move", std::string(R"(,"delta_ms":500,"items":[)") +
                                                          fade + R"(,"drag_edges":[]}])"));
    expect_changes_below(still, {});
    EXPECT_EQ(text_of(*still.result->at_pointer("/items/0/time_ms")), "2000");
}

TEST(TimelinePane, KeysAloneGoToTheBulkEdit) {
    KESMO_PARSE_OK(project, manifest);
    OperationRun moved = run(project, command("move", R"(,"items":[],"delta_ms":100,
        "keys":[{"element_id":5,"property":"opacity","time_ms":1000}])"));
    expect_changes_below(moved, {"/scenes/0/timelines/timelines/0/respAnims"});
    EXPECT_EQ(moved.result->find("items"), nullptr);
}

TEST(TimelinePane, RefusalsChangeNothing) {
    struct Row {
        std::string arguments;
        const char* message;
    };
    const Row rows[] = {
        {command("move", std::string(R"(,"delta_ms":-1001,"items":[)") + fade +
                             R"(,"drag_edges":["end"]}])"),
         "Item exceeds timeline range"},
        {command("move", std::string(R"(,"delta_ms":-2001,"items":[)") + fade + "}]"),
         "Item exceeds timeline range"},
        {command("move", std::string(R"(,"delta_ms":1,"items":[)") + fade +
                             R"(,"drag_edges":["middle"]}])"),
         "Invalid effect edge"},
        {command("scale", labels), "Unsupported command for the selected timeline items"},
        {command("move", R"(,"delta_ms":1,"items":[{"kind":"label","name":"a","time_ms":100},
                             {"kind":"label","name":"a","time_ms":100}])"),
         "Duplicate selected timeline item"},
        {command("move", R"(,"delta_ms":1,"items":[{"kind":"label","name":"a","time_ms":150}])"),
         "The selected timeline item changed"},
        {command("move", R"(,"delta_ms":1,"items":[{"kind":"marker","time_ms":150}])"),
         "Unknown timeline item"},
        {command("effect-up", labels), "Select effects in a row"},
        {command("easing", R"(,"curve":41)"), "Invalid easing curve"},
        {command("remove-override", R"(,"element_id":5)"),
         "Choose the animation override to remove"},
        {command("paste", R"(,"time_ms":0,"elements":[],"packet":{"keys":[],"items":[
            {"kind":"playback","offset_ms":0,"wire":{}}]})"),
         "No compatible destination for timeline items"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        KESMO_PARSE_OK(project, manifest);
        expect_refusal(run(project, row.arguments), row.message);
    }
}

TEST(TimelinePane, PastedLabelsTakeAFreeName) {
    KESMO_PARSE_OK(project, manifest);
    OperationRun pasted =
        run(project,
            command("paste", R"(,"time_ms":500,"elements":[],"packet":{"keys":[],"key_offset":0,
            "items":[{"kind":"label","name":"intro","time_ms":0,"offset_ms":0,
                      "wire":{"label_name":"intro","label_value":0,"note":"kept"}}]})",
                    2, 3));
    expect_changes_below(pasted, {"/scenes/1/timelines/timelines/0/map_label_to_ts",
                                  "/scenes/1/timelines/timelines/0/duration"});
    EXPECT_EQ(text_of(*pasted.document_after.at_pointer(
                  "/scenes/1/timelines/timelines/0/map_label_to_ts/2")),
              R"({"label_name":"intro_2","label_value":500,"note":"kept"})");
}

// A trigger copied in one scene and pasted in another names that scene's
// elements: Box is found again by name, Only is not there and is left out.
TEST(TimelinePane, PastedTriggersAreBoundAgainByName) {
    KESMO_PARSE_OK(project, manifest);
    OperationRun copied = run(
        project, command("copy", R"(,"items":[{"kind":"trigger","time_ms":500,"group_index":0}])"));
    ASSERT_TRUE(copied.result) << copied.result.error().message;
    expect_changes_below(copied, {});
    const json::Value packet = *copied.result->find("packet");

    const json::Value arguments = parse(command("paste", R"(,"time_ms":1000,"elements":[])", 2, 3));
    json::Value request = arguments;
    request.as_object().set("packet", packet);
    OperationRun pasted = testing::run_document_operation(project, [&](json::Value& document) {
        return edit_timeline_keys(pane, document, request);
    });
    expect_changes_below(pasted, {"/scenes/1/timelines/timelines/0/triggers",
                                  "/scenes/1/timelines/timelines/0/duration"});
    EXPECT_EQ(
        text_of(*pasted.document_after.at_pointer("/scenes/1/timelines/timelines/0/triggers")),
        compact(R"([[{"action":71,"action_data":{"element_id":77},"event":200,
                            "event_value":{"action_time":1000}}]])"));
    EXPECT_EQ(text_of(*pasted.result->find("items")),
              R"([{"group_index":0,"kind":"trigger","time_ms":1000}])");
    ASSERT_NE(pasted.result->find("dropped_actions"), nullptr);
    EXPECT_EQ(pasted.result->find("dropped_actions")->as_array().size(), 1u);
}

} // namespace
} // namespace kesmo::project
