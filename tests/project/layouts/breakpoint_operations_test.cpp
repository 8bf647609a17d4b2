// The breakpoint operations through the layout router and the edit driver.

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/breakpoints.hpp>

#include "../layout_operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::parse;
using testing::run_layout_operation;
using testing::run_rows;
using testing::text_of;

// Every list of per-layout entries of the fixture.
const std::vector<std::string> owners{
    "/scenes/0/respProps",
    "/scenes/0/children/0/respProps",
    "/scenes/0/children/1/respProps",
    "/scenes/0/children/1/children/0/respProps",
    "/scenes/0/timelines/timelines/0/respAnims",
    "/acrossScenes/0/respProps",
    "/acrossScenes/0/children/0/respProps",
};

std::string tag(LayoutPair pair) {
    return std::to_string(pair.horizontal) + "-" + std::to_string(pair.vertical);
}

std::string entries(const std::vector<LayoutPair>& pairs, bool animation) {
    std::string text = "[";
    for (LayoutPair pair : pairs) {
        if (text.size() > 1)
            text += ",";
        text += R"({"hLayoutId":)" + std::to_string(pair.horizontal) + R"(,"vLayoutId":)" +
                std::to_string(pair.vertical) +
                (animation ? R"(,"animations":[],"tag":")" + tag(pair) + R"("})"
                           : R"(,"values":{"tag":")" + tag(pair) + R"("}})");
    }
    return text + "]";
}

// A manifest whose scene, group, elements, timeline and across-scene layer
// hold one entry per pair, each tagged with its pair.
std::string manifest(std::string_view breakpoints, std::string_view members,
                     const std::vector<LayoutPair>& pairs) {
    const std::string props = entries(pairs, false);
    return R"({"document":{"docVersion":4,)" + std::string(members) + R"(,"layoutBreakpoints":)" +
           std::string(breakpoints) + R"(,"scenes":[{"id":1,"name":"S","type":8,"respProps":)" +
           props + R"(,"children":[{"id":10,"type":5,"name":"Box","respProps":)" + props +
           R"(},{"id":11,"type":6,"name":"G","respProps":)" + props +
           R"(,"children":[{"id":12,"type":4,"name":"T","respProps":)" + props +
           R"(}]}],"timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":1000,)" +
           R"("respAnims":)" + entries(pairs, true) +
           R"(}]}}],"acrossScenes":[{"id":100,"type":8,"name":"A","respProps":)" + props +
           R"(,"children":[{"id":20,"type":5,"name":"Over","respProps":)" + props + R"(}]}]}})";
}

std::vector<std::string> with_owners(std::vector<std::string> members) {
    members.insert(members.end(), owners.begin(), owners.end());
    return members;
}

struct Fixture {
    const char* breakpoints;
    const char* members;
    std::vector<LayoutPair> pairs;
};

const Fixture no_breakpoints{
    R"({"responsiveMode":true,"nextId":5})", R"("width":700,"height":500)", {{0, 0}}};
const Fixture three_wide{
    R"({"responsiveMode":true,"hCurrentId":2,"vCurrentId":0,"nextId":4,"h":[[1,0],[2,600],[3,900]]})",
    R"("width":700,"height":500)",
    {{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
const Fixture two_wide_off{
    R"({"responsiveMode":false,"hCurrentId":2,"nextId":3,"h":[[1,0],[2,768]]})",
    R"("width":700,"height":500)",
    {{0, 0}, {1, 0}, {2, 0}}};
const Fixture off_without_breakpoints{
    R"({"responsiveMode":false,"nextId":1})", R"("width":700,"height":500)", {{0, 0}}};
const Fixture both_axes{R"({"responsiveMode":true,"hCurrentId":2,"vCurrentId":4,"nextId":5,
    "h":[[1,0],[2,768]],"v":[[3,0],[4,500]]})",
                        R"("width":800,"height":600)",
                        {{0, 0}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}};

struct Refusal {
    const char* name;
    Fixture fixture;
    const char* operation;
    const char* arguments;
    const char* message;
};

struct Change {
    const char* name;
    Fixture fixture;
    const char* operation;
    const char* arguments;
    const char* result;
    std::vector<std::string> changed; // below these members only
};

testing::LayoutRun run_on(const Fixture& fixture, const char* operation, const char* arguments) {
    auto parsed = parse_manifest(manifest(fixture.breakpoints, fixture.members, fixture.pairs));
    EXPECT_TRUE(parsed) << parsed.error().message;
    Project project = parsed ? std::move(*parsed) : Project{};
    return run_layout_operation(project, operation, parse(arguments));
}

void check_row(const Refusal& row) {
    expect_refusal(run_on(row.fixture, row.operation, row.arguments), row.message);
}

void check_row(const Change& row) {
    auto run = run_on(row.fixture, row.operation, row.arguments);
    expect_changes_below(run, row.changed);
    if (run.result) {
        EXPECT_EQ(text_of(*run.result), compact(row.result));
    }
}

TEST(BreakpointOperations, RefuseWithTheirMessagesAndLeaveTheManifest) {
    const Fixture no_room{R"({"responsiveMode":true,"hCurrentId":2,"nextId":5,
        "h":[[1,0],[2,600],[3,600],[4,601]]})",
                          R"("width":700)",
                          {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}};
    const Fixture ids_used_up{
        R"({"responsiveMode":true,"nextId":2147483646})", R"("width":700)", {{0, 0}}};
    const Fixture damaged{R"({"responsiveMode":true,"h":[[1]]})", R"("width":700)", {{0, 0}}};
    run_rows(std::vector<Refusal>{
        {"a value above 10000", no_breakpoints, "add_breakpoint",
         R"({"direction":"horizontal","value":10001})", "Invalid breakpoint value"},
        {"a value of 0", no_breakpoints, "add_breakpoint", R"({"direction":"vertical","value":0})",
         "Invalid breakpoint value"},
        {"no breakpoint ids left", ids_used_up, "add_breakpoint",
         R"({"direction":"horizontal","value":768})", "Invalid next breakpoint ID"},
        {"a value in use", three_wide, "add_breakpoint",
         R"({"direction":"horizontal","value":600})", "Breakpoint already exists"},
        {"adding without responsive mode or breakpoints", off_without_breakpoints, "add_breakpoint",
         R"({"direction":"horizontal","value":768})",
         "add_breakpoint failed: responsive mode is off. Call update_project with changes "
         "{\"responsive_mode\": true} first."},
        {"no direction", no_breakpoints, "add_breakpoint", R"({"direction":5,"value":768})",
         "Missing breakpoint direction"},
        {"another direction", no_breakpoints, "add_breakpoint",
         R"({"direction":"diagonal","value":768})", "Invalid breakpoint direction"},
        {"removing in the base layout", two_wide_off, "remove_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":2})",
         "remove_breakpoint failed: the base layout is selected. Call set_current_breakpoint "
         "with a breakpoint first."},
        {"moving without breakpoints", off_without_breakpoints, "update_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":2,"changes":{"value":5}})",
         "update_breakpoint failed: the project has no breakpoints. Call add_breakpoint first."},
        {"neighbours 600 and 601", no_room, "update_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":3,"changes":{"value":700}})",
         "No space between breakpoints"},
        {"the first pair stays at 0", three_wide, "update_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":1,"changes":{"value":50}})",
         "Invalid breakpoint value"},
        {"moving an unknown breakpoint", three_wide, "update_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":9,"changes":{"value":50}})",
         "Unknown breakpoint"},
        {"an id with another value", three_wide, "remove_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":2,"value":900})",
         "Breakpoint ID and value do not match"},
        {"an unknown value", three_wide, "remove_breakpoint",
         R"({"direction":"horizontal","value":123})", "Unknown breakpoint"},
        {"removing nothing named", three_wide, "remove_breakpoint", R"({"direction":"horizontal"})",
         "Unknown breakpoint"},
        {"horizontal id 0 beside a vertical one", both_axes, "set_current_breakpoint",
         R"({"horizontal_id":0,"vertical_id":4})",
         "set_current_breakpoint failed: the project has horizontal breakpoints, so horizontal_id "
         "0 names no layout. Give a horizontal breakpoint from get_project_info, or 0 for both "
         "axes to select the base layout."},
        {"selecting without breakpoints", off_without_breakpoints, "set_current_breakpoint",
         R"({"horizontal_id":0})", "Project has no breakpoints"},
        {"the editor selects one axis", three_wide, "select_editor_breakpoint",
         R"({"horizontal_id":3,"vertical_id":0})", "Select one breakpoint axis"},
        {"a damaged list", damaged, "add_breakpoint", R"({"direction":"vertical","value":768})",
         "Invalid breakpoint list"},
    });
}

TEST(BreakpointOperations, ChangeTheListsTheSelectionAndTheContainer) {
    const Fixture four_wide{R"({"responsiveMode":true,"hCurrentId":2,"vCurrentId":0,"nextId":5,
        "h":[[1,0],[2,600],[3,700],[4,900]]})",
                            R"("width":700,"height":500)",
                            {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}};
    const Fixture two_wide{R"({"responsiveMode":true,"hCurrentId":2,"vCurrentId":0,"nextId":3,
        "h":[[1,0],[2,768]]})",
                           R"("width":800,"height":500)",
                           {{0, 0}, {1, 0}, {2, 0}}};
    const Fixture wide_container{
        R"({"responsiveMode":true,"hCurrentId":3,"vCurrentId":0,"nextId":4,"h":[[1,0],[2,600],[3,900]]})",
        R"("width":1200,"height":500)",
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    const Fixture without_next_id{
        R"({"responsiveMode":true})", R"("width":700,"height":500)", {{0, 0}}};
    run_rows(std::vector<Change>{
        {"adding to the other axis turns responsive mode on", two_wide_off, "add_breakpoint",
         R"({"direction":"vertical","value":500})",
         R"({"breakpoint_id":4,"direction":"vertical","value":500})",
         with_owners({"/layoutBreakpoints/v", "/layoutBreakpoints/nextId",
                      "/layoutBreakpoints/responsiveMode", "/layoutBreakpoints/vCurrentId",
                      "/width"})},
        {"a missing next id counts as 1", without_next_id, "add_breakpoint",
         R"({"direction":"horizontal","value":300})",
         R"({"breakpoint_id":2,"direction":"horizontal","value":300})",
         with_owners({"/layoutBreakpoints/h", "/layoutBreakpoints/nextId",
                      "/layoutBreakpoints/hCurrentId", "/layoutBreakpoints/vCurrentId"})},
        {"removing one of two takes the list", two_wide, "remove_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":2})",
         R"({"breakpoint_id":2,"changed":true,"direction":"horizontal","value":768})",
         with_owners({"/layoutBreakpoints/h", "/layoutBreakpoints/hCurrentId"})},
        {"removing the first pair moves the next to 0", three_wide, "remove_breakpoint",
         R"({"direction":"horizontal","value":0})",
         R"({"breakpoint_id":1,"changed":true,"direction":"horizontal","value":0})",
         with_owners({"/layoutBreakpoints/h"})},
        {"a move is clamped between the neighbours",
         four_wide,
         "update_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":3,"changes":{"value":5000}})",
         R"({"breakpoint_id":3,"changed":true,"direction":"horizontal","value":899})",
         {"/layoutBreakpoints/h/2/1", "/layoutBreakpoints/hCurrentId", "/width"}},
        {"a move to the present value",
         three_wide,
         "update_breakpoint",
         R"({"direction":"horizontal","breakpoint_id":2,"changes":{"value":600}})",
         R"({"breakpoint_id":2,"changed":false,"direction":"horizontal","value":600})",
         {}},
        {"the base pair leaves responsive mode and widens the container",
         three_wide,
         "set_current_breakpoint",
         R"({"horizontal_id":0,"vertical_id":0})",
         R"({"current":{"horizontal_id":0,"vertical_id":0},"height":500,
             "responsive_mode":false,"width":1000})",
         {"/layoutBreakpoints/responsiveMode", "/width"}},
        {"selecting by values",
         both_axes,
         "set_current_breakpoint",
         R"({"horizontal_value":0,"vertical_value":500})",
         R"({"current":{"horizontal_id":1,"vertical_id":4},"height":600,
             "responsive_mode":true,"width":668})",
         {"/layoutBreakpoints/hCurrentId", "/width"}},
        {"selecting the current pair",
         three_wide,
         "set_current_breakpoint",
         R"({"horizontal_id":2})",
         R"({"current":{"horizontal_id":2,"vertical_id":0},"height":500,
             "responsive_mode":true,"width":700})",
         {}},
        {"the editor's selection sizes its axis",
         wide_container,
         "select_editor_breakpoint",
         R"({"horizontal_id":2})",
         R"({"current":{"horizontal_id":2,"vertical_id":0},"height":500,
             "responsive_mode":true,"width":800})",
         {"/layoutBreakpoints/hCurrentId", "/width"}},
    });
}

TEST(AddBreakpoint, GivesEveryOwnerCopiesOfTheCurrentLayoutForTheNewPairs) {
    KESMO_PARSE_OK(project, manifest(no_breakpoints.breakpoints, no_breakpoints.members,
                                     no_breakpoints.pairs));
    auto run = run_layout_operation(project, "add_breakpoint",
                                    parse(R"({"direction":"horizontal","value":768})"));
    expect_changes_below(
        run, with_owners({"/layoutBreakpoints/h", "/layoutBreakpoints/nextId",
                          "/layoutBreakpoints/hCurrentId", "/layoutBreakpoints/vCurrentId"}));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(text_of(*run.result),
              compact(R"({"breakpoint_id":6,"direction":"horizontal","value":768})"));
    const json::Value& after = run.document_after;
    EXPECT_EQ(text_of(*after.find("layoutBreakpoints")),
              compact(R"({"h":[[5,0],[6,768]],"hCurrentId":5,"nextId":7,"responsiveMode":true,
                  "vCurrentId":0})"));
    for (const std::string& owner : owners) {
        SCOPED_TRACE(owner);
        const json::Value* list = after.at_pointer(owner);
        ASSERT_TRUE(list && list->is_array());
        std::vector<std::pair<std::string, std::string>> seen;
        for (const json::Value& entry : list->as_array()) {
            const json::Value* tagged =
                entry.find("tag") ? entry.find("tag") : entry.at_pointer("/values/tag");
            seen.emplace_back(tag(layout_ids(entry)), tagged ? tagged->as_string() : "");
        }
        EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                            {"0-0", "0-0"}, {"5-0", "0-0"}, {"6-0", "0-0"}}));
    }
}

TEST(AddBreakpoint, CopiesTheSelectedBreakpointsEntries) {
    KESMO_PARSE_OK(project, manifest(three_wide.breakpoints, three_wide.members, three_wide.pairs));
    auto run = run_layout_operation(project, "add_breakpoint",
                                    parse(R"({"direction":"horizontal","value":1200})"));
    ASSERT_TRUE(run.result) << run.result.error().message;
    for (const std::string& owner : owners) {
        const json::Value* added = run.document_after.at_pointer(owner + "/4");
        ASSERT_TRUE(added) << owner;
        EXPECT_EQ(tag(layout_ids(*added)), "4-0");
        const json::Value* tagged =
            added->find("tag") ? added->find("tag") : added->at_pointer("/values/tag");
        EXPECT_EQ(tagged->as_string(), "2-0") << owner; // the layout (2, 0) was current
    }
}

// The invariants every breakpoint operation keeps, read from a document.
void expect_consistent(const json::Value& document) {
    auto state = read_breakpoint_state(document);
    ASSERT_TRUE(state) << state.error().message;
    std::set<std::int64_t> ids;
    for (const std::vector<Breakpoint>* list : {&state->h, &state->v}) {
        if (list->empty())
            continue;
        EXPECT_EQ(list->front().value, 0);
        for (std::size_t i = 1; i < list->size(); ++i)
            EXPECT_LT((*list)[i - 1].value, (*list)[i].value);
        for (const Breakpoint& breakpoint : *list)
            EXPECT_TRUE(ids.insert(breakpoint.id).second) << "id " << breakpoint.id << " twice";
    }
    const std::vector<LayoutPair> pairs = layout_pairs(state->h, state->v);
    for (const std::string& owner : owners) {
        std::vector<LayoutPair> held;
        for (const json::Value& entry : document.at_pointer(owner)->as_array())
            held.push_back(layout_ids(entry));
        EXPECT_EQ(held, pairs) << owner;
    }
    for (const char* size : {"width", "height"}) {
        const double value = json::number_at(&document, size).value_or(0);
        EXPECT_TRUE(value >= 1 && value <= 10000) << size << " " << value;
    }
}

TEST(BreakpointOperations, KeepTheirInvariantsOverASeededRandomRun) {
    KESMO_PARSE_OK(project, manifest(R"({"responsiveMode":true,"nextId":1})",
                                     R"("width":1024,"height":768)", {{0, 0}}));
    std::mt19937 random(20240515);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    int changes = 0;
    for (int step = 0; step < 300; ++step) {
        const json::Value document = testing::document_of(project);
        auto state = read_breakpoint_state(document);
        ASSERT_TRUE(state);
        const bool horizontal = pick(2) == 0;
        const std::vector<Breakpoint>& list = horizontal ? state->h : state->v;
        json::Object arguments{{"direction", horizontal ? "horizontal" : "vertical"}};
        std::string operation;
        const int kind = pick(list.size() > 1 ? 4 : 1);
        if (kind == 0) {
            operation = "add_breakpoint";
            arguments.set("value", json::Value::integer(1 + pick(10000)));
        } else if (kind == 1) {
            operation = "remove_breakpoint";
            arguments.set(
                "breakpoint_id",
                json::Value::integer(
                    list[static_cast<std::size_t>(pick(static_cast<int>(list.size())))].id));
        } else if (kind == 2) {
            operation = "update_breakpoint";
            arguments.set(
                "breakpoint_id",
                json::Value::integer(
                    list[static_cast<std::size_t>(pick(static_cast<int>(list.size())))].id));
            arguments.set("changes",
                          json::Object{{"value", json::Value::integer(1 + pick(10000))}});
        } else {
            operation = "set_current_breakpoint";
            arguments.set(
                horizontal ? "horizontal_id" : "vertical_id",
                json::Value::integer(
                    list[static_cast<std::size_t>(pick(static_cast<int>(list.size())))].id));
        }
        SCOPED_TRACE(operation + " " + text_of(arguments));
        auto run = run_layout_operation(project, operation, json::Value(arguments));
        if (!run.result) {
            // Only the refusals the lists can give: a taken value, the first
            // pair, no room; nothing written.
            EXPECT_EQ(run.text_after, run.text_before);
            EXPECT_TRUE(run.result.error().message == "Breakpoint already exists" ||
                        run.result.error().message == "Invalid breakpoint value" ||
                        run.result.error().message == "No space between breakpoints" ||
                        run.result.error().message.starts_with("set_current_breakpoint failed"))
                << run.result.error().message;
        } else if (run.text_after != run.text_before) {
            ++changes;
        }
        expect_consistent(run.document_after);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(changes, 100);
}

} // namespace
} // namespace kesmo::project
