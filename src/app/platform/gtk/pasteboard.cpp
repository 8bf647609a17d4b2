#include "pasteboard.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

namespace kesmo::app::gtk {

namespace {

// Raised on the main thread, read by any.
std::atomic<std::uint64_t> g_pasteboard_changes{0};

using namespace std::chrono_literals;
constexpr auto read_limit = 2000ms;

enum class UriLines { all, files, others };

struct Targets {
    std::vector<const char*> names;
    UriLines lines = UriLines::all;
};

// The clipboard targets of each pasteboard type; any other name is taken as
// a target of its own. The address types share one list, split by line.
struct KnownType {
    std::string_view type;
    std::array<const char*, 2> names;
    UriLines lines = UriLines::all;
};
constexpr KnownType known_types[] = {
    {"public.utf8-plain-text", {"UTF8_STRING", "text/plain;charset=utf-8"}},
    {"public.html", {"text/html"}},
    {"public.png", {"image/png"}},
    {"public.tiff", {"image/tiff"}},
    {"public.svg-image", {"image/svg+xml"}},
    {"public.file-url", {"text/uri-list"}, UriLines::files},
    {"public.url", {"text/uri-list"}, UriLines::others},
};

Targets targets_for(std::string_view type) {
    for (const KnownType& known : known_types) {
        if (known.type != type)
            continue;
        Targets targets{{}, known.lines};
        for (const char* name : known.names)
            if (name)
                targets.names.push_back(name);
        return targets;
    }
    return {};
}

// Shared by the waiting read and GTK's answer, which may come after the
// read gave up.
struct Request {
    GMainLoop* loop = nullptr;
    bool answered = false;
    bool abandoned = false;
    std::optional<std::string> data;
    std::vector<std::string> targets;
};

using Holder = std::shared_ptr<Request>;

Request* answered(gpointer pointer, std::unique_ptr<Holder>& holder) {
    holder.reset(static_cast<Holder*>(pointer));
    Request& request = **holder;
    if (request.abandoned)
        return nullptr;
    request.answered = true;
    g_main_loop_quit(request.loop);
    return &request;
}

void on_contents(GtkClipboard*, GtkSelectionData* selection, gpointer pointer) {
    std::unique_ptr<Holder> holder;
    Request* request = answered(pointer, holder);
    const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
    if (request && length >= 0) {
        const guchar* bytes = gtk_selection_data_get_data(selection);
        request->data =
            std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    }
}

void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer pointer) {
    std::unique_ptr<Holder> holder;
    Request* request = answered(pointer, holder);
    if (!request || !atoms)
        return;
    for (gint i = 0; i < count; ++i) {
        gchar* name = gdk_atom_name(atoms[i]);
        request->targets.emplace_back(name);
        g_free(name);
    }
}

gboolean on_limit(gpointer pointer) {
    g_main_loop_quit(static_cast<GMainLoop*>(pointer));
    return G_SOURCE_REMOVE;
}

std::string only_lines(std::string_view text, UriLines lines) {
    std::string kept;
    while (!text.empty()) {
        const std::size_t end = std::min(text.size(), text.find('\n'));
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(text.size(), end + 1));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with('#'))
            continue;
        if (line.starts_with("file:") != (lines == UriLines::files))
            continue;
        if (!kept.empty())
            kept += '\n';
        kept += line;
    }
    return kept;
}

struct Owned {
    std::string data;
};

void on_get(GtkClipboard*, GtkSelectionData* selection, guint, gpointer pointer) {
    const auto* owned = static_cast<const Owned*>(pointer);
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(owned->data.data()),
                           static_cast<gint>(owned->data.size()));
}

void on_clear(GtkClipboard*, gpointer pointer) {
    delete static_cast<Owned*>(pointer);
}

// Runs `ask` (which hands GTK a new holder) and waits for its answer until
// the deadline; fails when none came.
template <class Ask>
Result<Holder> wait_for(std::chrono::steady_clock::time_point deadline, Ask&& ask) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms)
        return fail("The clipboard did not answer");
    auto request = std::make_shared<Request>();
    request->loop = g_main_loop_new(nullptr, FALSE);
    ask(new Holder(request));
    // The answer may have come at once (when we own the clipboard).
    if (!request->answered) {
        const guint limit =
            g_timeout_add(static_cast<guint>(left.count()), on_limit, request->loop);
        g_main_loop_run(request->loop);
        if (request->answered)
            g_source_remove(limit);
    }
    g_main_loop_unref(request->loop);
    request->loop = nullptr;
    if (!request->answered) {
        request->abandoned = true;
        return fail("The clipboard did not answer");
    }
    return request;
}

} // namespace

Result<std::optional<std::string>> read_clipboard(std::string_view type) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    Targets targets = targets_for(type);
    const std::string own(type);
    if (targets.names.empty())
        targets.names.push_back(own.c_str());
    const auto deadline = std::chrono::steady_clock::now() + read_limit;
    // Only what the owner offers is asked for.
    const Holder offered = KESMO_TRY(wait_for(deadline, [&](Holder* holder) {
        gtk_clipboard_request_targets(clipboard, on_targets, holder);
    }));
    for (const char* name : targets.names) {
        if (std::find(offered->targets.begin(), offered->targets.end(), name) ==
            offered->targets.end())
            continue;
        const Holder read = KESMO_TRY(wait_for(deadline, [&](Holder* holder) {
            gtk_clipboard_request_contents(clipboard, gdk_atom_intern(name, FALSE), on_contents,
                                           holder);
        }));
        if (!read->data)
            continue;
        if (name == std::string_view("text/uri-list")) {
            // A list without a line of the type's kind does not offer it, so
            // the other address type is read.
            std::string lines = only_lines(*read->data, targets.lines);
            if (lines.empty())
                continue;
            return std::optional(std::move(lines));
        }
        return read->data;
    }
    return std::optional<std::string>();
}

void write_clipboard(std::string_view type, std::string data) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    Targets targets = targets_for(type);
    const std::string own(type);
    if (targets.names.empty())
        targets.names.push_back(own.c_str());
    std::vector<GtkTargetEntry> entries;
    for (const char* name : targets.names)
        entries.push_back(GtkTargetEntry{const_cast<gchar*>(name), 0, 0});
    auto* owned = new Owned{std::move(data)};
    if (!gtk_clipboard_set_with_data(clipboard, entries.data(), static_cast<guint>(entries.size()),
                                     on_get, on_clear, owned))
        delete owned;
}

namespace {

std::mutex g_offer_mutex;
PasteboardOffer g_offer;
// Main thread only: the latest ask, which GTK hands back with each answer
// so that a late answer to an older one is dropped, and the offer it is
// building while the URI list is read.
gsize g_offer_asked = 0;
PasteboardOffer g_offer_building;

void keep_offer(PasteboardOffer offer) {
    std::lock_guard lock(g_offer_mutex);
    g_offer = std::move(offer);
}

void on_offered_uris(GtkClipboard*, GtkSelectionData* selection, gpointer asked) {
    if (GPOINTER_TO_SIZE(asked) != g_offer_asked)
        return;
    const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
    if (length > 0) {
        const std::string_view list(
            reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)),
            static_cast<std::size_t>(length));
        for (const KnownType& known : known_types) {
            if (known.lines == UriLines::all)
                continue;
            std::string lines = only_lines(list, known.lines);
            if (lines.empty())
                continue;
            g_offer_building.types.emplace_back(known.type);
            g_offer_building.addresses.emplace(known.type, std::move(lines));
        }
    }
    keep_offer(std::exchange(g_offer_building, {}));
}

void on_offered_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer asked) {
    if (GPOINTER_TO_SIZE(asked) != g_offer_asked)
        return;
    std::vector<std::string> names;
    for (gint i = 0; atoms && i < count; ++i) {
        gchar* name = gdk_atom_name(atoms[i]);
        names.emplace_back(name);
        g_free(name);
    }
    const auto offers = [&](std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    PasteboardOffer offer;
    // The address types are told apart by the lines of the list, read below.
    for (const KnownType& known : known_types) {
        if (known.lines != UriLines::all)
            continue;
        if (std::any_of(known.names.begin(), known.names.end(),
                        [&](const char* name) { return name && offers(name); }))
            offer.types.emplace_back(known.type);
    }
    if (!offers("text/uri-list"))
        return keep_offer(std::move(offer));
    g_offer_building = std::move(offer);
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string("text/uri-list"),
                                   on_offered_uris, asked);
}

void ask_offer(GtkClipboard* clipboard) {
    gtk_clipboard_request_targets(clipboard, on_offered_targets, GSIZE_TO_POINTER(++g_offer_asked));
}

} // namespace

void watch_clipboard_owner() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    g_signal_connect(clipboard, "owner-change",
                     G_CALLBACK(+[](GtkClipboard* changed, GdkEvent*, gpointer) {
                         g_pasteboard_changes.fetch_add(1, std::memory_order_acq_rel);
                         ask_offer(changed);
                     }),
                     nullptr);
    ask_offer(clipboard);
}

PasteboardOffer clipboard_offer() {
    std::lock_guard lock(g_offer_mutex);
    return g_offer;
}

std::uint64_t pasteboard_change_count() {
    return g_pasteboard_changes.load(std::memory_order_acquire);
}

} // namespace kesmo::app::gtk
