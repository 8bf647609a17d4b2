#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/state/states.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

using testing::AppHarness;
using testing::TempHome;

json::Value save(AppHarness& harness, const std::string& preference, bool resolved = true) {
    const auto answer = harness.call("editor-1", "save_workspace_preference",
                                     R"({"preference":)" + preference + "}");
    EXPECT_EQ(answer.resolved, resolved)
        << preference << " -> " << json::write_compact(answer.value);
    return answer.value;
}

std::string at(const json::Value& value, const char* pointer) {
    const json::Value* found = value.at_pointer(pointer);
    return found ? json::write_compact(*found) : "(missing)";
}

// A dock layout as the document page sends it: Scenes and Document in the
// left stack (Document shown), Elements floating alone.
constexpr const char* layout =
    R"({"center":[600,400],"areas":[{"edge":"left","size":[210,400],"group":{"direction":2,)"
    R"("size":[210,400],"active":"document","children":[{"pane":"scenes","visible":true},)"
    R"({"pane":"document","visible":true}]}}],"floating_groups":[{"members":["elements","functions"],)"
    R"("active":"functions","rect":[100,50,400,300]}]})";

TEST(WorkspacePreference, EachKindChangesItsMember) {
    TempHome home;
    AppHarness harness;
    struct Row {
        std::string preference;
        const char* pointer;
        const char* value;
    };
    const Row rows[] = {
        {R"({"kind":"panes","panes":{"scenes":{"visible":false,"active":false}}})", "/panes/scenes",
         R"({"active":false,"visible":false})"},
        {R"({"kind":"panel_split","ratio":0.4})", "/split_ratio", "0.4"},
        {std::string(R"({"kind":"dock_layout","stamp":null,"layout":)") + layout + "}",
         "/areas/0/group",
         R"({"children":[{"floating":false,"pane":"scenes","rect":[0,0,0,0]},)"
         R"({"floating":false,"pane":"document","rect":[0,0,0,0]}],"direction":2,"span":1,"tab":1})"},
        {R"({"kind":"dock_tabs","active":"scenes","order":["document","scenes"],"stamp":1})",
         "/areas/0/group/tab", "1"},
        {R"({"kind":"floating_pane","pane":"elements","rect":[10,20,300,200],"stamp":2})",
         "/floating_groups/0/rect", "[10,20,309,219]"},
        {R"({"kind":"toolbar_move","name":"Edit","side":"left","order":["Edit"],"new_line":true,)"
         R"("restore_source":false,"stamp":null})",
         "/toolbars/0",
         R"({"dock":"left","line":0,"name":"Edit","preferred_size":null,"rect":null,"screen":null,"visible":true})"},
        {R"({"kind":"floating_toolbar","name":"Edit","rect":[5,6,200,28],"stamp":1})",
         "/toolbars/0/dock", R"("floating")"},
        {R"({"kind":"file_toolbar","visible":false,"stamp":2})", "/toolbars/1",
         R"({"dock":"top","line":0,"name":"File","preferred_size":null,"rect":null,"screen":null,"visible":false})"},
        {R"({"kind":"scene_view","grid":true})", "/scene_view_grid", "true"},
        {R"({"kind":"inspector","group":"element.text","expanded":false})",
         "/inspector_groups/element.text", "false"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(at(save(harness, row.preference), row.pointer), row.value) << row.preference;
    // The Document tab moved behind Scenes, which is shown now.
    const json::Value profile = *lock_shared(harness.app.states.get<Requests>().workspace);
    EXPECT_EQ(at(profile, "/areas/0/group/children/0/pane"), R"("document")");
    EXPECT_EQ(at(profile, "/panes/scenes"), R"({"active":true,"visible":true})");
    EXPECT_EQ(at(profile, "/panes/document"), R"({"active":false,"visible":true})");
    EXPECT_EQ(at(profile, "/floating_groups/0/group/tab"), "1");

    save(harness, R"({"kind":"breakpoints","horizontal":[[320,true]],"vertical":[]})");
    EXPECT_EQ(
        json::write_compact(*lock_shared(harness.app.states.get<Requests>().breakpoint_presets)),
        R"({"horizontal":[[320,true]],"vertical":[]})");
    // A member of the wrong form is refused and changes nothing.
    EXPECT_EQ(json::write_compact(save(harness, R"({"kind":"panel_split","ratio":1})", false)),
              R"("invalid value for `ratio`, expected a number between 0 and 1 or null")");
    EXPECT_EQ(
        json::write_compact(save(harness, R"({"kind":"dock_tabs","active":"scenes"})", false)),
        R"("missing field `order`")");
    EXPECT_EQ(at(*lock_shared(harness.app.states.get<Requests>().workspace), "/split_ratio"),
              "0.4");
}

TEST(WorkspacePreference, LayoutAndToolbarChangesGiveNewStamps) {
    TempHome home;
    AppHarness harness;
    const json::Value first =
        save(harness, R"({"kind":"ensure_layout","layout":)" + std::string(layout) +
                          R"(,"toolbars":[{"name":"File","edge":"top","visible":true}]})");
    EXPECT_EQ(at(first, "/layout_stamp"), "1");
    EXPECT_EQ(at(first, "/toolbar_stamp"), "1");
    const json::Value tabs =
        save(harness, R"({"kind":"dock_tabs","active":"scenes","order":[],"stamp":1})");
    EXPECT_EQ(at(tabs, "/layout_stamp"), "2");
    EXPECT_EQ(at(tabs, "/toolbar_stamp"), "1");
    const json::Value toolbar =
        save(harness, R"({"kind":"file_toolbar","visible":true,"stamp":1})");
    EXPECT_EQ(at(toolbar, "/layout_stamp"), "2");
    EXPECT_EQ(at(toolbar, "/toolbar_stamp"), "2");
    // Flags and the split ratio are no layout change.
    const json::Value flags = save(harness, R"({"kind":"panel_split","ratio":null})");
    EXPECT_EQ(at(flags, "/layout_stamp"), "2");
    EXPECT_EQ(at(flags, "/split_ratio"), "null");
}

TEST(WorkspacePreference, TheProfileSurvivesARestart) {
    TempHome home;
    json::Value saved;
    {
        AppHarness harness;
        save(harness,
             R"({"kind":"dock_layout","stamp":null,"layout":)" + std::string(layout) + "}");
        save(harness, R"({"kind":"panel_split","ratio":0.25})");
        save(harness, R"({"kind":"scene_view","grid":false})");
        save(
            harness,
            R"({"kind":"breakpoints","horizontal":[[375,true],[768,false]],"vertical":[[600,true]]})");
        saved = save(harness, R"({"kind":"inspector","group":"element.fill","expanded":true})");
    }
    const auto ini = settings::settings_ini_path();
    ASSERT_TRUE(ini);
    std::stringstream text;
    text << std::ifstream(*ini, std::ios::binary).rdbuf();
    EXPECT_NE(text.str().find("panelSplitRatio=0.25"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("scene_view_mode=list"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("horizontal=375:1, 768:0"), std::string::npos) << text.str();

    AppHarness again;
    again.run([&] { again.platform.exit(0); }, true);
    ASSERT_TRUE(again.setup) << again.setup.error().message;
    auto& requests = again.app.states.get<Requests>();
    json::Value read = *lock_shared(requests.workspace);
    EXPECT_EQ(at(read, "/scene_view_grid"), "false");
    EXPECT_EQ(json::write_compact(read), json::write_compact(saved));
    EXPECT_EQ(json::write_compact(*lock_shared(requests.breakpoint_presets)),
              R"({"horizontal":[[375,true],[768,false]],"vertical":[[600,true]]})");
}

} // namespace
} // namespace kesmo::app
