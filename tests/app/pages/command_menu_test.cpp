#include <gtest/gtest.h>

#include <kesmo/app/pages/command_menu.hpp>
#include <kesmo/app/pages/toolbar_window.hpp>

#include "../support/app_harness.hpp"

namespace kesmo::app {
namespace {

using testing::AppHarness;
using Kind = CommandMenuEntry::Kind;

json::Value parsed(const std::string& text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

Result<std::vector<CommandMenuEntry>> built(const std::string& items, bool app_menu = false) {
    std::vector<CommandMenuEntry> entries;
    KESMO_TRY(build_command_menu_items(entries, "editor-1", parsed(items), app_menu, 0));
    return entries;
}

std::string repeated(const std::string& item, int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + item;
    return list + "]";
}

std::string nested(int levels) {
    std::string items = R"([{"id":"deep"}])";
    for (int i = 0; i < levels; ++i)
        items = R"([{"label":"Sub","items":)" + items + "}]";
    return items;
}

TEST(CommandMenu, EntriesKeepTheirLabelsIdsAndMarks) {
    const auto entries = built(R"([
        {"id":"save-close","label":"Save & Close","shortcut":"Shift+Meta+?","enabled":true},
        {"id":"snap","label":"Snap_to grid","checked":false},
        {"id":"plain","label":"Plain","checked":null},
        {"separator":true,"label":"ignored"},
        {"label":"More","enabled":true,"items":[{"id":"inner_1","shortcut":"Meta+Z"}]},
        {"label":"Minimize","predefined":"minimize"}])");
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 6u);
    const auto& save = (*entries)[0];
    EXPECT_EQ(save.kind, Kind::command);
    EXPECT_EQ(save.title, "Save & Close");
    EXPECT_EQ(save.id, "kesmo/editor-1/save-close");
    EXPECT_EQ(save.accelerator, "<Shift><Super>slash");
    EXPECT_TRUE(save.enabled);
    EXPECT_EQ((*entries)[1].kind, Kind::check);
    EXPECT_FALSE((*entries)[1].checked);
    EXPECT_EQ((*entries)[1].title, "Snap__to grid");
    EXPECT_EQ((*entries)[2].kind, Kind::command);
    EXPECT_EQ((*entries)[3].kind, Kind::separator);
    EXPECT_EQ((*entries)[4].kind, Kind::submenu);
    EXPECT_EQ((*entries)[4].entries.at(0).id, "kesmo/editor-1/inner_1");
    EXPECT_EQ((*entries)[4].entries.at(0).accelerator, "<Super>z");
    EXPECT_EQ((*entries)[5].kind, Kind::predefined);
    EXPECT_EQ((*entries)[5].predefined, "minimize");
}

TEST(CommandMenu, Accelerators) {
    for (const auto& [shortcut, accelerator] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {"Meta+Z", "<Super>z"},
             {"Meta+Shift+Z", "<Super><Shift>z"},
             {"Ctrl+Alt+Shift+Meta+F5", "<Control><Alt><Shift><Super>F5"},
             {"Shift+Meta+?", "<Shift><Super>slash"},
             {"Meta+?", "<Super>question"},
             {"Ctrl++", "<Control>plus"},
             {"Meta+ArrowLeft", "<Super>Left"},
             {"Alt+Semicolon", "<Alt>semicolon"},
             {"Ctrl+Shift+Period", "<Control><Shift>period"},
             {"Ctrl+Equal", "<Control>equal"},
         })
        EXPECT_EQ(menu_accelerator(shortcut), accelerator) << shortcut;
}

TEST(CommandMenu, LimitsAndIds) {
    const std::string item = R"({"id":"x"})";
    EXPECT_TRUE(built(repeated(item, 200)));
    EXPECT_TRUE(built(nested(5)));
    for (const auto& [items, message] : std::vector<std::pair<std::string, std::string>>{
             {repeated(item, 201), "Invalid command menu"},
             {nested(6), "Invalid command menu"},
             {R"([{"label":"Sub","items":)" + repeated(item, 201) + "}]", "Invalid command menu"},
             {R"([{"predefined":"services"}])", "Invalid command menu"},
             {R"([{"id":7}])", "Invalid command menu"},
             {R"([{"id":"a b"}])", "Invalid command ID"},
             {R"([{"id":"a.b"}])", "Invalid command ID"},
             {R"x([{"id":"undo()"}])x", "Invalid command ID"},
         }) {
        const auto refused = built(items);
        ASSERT_FALSE(refused) << items;
        EXPECT_EQ(refused.error().message, message) << items;
    }
}

TEST(CommandMenu, QuitOfTheApplicationMenuFollowsASeparator) {
    const std::string items = R"([{"id":"about-kesmo"},{"id":"preferences"},{"id":"quit"}])";
    const auto app_menu = built(items, true);
    ASSERT_TRUE(app_menu);
    ASSERT_EQ(app_menu->size(), 4u);
    EXPECT_EQ((*app_menu)[2].kind, Kind::separator);
    EXPECT_EQ((*app_menu)[3].id, "kesmo/editor-1/quit");
    EXPECT_EQ(built(items, false)->size(), 3u);
    EXPECT_EQ(built(R"([{"id":"quit"}])", true)->size(), 1u);
}

WindowSpec window_spec(std::string label) {
    WindowSpec spec;
    spec.label = std::move(label);
    return spec;
}

std::string groups(int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + R"({"label":"G)" + std::to_string(i) +
                R"(","items":[{"id":"g)" + std::to_string(i) + R"("}]})";
    return R"({"groups":)" + list + "]}";
}

TEST(CommandMenu, OnlyTheFocusedWindowInstallsItsMenu) {
    AppHarness harness;
    ASSERT_TRUE(harness.platform.build_window(window_spec("editor-1")));
    ASSERT_TRUE(harness.platform.build_window(window_spec("editor-2")));
    ASSERT_TRUE(harness.platform.focus("editor-1"));
    const auto installed = harness.call("editor-1", "sync_command_menu", groups(24));
    ASSERT_TRUE(installed.resolved) << json::write_compact(installed.value);
    EXPECT_TRUE(installed.value.is_null());
    const CommandMenu menu = harness.platform.command_menu();
    ASSERT_EQ(menu.size(), 24u);
    EXPECT_EQ(menu.back().entries.at(0).id, "kesmo/editor-1/g23");

    const auto too_many = harness.call("editor-1", "sync_command_menu", groups(25));
    EXPECT_EQ(json::write_compact(too_many.value), R"("Invalid command menu")");
    const auto unfocused = harness.call("editor-2", "sync_command_menu", groups(1));
    ASSERT_TRUE(unfocused.resolved);
    EXPECT_TRUE(unfocused.value.is_null());
    EXPECT_EQ(harness.platform.command_menu(), menu);
}

TEST(CommandMenu, AFocusedToolbarWindowKeepsItsDocumentTheTarget) {
    AppHarness harness;
    for (const char* label : {"editor-3", "editor-31", "toolbar-Insert-3", "shell"})
        ASSERT_TRUE(harness.platform.build_window(window_spec(label)));
    ASSERT_TRUE(harness.platform.focus("toolbar-Insert-3"));
    EXPECT_TRUE(toolbar_window_focused(harness.platform, "editor-3"));
    for (std::string_view other : {"editor-31", "editor-", "shell", "toolbar-Insert-3"})
        EXPECT_FALSE(toolbar_window_focused(harness.platform, other)) << other;

    const auto installed = harness.call("editor-3", "sync_command_menu", groups(1));
    ASSERT_TRUE(installed.resolved) << json::write_compact(installed.value);
    EXPECT_EQ(harness.platform.command_menu().size(), 1u);
    run_native_menu_command(harness.app, "kesmo/editor-3/undo");
    EXPECT_EQ(harness.platform.scripts("editor-3").back(),
              R"(window.kesmoCommands?.native("undo"))");

    ASSERT_TRUE(harness.platform.focus("shell"));
    EXPECT_FALSE(toolbar_window_focused(harness.platform, "editor-3"));
}

TEST(CommandMenu, ChosenEntriesRunInTheirPageOrAsEditActions) {
    AppHarness harness;
    ASSERT_TRUE(harness.platform.build_window(window_spec("editor-2")));
    ASSERT_TRUE(harness.platform.build_window(window_spec("shell")));
    ASSERT_TRUE(harness.platform.focus("editor-2"));
    run_native_menu_command(harness.app, "kesmo/editor-2/undo");
    EXPECT_EQ(harness.platform.scripts("editor-2").back(),
              R"(window.kesmoCommands?.native("undo"))");

    ASSERT_TRUE(harness.platform.focus("shell"));
    const auto scripts = harness.platform.scripts("editor-2").size();
    for (std::string_view id : {"kesmo/editor-2/copy-elements", "kesmo/editor-2/html",
                                "kesmo/editor-2/select-all", "other/editor-2/copy", "kesmo/x"})
        run_native_menu_command(harness.app, id);
    EXPECT_EQ(harness.platform.scripts("editor-2").size(), scripts);
    EXPECT_EQ(harness.platform.edit_actions(), (std::vector<std::string>{"copy", "selectAll"}));
}

TEST(CommandMenu, ForwardedCommandsRunInTheDocumentWindow) {
    AppHarness harness;
    ASSERT_TRUE(harness.platform.build_window(window_spec("editor-7")));
    const auto ran = harness.call("timeline-7", "forward_editor_command", R"({"id":"undo"})");
    ASSERT_TRUE(ran.resolved) << json::write_compact(ran.value);
    EXPECT_EQ(harness.platform.scripts("editor-7").back(),
              R"(window.kesmoCommands?.run("undo",false,true))");
    for (const auto& [window, id, message] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"timeline-7", "undo()", "Invalid command ID"},
             {"timeline-7", "", "Invalid command ID"},
             {"timeline-9", "undo", "Editor closed"},
         }) {
        const auto refused =
            harness.call(window, "forward_editor_command", R"({"id":")" + id + "\"}");
        EXPECT_FALSE(refused.resolved) << window << id;
        EXPECT_EQ(refused.value.as_string(), message) << window << id;
    }
}

} // namespace
} // namespace kesmo::app
