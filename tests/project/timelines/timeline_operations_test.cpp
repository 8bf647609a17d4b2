// Timelines added, changed and removed through the edit driver.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/timelines/timeline_operations.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Scene 1 holds an audio element 3 and timelines 1 "Timeline_1" (main) and
// 2 "Timeline_3"; an action of scene 2 names timeline 40.
std::string manifest(std::string_view timelines = R"([
    {"id":1,"name":"Timeline_1","duration":0,"respAnims":[]},
    {"id":2,"name":"Timeline_3","duration":0,"respAnims":[]}])") {
    return R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[
      {"id":1,"name":"S","type":8,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
       "children":[{"id":3,"type":1,"name":"Sound"}],
       "timelines":{"current_timeline":1,"timelines":)" +
           std::string(timelines) + R"(}},
      {"id":2,"name":"T","type":8,"children":[],"events":[{"action":1,"event":0,
        "action_data":{"timeline_id":40}}],
       "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Timeline","respAnims":[]}]}}]}})";
}

enum class Op { Add, Update, Remove };

OperationRun run(Project& project, Op op, std::string_view arguments) {
    const json::Value parsed = parse(arguments);
    return testing::run_document_operation(project, [&](json::Value& document) {
        switch (op) {
        case Op::Add:
            return add_timeline(document, parsed);
        case Op::Update:
            return update_timeline(document, parsed);
        case Op::Remove:
            break;
        }
        return remove_timeline(document, parsed);
    });
}

TEST(AddTimeline, TakesTheFirstFreeNameAndAnIdAboveEveryActionsTimeline) {
    KESMO_PARSE_OK(project, manifest());
    auto added = run(project, Op::Add, R"({"scene_id":1,"name":"  Intro  "})");
    expect_changes_below(added,
                         {"/scenes/0/timelines/timelines", "/scenes/0/timelines/current_timeline"});
    EXPECT_EQ(text_of(*added.result),
              compact(R"({"duration_ms":0,"effective_duration_ms":0,"is_current":true,
                          "is_main":false,"labels":[],"loop":false,"name":"Intro",
                          "scene_id":1,"timeline_id":41})"));
    // The audio element got an empty playback list in the base layout.
    EXPECT_EQ(text_of(*added.document_after.at_pointer(
                  "/scenes/0/timelines/timelines/2/respAnims/0/animations/0")),
              R"({"auto_morph":true,"auto_orient":false,"element_id":3,"inherit":[],)"
              R"("keyframes":[],"playback":[],"preset_anims":[]})");
    auto named = run(project, Op::Add, R"({"scene_id":1,"make_current":false,"is_main":true})");
    ASSERT_TRUE(named.result);
    EXPECT_EQ(text_of(*named.result->find("name")), R"("Timeline_2")");
    EXPECT_EQ(text_of(*named.result->find("is_main")), "true");
    EXPECT_EQ(text_of(*named.document_after.at_pointer("/scenes/0/timelines/current_timeline")),
              "41");
    EXPECT_EQ(text_of(*named.document_after.at_pointer("/scenes/0/timelines/timelines/0/id")),
              "42");
}

TEST(TimelineOperations, RefusalsLeaveTheManifestAsItWas) {
    struct Row {
        const char* name;
        Op op;
        const char* arguments;
        const char* message;
    };
    const Row rows[] = {
        {"only spaces", Op::Add, R"({"scene_id":1,"name":"   "})", "Enter a timeline name"},
        {"taken name", Op::Add, R"({"scene_id":1,"name":"Timeline_3"})", "Duplicate timeline name"},
        {"unknown scene", Op::Add, R"({"scene_id":7})", "Unknown object ID"},
        {"scene id as text", Op::Add, R"({"scene_id":"1"})", "Expected integer scene_id"},
        {"duration too long", Op::Update,
         R"({"scene_id":1,"timeline_id":2,"changes":{"duration_ms":1000000000}})",
         "Invalid timeline duration"},
        {"duration with a fraction", Op::Update,
         R"({"scene_id":1,"timeline_id":2,"changes":{"duration_ms":2.5}})",
         "Invalid timeline duration"},
        {"loop as a number", Op::Update, R"({"scene_id":1,"timeline_id":2,"changes":{"loop":1}})",
         "Invalid loop setting"},
        {"clearing the main timeline", Op::Update,
         R"({"scene_id":1,"timeline_id":1,"changes":{"is_main":false}})",
         "Choose another main timeline before clearing this one"},
        {"unknown timeline", Op::Remove, R"({"scene_id":1,"timeline_id":9})", "Unknown object ID"},
        {"the only timeline", Op::Remove, R"({"scene_id":2,"timeline_id":1})",
         "A scene needs one timeline"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, manifest());
        expect_refusal(run(project, row.op, row.arguments), row.message);
    }
    KESMO_PARSE_OK(damaged, manifest(R"({"id":1})"));
    expect_refusal(run(damaged, Op::Add, R"({"scene_id":1})"), "Malformed timeline list");
    KESMO_PARSE_OK(empty, manifest("[]"));
    expect_refusal(run(empty, Op::Add, R"({"scene_id":1,"is_main":false})"),
                   "Choose another main timeline before clearing this one");
}

TEST(UpdateTimeline, ChangesOnlyWhatItIsGivenAndTellsWhetherAnythingChanged) {
    KESMO_PARSE_OK(project, manifest());
    auto unchanged = run(project, Op::Update, R"({"scene_id":1,"timeline_id":2,"changes":{}})");
    expect_changes_below(unchanged, {});
    EXPECT_EQ(text_of(*unchanged.result->find("changed")), "false");
    auto main = run(
        project, Op::Update,
        R"({"scene_id":1,"timeline_id":2,"changes":{"is_main":true,"duration_ms":0,"loop":true}})");
    expect_changes_below(main, {"/scenes/0/timelines/timelines"});
    EXPECT_EQ(
        text_of(*main.document_after.at_pointer("/scenes/0/timelines/timelines/0")),
        R"({"duration":0,"explicit_duration":0,"id":2,"loop_timeline":true,"name":"Timeline_3","respAnims":[]})");
    EXPECT_EQ(text_of(*main.result->find("changed")), "true");
    EXPECT_EQ(text_of(*main.result->find("is_main")), "true");
}

TEST(RemoveTimeline, MakesTheFirstRemainingOneCurrent) {
    KESMO_PARSE_OK(project, manifest());
    auto removed = run(project, Op::Remove, R"({"scene_id":1,"timeline_id":1})");
    expect_changes_below(removed, {"/scenes/0/timelines"});
    EXPECT_EQ(text_of(*removed.result),
              R"({"changed":true,"name":"Timeline_1","scene_id":1,"timeline_id":1})");
    EXPECT_EQ(
        text_of(*removed.document_after.at_pointer("/scenes/0/timelines")),
        R"({"current_timeline":2,"timelines":[{"duration":0,"id":2,"name":"Timeline_3","respAnims":[]}]})");
}

TEST(TimelineDurationInLayout, PrefersTheContentEndOnceADurationIsSet) {
    // Content ends at the label, 300.
    const char* labels = R"("map_label_to_ts":[{"label_name":"a","label_value":300}])";
    auto duration = [&](std::string_view rest) {
        return timeline_duration_in_layout(
            parse("{" + std::string(labels) + "," + std::string(rest) + "}"), {}, true);
    };
    EXPECT_EQ(duration(R"("duration":900,"respAnims":[])"), 900);
    EXPECT_EQ(duration(R"("duration":900,"explicit_duration":0)"), 300);
    EXPECT_EQ(duration(R"("duration":900,"respAnims":[{"hLayoutId":1,"vLayoutId":0}])"), 300);
    EXPECT_EQ(duration(R"("duration":99999999999)"), 2147483647);
}

} // namespace
} // namespace kesmo::project
