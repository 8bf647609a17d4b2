#include <cstdio>

#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/pages/arguments.hpp>
#include <kesmo/app/pages/export_functions.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/behaviours/script_functions.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

Result<void> write_file_durably(const fs::path& target, std::string_view bytes) {
    const fs::path folder = target.parent_path();
    if (folder.empty())
        return fail("Missing output directory", ErrorKind::io);
    project::TempFile file = KESMO_TRY(project::new_temp_file(folder));
    KESMO_TRY(file.write(bytes));
    KESMO_TRY(file.sync());
    return file.persist(target, project::Replace::Allow);
}

Result<json::Value> export_functions_body(CommandCall& call) {
    App& app = call.app;
    const std::string& label = call.label;
    const auto draft = call.get<args::Draft>("draft");
    std::string content;
    std::string proposed;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, session_label(label)));
        KESMO_TRY(check_page_route(session, label, call.get<std::string>("document").value_or(""),
                                   call.get<std::string>("page").value_or("")));
        if (draft) {
            content = draft->source;
            const std::string name = fs::path(draft->name).filename().string();
            proposed = (name.empty() ? std::string("function") : name) + ".js";
        } else {
            json::Value ids(nullptr);
            if (const auto listed = call.get<std::vector<std::any>>("ids")) {
                json::Array values;
                for (const std::any& id : *listed)
                    values.push_back(json::Value::integer(std::any_cast<std::int64_t>(id)));
                ids = json::Value(std::move(values));
            }
            json::Value document = *KESMO_TRY(session.document_view());
            const json::Value source = KESMO_TRY(project::script_function_operation(
                document, "list_function_source", json::Object{{"ids", std::move(ids)}}));
            if (!source.is_string())
                return fail("Missing function source");
            content = source.as_string();
        }
    }

    FileDialog dialog;
    dialog.mode = FileDialog::Mode::save_file;
    dialog.parent = label;
    dialog.title = call.get<std::string>("title").value_or("Export Function");
    dialog.filters = {"(*.js)"};
    if (auto folder = remembered_export_folder(app, label, function_export_kind))
        dialog.folder = folder->string();
    dialog.proposed_name = proposed;
    const auto chosen = app.platform.file_dialog(dialog);
    if (!chosen || chosen->empty())
        return json::Value(nullptr);
    const fs::path path = chosen->front();
    const fs::path folder = path.parent_path();
    if (folder.empty())
        return fail("Invalid export directory");
    KESMO_TRY(remember_export_folder(app, label, function_export_kind, folder));

    if (auto written = write_file_durably(path, content); !written) {
        std::fprintf(stderr, "Could not write to file [%s]: %s\n", path.c_str(),
                     written.error().message.c_str());
        std::string shown;
        text::append_lossy_utf8(shown, path.native());
        KESMO_TRY(ask_file_question(app, label, "function-write-error", shown));
        return json::Value(nullptr);
    }
    const std::string answer = KESMO_TRY(ask_file_question(
        app, label, draft ? "function-exported" : "functions-exported", std::string()));
    if (answer == "Open Folder") {
        if (!text::is_valid_utf8(folder.native()))
            return fail("Invalid export directory");
        KESMO_TRY(app.platform.open_with_default_application(folder.string()));
    }
    return json::Value(nullptr);
}

} // namespace kesmo::app
