#include "command_menu.hpp"

#include <map>
#include <vector>

#include <webkit2/webkit2.h>

namespace kesmo::app::gtk {

namespace {

struct Installed {
    std::vector<std::string> actions;         // names added to the application
    std::map<std::string, std::string> by_id; // entry id to action name
    std::function<void(const std::string&)> chosen;
};

Installed& installed() {
    static Installed state;
    return state;
}

struct Choice {
    std::string id;
};

void on_activate(GSimpleAction* action, GVariant*, gpointer pointer) {
    const auto* choice = static_cast<const Choice*>(pointer);
    if (GVariant* state = g_action_get_state(G_ACTION(action))) {
        g_simple_action_set_state(action, g_variant_new_boolean(!g_variant_get_boolean(state)));
        g_variant_unref(state);
    }
    if (installed().chosen)
        installed().chosen(choice->id);
}

GtkWindow* active_window(GtkApplication* application) {
    return gtk_application_get_active_window(application);
}

void window_action(GtkApplication* application, std::string_view which) {
    if (which == "bring-all-to-front") {
        for (GList* item = gtk_application_get_windows(application); item; item = item->next)
            if (gtk_widget_get_visible(GTK_WIDGET(item->data)))
                gtk_window_present(GTK_WINDOW(item->data));
        return;
    }
    GtkWindow* window = active_window(application);
    if (!window)
        return;
    if (which == "minimize")
        gtk_window_iconify(window);
    else if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

struct Builder {
    GtkApplication* application;
    std::size_t next = 0;

    std::string add_action(const std::string& id, bool check, bool checked, bool enabled) {
        const std::string name = "kesmo-item-" + std::to_string(next++);
        GSimpleAction* action = check ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                                     g_variant_new_boolean(checked))
                                      : g_simple_action_new(name.c_str(), nullptr);
        g_simple_action_set_enabled(action, enabled);
        g_signal_connect_data(
            action, "activate", G_CALLBACK(on_activate), new Choice{id},
            +[](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags(0));
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
        g_object_unref(action);
        installed().actions.push_back(name);
        if (!id.empty())
            installed().by_id[id] = name;
        return "app." + name;
    }

    // Separators split a GMenu into sections.
    GMenu* build(const std::vector<CommandMenuEntry>& entries) {
        GMenu* menu = g_menu_new();
        GMenu* section = g_menu_new();
        auto close_section = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
                g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
            g_object_unref(section);
            section = g_menu_new();
        };
        for (const CommandMenuEntry& entry : entries) {
            using Kind = CommandMenuEntry::Kind;
            if (entry.kind == Kind::separator) {
                close_section();
                continue;
            }
            if (entry.kind == Kind::submenu) {
                GMenu* sub = build(entry.entries);
                g_menu_append_submenu(section, entry.title.c_str(), G_MENU_MODEL(sub));
                g_object_unref(sub);
                continue;
            }
            std::string action;
            if (entry.kind == Kind::predefined)
                action = add_action("kesmo-window/" + entry.predefined, false, false, true);
            else
                action =
                    add_action(entry.id, entry.kind == Kind::check, entry.checked, entry.enabled);
            GMenuItem* item = g_menu_item_new(entry.title.c_str(), action.c_str());
            if (!entry.accelerator.empty())
                g_menu_item_set_attribute(item, "accel", "s", entry.accelerator.c_str());
            g_menu_append_item(section, item);
            g_object_unref(item);
        }
        close_section();
        g_object_unref(section);
        return menu;
    }
};

} // namespace

void install_command_menu(GtkApplication* application, const CommandMenu& menu,
                          std::function<void(const std::string&)> chosen) {
    Installed& state = installed();
    for (const std::string& name : state.actions)
        g_action_map_remove_action(G_ACTION_MAP(application), name.c_str());
    state.actions.clear();
    state.by_id.clear();
    state.chosen = [application, chosen = std::move(chosen)](const std::string& id) {
        if (id.starts_with("kesmo-window/"))
            window_action(application, std::string_view(id).substr(13));
        else if (chosen)
            chosen(id);
    };
    Builder builder{application};
    GMenu* bar = g_menu_new();
    for (const CommandMenuGroup& group : menu) {
        GMenu* sub = builder.build(group.entries);
        g_menu_append_submenu(bar, group.title.c_str(), G_MENU_MODEL(sub));
        g_object_unref(sub);
    }
    gtk_application_set_menubar(application, G_MENU_MODEL(bar));
    g_object_unref(bar);
    // A global menu shows the keys, but GTK must not bind them: it would take
    // Escape, Delete or Ctrl+S from the page's fields and dialogs, and an old
    // binding would fire whichever entry took its action name next. The pages
    // handle their own keys.
    const char* const none[] = {nullptr};
    for (const std::string& name : state.actions)
        gtk_application_set_accels_for_action(application, ("app." + name).c_str(), none);
}

bool activate_command_menu_entry(GtkApplication* application, std::string_view id) {
    const auto found = installed().by_id.find(std::string(id));
    if (found == installed().by_id.end())
        return false;
    g_action_group_activate_action(G_ACTION_GROUP(application), found->second.c_str(), nullptr);
    return true;
}

void send_focused_edit_action(GtkApplication* application, std::string_view action) {
    GtkWindow* window = active_window(application);
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    if (!focus)
        return;
    if (WEBKIT_IS_WEB_VIEW(focus)) {
        const char* command = action == "cut"         ? WEBKIT_EDITING_COMMAND_CUT
                              : action == "copy"      ? WEBKIT_EDITING_COMMAND_COPY
                              : action == "paste"     ? WEBKIT_EDITING_COMMAND_PASTE
                              : action == "undo"      ? WEBKIT_EDITING_COMMAND_UNDO
                              : action == "redo"      ? WEBKIT_EDITING_COMMAND_REDO
                              : action == "selectAll" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                                                      : nullptr;
        if (command)
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
        return;
    }
    if (GTK_IS_EDITABLE(focus)) {
        GtkEditable* editable = GTK_EDITABLE(focus);
        if (action == "cut")
            gtk_editable_cut_clipboard(editable);
        else if (action == "copy")
            gtk_editable_copy_clipboard(editable);
        else if (action == "paste")
            gtk_editable_paste_clipboard(editable);
        else if (action == "selectAll")
            gtk_editable_select_region(editable, 0, -1);
    }
}

} // namespace kesmo::app::gtk
