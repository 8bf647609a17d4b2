/*
 * Handles a page's request to open a project or to close its own. Opening reduces each source
 * (file dialog, recent list, bundled samples) to a path and hands it to one shared step that
 * probes the header, opens the file and puts some problems to the user. Windows other than the
 * shell are limited to two sources and must pass a route check first. A cancelled dialog replies
 * with null, not an error.
 */
#include <algorithm>

#include <kesmo/app/documents/closing.hpp>
#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/pages/document_commands.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/header_probe.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

// `open_project` from a page: chooses and checks the path, then opens it.
Result<json::Value> open_project_command(CommandCall& call) {
    App& app = call.app;
    const std::string& label = call.label;
    // Required in the command table, so decoding has already rejected a call without it and the
    // dereference holds.
    const std::string source = *call.get<std::string>("source");
    const auto document = call.get<std::string>("document");
    const auto page = call.get<std::string>("page");
    const auto given_path = call.get<std::string>("path");
    if (label != "shell") {
        if (source != "recent" && source != "file")
            return fail("Unknown project selection");
        // The lock lasts to the end of this block, so it is released before a dialog is shown or a
        // project is opened.
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, label));
        KESMO_TRY(check_page_route(session, label, document.value_or(""), page.value_or("")));
    }
    const fs::path samples = KESMO_TRY(resource_folder(app)) / "resources" / "samples";
    // A null reply covers both a project that opened and a problem passed on to the file prompts;
    // errors that is_open_error does not recognise go back to the page. A probe that itself fails
    // does not stop here, and the attempt to open follows.
    auto open = [&](const std::string& path) -> Result<json::Value> {
        auto probe = project::probe_project_header(path);
        if (probe && *probe == project::HeaderProbe::NotAProject) {
            KESMO_TRY(ask_file_question(app, label, "invalid-project", ""));
            return json::Value(nullptr);
        }
        auto opened = open_project_request(app, {path});
        if (!opened) {
            if (!is_open_error(opened.error()))
                return fail(opened.error());
            KESMO_TRY(read_project_candidate(app, label, path, opened.error().message));
        }
        return json::Value(nullptr);
    };
    if (source == "file") {
        FileDialog dialog;
        dialog.mode = FileDialog::Mode::open_file;
        dialog.folder = KESMO_TRY(open_picker_folder(app)).string();
        dialog.parent = label;
        // The first of the four labels is the title and the other three are the filters, so they
        // must come in the order of the defaults: both kinds, projects, packages.
        const auto labels = call.get<std::array<std::string, 4>>("pickerLabels");
        dialog.title = labels ? (*labels)[0] : "Open Project";
        dialog.filters = labels ? std::vector<std::string>(labels->begin() + 1, labels->end())
                                : std::vector<std::string>{"Supported Files (*.kesmo *.kesmopack)",
                                                           "Project Files (*.kesmo)",
                                                           "Package Files (*.kesmopack)"};
        const auto chosen = app.platform.file_dialog(dialog);
        if (!chosen || chosen->empty())
            return json::Value(nullptr);
        return open(chosen->front());
    }
    if (source == "recent") {
        std::optional<std::string> path = given_path;
        // The shell may send the path as document instead; an explicit path wins.
        if (!path && label == "shell")
            path = document;
        if (!path)
            return fail("Missing recent project");
        // From here on the path returned by the check is used, not the one the page sent.
        const std::string confirmed = KESMO_TRY(require_recent_project(*path));
        // A project that cannot be looked at says why when it is opened.
        if (const Result<bool> exists = project::project_file_exists(confirmed); !exists || *exists)
            return open(confirmed);
        // Reached when the check worked and found no file. The entry is removed on the answer Yes
        // and kept on any other, and nothing is opened in either case.
        const std::string answer =
            KESMO_TRY(ask_file_question(app, label, "recent-missing", confirmed));
        if (answer == "Yes")
            KESMO_TRY(record_recent_project(app, {confirmed}, RecentAction::remove));
        return json::Value(nullptr);
    }
    if (source == "sample" && label == "shell") {
        if (!document)
            return fail("Missing sample name");
        // Lowercase letters, digits and hyphens leave no way to write a dot or a separator, so the
        // joined path stays in the samples folder: intro-2 becomes intro-2.kesmopack, while ../x
        // is refused.
        const bool valid =
            !document->empty() && std::all_of(document->begin(), document->end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            });
        if (!valid)
            return fail("Invalid sample name");
        return open((samples / (*document + ".kesmopack")).string());
    }
    if (source == "banner" && label == "shell")
        return open((samples / "responsive-banner.kesmopack").string());
    if (source == "teaser" && label == "shell")
        return open((samples / "teaser" / "Kesmo4-Teaser.kesmo").string());
    return fail("Unknown project selection");
}

// An empty decision skips the window step, and the page gets the same null as after a close. The
// value returned by that step is dropped, but its errors still reach the page.
Result<json::Value> close_project_body(CommandCall& call) {
    const EditorRoute route{call.get<std::string>("document").value_or(""),
                            call.get<std::string>("page").value_or("")};
    if (const auto decision = KESMO_TRY(close_document(call.app, call.label, route)))
        (void)KESMO_TRY(close_document_window(call.app, *decision));
    return json::Value(nullptr);
}

} // namespace kesmo::app
