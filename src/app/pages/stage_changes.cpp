// The canvas_move and canvas_text commands: a stage gesture or text edit as
// one undo step.

#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/layouts/canvas_layout_edit.hpp>
#include <kesmo/project/properties/canvas_actions.hpp>
#include <kesmo/project/properties/canvas_text.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

namespace {

std::optional<double> number_member(const json::Value& command, std::string_view key) {
    const json::Value* value = command.find(key);
    return value ? value->as_double() : std::nullopt;
}

// The stage's command was made for what the editor shows now: the stored
// playhead, the shown timeline, the active scene, the document itself (no
// symbol) and the current layout.
bool stage_context_matches(const Session& session, const json::Value& command,
                           std::int64_t timeline) {
    const auto time = number_member(command, "editorTime");
    const auto shown = number_member(command, "editorTimeline");
    const auto scene = number_member(command, "sceneId");
    const auto symbol = number_member(command, "symbolResourceId");
    if (!time || *time != session.playhead_ms || !shown || *shown != double(timeline) || !scene ||
        *scene != double(*session.current_scene) || !symbol || *symbol != -1)
        return false;
    const json::Value* flag = command.find("responsive");
    const bool responsive = flag && flag->is_true();
    const auto h = number_member(command, "hLayoutId");
    const auto v = number_member(command, "vLayoutId");
    const auto& project = session.project();
    if (project.base_layout_current)
        return !responsive || (h && *h == 0 && v && *v == 0);
    return responsive && h && *h == double(project.hCurrentId) && v &&
           *v == double(project.vCurrentId);
}

// Commits a stage change unless its manifest text is the one there is. An
// outcome of the edit driver holds a project only when the document changed.
template <class R>
Result<void> commit_stage_change(Session& session, project::EditOutcome<R>&& outcome,
                                 const std::string& label, bool from_driver) {
    if (!outcome.changed)
        return {};
    if (!from_driver && KESMO_TRY(project::write_manifest_text(*outcome.changed)) ==
                            KESMO_TRY(project::write_manifest_text(session.project())))
        return {};
    (void)KESMO_TRY(commit_session_edit(
        session, session_edit(std::move(outcome), *session.current_scene, {}, from_driver), label,
        true, 0));
    return {};
}

Result<void> apply_canvas_actions(Session& session, const json::Value& command) {
    const json::Value* actions = command.is_object() ? command.find("actions") : nullptr;
    if (!actions || !actions->is_array())
        return fail("Missing Canvas actions");
    if (!session.current_scene)
        return fail("No active scene");
    const std::int64_t scene = *session.current_scene;
    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene));
    if (const Playhead now = playhead_now(session); !now.running)
        session.stop_playback(now.time);
    if (!stage_context_matches(session, command, timeline) || actions->as_array().empty())
        return fail("This Canvas edit is unavailable for the current layout or time");
    const json::Value* text_member = command.find("text");
    const std::string text =
        text_member && text_member->is_string() ? text_member->as_string() : std::string();
    if (auto layout = KESMO_TRY(project::canvas_layout_edit(session.project(), *actions)))
        return commit_stage_change(session, std::move(layout->outcome), layout->undo_name, true);
    const project::CanvasContext context{scene, timeline, session.playhead_ms, session.selection};
    auto outcome =
        KESMO_TRY(project::canvas_geometry_action(session.project(), context, *actions, text));
    return commit_stage_change(session, std::move(outcome),
                               project::canvas_geometry_undo_name(*actions, text), true);
}

Result<void> apply_canvas_text(Session& session, const json::Value& command) {
    if (!session.editable())
        return fail("Canvas unavailable");
    if (!session.current_scene)
        return fail("No active scene");
    auto outcome = KESMO_TRY(
        project::run_canvas_text_command(session.project(), *session.current_scene, command));
    // The text command splices the scene it wrote itself: its text is compared.
    return commit_stage_change(session, std::move(outcome), "Change Text", false);
}

// The stage's commands come from the document window's own stage only.
template <class Apply>
Result<json::Value> stage_command(CommandCall& call, Apply&& apply) {
    if (!call.label.starts_with("editor-"))
        return fail("Editor closed");
    const json::Value command = call.get<json::Value>("command").value_or(json::Value());
    auto answer = with_session(call, [&](Session& session) -> Result<json::Value> {
        if (!session.editable())
            return fail("Canvas unavailable");
        KESMO_TRY(apply(session, command));
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
    // Also after a gesture that changed nothing: the other windows show
    // what the stage shows.
    if (answer)
        refresh_document_windows(call.app, call.label);
    return answer;
}

} // namespace

Result<json::Value> canvas_move_body(CommandCall& call) {
    return stage_command(call, apply_canvas_actions);
}

Result<json::Value> canvas_text_body(CommandCall& call) {
    return stage_command(call, apply_canvas_text);
}

} // namespace kesmo::app
