#include <algorithm>

#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/documents/file_drops.hpp>
#include <kesmo/app/edits/file_imports.hpp>
#include <kesmo/app/edits/stage_inserts.hpp>
#include <kesmo/app/pages/resource_pane.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/storage/local_file.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

struct FilterRow {
    std::string_view value, title;
    std::vector<std::string_view> extensions;
};

const std::vector<FilterRow>& code_rows() {
    static const std::vector<FilterRow> rows = {
        {"all", "Import Resource", {"js", "css", "html", "svg"}},
        {"css", "Import CSS", {"css"}},
        {"html", "Import HTML", {"html"}},
        {"image", "Import SVG", {"svg"}},
        {"javascript", "Import JS", {"js"}},
    };
    return rows;
}

const std::vector<FilterRow>& widget_rows() {
    static const std::vector<FilterRow> rows = {
        {"all", "Import Resource", {"svg", "html"}},
        {"image", "Import Image", {"svg"}},
        {"direct", "Import Resource", {"svg", "html", "zip"}},
        {"html", "Import HTML", {"html"}},
    };
    return rows;
}

std::string_view filter_name(std::string_view extension) {
    if (extension == "js")
        return "JavaScript Files (*.js)";
    if (extension == "css")
        return "CSS Files (*.css)";
    if (extension == "html")
        return "HTML Files (*.html)";
    if (extension == "svg")
        return "SVG Files (*.svg)";
    return "HTML Package Files (*.zip)";
}

std::optional<std::string> text_of(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    return value && value->is_string() ? std::optional(value->as_string()) : std::nullopt;
}

Result<const FilterRow*> row_of(const std::vector<FilterRow>& rows,
                                const std::optional<std::string>& value, std::string_view unknown) {
    if (!value)
        return nullptr;
    for (const FilterRow& row : rows)
        if (row.value == *value)
            return &row;
    return fail(std::string(unknown));
}

bool has_extension(const fs::path& path, std::string_view wanted) {
    const std::string extension = path.extension().string();
    return !extension.empty() && text::equals_ignoring_ascii_case(extension.substr(1), wanted);
}

// The pane's import dialog for the arguments' filter, and the kind its folder is remembered under.
Result<std::pair<FileDialog, DialogKind>>
import_dialog(App& app, const std::string& window, const json::Value& args, bool& widget_filter,
              std::string& kind, std::optional<std::vector<std::string>>& allowed) {
    const auto widget = text_of(args, "html_widget_filter");
    const auto code = text_of(args, "code_resource_filter");
    const FilterRow* widget_row =
        KESMO_TRY(row_of(widget_rows(), widget, "Unknown HTML Widget file filter"));
    const FilterRow* code_row =
        KESMO_TRY(row_of(code_rows(), code, "Unknown code resource file filter"));
    widget_filter = widget.has_value();
    kind = widget ? *widget : code ? *code : text_of(args, "type").value_or("");
    const DialogKind slot = import_dialog_kind(kind);
    const FilterRow* row = widget_row ? widget_row : code_row;
    if (row == nullptr) {
        FileDialog dialog = type_import_dialog(app, window, args, kind);
        dialog.choose_several = true;
        return std::pair{std::move(dialog), slot};
    }
    allowed.emplace(row->extensions.begin(), row->extensions.end());
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::open_file;
    dialog.choose_several = true;
    dialog.parent = window;
    dialog.title = catalog_text(args, row->title);
    if (row->extensions.size() >= 2) {
        const bool zip = std::find(row->extensions.begin(), row->extensions.end(), "zip") !=
                         row->extensions.end();
        dialog.filters.push_back(
            catalog_text(args, !widget_row ? "All Supported Files (*.js *.css *.html *.svg)"
                               : zip       ? "All Supported Files (*.svg *.html *.zip)"
                                           : "All Supported Files (*.svg *.html)"));
    }
    for (const std::string_view extension : row->extensions)
        dialog.filters.push_back(catalog_text(args, filter_name(extension)));
    return std::pair{start_in_remembered_folder(app, std::move(dialog), window, slot), slot};
}

} // namespace

Result<json::Value> import_pane_files(PaneFrame& frame) {
    App& app = frame.app;
    const std::string& window = frame.call.label;
    const json::Value& args = frame.call.args;
    // 1-2. The filter, and the window's import slot before any dialog.
    bool widget_filter = false;
    std::string kind;
    std::optional<std::vector<std::string>> allowed;
    auto [dialog, slot] = KESMO_TRY(import_dialog(app, window, args, widget_filter, kind, allowed));
    auto registration =
        KESMO_TRY(register_canvas_insert(app, window, project::paste_report_threshold));
    std::vector<fs::path> paths;
    if (const auto token = text_of(args, "drop_token")) {
        // 3. Dropped files; archives are no pane resources.
        for (const std::string& name : KESMO_TRY(take_dropped_files(app, window, *token)))
            if (!has_extension(name, "zip"))
                paths.emplace_back(name);
    } else {
        // 4. Chosen files.
        const auto chosen = app.platform.file_dialog(dialog);
        if (!chosen)
            return json::Value();
        for (const std::string& name : *chosen)
            if (widget_filter || kind != "html" || !has_extension(name, "zip"))
                paths.emplace_back(name);
        if (!paths.empty())
            KESMO_TRY(remember_file_folder(app, window, slot, paths.front()));
    }
    if (paths.empty())
        return json::Value();

    // 5. Resources on a copy of the owner's project.
    StageInsertRegistration* running = registration.get();
    ImportedResources import = KESMO_TRY(run_blocking<ImportedResources>(app.runtime, [&] {
        const ImportBase base{frame.snapshot.project, frame.snapshot.project_path, std::nullopt};
        return Result<ImportedResources>(
            import_files_as_resources(base, frame.open_symbols, paths, allowed, running->progress));
    }));
    // 6. What failed, counted and told.
    json::Value reply = import.result.is_object() ? std::move(import.result) : json::Object{};
    if (!import.failures.empty()) {
        std::string warning;
        for (const std::string& failure : import.failures)
            warning += (warning.empty() ? "" : "\n") + failure;
        reply.as_object().set("warning", warning);
        reply.as_object().set(
            "failed", json::Value::integer(static_cast<std::int64_t>(import.failures.size())));
    }
    // 7. One step for all.
    auto replaced = replacement_outcome(frame.snapshot.project, std::move(import.project));
    return commit_pane_edit(frame, PaneEdit{std::move(replaced.changed), std::move(reply),
                                            std::move(replaced.base), std::move(replaced.splices)});
}

} // namespace kesmo::app
