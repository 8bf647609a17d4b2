// The document operation runner the document tools and the pages' layout
// command share, on one session: undo names, the responsive switch without
// a step, the shown-scene checks and what stays unchanged.

#include <gtest/gtest.h>

#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/app/assistant/tools/tool_table.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/records/breakpoints.hpp>

#include "../../support/session_edits.hpp"

namespace kesmo::app {
namespace {

const std::string fixture = std::string(KESMO_FIXTURES) + "/app/state/Selection.kesmo";

Session open_fixture(Clock& clock) {
    return testing::open_session(clock, fixture, "6");
}

json::Value parse(std::string_view text) {
    return testing::parse_json(text);
}

std::string manifest(const Session& session) {
    return testing::manifest_text(session);
}

std::string message_of(const Result<json::Value>& result) {
    return result ? "ok" : result.error().message;
}

bool responsive(const Session& session) {
    auto document = session.document_view();
    return document && project::is_responsive_mode((*document)->find("layoutBreakpoints"));
}

Result<json::Value> run(Session& session, std::string_view name, std::string_view arguments) {
    return run_document_operation(session, name, parse(arguments));
}

// The document tools that take an undo step are refused on a project open
// only to look at, as the other edits are; the read and the choice of the
// layout shown still run.
TEST(DocumentOperations, InspectionRefusesTheDocumentToolsThatChangeTheProject) {
    ManualClock clock;
    Session session = testing::open_session(clock, fixture, "6", false);
    const std::string opened = manifest(session);
    const auto tool = [&](std::string_view name, std::string_view arguments) {
        const ToolRow* row = find_tool_row(name);
        EXPECT_NE(row, nullptr) << name;
        return row ? message_of(run_session_row(session, *row, parse(arguments))) : "no row";
    };
    const std::pair<std::string_view, std::string_view> edits[] = {
        {"update_project", R"({"changes":{"title":"Looked at"}})"},
        {"add_breakpoint", R"({"direction":"horizontal","value":300})"},
        {"update_breakpoint", R"({"breakpoint_id":0,"value":400})"},
        {"remove_breakpoint", R"({"value":300})"},
        {"remove_layout_overrides", R"({"scene_id":1})"},
    };
    for (const auto& [name, arguments] : edits)
        EXPECT_EQ(tool(name, arguments), "This project is open for inspection") << name;
    EXPECT_EQ(manifest(session), opened);
    EXPECT_TRUE(session.project().undo_list.empty());
    EXPECT_EQ(tool("get_project_info", "{}"), "ok");
    // Reaches the operation, which finds no layout to show.
    EXPECT_EQ(tool("set_current_breakpoint", R"({"horizontal_id":0,"vertical_id":0})"),
              "Project has no breakpoints");
}

TEST(DocumentOperations, TheResponsiveSwitchTakesNoStepAndStaysWhenTheRestFails) {
    ManualClock clock;
    Session session = open_fixture(clock);
    const std::string opened = manifest(session);

    // The same mode again changes nothing.
    auto same = run(session, "update_project", R"({"changes":{"responsive_mode":false}})");
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_FALSE(same->find("changed")->is_true());
    EXPECT_EQ(manifest(session), opened);
    EXPECT_TRUE(session.project().undo_list.empty());

    auto both =
        run(session, "update_project", R"({"changes":{"responsive_mode":true,"title":"x"}})");
    ASSERT_TRUE(both) << both.error().message;
    EXPECT_TRUE(both->find("changed")->is_true());
    EXPECT_TRUE(both->find("responsive_mode")->is_true());
    EXPECT_EQ(both->find("title")->as_string(), "x");
    ASSERT_EQ(session.project().undo_list.size(), 1u);
    EXPECT_EQ(session.project().undo_list.back().label, "Change Project Properties");
    // Undo takes the title back; the switch had no step of its own.
    ASSERT_TRUE(history_step(session, false));
    EXPECT_TRUE(responsive(session));
    auto info = describe_project(session);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->find("title")->is_null());

    // Switching off counts as a switch; the refused width keeps it.
    const std::size_t steps = session.project().undo_list.size();
    const std::string note = " Only responsive_mode, which has no undo step, was switched: leave "
                             "it out when you call again.";
    const std::string refused = message_of(
        run(session, "update_project", R"({"changes":{"responsive_mode":false,"width":0}})"));
    ASSERT_GT(refused.size(), note.size());
    EXPECT_EQ(refused.substr(refused.size() - note.size()), note);
    EXPECT_FALSE(responsive(session));
    EXPECT_EQ(session.project().undo_list.size(), steps);
    const std::string plain =
        message_of(run(session, "update_project", R"({"changes":{"width":0}})"));
    EXPECT_EQ(refused, plain + note);
}

TEST(DocumentOperations, BreakpointsAndTheirStepsOrNone) {
    ManualClock clock;
    Session session = open_fixture(clock);
    ASSERT_TRUE(run(session, "update_project", R"({"changes":{"responsive_mode":true}})"));
    ASSERT_TRUE(session.project().undo_list.empty());

    auto added = run(session, "add_breakpoint", R"({"direction":"horizontal","value":300})");
    ASSERT_TRUE(added) << added.error().message;
    ASSERT_EQ(session.project().undo_list.size(), 1u);
    EXPECT_EQ(session.project().undo_list.back().label, "Add Breakpoint");
    const json::Value id = *added->find("breakpoint_id");
    auto rows = [&] {
        auto info = describe_project(session);
        return info ? json::write_compact(*info->at_pointer("/breakpoints/horizontal")) : "";
    };
    // The first breakpoint of an axis comes with the axis's base row.
    const std::string one = rows();
    EXPECT_EQ(one, R"([{"breakpoint_id":1,"value":0},{"breakpoint_id":2,"value":300}])");
    ASSERT_TRUE(history_step(session, false));
    ASSERT_TRUE(history_step(session, true));
    EXPECT_EQ(rows(), one);

    // The breakpoint's own value again: no change, no step.
    json::Object same{
        {"direction", "horizontal"}, {"breakpoint_id", id}, {"changes", parse(R"({"value":300})")}};
    auto kept = run_document_operation(session, "update_breakpoint", json::Value(same));
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_FALSE(kept->find("changed")->is_true());
    EXPECT_EQ(session.project().undo_list.size(), 1u);
    same.set("changes", parse(R"({"value":320})"));
    auto moved = run_document_operation(session, "update_breakpoint", json::Value(same));
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_TRUE(moved->find("changed")->is_true());
    EXPECT_EQ(session.project().undo_list.back().label, "Update Breakpoint");

    // Choosing a layout never makes a step.
    const std::size_t steps = session.project().undo_list.size();
    const std::string before = manifest(session);
    ASSERT_TRUE(run(session, "set_current_breakpoint", R"({"horizontal_id":0,"vertical_id":0})"));
    EXPECT_EQ(session.project().undo_list.size(), steps);
    EXPECT_NE(manifest(session), before);
    auto again = run(session, "set_current_breakpoint", R"({"horizontal_id":0,"vertical_id":0})");
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(session.project().undo_list.size(), steps);

    EXPECT_EQ(message_of(run(session, "no_such_operation", "{}")), "Unknown layout operation");
    EXPECT_EQ(message_of(run(session, "update_preloader", R"({"key":3})")),
              "Unknown preloader setting");
    EXPECT_EQ(session.project().undo_list.size(), steps);
}

TEST(DocumentOperations, SceneOperationsNeedTheShownScene) {
    ManualClock clock;
    Session session = open_fixture(clock);
    const std::string opened = manifest(session);
    EXPECT_EQ(message_of(run(session, "remove_layout_overrides", R"({"scene_id":2})")),
              "Cannot remove layout overrides: scene 2 is not the scene the editor shows (scene "
              "1). Call show_in_editor with scene_id 2, then call again.");
    EXPECT_EQ(message_of(run(session, "remove_layout_overrides", R"({"scene_id":77})")),
              "Scene 77 not found: it is not a main scene of the open project. Call list_scenes "
              "for scene IDs.");
    EXPECT_EQ(message_of(run(session, "remove_layout_overrides", "{}")),
              "Scene 0 not found: it is not a main scene of the open project. Call list_scenes "
              "for scene IDs.");

    // A size change depends on the playhead: a selection refuses it.
    session.selection = {{12, 0}};
    EXPECT_EQ(message_of(run(session, "update_scene_properties",
                             R"({"scene_ids":[1],"changes":{"width":500}})")),
              "The selection or playhead has changed");
    session.selection = {};
    EXPECT_EQ(message_of(run(session, "update_scene_properties",
                             R"({"scene_ids":[1],"time_ms":40,"changes":{"width":500}})")),
              "The selection or playhead has changed");
    Session no_scene = open_fixture(clock);
    no_scene.current_scene.reset();
    EXPECT_EQ(message_of(run(no_scene, "update_scene_properties", "{}")), "No active scene");
    EXPECT_EQ(manifest(session), opened);
    EXPECT_TRUE(session.project().undo_list.empty());
}

TEST(DocumentOperations, SceneChangesAreNamedByTheirFirstKey) {
    ManualClock clock;
    Session session = open_fixture(clock);
    struct Row {
        const char* changes;
        const char* label;
    };
    const Row rows[] = {
        {R"({"name":"Renamed"})", "Change Name"},
        {R"({"transition":1})", "Change Transition Type"},
        {R"({"transition_ms":700})", "Change Transition Duration"},
        {R"({"easing":3})", "Change Transition Easing"},
        {R"({"direction":2})", "Change Transition Direction"},
        {R"({"auto_advance":true})", "Change Auto-Advance"},
        {R"({"perspective_z":300})", "Change Perspective Origin Z"},
        {R"({"overflow":"hidden"})", "Change Overflow"},
        {R"({"class_name":"wide"})", "Change Scene Class Name"},
        {R"({"width":500})", "Change Width"},
        {R"({"aspect_ratio_locked":true,"name":"Locked Row"})", "Change Lock Aspect Ratio"},
        {R"({"background":{"fill":"solid","color":"#ff0000"},"name":"Filled"})",
         "Change Fill Style"},
    };
    for (const Row& row : rows) {
        const std::string before = manifest(session);
        const std::size_t steps = session.project().undo_list.size();
        auto done = run_document_operation(
            session, "update_scene_properties",
            json::Object{{"scene_ids", parse("[1]")}, {"changes", parse(row.changes)}});
        ASSERT_TRUE(done) << row.changes << ": " << done.error().message;
        ASSERT_EQ(session.project().undo_list.size(), steps + 1) << row.changes;
        EXPECT_EQ(session.project().undo_list.back().label, row.label) << row.changes;
        ASSERT_TRUE(history_step(session, false));
        EXPECT_EQ(manifest(session), before) << row.changes;
        ASSERT_TRUE(history_step(session, true));
    }
    auto moved =
        run(session, "update_scene_properties", R"({"scene_ids":[1],"changes":{"index":1}})");
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(session.project().undo_list.back().label, "Change Scene Index");
}

} // namespace
} // namespace kesmo::app
