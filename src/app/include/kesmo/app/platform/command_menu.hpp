#pragma once

// The application's command menu as the platform installs it: groups of
// entries built from a page's description. Titles keep every character as
// the page wrote it ("_" is doubled, so no letter becomes a mnemonic);
// accelerators are shown, never bound: the pages own their keys.

#include <string>
#include <vector>

namespace kesmo::app {

struct CommandMenuEntry {
    enum class Kind { command, check, submenu, separator, predefined };
    Kind kind = Kind::command;
    std::string title;
    std::string id;          // command entries: "kesmo/<window>/<command>"
    std::string accelerator; // GTK's notation, or empty
    std::string predefined;  // "minimize", "zoom" or "bring-all-to-front"
    bool enabled = false;
    bool checked = false;
    std::vector<CommandMenuEntry> entries; // a submenu's
    friend bool operator==(const CommandMenuEntry&, const CommandMenuEntry&) = default;
};

struct CommandMenuGroup {
    std::string title;
    bool window = false;
    bool help = false;
    std::vector<CommandMenuEntry> entries;
    friend bool operator==(const CommandMenuGroup&, const CommandMenuGroup&) = default;
};

using CommandMenu = std::vector<CommandMenuGroup>;

} // namespace kesmo::app
