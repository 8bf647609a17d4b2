/*
 * Builds the rows of the document tabs and carries out the actions chosen on a tab. Windows that
 * belong to another document get no row, but their unsaved changes count towards their owner's.
 * Labels are resolved to an owner, a root and a session; the session map is read under a shared
 * lock, which an action gives up before it touches windows. A preloader takes its file name and
 * folder from the project at its root.
 */
#include <kesmo/app/documents/active_frame.hpp>
#include <kesmo/app/documents/closing.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/pages/document_tabs.hpp>
#include <kesmo/app/platform/system_open.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

// The folder "Open Folder" shows: a preloader's own folder inside its
// project's resource folder when it is there, else the project's folder.
std::optional<fs::path> document_folder(const Session& target, const Session& naming) {
    const fs::path& path = naming.project_path;
    if (path.empty() || !path.has_parent_path())
        return std::nullopt;
    // document_tab_rows uses the same test for its folder flag, so the two have to change
    // together.
    if (naming.needs_save_as())
        return std::nullopt;
    if (target.related_kind == 2) {
        // For /work/Ad.kesmo this is /work/Ad_res/preloader, and /work is the fallback. The
        // error_code overload turns a failed check into false instead of an exception.
        const fs::path preloader =
            path.parent_path() / (path.stem().string() + "_res") / "preloader";
        std::error_code error;
        if (fs::is_directory(preloader, error))
            return preloader;
    }
    return path.parent_path();
}

// The tab's documents closed one after another, each asked once its editor
// page is there; a cancelled or refused close leaves the rest open.
Result<void> close_tabs(App& app, std::string_view action, const std::string& label) {
    // close_all_documents picks the labels from the action and the tab's label. A label without a
    // window or an editor route is skipped, while an empty decision or a window that does not
    // close ends the loop. Ending early still counts as success, so the caller carries on.
    for (const std::string& closing :
         close_all_documents(app, ordered_document_labels(app), action, label)) {
        if (!app.platform.has_window(closing))
            continue;
        const std::optional<EditorRoute> route = KESMO_TRY(wait_for_editor_route(app, closing));
        if (!route)
            continue;
        (void)set_active_frame(app, closing);
        const auto decision = KESMO_TRY(close_document(app, closing, *route));
        if (!decision || !KESMO_TRY(close_document_window(app, *decision)))
            break;
    }
    return {};
}

// The session whose path names the tab: a preloader's project.
const Session& naming_session(const std::map<std::string, Session>& sessions,
                              const Session& session, const std::string& root) {
    if (session.related_kind != 2)
        return session;
    // The result refers into the map, so the caller must hold the session lock while using it. A
    // preloader whose root has no session falls back to its own.
    const auto naming = sessions.find(root);
    return naming != sessions.end() ? naming->second : session;
}

} // namespace

// Gives the full list or an error: a caller without a session, or one manifest that cannot be
// read, fails the whole request.
Result<json::Value> document_tab_rows(App& app, const std::string& caller) {
    const std::vector<std::string> tabs = ordered_document_labels(app);
    // Both run parallel to tabs, so one index serves the three. They are filled before the session
    // lock is taken and a session may be gone by then, which is why the loops look each label up
    // again.
    std::vector<std::string> owners;
    std::vector<std::string> roots;
    for (const std::string& label : tabs) {
        owners.push_back(owner_document_label(app, label));
        roots.push_back(resolve_document_label(app, label));
    }
    const std::string current = owner_document_label(app, caller);
    json::Array rows;
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    if (!sessions->contains(caller))
        return fail("Expected an editor");
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const std::string& label = tabs[i];
        const auto found = sessions->find(label);
        // With tabs a, b, c owned by a, a, c, rows are made for a and c, and b is counted in a's
        // changes below.
        if (owners[i] != label || found == sessions->end())
            continue;
        const Session& session = found->second;
        const Session& naming = naming_session(*sessions, session, roots[i]);
        const bool preloader = session.related_kind == 2;
        // The document's own changes and those of the symbols it has open.
        bool unsaved = false;
        // The document is its own owner, so the scan covers it too. It stops at the first unsaved
        // member, which spares reading the remaining manifests.
        for (std::size_t j = 0; j < tabs.size() && !unsaved; ++j) {
            const auto member = sessions->find(tabs[j]);
            if (owners[j] != label || member == sessions->end())
                continue;
            const project::SharedText text =
                KESMO_TRY(project::current_manifest_text(member->second.project()));
            unsaved = has_unsaved_changes(member->second, text.view());
        }
        const bool backup = session.opened_from_backup();
        // A preloader does not report save_as_required even when its project does; its folder flag
        // still follows the project.
        const bool save_as = !preloader && naming.needs_save_as();
        rows.push_back(json::Object::from_unsorted({
            {"label", label},
            {"filename", preloader ? naming.project_path.stem().string() + " - preloader"
                                   : session.project_path.filename().string()},
            {"modified", backup || save_as || unsaved},
            {"backup", backup},
            {"save_as_required", save_as},
            {"folder", !naming.needs_save_as()},
            {"preloader", preloader},
            {"current", label == current},
        }));
    }
    return json::Value(std::move(rows));
}

Result<json::Value> document_tabs_body(CommandCall& call) {
    return document_tab_rows(call.app, call.label);
}

// The target window is chosen first, then the session and window checks are shared by the actions.
// An unknown action is therefore rejected last, after those checks have passed.
Result<json::Value> document_tab_action_body(CommandCall& call) {
    App& app = call.app;
    const std::string label = *call.get<std::string>("label");
    const std::string action = *call.get<std::string>("action");
    const std::optional<std::string> command = call.get<std::string>("command");

    std::string target = label;
    if (action == "command" || action == "activate") {
        target = latest_document_window(app, label);
    } else if (action == "activate-previous") {
        if (label != call.label)
            return fail("Expected the current document");
        const std::string owner = owner_document_label(app, call.label);
        // Copied in one statement, so the activation lock is released before the search calls
        // owner_document_label. With activations b, a, c and b owned by a, a call from a passes
        // over b and a and switches to c.
        const std::vector<std::string> activations =
            *lock_shared(app.states.get<DocumentOrder>().activation); // latest first
        const auto other =
            std::find_if(activations.begin(), activations.end(), [&](const std::string& window) {
                return owner_document_label(app, window) != owner;
            });
        if (other == activations.end())
            return json::Value(nullptr);
        target = *other;
    }
    const std::string root = resolve_document_label(app, target);
    std::optional<fs::path> folder;
    {
        // The folder is worked out here for any action, though reveal alone uses it, because the
        // sessions must be locked. The block ends the lock before scripts run or documents are
        // closed.
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        const auto caller = sessions->find(call.label);
        const auto found = sessions->find(target);
        if (caller == sessions->end() || found == sessions->end())
            return fail("The document is closed");
        folder = document_folder(found->second, naming_session(*sessions, found->second, root));
    }
    if (!app.platform.has_window(target))
        return fail("Editor unavailable");

    if (action == "close") {
        KESMO_TRY(set_active_frame(app, target));
        // This asks the page to close; the null reply does not mean that the document has closed.
        // The optional call does nothing on a page that has not defined the function.
        KESMO_TRY(app.platform.evaluate(target, "window.requestEditorClose?.()"));
    } else if (action == "reveal") {
        if (!folder)
            return fail("The project is not saved");
        const std::string text = folder->string();
        // A file name can hold bytes that are not UTF-8 on some platforms, and such a path is
        // refused before it is handed to the system.
        if (!text::is_valid_utf8(text))
            return fail("Invalid project path");
        KESMO_TRY(open_with_system(text));
    } else if (action == "command") {
        // No other name reaches the script below, where json::quote turns it into a string
        // literal.
        if (!command || (*command != "save" && *command != "project" && *command != "package"))
            return fail("Unknown document command");
        KESMO_TRY(set_active_frame(app, target));
        KESMO_TRY(app.platform.evaluate(target, "window.kesmoCommands?.run(" +
                                                    json::quote(*command) + ")"));
    } else if (action == "activate" || action == "activate-previous") {
        KESMO_TRY(set_active_frame(app, target));
    } else if (action == "close-all" || action == "close-others") {
        KESMO_TRY(close_tabs(app, action, label));
        // Also reached when close_tabs stopped part way. For this action target is still label,
        // which serves as the fallback when the latest window has gone.
        if (action == "close-others") {
            const std::string shown = latest_document_window(app, label);
            KESMO_TRY(set_active_frame(app, app.platform.has_window(shown) ? shown : target));
        }
    } else {
        return fail("Unknown document action");
    }
    return json::Value(nullptr);
}

} // namespace kesmo::app
