/*
 * Checks how isVisible and isLocked are toggled on a scene and on the across-scene layer: which
 * elements change, which undo name results and which selection remains. Most tests hand manifest
 * text to run_flags, which parses it, applies the change to scene 1 and returns the document as it
 * reads after being written out. Single flags are then looked up by JSON pointer with flag_at. To
 * check the way back, manifest_of turns one run's document into the next run's input. The refusal
 * test calls the operation itself, because run_flags counts a refusal as a test failure.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/element_flags.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;

// Scene 1: A (no flag members), a hidden group G holding a hidden B that
// holds a hidden C, and a locked D. The across-scene layer is hidden and
// locked and holds X.
constexpr const char* flags_text =
    R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S","children":[
  {"id":1001,"name":"A"},
  {"id":1002,"name":"G","isVisible":false,"children":[
    {"id":1003,"name":"B","isVisible":false,"children":[{"id":1004,"name":"C","isVisible":false}]}]},
  {"id":1005,"name":"D","isLocked":true}]}],
 "acrossScenes":[{"id":0,"name":"L","isLocked":true,"isVisible":false,"children":[
  {"id":1006,"name":"X"}]}]}})";

// After a failed parse or operation the fields keep their defaults, so `changed` is false for a
// failed run as well as for one without effect; the recorded test failure tells them apart.
struct FlagRun {
    json::Value document; // the changed document, or the old one when unchanged
    FlagChange change;
    bool changed = false;
};

FlagRun run_flags(const std::string& text, std::string_view flag, FlagScope scope,
                  std::vector<ElementReference> targets,
                  std::vector<ElementReference> selection = {}) {
    FlagRun run;
    auto project = parse_manifest(text);
    // EXPECT records a failure but lets the function go on, so the return below is what keeps an
    // empty result from being dereferenced.
    EXPECT_TRUE(project) << project.error().message;
    if (!project)
        return run;
    auto outcome = set_element_tree_flags(*project, 1, flag, scope, targets, selection);
    EXPECT_TRUE(outcome) << outcome.error().message;
    if (!outcome)
        return run;
    run.changed = outcome->is_changed();
    run.change = outcome->result;
    // Writing the project out and parsing it again shows the tests what the manifest text holds,
    // not the in-memory model.
    auto document = json::parse(manifest_text(run.changed ? *outcome->changed : *project));
    run.document = std::move(*document->find("document"));
    return run;
}

std::string manifest_of(const json::Value& document) {
    return R"({"document":)" + json::write_compact(document) + "}";
}

// Gives the flag as JSON text, so that an absent member can be told from a written "false", a
// difference element_flag hides behind its defaults. A pointer that leads nowhere gives "missing"
// too.
std::string flag_at(const json::Value& document, const std::string& pointer,
                    std::string_view flag) {
    const json::Value* element = document.at_pointer(pointer);
    const json::Value* value = element ? element->find(flag) : nullptr;
    return value ? json::write_compact(*value) : "missing";
}

// These go by position in flags_text, not by id: A, G and D are children 0, 1 and 2 of the scene.
// Reordering elements there means updating the pointers.
constexpr const char* a = "/scenes/0/children/0";
constexpr const char* g = "/scenes/0/children/1";
constexpr const char* b = "/scenes/0/children/1/children/0";
constexpr const char* c = "/scenes/0/children/1/children/0/children/0";
constexpr const char* d = "/scenes/0/children/2";
constexpr const char* scene = "/scenes/0";
constexpr const char* across = "/acrossScenes/0";
constexpr const char* x = "/acrossScenes/0/children/0";

TEST(ElementFlags, ReadsMissingFlagsAsVisibleAndUnlocked) {
    auto element = json::parse(R"({"isLocked":1})");
    EXPECT_TRUE(element_flag(*element, "isVisible"));
    EXPECT_FALSE(element_flag(*element, "isLocked")); // not a boolean
}

TEST(ElementFlags, AllToggleHidesAMixedSceneAndShowsAHiddenOne) {
    // A, D and X have no isVisible and count as visible, so the request is a hide although G is
    // hidden already.
    FlagRun hide = run_flags(flags_text, "isVisible", FlagScope::All, {});
    EXPECT_EQ(hide.change.undo_name, "Hide All Elements");
    EXPECT_EQ(flag_at(hide.document, a, "isVisible"), "false");
    EXPECT_EQ(flag_at(hide.document, d, "isVisible"), "false");
    EXPECT_EQ(flag_at(hide.document, x, "isVisible"), "false");
    EXPECT_EQ(flag_at(hide.document, g, "isVisible"), "false");

    // Everything hidden now: the same request shows every top-level element
    // and their layers, and reaches hidden descendants.
    FlagRun show = run_flags(manifest_of(hide.document), "isVisible", FlagScope::All, {});
    EXPECT_EQ(show.change.undo_name, "Show All Elements");
    for (const char* pointer : {a, g, b, c, d, x, across})
        EXPECT_EQ(flag_at(show.document, pointer, "isVisible"), "true") << pointer;
}

TEST(ElementFlags, AllToggleLocksWhatIsUnlockedAndUnlocksWhenAllAreLocked) {
    // D is locked but A, G and X are not, so the request locks. D stays locked here, whereas
    // naming it as a target would flip it.
    FlagRun lock = run_flags(flags_text, "isLocked", FlagScope::All, {});
    EXPECT_EQ(lock.change.undo_name, "Lock All Elements");
    for (const char* pointer : {a, g, d, x})
        EXPECT_EQ(flag_at(lock.document, pointer, "isLocked"), "true") << pointer;

    // A written "false" is expected even in B and C, which the check above leaves out, and in the
    // layer, which was locked from the start.
    FlagRun unlock = run_flags(manifest_of(lock.document), "isLocked", FlagScope::All, {});
    EXPECT_EQ(unlock.change.undo_name, "Unlock All Elements");
    for (const char* pointer : {a, g, b, c, d, x, across})
        EXPECT_EQ(flag_at(unlock.document, pointer, "isLocked"), "false") << pointer;
}

TEST(ElementFlags, LockingTargetsTogglesEachOnItsOwn) {
    struct Row {
        const char* name;
        std::vector<ElementReference> targets;
        const char* undo_name;
        const char* a_locked;
        const char* d_locked;
    };
    // Each target takes its own direction: in "swap two" A becomes locked and D unlocked, under
    // the name Lock Element. In "listed twice" a second toggle of A would end at false, so true
    // shows that a duplicate counts once. "missing" shows that an element outside the targets
    // gains no member.
    const Row rows[] = {
        {"lock one", {{1001, 0}}, "Lock Element", "true", "true"},
        {"unlock one", {{1005, 0}}, "Unlock Element", "missing", "false"},
        {"swap two", {{1001, 0}, {1005, 0}}, "Lock Element", "true", "false"},
        {"listed twice", {{1001, 0}, {1001, 0}}, "Lock Element", "true", "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlagRun run = run_flags(flags_text, "isLocked", FlagScope::Targets, row.targets);
        EXPECT_EQ(run.change.undo_name, row.undo_name);
        EXPECT_EQ(flag_at(run.document, a, "isLocked"), row.a_locked);
        EXPECT_EQ(flag_at(run.document, d, "isLocked"), row.d_locked);
    }
}

TEST(ElementFlags, ShowingReachesAncestorsAndLayerWhileHidingStaysPut) {
    // C is hidden inside hidden B inside hidden G; the scene layer is hidden.
    std::string text = flags_text;
    // The 10 is the length of the searched text and must follow it; the scene's name is put back
    // with a flag behind it.
    text.replace(text.find(R"("name":"S")"), 10, R"("name":"S","isVisible":false)");
    FlagRun show = run_flags(text, "isVisible", FlagScope::Targets, {{1004, 0}});
    EXPECT_EQ(show.change.undo_name, "Show Element");
    for (const char* pointer : {c, b, g, scene})
        EXPECT_EQ(flag_at(show.document, pointer, "isVisible"), "true") << pointer;

    // The whole chain is visible at this point, so a hide that climbed to B or G would show there
    // as false.
    FlagRun hide =
        run_flags(manifest_of(show.document), "isVisible", FlagScope::Targets, {{1004, 0}});
    EXPECT_EQ(hide.change.undo_name, "Hide Element");
    EXPECT_EQ(flag_at(hide.document, c, "isVisible"), "false");
    EXPECT_EQ(flag_at(hide.document, b, "isVisible"), "true");
    EXPECT_EQ(flag_at(hide.document, g, "isVisible"), "true");
}

TEST(ElementFlags, ShowingAGroupLeavesHiddenGrandchildrenUnderAVisibleChild) {
    // In the all-toggle test G, B and C are all hidden and C gets shown. Here a visible B stands
    // between them, and C keeps its false.
    std::string text = flags_text;
    // B becomes visible, C stays hidden under it.
    text.replace(text.find(R"("name":"B","isVisible":false)"), 28, R"("name":"B")");
    FlagRun show = run_flags(text, "isVisible", FlagScope::Targets, {{1002, 0}});
    EXPECT_EQ(flag_at(show.document, g, "isVisible"), "true");
    EXPECT_EQ(flag_at(show.document, b, "isVisible"), "missing");
    EXPECT_EQ(flag_at(show.document, c, "isVisible"), "false");
}

TEST(ElementFlags, UnlockingAnAcrossSceneElementUnlocksItsLayer) {
    std::string text = flags_text;
    // X has no isLocked in flags_text, so a toggle would lock it; starting from true makes the
    // request an unlock. The 1 in the target picks the across-scene layer.
    text.replace(text.find(R"("name":"X")"), 10, R"("name":"X","isLocked":true)");
    FlagRun run = run_flags(text, "isLocked", FlagScope::Targets, {{1006, 1}});
    EXPECT_EQ(run.change.undo_name, "Unlock Element");
    EXPECT_EQ(flag_at(run.document, x, "isLocked"), "false");
    EXPECT_EQ(flag_at(run.document, across, "isLocked"), "false");
}

TEST(ElementFlags, RemainingSelectionDropsWhatBecameHiddenOrLocked) {
    // A gets hidden, D was locked already and stays locked, B gets shown.
    FlagRun hide = run_flags(flags_text, "isVisible", FlagScope::Targets, {{1001, 0}},
                             {{1001, 0}, {1003, 0}, {9999, 0}});
    // 1001 goes because this run hid it, 9999 because no element has that id. 1003 was hidden
    // before the run and stays, so being hidden is not enough to be dropped.
    EXPECT_EQ(hide.change.remaining_selection, (std::vector<ElementReference>{{1003, 0}}));

    FlagRun show =
        run_flags(flags_text, "isVisible", FlagScope::Targets, {{1003, 0}}, {{1003, 0}, {1001, 0}});
    EXPECT_EQ(show.change.remaining_selection,
              (std::vector<ElementReference>{{1003, 0}, {1001, 0}}));

    FlagRun lock =
        run_flags(flags_text, "isLocked", FlagScope::Targets, {{1001, 0}}, {{1001, 0}, {1005, 0}});
    EXPECT_EQ(lock.change.remaining_selection, (std::vector<ElementReference>{{1005, 0}}));
}

TEST(ElementFlags, AnUnchangedDocumentStillGivesTheUndoName) {
    // No element is visible in an empty scene, so "all" shows, and nothing changes.
    FlagRun run =
        run_flags(R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S","children":[]}]}})",
                  "isVisible", FlagScope::All, {});
    EXPECT_FALSE(run.changed);
    EXPECT_EQ(run.change.undo_name, "Show All Elements");
}

TEST(ElementFlags, Refusals) {
    KESMO_PARSE_OK(project, flags_text);
    // Only the across-scene layer's elements may lack an integer id in a parsed project.
    KESMO_PARSE_OK(unnamed, R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S"}],
        "acrossScenes":[{"id":0,"name":"L","children":[{"id":1.0}]}]}})");
    struct Row {
        const char* name;
        const Project* project;
        std::int64_t scene_id;
        const char* flag;
        FlagScope scope;
        std::vector<ElementReference> targets;
        const char* message;
    };
    // Three rows share a message for different reasons: 4242 is no element, 2 is no layer, and
    // 1006 is in the across-scene layer but not in layer 0.
    const Row rows[] = {
        {"selection flag", &project, 1, "isSelected", FlagScope::All, {}, "Invalid element flag"},
        {"unknown scene", &project, 7, "isLocked", FlagScope::All, {}, "No active scene"},
        {"gone target",
         &project,
         1,
         "isLocked",
         FlagScope::Targets,
         {{4242, 0}},
         "The element changed"},
        {"bad layer",
         &project,
         1,
         "isLocked",
         FlagScope::Targets,
         {{1001, 2}},
         "The element changed"},
        {"wrong layer",
         &project,
         1,
         "isLocked",
         FlagScope::Targets,
         {{1006, 0}},
         "The element changed"},
        {"id not an integer", &unnamed, 1, "isVisible", FlagScope::All, {}, "Missing element ID"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto outcome = set_element_tree_flags(*row.project, row.scene_id, row.flag, row.scope,
                                              row.targets, {});
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, row.message);
    }
}

} // namespace
} // namespace kesmo::project
