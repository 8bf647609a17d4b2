#include <algorithm>
#include <cctype>

#include <kesmo/app/pages/command_menu.hpp>
#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/toolbar_window.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace {

constexpr std::size_t max_groups = 24;
constexpr std::size_t max_items = 200;
constexpr int max_depth = 5;

Error invalid_menu() {
    return Error("Invalid command menu", ErrorKind::invalid_data);
}

// An optional member of a JSON type; a member of another type fails.
template <class T>
Result<std::optional<T>> member(const json::Value& item, std::string_view key) {
    const json::Value* value = item.find(key);
    if (!value || value->is_null())
        return std::optional<T>();
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value->is_string())
            return std::unexpected(invalid_menu());
        return std::optional<T>(value->as_string());
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value->is_bool())
            return std::unexpected(invalid_menu());
        return std::optional<T>(value->as_bool());
    } else {
        if (!value->is_array())
            return std::unexpected(invalid_menu());
        return std::optional<T>(*value);
    }
}

CommandMenuEntry separator_entry() {
    CommandMenuEntry entry;
    entry.kind = CommandMenuEntry::Kind::separator;
    return entry;
}

bool is_command_id(std::string_view id) {
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// A key of the pages' notation by GDK's name for it: GTK parses no other,
// and warns about each accelerator it cannot read.
std::string key_name(std::string_view key, bool shift) {
    struct Name {
        std::string_view page, gtk;
    };
    static constexpr Name names[] = {
        {"?", "slash"},
        {"/", "slash"},
        {"Slash", "slash"},
        {",", "comma"},
        {"Comma", "comma"},
        {".", "period"},
        {"Period", "period"},
        {"=", "equal"},
        {"Equal", "equal"},
        {"-", "minus"},
        {"Minus", "minus"},
        {"+", "plus"},
        {"Plus", "plus"},
        {"[", "bracketleft"},
        {"BracketLeft", "bracketleft"},
        {"]", "bracketright"},
        {"BracketRight", "bracketright"},
        {";", "semicolon"},
        {"Semicolon", "semicolon"},
        {"'", "apostrophe"},
        {"Quote", "apostrophe"},
        {"`", "grave"},
        {"Backquote", "grave"},
        {"\\", "backslash"},
        {"Backslash", "backslash"},
        {"Space", "space"},
        {"Enter", "Return"},
        {"Backspace", "BackSpace"},
        {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"},
        {"ArrowUp", "Up"},
        {"ArrowDown", "Down"},
        {"Esc", "Escape"},
        {"Del", "Delete"},
        {"PageUp", "Page_Up"},
        {"PageDown", "Page_Down"},
    };
    // The question mark is Shift with the slash key.
    if (key == "?" && !shift)
        return "question";
    for (const Name& name : names)
        if (name.page == key)
            return std::string(name.gtk);
    if (key.size() == 1 && text::is_ascii_alpha(key[0]))
        return std::string(1, text::to_ascii_lower(key[0]));
    return std::string(key);
}

} // namespace

std::string menu_accelerator(std::string_view shortcut) {
    if (shortcut.empty())
        return {};
    std::string modifiers;
    bool shift = false;
    while (true) {
        // A lone "+" key ends the stroke ("Ctrl++").
        const std::size_t plus =
            shortcut.size() > 1 ? shortcut.find('+', 1) : std::string_view::npos;
        if (plus == std::string_view::npos)
            break;
        const std::string_view part = shortcut.substr(0, plus);
        shortcut.remove_prefix(plus + 1);
        if (part == "Ctrl")
            modifiers += "<Control>";
        else if (part == "Alt")
            modifiers += "<Alt>";
        else if (part == "Shift") {
            modifiers += "<Shift>";
            shift = true;
        } else if (part == "Meta")
            modifiers += "<Super>";
    }
    return modifiers + key_name(shortcut, shift);
}

std::string menu_title(std::string_view label) {
    std::string title;
    for (char c : label) {
        title += c;
        if (c == '_')
            title += '_';
    }
    return title;
}

Result<void> build_command_menu_items(std::vector<CommandMenuEntry>& parent,
                                      std::string_view window, const json::Value& items,
                                      bool app_menu, int depth) {
    if (depth > max_depth || !items.is_array() || items.as_array().size() > max_items)
        return std::unexpected(invalid_menu());
    for (const json::Value& item : items.as_array()) {
        if (!item.is_object())
            return std::unexpected(invalid_menu());
        CommandMenuEntry entry;
        const std::string label = KESMO_TRY(member<std::string>(item, "label")).value_or("");
        entry.title = menu_title(label);
        entry.enabled = KESMO_TRY(member<bool>(item, "enabled")).value_or(false);
        const auto predefined = KESMO_TRY(member<std::string>(item, "predefined"));
        const auto submenu = KESMO_TRY(member<json::Value>(item, "items"));
        if (KESMO_TRY(member<bool>(item, "separator")).value_or(false)) {
            parent.push_back(separator_entry());
            continue;
        }
        if (predefined) {
            if (*predefined != "minimize" && *predefined != "zoom" &&
                *predefined != "bring-all-to-front")
                return std::unexpected(invalid_menu());
            entry.kind = CommandMenuEntry::Kind::predefined;
            entry.predefined = *predefined;
        } else if (submenu) {
            entry.kind = CommandMenuEntry::Kind::submenu;
            KESMO_TRY(build_command_menu_items(entry.entries, window, *submenu, false, depth + 1));
        } else {
            const std::string id = KESMO_TRY(member<std::string>(item, "id")).value_or("");
            if (!is_command_id(id))
                return fail("Invalid command ID");
            // Only a separator of the platform's own entries before Quit
            // has a meaning here.
            if (app_menu && id == "quit" && !parent.empty())
                parent.push_back(separator_entry());
            entry.id = "kesmo/" + std::string(window) + "/" + id;
            entry.accelerator =
                menu_accelerator(KESMO_TRY(member<std::string>(item, "shortcut")).value_or(""));
            if (const auto checked = KESMO_TRY(member<bool>(item, "checked"))) {
                entry.kind = CommandMenuEntry::Kind::check;
                entry.checked = *checked;
            }
        }
        parent.push_back(std::move(entry));
    }
    return {};
}

Result<json::Value> sync_command_menu_body(CommandCall& call) {
    App& app = call.app;
    const auto groups = *call.get<std::vector<std::any>>("groups");
    // Only the focused window's page defines the menu; a document window
    // whose floating toolbar has the focus counts as focused.
    if (!KESMO_TRY(app.platform.is_focused(call.label)) &&
        !toolbar_window_focused(app.platform, call.label))
        return json::Value(nullptr);
    if (groups.size() > max_groups)
        return std::unexpected(invalid_menu());
    CommandMenu menu;
    for (const std::any& any : groups) {
        const auto* group = std::any_cast<json::Value>(&any);
        if (!group || !group->is_object())
            return std::unexpected(invalid_menu());
        const auto label = KESMO_TRY(member<std::string>(*group, "label"));
        const auto items = KESMO_TRY(member<json::Value>(*group, "items"));
        if (!label || !items)
            return std::unexpected(invalid_menu());
        CommandMenuGroup built;
        built.title = menu_title(*label);
        built.window = KESMO_TRY(member<bool>(*group, "window")).value_or(false);
        built.help = KESMO_TRY(member<bool>(*group, "help")).value_or(false);
        KESMO_TRY(
            build_command_menu_items(built.entries, call.label, *items, *label == product_name, 0));
        menu.push_back(std::move(built));
    }
    app.platform.set_command_menu(std::move(menu));
    return json::Value(nullptr);
}

Result<json::Value> forward_editor_command_body(CommandCall& call) {
    App& app = call.app;
    std::string document;
    if (call.label.starts_with("timeline-"))
        document = call.label.substr(std::string_view("timeline-").size());
    else if (auto pane = parse_pane_label(call.label))
        document = pane->id;
    else
        return fail("Expected a detached editor pane");
    const std::string id = call.get<std::string>("id").value_or("");
    if (id.empty() || !is_command_id(id))
        return fail("Invalid command ID");
    const std::string editor = "editor-" + document;
    KESMO_TRY(require_window(app.platform, editor));
    KESMO_TRY(app.platform.evaluate(editor, "window.kesmoCommands?.run(" + json::quote(id) +
                                                ",false,true)"));
    return json::Value(nullptr);
}

void run_native_menu_command(App& app, std::string_view id) {
    if (!id.starts_with("kesmo/"))
        return;
    id.remove_prefix(6);
    const std::size_t slash = id.find('/');
    if (slash == std::string_view::npos)
        return;
    const std::string window(id.substr(0, slash));
    const std::string command(id.substr(slash + 1));
    const std::string script = "window.kesmoCommands?.native(" + json::quote(command) + ")";
    Platform& platform = app.platform;
    if (platform.has_window(window) &&
        (platform.is_focused(window).value_or(false) || toolbar_window_focused(platform, window))) {
        (void)platform.evaluate(window, script);
        return;
    }
    for (const std::string& label : platform.window_labels())
        if (parse_pane_label(label) && platform.is_focused(label).value_or(false)) {
            (void)platform.evaluate(label, script);
            return;
        }
    // No page owns the focus: the focused field of any window takes the
    // standard edit actions.
    std::string action = command;
    if (action == "select-all")
        action = "selectAll";
    else if (action == "cut-elements" || action == "copy-elements" || action == "paste-elements")
        action = action.substr(0, action.find('-'));
    if (const auto selector = native_edit_selector(action))
        platform.send_edit_action(selector->substr(0, selector->size() - 1));
}

} // namespace kesmo::app
