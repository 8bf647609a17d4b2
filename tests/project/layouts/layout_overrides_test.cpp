// Removing layout overrides through the layout router and the edit driver.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/layouts/layout_overrides.hpp>

#include "../layout_operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::parse;
using testing::run_layout_operation;
using testing::text_of;

// Three layouts of one record: the base, then (1, 0) and (2, 0), linked to
// the base unless `unlinked`.
std::string layouts(const char* name, bool unlinked = false) {
    // Each v names its owner and layout, such as "10/base" or "10/1", so a result shows where a
    // value was copied from. When unlinked, layout (1, 0) has an empty inherit list and (2, 0) has
    // no such member at all, which covers both forms.
    const std::string inherit = unlinked ? R"("inherit":[])" : R"("inherit":[0])";
    return std::string(R"([{"hLayoutId":0,"vLayoutId":0,"values":{"inherit":[],"v":")") + name +
           R"(/base"}},{"hLayoutId":1,"vLayoutId":0,"values":{)" + inherit + R"(,"v":")" + name +
           R"(/1"}},{"hLayoutId":2,"vLayoutId":0,"values":{)" +
           (unlinked ? std::string(R"("v":")") : inherit + R"(,"v":")") + name + R"(/2"}}])";
}

// Group 10 holds locked 11 and 12; 13 is locked; locked group 15 holds 16;
// 17 has no linked layout. The timeline animates 10 in every layout, 12 in
// (1, 0) only, and the across-scene element 20 in (1, 0).
std::string manifest(bool responsive, bool with_across = true, std::string extra_child = "") {
    // The extra child is pasted directly behind element 17, so it has to bring its own leading
    // comma. The locks come in three forms: on the element itself (13), on a child of an unlocked
    // group (11), and on a group around an unlocked child (15 around 16).
    std::string scene = R"({"id":1,"name":"S","respProps":)" + layouts("scene") + R"(,"children":[
        {"id":10,"type":6,"name":"G","respProps":)" +
                        layouts("10") + R"(,"children":[
          {"id":11,"isLocked":true,"respProps":)" +
                        layouts("11") + R"(},{"id":12,"name":"B","respProps":)" + layouts("12") +
                        R"(}]},
        {"id":13,"isLocked":true,"respProps":)" +
                        layouts("13") + R"(},{"id":15,"type":6,"isLocked":true,"children":[{"id":16,
          "respProps":)" +
                        layouts("16") + R"(}]},{"id":17,"name":"Free","respProps":)" +
                        layouts("17", true) + "}" + extra_child + R"(],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":10,"inherit":[],"k":"base"}],
           "scene_animation":{"inherit":[],"k":"base"}},
          {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":10,"inherit":[0],"k":"one"},
             {"element_id":12,"inherit":[0],"k":"only here"},
             {"element_id":[20],"inherit":[2],"k":"across"}],
           "scene_animation":{"inherit":[3],"k":"one"}},
          {"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":10,"inherit":[],"k":"own"}]}
        ]}]}})";
    // Element 20 lives outside the scene, but its animation is stored in the scene's timeline, so
    // resetting it has to touch both places.
    const std::string across = R"([{"id":100,"name":"A","children":[{"id":20,"name":"Over",
        "respProps":)" + layouts("20") +
                               "}]}]";
    // The current layout is (1, 0) in both modes. Only responsive mode narrows a reset to it;
    // otherwise layouts (1, 0) and (2, 0) are both targets.
    return std::string(R"({"document":{"docVersion":4,"layoutBreakpoints":{"responsiveMode":)") +
           (responsive ? "true" : "false") +
           R"(,"hCurrentId":1,"vCurrentId":0,"h":[[1,0],[2,768]]},"scenes":[)" + scene + "]" +
           (with_across ? R"(,"acrossScenes":)" + across : "") + "}}";
}

// Each call opens a project of its own from the text, so no run sees the resets of another.
testing::LayoutRun run_on(const std::string& text, const char* arguments) {
    auto parsed = parse_manifest(text);
    EXPECT_TRUE(parsed) << parsed.error().message;
    Project project = parsed ? std::move(*parsed) : Project{};
    return run_layout_operation(project, "remove_layout_overrides", parse(arguments));
}

TEST(RemoveLayoutOverrides, RefusesSelectionsItCannotReset) {
    const std::string plain = manifest(false);
    // Repeated ids are refused as such before anyone asks whether element 5 exists. An empty list
    // is an error too, unlike a missing element_ids, which selects the scene itself. A lock
    // refuses an element selected directly, whether it sits on the element or on a group around
    // it.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"scene_id":"1"})", "Missing scene ID"},
        {R"({"scene_id":9})", "Unknown scene"},
        {R"({"scene_id":1,"element_ids":"10"})", "Expected a list of IDs"},
        {R"({"scene_id":1,"element_ids":[10],"layer":"side"})", "Unknown scene layer"},
        {R"({"scene_id":1,"element_ids":[5,5]})", "Choose distinct elements"},
        {R"({"scene_id":1,"element_ids":[]})", "Choose distinct elements"},
        {R"({"scene_id":1,"element_ids":[99]})", "Unknown element"},
        {R"({"scene_id":1,"element_ids":[13]})", "The selected element is locked"},
        {R"({"scene_id":1,"element_ids":[11]})", "The selected element is locked"},
        {R"({"scene_id":1,"element_ids":[16]})", "The selected element is locked"},
    };
    for (auto [arguments, message] : rows) {
        SCOPED_TRACE(arguments);
        expect_refusal(run_on(plain, arguments), message);
    }
    // The layer name is a valid one, but this manifest has no acrossScenes, so there is no such
    // layer to select from.
    expect_refusal(run_on(manifest(false, false), R"({"scene_id":1,"element_ids":[20],
        "layer":"across"})"),
                   "Unknown scene layer");
    // A manifest that opens has integer ids; a damaged tree is refused.
    json::Value damaged = parse(manifest(false, true, R"(,{"id":2.5})"));
    // The function is called directly because opening the manifest would already reject the id
    // 2.5. The selected element 12 is fine; the bad id belongs to another child of the scene, and
    // it still makes the call fail.
    EXPECT_EQ(remove_layout_overrides(*damaged.find("document"),
                                      parse(R"({"scene_id":1,"element_ids":[12]})"))
                  .error()
                  .message,
              "Invalid element ID");
}

TEST(RemoveLayoutOverrides, ResetsLinkedEntriesOfTheTargetLayouts) {
    struct Row {
        const char* name;
        bool responsive;
        const char* arguments;
        const char* result;
        // Paths below which the document may change; an empty list means that it stays as it was.
        std::vector<std::string> changed;
    };
    const std::string anims = "/scenes/0/timelines/timelines/0/respAnims";
    // A linked entry is one with a filled inherit list. The scene's reset replaces scene_animation
    // in (1, 0), linked by [3], and also adds one to (2, 0), which had none. For group 10 only the
    // animations of (1, 0) change, since its entry in (2, 0) has an empty list. Elements 12 and 20
    // are not animated in the base, so their linked animations are removed from (1, 0). A group's
    // reset goes through to locked children, although selecting element 11 by itself is refused.
    const Row rows[] = {
        {"the scene in every layout",
         false,
         R"({"scene_id":1})",
         R"({"changed":true,"name":"S","scene_id":1})",
         {"/scenes/0/respProps/1/values", "/scenes/0/respProps/2/values",
          anims + "/1/scene_animation", anims + "/2/scene_animation"}},
        {"the scene in the current layout",
         true,
         R"({"scene_id":1})",
         R"({"changed":true,"name":"S","scene_id":1})",
         {"/scenes/0/respProps/1/values", anims + "/1/scene_animation"}},
        {"a group with everything inside it, locked or not",
         false,
         R"({"scene_id":1,"element_ids":[10]})",
         R"({"changed":true,"elements":[{"element_id":10,"layer":"main","name":"G",
             "scene_id":1}]})",
         {"/scenes/0/children/0/respProps/1/values", "/scenes/0/children/0/respProps/2/values",
          "/scenes/0/children/0/children/0/respProps/1/values",
          "/scenes/0/children/0/children/0/respProps/2/values",
          "/scenes/0/children/0/children/1/respProps/1/values",
          "/scenes/0/children/0/children/1/respProps/2/values", anims + "/1/animations"}},
        {"an element of the current layout only",
         true,
         R"({"scene_id":1,"element_ids":[12]})",
         R"({"changed":true,"elements":[{"element_id":12,"layer":"main","name":"B",
             "scene_id":1}]})",
         {"/scenes/0/children/0/children/1/respProps/1/values", anims + "/1/animations"}},
        {"nothing linked",
         false,
         R"({"scene_id":1,"element_ids":[17]})",
         R"({"changed":false,"elements":[{"element_id":17,"layer":"main","name":"Free",
             "scene_id":1}]})",
         {}},
        {"an across-scene element and its animation in the scene",
         false,
         R"({"scene_id":1,"element_ids":[20],"layer":"across"})",
         R"({"changed":true,"elements":[{"element_id":20,"layer":"across","name":"Over",
             "scene_id":1}]})",
         {"/acrossScenes/0/children/0/respProps/1/values",
          "/acrossScenes/0/children/0/respProps/2/values", anims + "/1/animations"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh manifest, and the responsive flag alone decides between
        // the current layout and all of them.
        auto run = run_on(manifest(row.responsive), row.arguments);
        expect_changes_below(run, row.changed);
        // A refused run has no result to read; skipping the comparison lets the remaining rows
        // still run.
        if (run.result) {
            // The expected text is wrapped over several lines for reading, so it is compacted
            // before it is compared with the result.
            EXPECT_EQ(text_of(*run.result), compact(row.result));
        }
    }
}

TEST(RemoveLayoutOverrides, CopiesTheBaseAndDropsWhatTheBaseLacks) {
    // Without responsive mode both (1, 0) and (2, 0) are targets. The copied values bring the
    // empty inherit list of the base along, so the layouts that were reset no longer count as
    // linked.
    auto run = run_on(manifest(false), R"({"scene_id":1,"element_ids":[10]})");
    ASSERT_TRUE(run.result) << run.result.error().message;
    // This refers into run, which has to outlive it and every pointer taken from it below.
    const json::Value& after = run.document_after;
    // Both linked layouts of the group are copies of its base values.
    for (const char* layout : {"/1", "/2"})
        EXPECT_EQ(text_of(*after.at_pointer(std::string("/scenes/0/children/0/respProps") + layout +
                                            "/values")),
                  compact(R"({"inherit":[],"v":"10/base"})"));
    // In (1, 0) the group's linked animation follows the base, the element
    // the base does not animate loses its animation; (2, 0)'s own stays.
    const json::Value* layouts = after.at_pointer("/scenes/0/timelines/timelines/0/respAnims");
    // Three entries become two: the one for 10 now reads "base" in place of "one", and the one for
    // 12 is gone. Element 20 is linked and missing from the base as well, but it is outside the
    // selected group and stays.
    EXPECT_EQ(text_of(*layouts->at_pointer("/1/animations")),
              compact(R"([{"element_id":10,"inherit":[],"k":"base"},
                  {"element_id":[20],"inherit":[2],"k":"across"}])"));
    EXPECT_EQ(text_of(*layouts->at_pointer("/2/animations")),
              compact(R"([{"element_id":10,"inherit":[],"k":"own"}])"));
}

} // namespace
} // namespace kesmo::project
