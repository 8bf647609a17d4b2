#include <memory>
#include <utility>

#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/menu_edits.hpp>
#include <kesmo/app/edits/scene_clipboard.hpp>
#include <kesmo/project/clipboard/scene_clipboard.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/scenes/scene_deletion.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::app {

namespace {

// The view after a scene step: nothing selected, the playhead at 0.
project::HistoryTarget showing(std::optional<std::int64_t> scene) {
    project::HistoryTarget target;
    target.scene_id = scene.value_or(0);
    return target;
}

template <class R>
Result<void> commit_scene_step(Session& session, project::EditOutcome<R>& outcome,
                               std::optional<std::int64_t> shown, const std::string& label) {
    return record_history_step(session, outcome, session_target(session), showing(shown), label);
}

Result<CopiedScenesEntry> copy_entry(const Session& session, const SceneClipboardRequest& request) {
    project::ResourceSource source =
        KESMO_TRY(project::open_project_resources(session.project_path));
    auto copy = KESMO_TRY(project::copy_scenes(session.project(), source, request.scene_ids));
    return CopiedScenesEntry{std::make_shared<const project::CopiedScenes>(std::move(copy)),
                             session.document_id, request.change_count};
}

Result<bool> paste_scenes(Session& session, const SceneClipboardRequest& request) {
    const EditorClipboardContent content = clipboard_content(session);
    const auto* entry = std::get_if<CopiedScenesEntry>(&content);
    if (!entry || !entry->copy)
        return fail("No scenes on the clipboard");
    if (entry->change_count != request.change_count)
        return fail("The clipboard changed before paste");
    const bool same_document = entry->document_id == session.document_id;
    project::PastedScenes pasted = KESMO_TRY(
        project::paste_copied_scenes(session.project(), session.project_path, request.shown,
                                     *entry->copy, same_document, request.current_symbol));
    if (!pasted.project)
        return pasted.left_out;
    auto outcome = replacement_outcome(session.project(), std::move(pasted.project));
    if (!outcome.changed)
        return fail("Nothing to paste");
    const std::size_t steps = session.project().undo_list.size();
    KESMO_TRY(commit_scene_step(session, outcome, pasted.ids.front(), "Paste Scene"));
    // The scene pane selects every pasted scene, also when the step is redone.
    session.set_selected_scenes(pasted.ids);
    if (auto& undo = session.project().undo_list; undo.size() > steps && undo.back().selections)
        undo.back().selections->after = pasted.ids;
    return pasted.left_out;
}

} // namespace

Result<bool> scene_clipboard_action(Session& session, const SceneClipboardRequest& request) {
    if (request.shown != session.current_scene)
        return fail("The displayed scene changed");
    const std::string& operation = request.operation;
    if (operation == "copy") {
        replace_clipboard_content(session, KESMO_TRY(copy_entry(session, request)));
        return false;
    }
    if (operation == "cut" || operation == "delete") {
        std::optional<CopiedScenesEntry> copied;
        if (operation == "cut")
            copied = KESMO_TRY(copy_entry(session, request));
        auto outcome =
            KESMO_TRY(project::delete_selected_scenes(session.project(), request.scene_ids));
        KESMO_TRY(commit_scene_step(session, outcome, outcome.result,
                                    operation == "cut" ? "Cut Scene" : "Delete Scene"));
        if (copied)
            replace_clipboard_content(session, std::move(*copied));
        return false;
    }
    if (operation == "paste")
        return paste_scenes(session, request);
    if (operation == "new" && !session.current_scene) {
        auto outcome = KESMO_TRY(
            project::insert_blank_scene(session.project(), request.current_symbol.has_value()));
        KESMO_TRY(commit_scene_step(session, outcome, outcome.result, "Insert Scene"));
        return false;
    }
    return fail("Unknown scene operation");
}

bool scenes_pasteable(const EditorClipboardContent& content, std::uint64_t change_count) {
    const auto* entry = std::get_if<CopiedScenesEntry>(&content);
    return entry && entry->copy && entry->change_count == change_count;
}

namespace {

RowOutcome run_scene_operation(Session& session, const EditRequest& request, std::string operation,
                               std::vector<std::int64_t> ids, std::optional<std::int64_t> symbol) {
    const SceneClipboardRequest scene_request{std::move(operation), request.scene, std::move(ids),
                                              symbol, request.pasteboard_count};
    if (KESMO_TRY(scene_clipboard_action(session, scene_request)))
        return own_symbol_notice(0);
    return std::nullopt;
}

} // namespace

RowOutcome scene_clipboard_row(Session& session, EditRequest& request,
                               std::optional<std::int64_t> symbol) {
    if (!request.changes)
        return fail("Missing scene operation");
    std::vector<std::int64_t> ids;
    if (const json::Value* list = request.changes->find("scene_ids"))
        ids = KESMO_TRY(project::read_id_list(list));
    const json::Value* operation = request.changes->find("operation");
    if (!operation || !operation->is_string())
        return fail("Missing scene operation");
    return run_scene_operation(session, request, operation->as_string(), std::move(ids), symbol);
}

RowOutcome new_scene_row(Session& session, EditRequest& request,
                         std::optional<std::int64_t> symbol) {
    if (session.current_scene)
        return menu_new_scene_row(session, request, symbol);
    return run_scene_operation(session, request, "new", {}, symbol);
}

RowOutcome delete_scene_row(Session& session, EditRequest& request,
                            std::optional<std::int64_t> symbol) {
    if (!request.scene)
        return fail("Missing scene");
    return run_scene_operation(session, request, "delete", {*request.scene}, symbol);
}

} // namespace kesmo::app
