// The editor_behavior command: the editor's operations on behaviours, custom
// effects and timeline keys.

#include <algorithm>

#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/edits/action_list_edits.hpp>
#include <kesmo/app/edits/custom_effects.hpp>
#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/behaviours/action_clipboard.hpp>
#include <kesmo/userdirs/userdirs.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

namespace {

// --- editor_behavior ---------------------------------------------------------

bool flushes_stage_first(std::string_view operation) {
    for (std::string_view name : {"copy_shape_path", "create_motion_path", "convert_to_freeform",
                                  "create_motion_shapes", "add_shape_path_keyframes"})
        if (operation == name)
            return true;
    return false;
}

// The copied actions a paste takes, checked against the document they were
// copied from, whose renames since the copy they follow.
Result<json::Value> checked_action_packet(const std::map<std::string, Session>& sessions,
                                          const Session& session, json::Value& arguments,
                                          const EditorReach& reach) {
    const CopiedActions copied = KESMO_TRY(pasteable_actions(session, reach));
    arguments.as_object().set("same_document", copied.document_id == session.document_id);
    for (const auto& [label, source] : sessions)
        if (source.document_id == copied.document_id)
            return project::check_action_clipboard(source.project(), copied.packet);
    return fail("The source editor is closed");
}

} // namespace

Result<json::Value> editor_behavior_body(CommandCall& call) {
    App& app = call.app;
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    std::string operation = *call.get<std::string>("operation");
    json::Value arguments = *call.get<json::Value>("args");
    const auto scene = call.get<std::int64_t>("scene");
    const auto elements = *pairs_argument(call, "elements");
    const bool canvas_write = call.get<bool>("canvasWrite").value_or(false);
    const bool listing = operation.starts_with("list_");
    if (!listing) {
        if (canvas_write && call.label.starts_with("editor-") && flushes_stage_first(operation))
            KESMO_TRY(finish_request_pending_edit(app, call.label, document, page));
        else
            KESMO_TRY(finish_document_pending_edits(app, call.label, document, page));
    }
    auto view_check = [&](const Session& session) -> Result<void> {
        if (!scene_matches(session, scene) || session.selection != elements)
            return fail("The scene or selection changed");
        return {};
    };
    const EditorReach reach{[&app] { return app.platform.pasteboard_change_count(); }};
    if (operation == "save_custom_effect" || operation == "edit_custom_effect") {
        PreparedEffect prepared;
        json::Value snapshot;
        Clock* clock = nullptr;
        {
            auto sessions = lock_shared(app.states.get<SessionMap>().shared);
            Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
            KESMO_TRY(check_page_route(*session, call.label, document, page));
            KESMO_TRY(view_check(*session));
            if (!session->editable())
                return fail("This project is open for inspection");
            prepared = KESMO_TRY(store_custom_effect(*session, operation, arguments));
            snapshot = snapshot_answer(
                KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform)));
            clock = session->clock;
        }
        // The library is written with the session map released.
        KESMO_TRY(run_blocking<bool>(app.runtime, [&]() -> Result<bool> {
            KESMO_TRY(write_custom_effect_library(KESMO_TRY(userdirs::app_data_folder()), prepared,
                                                  *clock));
            return true;
        }));
        refresh_document_windows(app, call.label);
        return json::Value(json::Array{prepared.result, std::move(snapshot)});
    }
    std::optional<std::string> owner;
    const json::Value* symbol = arguments.find("symbol");
    if (operation == "list_action_labels" && symbol && symbol->is_string() &&
        symbol->as_string() == "topmost")
        owner = owner_document_label(app, session_label(call.label));

    json::Value answer;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
        KESMO_TRY(check_page_route(*session, call.label, document, page));
        KESMO_TRY(view_check(*session));
        if (owner) {
            auto snapshot = KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform));
            auto found = sessions->find(*owner);
            if (found == sessions->end())
                return fail("Parent project closed");
            const project::Project& parent = found->second.project();
            auto labels = KESMO_TRY(project::behavior_operation(parent, &parent, operation,
                                                                json::Value(json::Object{})));
            return json::Value(json::Array{std::move(labels.result), snapshot_answer(snapshot)});
        }
        static constexpr std::string_view listener_operations[] = {
            "add_event_listener", "update_event_listener", "add_editor_event_listener",
            "update_editor_event_listener"};
        if (std::find(std::begin(listener_operations), std::end(listener_operations), operation) !=
            std::end(listener_operations))
            if (json::Value* target = arguments.find("target"); target && target->is_object())
                if (const json::Value* kind = target->find("kind");
                    kind && kind->is_string() && kind->as_string() == "document")
                    target->as_object().set("scene_id",
                                            scene ? json::Value::integer(*scene) : json::Value());
        if (operation == "add_timeline_preset_animation")
            operation = "add_editor_timeline_preset_animation";
        const json::Value* command = arguments.find("command");
        json::Value result;
        if (operation == "edit_event_actions" && command && command->is_string() &&
            command->as_string() == "paste") {
            const json::Value packet =
                KESMO_TRY(checked_action_packet(*sessions, *session, arguments, reach));
            result = KESMO_TRY(edit_event_actions(*session, arguments, reach, &packet));
        } else {
            result = KESMO_TRY(
                run_editor_operation(*session, EditorRequest{operation, arguments, false}, reach));
        }
        const auto snapshot = KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform));
        answer = json::Array{result, snapshot_answer(snapshot)};
    }
    const json::Value* command = arguments.find("command");
    const bool copies = command && command->is_string() &&
                        (command->as_string() == "copy" || command->as_string() == "cut");
    if (operation == "copy_shape_path" ||
        ((operation == "edit_timeline_keys" || operation == "edit_event_actions") && copies))
        refresh_all_editor_windows(app, call.label);
    else if (!listing)
        refresh_document_windows(app, call.label);
    return answer;
}

} // namespace kesmo::app
