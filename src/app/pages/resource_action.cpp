#include <algorithm>
#include <future>
#include <memory>

#include <kesmo/app/assistant/tools/resource_tools.hpp>
#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/downloads/media_download.hpp>
#include <kesmo/app/edits/html_folder_archive.hpp>
#include <kesmo/app/edits/stage_inserts.hpp>
#include <kesmo/app/pages/resource_action.hpp>
#include <kesmo/app/pages/resource_pane.hpp>
#include <kesmo/app/pages/web_font_actions.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/http/client.hpp>

namespace kesmo::app {

namespace {

bool is_pane_action(std::string_view name) {
    return std::find(pane_action_names.begin(), pane_action_names.end(), name) !=
           pane_action_names.end();
}

const json::Value* member(const json::Value& value, std::string_view key) {
    return value.is_object() ? value.find(key) : nullptr;
}

// Runs blocking work (files, downloads) on the blocking pool and waits for it.
Result<json::Value> on_blocking_pool(App& app, std::function<Result<json::Value>()> work) {
    auto promise = std::make_shared<std::promise<Result<json::Value>>>();
    auto answer = promise->get_future();
    app.runtime.spawn_blocking([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (const std::exception& error) {
            promise->set_value(fail(error.what()));
        }
    });
    try {
        return answer.get();
    } catch (const std::future_error& error) {
        return fail(error.what()); // the pool ended without running it
    }
}

// Stops at the head: only the status counts.
class StatusOnly final : public http::Receiver {
public:
    long status = 0;
    Next head(const http::Head& head) override {
        status = head.status;
        return Next::stop;
    }
    Next body(std::string_view) override { return Next::stop; }
};

// The tool itself on the blocking pool: it reads files and downloads.
Result<json::Value> run_tool(App& app, const std::string& label, const std::string& document,
                             const std::string& page, const std::string& action, json::Value args) {
    const TargetDocument target{label, document, page};
    return on_blocking_pool(app, [&app, target, action, args = std::move(args)] {
        return run_resource_tool(app, target, action, args);
    });
}

// A chosen folder becomes a temporary archive, added as one HTML package.
Result<json::Value> import_html_folder(App& app, const std::string& label,
                                       const std::string& document, const std::string& page,
                                       json::Value args) {
    const json::Value* filter = member(args, "html_widget_filter");
    const DialogKind kind = import_dialog_kind(
        filter && filter->is_string() && filter->as_string() == "html" ? "html" : "");
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::open_folder;
    dialog.parent = label;
    dialog.title = catalog_text(args, "Import HTML Folder");
    dialog = start_in_remembered_folder(app, std::move(dialog), label, kind);
    const auto chosen = app.platform.file_dialog(dialog);
    if (!chosen || chosen->empty())
        return json::Value();
    const std::filesystem::path folder = chosen->front();
    auto archive = std::make_shared<std::optional<HtmlFolderArchive>>();
    KESMO_TRY(on_blocking_pool(app, [folder, archive]() -> Result<json::Value> {
        archive->emplace(KESMO_TRY(zip_html_folder(folder)));
        return json::Value();
    }));
    args.as_object().erase("choose_file");
    args.as_object().set("path", (*archive)->archive.string());
    // The archive's folder goes with `archive` when the command ends.
    return run_tool(app, label, document, page, "add_resource", std::move(args));
}

Result<json::Value> tool_call(App& app, CommandCall& call, const std::string& action,
                              json::Value args) {
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    // A page never names a file itself: paths come from the dialogs below.
    const json::Value* changes = member(args, "changes");
    if (member(args, "path") || (changes && member(*changes, "path")))
        return fail("Select a file in the resource dialog");
    if (action == "add_resource")
        if (const json::Value* url = member(args, "url"); url && url->is_string())
            KESMO_TRY(check_web_address(url->as_string()));
    if (action == "update_resource" && changes)
        if (const json::Value* url = member(*changes, "url"); url && url->is_string())
            KESMO_TRY(check_web_address(url->as_string()));

    if (const json::Value* choose = member(args, "choose_file"); choose && choose->is_true()) {
        if (action == "export_symbol") {
            FileDialog dialog;
            dialog.mode = FileDialog::Mode::save_file;
            dialog.parent = call.label;
            dialog.filters = {"Kesmo Studio Symbol (*.kesmosym)"};
            constexpr DialogKind kind = 1006;
            dialog = start_in_remembered_folder(app, std::move(dialog), call.label, kind);
            const auto chosen = app.platform.file_dialog(dialog);
            if (!chosen || chosen->empty())
                return json::Value();
            KESMO_TRY(remember_file_folder(app, call.label, kind, chosen->front()));
            args.as_object().set("path", chosen->front());
            args.as_object().set("overwrite", true);
            return run_tool(app, call.label, document, page, action, std::move(args));
        }
        if (action == "add_resource") {
            const json::Value* package = member(args, "html_package");
            if (package && package->is_string() && package->as_string() == "folder")
                return import_html_folder(app, call.label, document, page, std::move(args));
        }
        FileDialog dialog;
        dialog.mode = FileDialog::Mode::open_file;
        dialog.parent = call.label;
        const auto chosen = app.platform.file_dialog(dialog);
        if (!chosen || chosen->empty())
            return json::Value();
        const std::string& path = chosen->front();
        if (action == "update_resource") {
            if (!changes)
                args.as_object().set("changes", json::Object{});
            json::Value* target = args.as_object().find("changes");
            if (!target->is_object())
                return fail("Missing changes");
            target->as_object().set("path", path);
        } else {
            args.as_object().set("path", path);
        }
    }
    return run_tool(app, call.label, document, page, action, std::move(args));
}

} // namespace

Result<void> check_web_address(std::string_view url) {
    http::ClientConfig config;
    config.allow_http = true;
    config.whole_limit = std::chrono::seconds(30);
    const http::Client client = KESMO_TRY(http::Client::create(std::move(config)));
    KESMO_TRY(require_web_url(url, false));
    http::Request request;
    request.url = std::string(url);
    StatusOnly receiver;
    const auto sent = client.send(request, receiver);
    if (!sent || receiver.status == 0 || (receiver.status >= 400 && receiver.status <= 599))
        return fail("File doesn't exist.");
    return {};
}

Result<json::Value> resource_action_body(CommandCall& call) {
    App& app = call.app;
    const std::string& label = call.label;
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    const std::string action = *call.get<std::string>("action");
    json::Value args = call.get<json::Value>("args").value_or(json::Value());

    if (action == "cancel_canvas_import") {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, session_label(label)));
        KESMO_TRY(check_page_route(session, label, document, page));
        cancel_canvas_insert(app, label);
        return json::Value();
    }
    if (std::find(web_font_action_names.begin(), web_font_action_names.end(), action) !=
        web_font_action_names.end()) {
        if (action == "change_google_fonts")
            KESMO_TRY(settle_pending_edit(app, label, document, page));
        // Catalogue and font downloads wait on the network.
        return on_blocking_pool(app, [&app, label, document, page, action, args] {
            return run_google_font_action(app, label, document, page, action, args);
        });
    }
    const bool pane = is_pane_action(action);
    if (!pane && !is_resource_tool(action))
        return fail("Unknown resource command");
    if (action != "resource_pane_details" && action != "list_resources")
        KESMO_TRY(settle_pending_edit(app, label, document, page));
    const json::Value* pane_rows = member(args, "pane");
    if (action == "list_resources" && pane_rows && pane_rows->is_true())
        return run_pane_action(
            app, PaneCall{label, document, page, "resource_pane_details", std::move(args)});
    if (pane)
        return run_pane_action(app, PaneCall{label, document, page, action, std::move(args)});
    return tool_call(app, call, action, std::move(args));
}

} // namespace kesmo::app
