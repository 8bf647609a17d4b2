#include <algorithm>
#include <cctype>

#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/pages/arguments.hpp>
#include <kesmo/app/pages/resource_pane.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/project/clipboard/symbol_export.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/describe.hpp>
#include <kesmo/project/model/resources/file_facts.hpp>
#include <kesmo/project/model/resources/resource_file_location.hpp>
#include <kesmo/project/model/resources/svg_text.hpp>
#include <kesmo/project/related/working_copy.hpp>
#include <kesmo/project/resources/media_groups.hpp>
#include <kesmo/project/resources/script_resources.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/file_system.hpp>
#include <kesmo/project/storage/local_file.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

struct ExportItem {
    std::string name;
    std::string bytes;
};

std::optional<std::string> text_of(const json::Value& object, std::string_view key) {
    const json::Value* value = object.is_object() ? object.find(key) : nullptr;
    return value && value->is_string() ? std::optional(value->as_string()) : std::nullopt;
}

std::string lossy_text(std::string_view bytes) {
    std::string text;
    text::append_lossy_utf8(text, bytes);
    return text;
}

// The extension after the last dot, ASCII lower case; empty without one.
std::string extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || !text::is_valid_utf8(name))
        return {};
    return text::ascii_lowercase(name.substr(dot + 1));
}

std::string_view kind_name(std::string_view type) {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"css", "CSS File"},
        {"html", "HTML File"},
        {"font", "Font File"},
        {"image", "Image File"},
        {"audio", "Audio File"},
        {"video", "Video File"},
        {"symbol", "Symbol File"},
        {"javascript", "JavaScript File"},
        {"html_package", "HTML Package File"}};
    for (const auto& [key, name] : names)
        if (key == type)
            return name;
    return "Other File";
}

std::string_view folder_title(const std::optional<std::string>& type) {
    static constexpr std::pair<std::string_view, std::string_view> titles[] = {
        {"image", "Export Image"},
        {"audio", "Export Audio"},
        {"video", "Export Video"},
        {"symbol", "Export Symbol"},
        {"font", "Export Font"}};
    if (type)
        for (const auto& [key, title] : titles)
            if (key == *type)
                return title;
    return "Export Resources";
}

Result<std::string> read_file_of(const PaneFrame& frame, std::int64_t id,
                                 std::optional<std::string_view> file_name) {
    const project::Project& project = frame.snapshot.project;
    const auto location =
        KESMO_TRY(project::resource_file_path(project, frame.snapshot.project_path, id, file_name));
    std::optional<std::string> bytes;
    if (location.unsaved)
        if (const auto it = project.renamed_files.find(location.file_name);
            it != project.renamed_files.end())
            bytes = KESMO_TRY(it->second.read());
    return project::read_resource_file(location.file_name, location.project_path, std::move(bytes));
}

// The bytes of a symbol file of the owner document's symbol, built in a
// folder of its own that goes once they are read.
Result<std::string> exported_symbol(const PaneFrame& frame, std::int64_t id) {
    const fs::path folder = KESMO_TRY(project::create_working_folder());
    const TemporaryFolder removed(folder);
    const fs::path file = folder / "symbol.kesmosym";
    KESMO_TRY(project::build_symbol_export(frame.snapshot.project, frame.snapshot.project_path, id,
                                           file));
    return project::read_whole_file(file);
}

// Opens the folder with the system's file manager; "Missing export folder" without one.
Result<void> open_folder_of(App& app, const fs::path& file) {
    const fs::path folder = file.parent_path();
    if (folder.empty())
        return fail("Missing export folder");
    return app.platform.open_with_default_application(folder.string());
}

bool exists_now(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

Result<json::Value> export_one(PaneFrame& frame, const ExportItem& item, std::string_view type) {
    const json::Value& args = frame.call.args;
    const std::string extension = extension_of(item.name);
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::save_file;
    dialog.parent = frame.call.label;
    std::string filter;
    if (frame.file_name) {
        std::string upper = extension;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        dialog.title = catalog_text(args, "Export Media File");
        filter = catalog_text(args, "%1 File (*.%2)", upper);
        for (auto at = filter.find("%2"); at != std::string::npos; at = filter.find("%2"))
            filter.replace(at, 2, extension);
    } else {
        dialog.title = catalog_text(args, "Export Resource");
        filter = catalog_text(args, kind_name(type)) + "(*." + extension + ")";
    }
    dialog.proposed_name = item.name;
    if (!extension.empty())
        dialog.filters = {filter};
    const DialogKind kind = export_dialog_kind(type);
    dialog = start_in_remembered_folder(frame.app, std::move(dialog), frame.call.label, kind);
    const auto chosen = frame.app.platform.file_dialog(dialog);
    if (!chosen || chosen->empty())
        return json::Value();
    const fs::path path = chosen->front();
    KESMO_TRY(remember_file_folder(frame.app, frame.call.label, kind, path));
    if (!write_through_temporary_file(path, item.bytes, true)) {
        (void)KESMO_TRY(
            ask_file_question(frame.app, frame.call.label, "resource-export-error", ""));
        return json::Value();
    }
    if (KESMO_TRY(ask_file_question(frame.app, frame.call.label, "resource-exported", "")) == "Yes")
        KESMO_TRY(open_folder_of(frame.app, path));
    return json::Value();
}

Result<json::Value> export_several(PaneFrame& frame, const std::vector<ExportItem>& items,
                                   const std::optional<std::string>& same_type) {
    std::optional<DialogKind> kind;
    if (!same_type)
        kind = mixed_export_kind;
    else if (folder_title(same_type) != "Export Resources")
        kind = export_dialog_kind(*same_type);
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::open_folder;
    dialog.parent = frame.call.label;
    dialog.title = catalog_text(frame.call.args, folder_title(same_type));
    if (kind)
        dialog = start_in_remembered_folder(frame.app, std::move(dialog), frame.call.label, *kind);
    const auto chosen = frame.app.platform.file_dialog(dialog);
    if (!chosen || chosen->empty())
        return json::Value();
    const fs::path folder = chosen->front();
    if (kind)
        KESMO_TRY(remember_dialog_folder(frame.app, frame.call.label, *kind, folder));
    enum class All { ask, replace, skip } all = All::ask;
    std::int64_t count = 0;
    for (const ExportItem& item : items) {
        const fs::path target = folder / item.name;
        const bool existed = exists_now(target);
        if (existed && all == All::skip)
            continue;
        if (existed && all == All::ask) {
            const std::string answer = KESMO_TRY(ask_file_question(
                frame.app, frame.call.label, "export-overwrite", target.string()));
            if (answer == "Yes to All")
                all = All::replace;
            else if (answer == "No to All")
                all = All::skip;
            if (answer != "Yes" && answer != "Yes to All")
                continue;
        }
        // Only a file that was there when asked about is replaced.
        if (write_through_temporary_file(target, item.bytes, existed))
            ++count;
    }
    const auto answer = KESMO_TRY(show_file_question(
        frame.app, frame.call.label, "resource-exported",
        json::Object{{"count", json::Value::integer(count)},
                     {"name", ""},
                     {"total", json::Value::integer(static_cast<std::int64_t>(items.size()))}}));
    if (answer.choice == "Yes")
        KESMO_TRY(frame.app.platform.open_with_default_application(folder.string()));
    return json::Value();
}

} // namespace

const json::Value* row_by_resource_id(const json::Value& rows, std::int64_t id) {
    for (const json::Value& row : rows.as_array())
        if (const json::Value* value = row.find("resource_id"); value && value->as_integer() == id)
            return &row;
    return nullptr;
}

Result<json::Value> described_rows(const PaneFrame& frame) {
    const json::Value manifest = KESMO_TRY(project::read_manifest(frame.snapshot.project));
    const json::Value* document = manifest.find("document");
    return project::describe_resources(frame.snapshot.project, frame.snapshot.project_path,
                                       document ? *document : json::Value(), {});
}

Result<json::Value> export_resource_files(PaneFrame& frame) {
    const auto ids = KESMO_TRY(id_list_arg(frame.call.args, "ids"));
    if (ids.empty())
        return fail("Select resources");
    const json::Value rows = KESMO_TRY(described_rows(frame));
    std::vector<ExportItem> items;
    std::optional<std::string> first_type;
    bool mixed = false;
    const auto add = [&items](ExportItem item) -> Result<void> {
        const bool bare = !item.name.empty() && fs::path(item.name).filename() == item.name &&
                          item.name != "." && item.name != "..";
        const bool taken = std::any_of(items.begin(), items.end(), [&](const ExportItem& other) {
            return text::equals_ignoring_ascii_case(other.name, item.name);
        });
        if (!bare || taken)
            return fail("Export names overlap or contain a directory");
        items.push_back(std::move(item));
        return {};
    };
    for (const std::int64_t id : ids) {
        const json::Value* row = row_by_resource_id(rows, id);
        if (row == nullptr)
            return fail("Unknown resource");
        const std::string type = text_of(*row, "type").value_or("");
        const auto own_file = text_of(*row, "file_name");
        if (text_of(*row, "url") || (type == "font" && (!own_file || own_file->empty())))
            return fail("Choose file resources to export");
        if (!first_type)
            first_type = type;
        else if (*first_type != type)
            mixed = true;
        if (type == "symbol") {
            const std::string name = text_of(*row, "name").value_or("Symbol") + ".kesmosym";
            KESMO_TRY(add(ExportItem{name, KESMO_TRY(exported_symbol(frame, id))}));
            continue;
        }
        if (!frame.file_name && (type == "audio" || type == "video")) {
            for (const std::string& name :
                 KESMO_TRY(project::resource_files_of(frame.snapshot.project, id)))
                KESMO_TRY(add(ExportItem{name, KESMO_TRY(read_file_of(frame, id, name))}));
            continue;
        }
        const auto location = KESMO_TRY(project::resource_file_path(
            frame.snapshot.project, frame.snapshot.project_path, id, frame.file_name));
        KESMO_TRY(add(ExportItem{location.file_name,
                                 KESMO_TRY(read_file_of(frame, id, location.file_name))}));
    }
    if (items.size() == 1)
        return export_one(frame, items.front(), *first_type);
    return export_several(frame, items, mixed ? std::nullopt : first_type);
}

Result<json::Value> export_script_text(PaneFrame& frame) {
    const std::string& action = frame.call.action;
    const json::Value& args = frame.call.args;
    std::string proposed;
    if (action == "export_resource_script") {
        if (!frame.resource_id)
            return fail("Resource not found");
        proposed =
            KESMO_TRY(project::script_export_file_name(frame.snapshot.project, *frame.resource_id));
    } else if (action == "export_output_template") {
        const auto format = text_of(args, "format");
        if (format != "css" && format != "html")
            return fail("Unknown output template format");
        proposed = "untitled." + *format;
    } else {
        proposed = html_widget_file_name(text_of(args, "widget_name"));
    }
    const auto text = text_of(args, "text");
    if (!text)
        return fail("Missing script contents");
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::save_file;
    dialog.parent = frame.call.label;
    dialog.title = catalog_text(args, "Export to File");
    dialog.proposed_name = proposed;
    if (const std::string extension = extension_of(proposed);
        action != "export_html_widget_code" && !extension.empty())
        dialog.filters = {"(*." + extension + ")"};
    const auto chosen = frame.app.platform.file_dialog(dialog);
    if (!chosen || chosen->empty())
        return json::Value();
    const fs::path path = chosen->front();
    KESMO_TRY(write_through_temporary_file(path, *text, true));
    std::string shown = path.filename().string();
    if (!text::is_valid_utf8(shown))
        shown = proposed;
    if (KESMO_TRY(ask_file_question(frame.app, frame.call.label, "script-exported", shown)) ==
        "Open Folder") {
        if (path.parent_path().empty() || !text::is_valid_utf8(path.string()))
            return fail("Invalid export directory");
        KESMO_TRY(frame.app.platform.open_with_default_application(path.parent_path().string()));
    }
    return json::Value();
}

Result<json::Value> read_resource_script(PaneFrame& frame) {
    if (!frame.resource_id)
        return fail("Resource not found");
    const auto file = KESMO_TRY(project::read_local_script_file(
        frame.snapshot.project, frame.snapshot.project_path, *frame.resource_id));
    return json::Object{{"file_name", file.file_name}, {"text", lossy_text(file.bytes)}};
}

Result<json::Value> read_original_resource_script(PaneFrame& frame) {
    const auto& originals = frame.snapshot.project.svg_originals;
    const auto it = frame.resource_id ? originals.find(*frame.resource_id) : originals.end();
    if (it == originals.end())
        return json::Object{{"path", nullptr}, {"text", nullptr}};
    json::Value text;
    // Only a regular file, and no more than a manifest may hold.
    if (it->second.path.starts_with('/'))
        if (auto bytes = project::read_local_file(it->second.path, project::package_manifest_cap))
            if (auto read = bytes->read())
                text = lossy_text(*read);
    return json::Object{{"path", it->second.path}, {"text", std::move(text)}};
}

Result<json::Value> save_resource_scripts(PaneFrame& frame) {
    const json::Value* given =
        frame.call.args.is_object() ? frame.call.args.find("edits") : nullptr;
    const json::Value edits_value = given ? *given : json::Value();
    if (!edits_value.is_array())
        return fail("invalid type: " + args::describe(edits_value) + ", expected a sequence");
    std::vector<project::ScriptEdit> edits;
    for (const json::Value& edit : edits_value.as_array()) {
        if (!edit.is_array())
            return fail("invalid type: " + args::describe(edit) + ", expected a tuple of size 3");
        const json::Array& parts = edit.as_array();
        if (parts.size() != 3)
            return fail("invalid length " + std::to_string(parts.size()) +
                        ", expected a tuple of size 3");
        const auto id = parts[0].is_number() ? parts[0].as_integer() : std::nullopt;
        if (!id || *id < 0)
            return fail("invalid type: " + args::describe(parts[0]) + ", expected u64");
        for (std::size_t i = 1; i < 3; ++i)
            if (!parts[i].is_string())
                return fail("invalid type: " + args::describe(parts[i]) + ", expected a string");
        edits.push_back({*id, parts[1].as_string(), parts[2].as_string()});
    }
    const json::Value rows = KESMO_TRY(described_rows(frame));
    json::Array invalid;
    std::erase_if(edits, [&](const project::ScriptEdit& edit) {
        const json::Value* row = row_by_resource_id(rows, edit.resource_id);
        if (row == nullptr || text_of(*row, "type") != "image")
            return false;
        const std::string name = text_of(*row, "file_name").value_or("");
        if (extension_of(name) != "svg" || project::check_svg_text(edit.saved))
            return false;
        invalid.push_back(json::Value::integer(edit.resource_id));
        return true;
    });
    auto saved =
        project::save_resource_scripts(frame.snapshot.project, frame.snapshot.project_path, edits);
    if (!saved)
        return std::unexpected(saved.error());
    const json::Value reply =
        invalid.empty() ? json::Value() : json::Value(json::Object{{"invalid_image", invalid}});
    return commit_pane_edit(frame, PaneEdit{std::move(saved->changed), reply,
                                            std::move(saved->base), std::move(saved->splices)});
}

Result<json::Value> restore_resource_scripts(PaneFrame& frame) {
    const auto ids = KESMO_TRY(id_list_arg(frame.call.args, "ids"));
    const project::RestoreEdits restore = KESMO_TRY(
        project::restore_script_edits(frame.snapshot.project, frame.snapshot.project_path, ids));
    json::Array missing;
    for (const std::int64_t id : restore.unreadable) {
        const auto& originals = frame.snapshot.project.svg_originals;
        const auto it = originals.find(id);
        missing.push_back(it == originals.end() ? std::string() : it->second.path);
    }
    auto saved = project::save_resource_scripts(frame.snapshot.project, frame.snapshot.project_path,
                                                restore.edits);
    if (!saved)
        return std::unexpected(saved.error());
    return commit_pane_edit(frame, PaneEdit{std::move(saved->changed),
                                            json::Object{{"missing", std::move(missing)}},
                                            std::move(saved->base), std::move(saved->splices)});
}

} // namespace kesmo::app
