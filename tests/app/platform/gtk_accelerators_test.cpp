// The native menu's accelerators as GTK reads them: every default shortcut
// of the pages' command table, and the other key names a stored shortcut
// may hold, must parse to the same key and modifiers. A name GTK cannot
// parse costs a warning at every start and an entry without its key.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <kesmo/app/pages/command_menu.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {
namespace {

// The modifiers a shortcut names, as GTK's masks.
GdkModifierType modifiers_named(std::string_view shortcut) {
    int mask = 0;
    const struct {
        std::string_view name;
        GdkModifierType mask;
    } names[] = {{"Ctrl+", GDK_CONTROL_MASK},
                 {"Alt+", GDK_MOD1_MASK},
                 {"Shift+", GDK_SHIFT_MASK},
                 {"Meta+", GDK_SUPER_MASK}};
    for (const auto& name : names)
        if (shortcut.find(name.name) != std::string_view::npos)
            mask |= name.mask;
    return static_cast<GdkModifierType>(mask);
}

void expect_parses(const std::string& shortcut) {
    SCOPED_TRACE(shortcut);
    const std::string accelerator = menu_accelerator(shortcut);
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
    EXPECT_NE(key, 0u) << accelerator;
    EXPECT_EQ(mods, modifiers_named(shortcut)) << accelerator;
}

TEST(GtkAccelerators, EveryShortcutOfTheCommandTableParses) {
    std::ifstream file(KESMO_COMMAND_SHORTCUTS);
    std::stringstream text;
    text << file.rdbuf();
    const auto shortcuts = json::parse(text.str());
    ASSERT_TRUE(shortcuts && shortcuts->is_array()) << KESMO_COMMAND_SHORTCUTS;
    // The table holds the keys that once failed; a shorter list means the
    // listing broke, not that every key is fine.
    std::vector<std::string> listed;
    for (const json::Value& shortcut : shortcuts->as_array())
        listed.push_back(shortcut.as_string());
    for (const char* known : {"Alt+Semicolon", "Ctrl+Shift+Period", "Ctrl+Equal", "Ctrl+Minus"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), known), listed.end()) << known;
    for (const std::string& shortcut : listed)
        expect_parses(shortcut);
}

TEST(GtkAccelerators, EveryKeyNameOfAStoredShortcutParses) {
    for (const char* shortcut : {"Ctrl+Semicolon",
                                 "Ctrl+Comma",
                                 "Ctrl+Period",
                                 "Ctrl+Equal",
                                 "Ctrl+Minus",
                                 "Ctrl+Plus",
                                 "Ctrl++",
                                 "Ctrl+Slash",
                                 "Ctrl+/",
                                 "Shift+Meta+?",
                                 "Meta+?",
                                 "Ctrl+Quote",
                                 "Ctrl+'",
                                 "Ctrl+BracketLeft",
                                 "Ctrl+[",
                                 "Ctrl+BracketRight",
                                 "Ctrl+]",
                                 "Ctrl+Backslash",
                                 "Ctrl+\\",
                                 "Ctrl+Backquote",
                                 "Ctrl+`",
                                 "Space",
                                 "Ctrl+Space",
                                 "Enter",
                                 "Ctrl+Enter",
                                 "Backspace",
                                 "Delete",
                                 "Shift+Delete",
                                 "Del",
                                 "Escape",
                                 "Esc",
                                 "Tab",
                                 "Insert",
                                 "Home",
                                 "End",
                                 "PageUp",
                                 "PageDown",
                                 "ArrowLeft",
                                 "ArrowRight",
                                 "ArrowUp",
                                 "Ctrl+ArrowDown",
                                 "F1",
                                 "Ctrl+F12",
                                 "Ctrl+0",
                                 "Ctrl+9",
                                 "Ctrl+A",
                                 "Alt+Shift+Z"})
        expect_parses(shortcut);
}

} // namespace
} // namespace kesmo::app
