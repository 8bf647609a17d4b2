/*
 * Checks that edit_effect_row moves or renames an element's timeline effects in the layouts the
 * document's mode calls for, and that bad requests are refused without an edit. Each case builds a
 * manifest as JSON text, parses it into a new project and passes an argument object through the
 * shared operation runner. The outcome holds both the operation's result and the document
 * afterwards, so the tests can compare the returned row number, the array order and rows of the
 * effects, and the paths that changed.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/timelines/effect_rows.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;

// Element 5 has effects A, B, C in row 0 and D in row 1, in the base layout
// and (without C) in breakpoint (2, 0).
std::string manifest(std::string_view mode = R"("responsiveMode":false)") {
    auto effect = [](int id, const char* name, int row) {
        return R"({"effectId":)" + std::to_string(id) + R"(,"effectName":")" + name +
               R"(","effectLayer":)" + std::to_string(row) + "}";
    };
    const std::string base = effect(1, "A", 0) + "," + effect(2, "B", 0) + "," + effect(3, "C", 0) +
                             "," + effect(4, "D", 1);
    // With C and D left out, the highest row here is 0 against 1 in the base layout, so a moved
    // effect gets row 1 here but row 2 there.
    const std::string breakpoint = effect(1, "A", 0) + "," + effect(2, "B", 0);
    // The mode is pasted in as bare members without braces, so a test can also add hCurrentId and
    // vCurrentId to select a breakpoint. The stored next_layer_id of 0 lies below the rows already
    // in use.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{)" +
           std::string(mode) + R"(,"h":[[1,0],[2,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"isLocked":true,"children":[{"id":5,"type":5,"name":"Box"}],
        "timelines":{"timelines":[{"id":1,"name":"T","respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":5,"next_layer_id":0,"preset_anims":[)" +
           base + R"(]}]},
          {"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":5,"preset_anims":[)" +
           breakpoint + R"(]}]}]}]}}]}})";
}

// The rest argument supplies the remaining members without a leading comma, and it needs at least
// one, because a comma already precedes it.
OperationRun run(Project& project, const std::string& rest) {
    const json::Value arguments =
        parse(R"({"scene_id":1,"timeline_id":1,"element_id":5,)" + rest + "}");
    return testing::run_document_operation(
        project, [&](json::Value& document) { return edit_effect_row(document, arguments); });
}

// "name/row" of each effect of a layout entry, in array order.
std::string rows(const OperationRun& outcome, int entry) {
    // The entry is an index into respAnims, not a layout id: 0 is the base layout and 1 the
    // breakpoint, whose hLayoutId is 2.
    std::string listed;
    const json::Value* effects =
        outcome.document_after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/" +
                                          std::to_string(entry) + "/animations/0/preset_anims");
    for (const json::Value& e : effects->as_array())
        listed += e.find("effectName")->as_string() + "/" +
                  json::write_compact(*e.find("effectLayer")) + " ";
    return listed;
}

const std::string anims = "/scenes/0/timelines/timelines/0/respAnims";

TEST(EffectRows, MovesSelectedEffectsToANewRowBesideTheirOwn) {
    struct Row {
        const char* name;
        std::string arguments;
        const char* base;
        const char* breakpoint;
    };
    // The lists show both the new row number and the new array position. Moving the whole of row 0
    // renumbers it to 2 but leaves it ahead of D, and the breakpoint, which has no effect 3, stays
    // as it was. A rename keeps the spaces around the name, hence the double spaces in the
    // expected text.
    const Row rows_table[] = {
        {"up puts B after its row", R"("preset_id":2,"command":"up")", "A/0 C/0 B/2 D/1 ",
         "A/0 B/1 "},
        {"down puts B before its row", R"("preset_id":2,"command":"down")", "B/2 A/0 C/0 D/1 ",
         "B/1 A/0 "},
        {"a whole row keeps its place", R"("preset_id":1,"preset_ids":[1,2,3],"command":"up")",
         "A/2 B/2 C/2 D/1 ", "A/0 B/0 "},
        {"a rename reaches every layout", R"("preset_id":2,"command":"rename","name":" Fade ")",
         "A/0  Fade /0 C/0 D/1 ", "A/0  Fade /0 "},
    };
    for (const Row& row : rows_table) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, manifest());
        OperationRun outcome = run(project, row.arguments);
        ASSERT_TRUE(outcome.result) << outcome.result.error().message;
        EXPECT_EQ(rows(outcome, 0), row.base);
        EXPECT_EQ(rows(outcome, 1), row.breakpoint);
    }
    // N + 1 is the next free row
    KESMO_PARSE_OK(project, manifest());
    // The highest row in the base layout is 1, so B gets row 2 and the stored next id becomes 3,
    // whatever the 0 in the fixture said.
    OperationRun up = run(project, R"("preset_id":2,"command":"up")");
    EXPECT_EQ(json::write_compact(*up.result), "2");
    EXPECT_EQ(
        json::write_compact(*up.document_after.at_pointer(anims + "/0/animations/0/next_layer_id")),
        "3");
    expect_changes_below(up, {anims + "/0/animations/0", anims + "/1/animations/0"});
}

TEST(EffectRows, RefusalsChangeNothing) {
    struct Row {
        std::string arguments;
        const char* message;
    };
    // Effects 2 and 4 sit in rows 0 and 1, so they cannot move together. Effect 3 exists, but a
    // selection of it alone leaves out preset_id 2, and that counts as a changed selection just
    // like the unknown id 9.
    const Row rows_table[] = {
        {R"("preset_id":2,"preset_ids":[2,4],"command":"up")", "Select effects in the same row"},
        {R"("preset_id":2,"preset_ids":[3],"command":"up")", "The selected effect changed"},
        {R"("preset_id":2,"preset_ids":[2,"3"],"command":"up")", "Invalid preset selection"},
        {R"("preset_id":9,"command":"up")", "The selected effect changed"},
        {R"("preset_id":2,"command":"rename","name":"")", "The effect name cannot be empty."},
        {R"("preset_id":2,"command":"rename")", "Expected string name"},
        {R"("preset_id":2,"command":"left")", "Invalid effect operation"},
        {R"("preset_id":2)", "Expected string command"},
        {R"("command":"up")", "Expected integer preset_id"},
        {R"("preset_id":2,"layer":"top","command":"up")", "Invalid layer"},
    };
    for (const Row& row : rows_table) {
        SCOPED_TRACE(row.arguments);
        KESMO_PARSE_OK(project, manifest());
        expect_refusal(run(project, row.arguments), row.message);
    }
    // the scene of the fixture is locked
    KESMO_PARSE_OK(project, manifest());
    // The run() helper fixes element_id at 5 and passes no layer, so this request is spelled out
    // in full.
    const json::Value arguments = parse(
        R"({"scene_id":1,"timeline_id":1,"element_id":1,"layer":"scene","preset_id":1,"command":"up"})");
    expect_refusal(
        testing::run_document_operation(
            project, [&](json::Value& document) { return edit_effect_row(document, arguments); }),
        "Invalid layer");
}

TEST(EffectRows, OnABreakpointOnlyThatLayoutMoves) {
    KESMO_PARSE_OK(project, manifest(R"("responsiveMode":true,"hCurrentId":2,"vCurrentId":0)"));
    // With breakpoint (2, 0) current, A leaves row 0 for row 1 and lands after B in that layout
    // alone.
    OperationRun outcome = run(project, R"("preset_id":1,"command":"up")");
    expect_changes_below(outcome, {anims + "/1/animations/0"});
    EXPECT_EQ(rows(outcome, 1), "B/0 A/1 ");
}

} // namespace
} // namespace kesmo::project
