// Label and trigger operations through the edit driver: a refusal leaves the
// manifest as it was, a success changes only what it edits.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/timelines/timeline_markers.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

constexpr const char* play =
    R"({"event":200,"action":2,"event_value":{"action_time":TIME},"action_data":{"timeline_id":-1,"speed":100}})";

std::string action_at(int time) {
    std::string text = play;
    text.replace(text.find("TIME"), 4, std::to_string(time));
    return text;
}

// Timeline 1 (the scene's first) has labels intro (1000) and outro (3000)
// and triggers [[500], [], [800, 800]]; its duration follows its content.
// Element 5 plays from "intro" on the main timeline and on timeline 4.
std::string manifest(std::string_view extra_group = "") {
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "scenes":[{"id":1,"name":"S","type":8,"children":[{"id":5,"type":5,"name":"Box","events":[
          {"event":1,"action":3,"action_data":{"time":"intro"}},
          {"event":1,"action":3,"action_data":{"time":"intro","timeline_id":4}}]}],
        "timelines":{"timelines":[
          {"id":1,"name":"Main","duration":3000,
           "map_label_to_ts":[{"label_name":"outro","label_value":3000},{"label_name":"intro","label_value":1000}],
           "triggers":[[)" +
           action_at(500) + "],[],[" + action_at(800) + "," + action_at(800) + "]" +
           std::string(extra_group) + R"(]},
          {"id":4,"name":"Side","duration":0,"map_label_to_ts":[{"label_name":"intro","label_value":0}]}]}}]}})";
}

OperationRun run(Project& project, std::string_view operation, const std::string& rest) {
    const json::Value arguments = parse(R"({"scene_id":1,"timeline_id":1)" + rest + "}");
    return testing::run_document_operation(project, [&](json::Value& document) {
        return timeline_marker_operation(document, operation, arguments, DocumentRole::Project);
    });
}

const std::string timeline = "/scenes/0/timelines/timelines/0";

std::string at(const OperationRun& outcome, const std::string& pointer) {
    const json::Value* found = outcome.document_after.at_pointer(pointer);
    return found ? text_of(*found) : "missing";
}

TEST(TimelineLabels, ListsAddsRenamesAndMoves) {
    KESMO_PARSE_OK(project, manifest());
    OperationRun listed = run(project, "list_timeline_labels", "");
    ASSERT_TRUE(listed.result);
    EXPECT_EQ(
        text_of(*listed.result),
        compact(R"({"labels":[{"name":"intro","time_ms":1000},{"name":"outro","time_ms":3000}],
                          "scene_id":1,"timeline_id":1})"));

    // Names compare exactly and are trimmed; a later label pushes the duration.
    OperationRun added = run(project, "add_timeline_label", R"(,"name":" Intro ","time_ms":12000)");
    expect_changes_below(added, {timeline + "/map_label_to_ts", timeline + "/duration"});
    EXPECT_EQ(text_of(*added.result),
              R"({"name":"Intro","scene_id":1,"time_ms":12000,"timeline_id":1})");
    EXPECT_EQ(at(added, timeline + "/duration"), "12000");
    OperationRun removed = run(project, "remove_timeline_label", R"(,"name":"Intro")");
    expect_changes_below(removed, {timeline + "/map_label_to_ts", timeline + "/duration"});
    EXPECT_EQ(at(removed, timeline + "/duration"), "3000");

    // A rename reaches the scene's action on the main timeline, not the one
    // naming timeline 4.
    OperationRun renamed =
        run(project, "update_timeline_label", R"(,"name":"intro","changes":{"name":"start"})");
    expect_changes_below(renamed, {timeline + "/map_label_to_ts/1/label_name",
                                   "/scenes/0/children/0/events/0/action_data/time"});
    EXPECT_EQ(at(renamed, "/scenes/0/children/0/events/0/action_data/time"), R"("start")");
    EXPECT_EQ(at(renamed, "/scenes/0/children/0/events/1/action_data/time"), R"("intro")");

    OperationRun same =
        run(project, "update_timeline_label", R"(,"name":"start","changes":{"name":"start"})");
    expect_changes_below(same, {});
    EXPECT_EQ(text_of(*same.result->find("changed")), "false");
}

TEST(TimelineLabels, RefusalsChangeNothing) {
    struct Row {
        const char* operation;
        const char* rest;
        const char* message;
    };
    const Row rows[] = {
        {"add_timeline_label", R"(,"name":"intro","time_ms":5)", "Duplicate or empty label name"},
        {"add_timeline_label", R"(,"name":"  ","time_ms":5)", "Duplicate or empty label name"},
        {"add_timeline_label", R"(,"name":"x","time_ms":1000000000)",
         "Time outside the timeline range"},
        {"update_timeline_label", R"(,"name":"intro","changes":{"name":"outro"})",
         "Duplicate or empty label name"},
        {"update_timeline_label", R"(,"name":"middle","changes":{})", "Unknown label"},
        {"remove_timeline_label", R"(,"name":3)", "Expected string name"},
        {"rename_timeline_label", R"(,"name":"intro")", "Unknown label operation"},
        {"add_timeline_label", R"(,"timeline_id":9,"name":"a","time_ms":1)", "Unknown object ID"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rest);
        KESMO_PARSE_OK(project, manifest());
        expect_refusal(run(project, row.operation, row.rest), row.message);
    }
}

TEST(TimelineTriggers, ListsByGroupAndByTime) {
    KESMO_PARSE_OK(project, manifest());
    OperationRun by_group = run(project, "list_editor_timeline_triggers", "");
    ASSERT_TRUE(by_group.result) << by_group.result.error().message;
    std::string indexes;
    for (const json::Value& t : by_group.result->find("triggers")->as_array())
        indexes += text_of(*t.find("group_index")) + "@" + text_of(*t.find("time_ms")) + " ";
    EXPECT_EQ(indexes, "0@500 2@800 ");

    OperationRun by_time = run(project, "list_timeline_triggers", "");
    ASSERT_TRUE(by_time.result);
    const json::Array& triggers = by_time.result->find("triggers")->as_array();
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[1].find("group_index"), nullptr);
    EXPECT_EQ(text_of(*triggers[0].find("actions")),
              R"([{"action":"timeline_play","action_params":{"speed_percent":100}}])");
}

TEST(TimelineTriggers, RemovingOneActionDeletesOnlyTheGroupItEmptied) {
    KESMO_PARSE_OK(project, manifest());
    OperationRun first =
        run(project, "remove_timeline_trigger", R"(,"time_ms":800,"action_index":0)");
    expect_changes_below(first, {timeline + "/triggers"});
    EXPECT_EQ(at(first, timeline + "/triggers"),
              compact("[[" + action_at(500) + "],[],[" + action_at(800) + "]]"));
    EXPECT_EQ(text_of(*first.result->find("changed")), "true");

    // The emptied group 0 goes; the group that was empty before stays.
    OperationRun second =
        run(project, "remove_timeline_trigger", R"(,"time_ms":500,"action_index":0)");
    expect_changes_below(second, {timeline + "/triggers"});
    EXPECT_EQ(at(second, timeline + "/triggers"), compact("[[],[" + action_at(800) + "]]"));
}

TEST(TimelineTriggers, AddsMovesAndRefuses) {
    KESMO_PARSE_OK(project, manifest());
    const std::string play_api =
        R"({"action":"timeline_play","action_params":{"speed_percent":100}})";
    OperationRun added = run(project, "add_timeline_trigger",
                             R"(,"time_ms":2000,"group_index":null,"actions":[)" + play_api + "]");
    expect_changes_below(added, {timeline + "/triggers"});
    EXPECT_EQ(text_of(*added.result->find("group_index")), "3");

    // Moving keeps the group and the order; every action takes the new time.
    OperationRun moved = run(project, "update_timeline_trigger",
                             R"(,"time_ms":800,"group_index":2,"changes":{"time_ms":900})");
    expect_changes_below(moved, {timeline + "/triggers/2"});
    EXPECT_EQ(at(moved, timeline + "/triggers/2"),
              compact("[" + action_at(900) + "," + action_at(900) + "]"));

    std::string full_group = ",[";
    for (int i = 0; i < 100; ++i)
        full_group += (i ? "," : "") + action_at(1500);
    full_group += "]";
    struct Row {
        const char* operation;
        std::string rest;
        const char* message;
    };
    const Row rows[] = {
        {"add_timeline_trigger", R"(,"time_ms":1500,"group_index":3,"actions":[)" + play_api + "]",
         "A trigger accepts at most 100 actions"},
        {"update_timeline_trigger", R"(,"time_ms":500,"expected":[],"changes":{"time_ms":1})",
         "The actions changed before the edit"},
        {"update_timeline_trigger", R"(,"time_ms":600,"changes":{"time_ms":1})",
         "Unknown trigger time"},
        {"add_timeline_trigger", R"(,"time_ms":500,"group_index":2,"actions":[)" + play_api + "]",
         "The selected timeline trigger changed"},
        {"add_timeline_trigger", R"(,"time_ms":500,"actions":[])",
         "A trigger needs at least one action"},
        {"add_timeline_trigger", R"(,"time_ms":500)", "Missing trigger actions"},
        {"remove_timeline_trigger", R"(,"time_ms":800,"action_index":2)",
         "Unknown trigger action index"},
        {"add_timeline_trigger", R"(,"time_ms":500,"group_index":-1,"actions":[)" + play_api + "]",
         "Invalid timeline trigger group"},
        {"fire_timeline_trigger", R"(,"time_ms":500)", "Unknown trigger operation"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rest);
        KESMO_PARSE_OK(project, manifest(full_group));
        expect_refusal(run(project, row.operation, row.rest), row.message);
    }
}

} // namespace
} // namespace kesmo::project
