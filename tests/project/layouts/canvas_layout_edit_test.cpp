// Container and breakpoint drags through the edit driver.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/layouts/canvas_layout_edit.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;

// A responsive stage whose hCurrentId starts at 0, which is neither of the two breakpoints in h.
// Any edit that works out the current layout again therefore shows up as a change of that member.
constexpr std::string_view stage = R"({"document":{"docVersion":4,"width":640,"height":480,
  "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":0,"vCurrentId":0,"nextId":3,
    "h":[[1,0],[2,768]],"v":[]},
  "resources":[],"scenes":[{"id":1,"name":"Intro","nextChildId":1000,"children":[],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[]}]}}],
  "acrossScenes":[]},"locations":{}})";

// What one batch of actions did: the run as the shared expectations read it, whether the batch was
// taken as a layout command, and the name of its undo step.
struct Drag {
    OperationRun run;
    bool layout_command = false;
    std::string name;
};

// Feeds the actions to canvas_layout_edit and sorts its three outcomes: an error goes into
// run.result, an empty edit leaves layout_command false, and a filled one is committed under its
// own undo name. The project is changed in place, so successive drags build on each other.
Drag drag(Project& project, std::string_view actions_text) {
    // The manifest text and the document are captured here, before the edit can touch the project;
    // their counterparts are filled in at the end.
    Drag result{
        {json::Value(), testing::manifest_text(project), {}, testing::document_of(project), {}, 0},
        false,
        {}};
    // The same project may already hold steps from an earlier drag, so the steps of this one are
    // counted as a difference.
    const std::size_t steps = project.undo_list.size();
    auto edit = canvas_layout_edit(project, parse(actions_text));
    if (!edit) {
        result.run.result = fail(edit.error());
    } else if (*edit) {
        result.layout_command = true;
        result.name = (*edit)->undo_name;
        result.run.result = json::Value();
        // The commit also runs for an edit that changes nothing; the repeated drag to 10000 below
        // relies on this making no step.
        commit_undoable(project, (*edit)->outcome, undo_record({}, result.name));
    } else {
        result.run.result = json::Value();
    }
    result.run.text_after = testing::manifest_text(project);
    result.run.document_after = testing::document_of(project);
    result.run.undo_steps = project.undo_list.size() - steps;
    return result;
}

// The value is pasted in as raw JSON, so "8.5" arrives as a fraction and not as a string. Type 1
// is the one accepted with an integer; 800 under type 2 is refused.
std::string param(std::string_view value, int type = 1) {
    return R"({"type":)" + std::to_string(type) + R"(,"value":)" + std::string(value) + "}";
}

std::string size_action(int cmd, std::string_view value) {
    return R"({"cmd":)" + std::to_string(cmd) + R"(,"params":[)" + param(value) + "]}";
}

// EXPECT is used because the fatal ASSERT macros only work in functions that return void. A failed
// parse is reported and an empty project handed back.
Project open() {
    auto project = parse_manifest(std::string(stage));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

TEST(CanvasLayoutEdit, ContainerDragsAreOneStep) {
    Project project = open();
    const Drag both =
        drag(project, "[" + size_action(59, "800") + "," + size_action(60, "600") + "]");
    // The current layout follows the new width.
    expect_changes_below(both.run, {"/width", "/height", "/layoutBreakpoints/hCurrentId"});
    EXPECT_EQ(both.name, "Change Container Size");
    EXPECT_EQ(both.run.document_after.find("width")->as_integer(), 800);
    EXPECT_EQ(both.run.document_after.find("height")->as_integer(), 600);

    // 10000 is the largest accepted size. hCurrentId is not listed this time because the drag to
    // 800 already moved it past the marker at 768.
    const Drag largest = drag(project, "[" + size_action(59, "10000") + "]");
    expect_changes_below(largest.run, {"/width"});
    // The same size again changes nothing and makes no step.
    const Drag same = drag(project, "[" + size_action(59, "10000") + "]");
    EXPECT_TRUE(same.layout_command);
    expect_changes_below(same.run, {});
}

TEST(CanvasLayoutEdit, RefusedDrags) {
    Project project = open();
    // One batch may set the width only once. The sizes 0 and 10001 lie just outside the accepted
    // range of 1 to 10000. Command 91 needs three parameters, and its first one, the axis, cannot
    // be 2.
    const std::vector<std::pair<std::string, std::string_view>> refusals = {
        {"[" + size_action(59, "800") + "," + size_action(59, "700") + "]",
         "Invalid container size"},
        {"[" + size_action(59, "0") + "]", "Invalid container size"},
        {"[" + size_action(60, "10001") + "]", "Invalid container size"},
        {"[" + size_action(59, "8.5") + "]", "Expected Canvas integer"},
        {R"([{"cmd":59,"params":[)" + param("800", 2) + "]}]", "Expected Canvas integer"},
        {R"([{"cmd":59,"params":[]}])", "Invalid Canvas layout parameters"},
        {R"([{"cmd":91,"params":[)" + param("0") + "," + param("1") + "]}]",
         "Invalid Canvas layout parameters"},
        {R"([{"cmd":91,"params":[)" + param("2") + "," + param("1") + "," + param("400") + "]}]",
         "Unknown breakpoint axis"},
    };
    for (const auto& [actions, message] : refusals) {
        SCOPED_TRACE(actions);
        expect_refusal(drag(project, actions).run, message);
    }
}

TEST(CanvasLayoutEdit, BreakpointDragAndOtherCommands) {
    Project project = open();
    // The parameters are the axis, the breakpoint id and the new position: 0 picks the list h, 2
    // its second entry, so [2,768] becomes [2,700].
    const Drag moved = drag(project, R"([{"cmd":91,"params":[)" + param("0") + "," + param("2") +
                                         "," + param("700") + "]}]");
    // The router also lets the current layout and the stage follow the marker.
    expect_changes_below(moved.run, {"/layoutBreakpoints", "/width"});
    EXPECT_EQ(moved.run.document_after.at_pointer("/layoutBreakpoints/h/1/1")->as_integer(), 700);
    EXPECT_EQ(moved.name, "Update Breakpoint");

    // An empty batch is no layout command, and one foreign command takes the whole batch out of
    // this path: the width of 800 beside it is not applied either.
    for (std::string actions :
         {std::string("[]"), "[" + size_action(59, "800") + R"(,{"cmd":1000,"params":[]}])"}) {
        const Drag other = drag(project, actions);
        EXPECT_FALSE(other.layout_command) << actions;
        expect_changes_below(other.run, {});
    }
}

} // namespace
} // namespace kesmo::project
