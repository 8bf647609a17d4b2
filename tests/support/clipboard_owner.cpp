// clipboard_owner HTML TEXT [SECONDS]
// Takes the CLIPBOARD selection with two targets, HTML and UTF-8 text, as a
// browser's copy does, and serves them until another owner takes the
// selection or SECONDS (60 by default) have passed. Prints "ready" once it
// owns the selection.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

namespace {

enum Info : guint { html_info, text_info };

struct Offer {
    std::string html;
    std::string text;
};

void give(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const Offer& offer = *static_cast<const Offer*>(data);
    const std::string& bytes = info == html_info ? offer.html : offer.text;
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(bytes.data()),
                           static_cast<gint>(bytes.size()));
}

void lost(GtkClipboard*, gpointer) {
    gtk_main_quit();
}

gboolean expired(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: clipboard_owner HTML TEXT [SECONDS]\n", stderr);
        return 2;
    }
    Offer offer{argv[1], argv[2]};
    const long seconds = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 60;
    if (seconds <= 0) {
        std::fputs("clipboard_owner: SECONDS must be a positive number\n", stderr);
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("clipboard_owner: no display\n", stderr);
        return 1;
    }
    static GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/html"), 0, html_info},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, text_info},
        {const_cast<gchar*>("UTF8_STRING"), 0, text_info},
    };
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), give, lost,
                                     &offer)) {
        std::fputs("clipboard_owner: cannot take the clipboard\n", stderr);
        return 1;
    }
    g_timeout_add_seconds(static_cast<guint>(seconds), expired, nullptr);
    std::puts("ready");
    std::fflush(stdout);
    gtk_main();
    return 0;
}
