#include <algorithm>

#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/edits/stage_inserts.hpp>
#include <kesmo/app/pages/resource_pane.hpp>
#include <kesmo/project/resources/media_groups.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

std::string extension_of(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? std::string() : extension.substr(1);
}

bool is_ogg_extension(std::string_view extension) {
    const std::string lower = text::ascii_lowercase(extension);
    return lower == "ogg" || lower == "oga" || lower == "ogv";
}

} // namespace

Result<json::Value> add_media_file(PaneFrame& frame) {
    App& app = frame.app;
    const std::string& window = frame.call.label;
    const json::Value rows = KESMO_TRY(described_rows(frame));
    const json::Value* row =
        frame.resource_id ? row_by_resource_id(rows, *frame.resource_id) : nullptr;
    if (row == nullptr)
        return fail("Unknown resource");
    const json::Value* type_value = row->find("type");
    const std::string type =
        type_value && type_value->is_string() ? type_value->as_string() : std::string();
    if (type != "audio" && type != "video")
        return fail("Select an audio or video resource");

    // Held from the dialog to the reply: the question too counts as the import.
    auto registration =
        KESMO_TRY(register_canvas_insert(app, window, project::insert_report_threshold));
    const auto chosen =
        app.platform.file_dialog(type_import_dialog(app, window, frame.call.args, type));
    if (!chosen || chosen->empty())
        return json::Value();
    const fs::path path = chosen->front();
    KESMO_TRY(remember_file_folder(app, window, import_dialog_kind(type), path));

    const std::string extension = extension_of(path);
    const auto files =
        KESMO_TRY(project::resource_files_of(frame.snapshot.project, *frame.resource_id));
    std::optional<std::string> replaced;
    for (const std::string& file : files)
        if (!replaced && text::equals_ignoring_ascii_case(extension_of(file), extension))
            replaced = file;
    if (replaced) {
        MessageDialog question;
        question.message = catalog_text(
            frame.call.args,
            "The media group already contains a file of type \"%1\".\nDo you want to replace it?",
            extension);
        question.buttons = {"Yes", "No"};
        question.parent = window;
        if (app.platform.message_dialog(question) != 0)
            return json::Value();
    }

    const project::MediaFormatImport request{*frame.resource_id, path, replaced};
    StageInsertRegistration* running = registration.get();
    // The snapshot is the working copy: the import changes a copy of its own.
    auto imported = KESMO_TRY(run_blocking<std::optional<PaneEdit>>(
        app.runtime, [&]() -> Result<std::optional<PaneEdit>> {
            return project::import_media_format_file(
                frame.snapshot.project, frame.snapshot.project_path, request,
                [running](std::uint64_t done, std::uint64_t total) {
                    return project::report_insert_progress(running->progress, done, total);
                });
        }));
    // A cancelled read changes nothing.
    if (!imported)
        return json::Value();
    const bool changed = imported->changed.has_value();
    json::Value reply = KESMO_TRY(commit_pane_edit(frame, std::move(*imported)));
    if (changed && is_ogg_extension(extension) && reply.is_object())
        reply.as_object().set("ogg_media", true);
    return reply;
}

Result<json::Value> remove_media_file(PaneFrame& frame) {
    if (!frame.resource_id)
        return fail("Resource not found");
    if (!frame.file_name)
        return fail("Select a media format");
    project::MediaGroupChange change;
    change.removed = frame.file_name;
    return commit_pane_edit(frame, project::modify_media_group(frame.snapshot.project,
                                                               frame.snapshot.project_path,
                                                               *frame.resource_id, change));
}

} // namespace kesmo::app
