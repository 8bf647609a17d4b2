/*
 * Applies edits to the event action list of a scene or element: it builds the arguments, runs them
 * through the project's behaviour operation, commits the outcome under a label and returns the
 * result. Actions travel as a "packet", which is given by the caller, read from the clipboard for
 * a paste, or handed back by the operation to fill the clipboard.
 */
#include <kesmo/app/edits/action_list_edits.hpp>
#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/behaviour_operation.hpp>
#include <kesmo/project/behaviours/behaviour_records.hpp>

namespace kesmo::app {

// An empty return covers no current scene, no document view and no listener record for the
// selection; the caller cannot tell these apart.
std::optional<json::Value> selection_event_target(const Session& session) {
    if (!session.current_scene)
        return std::nullopt;
    auto document = session.document_view();
    if (!document)
        return std::nullopt;
    std::vector<project::ElementReference> selection;
    for (const auto& [id, layer] : session.selection)
        selection.push_back({id, layer});
    auto owner = project::event_listener_record(**document, *session.current_scene, selection);
    if (!owner)
        return std::nullopt;
    return std::move(owner->target);
}

std::string action_edit_label(const json::Value& arguments) {
    // "all" outranks the command, so it is tested first. A missing or unknown command ends at
    // "Move Action".
    if (const json::Value* all = arguments.find("all"); all && all->is_true())
        return "Paste Event Actions";
    const json::Value* command = arguments.find("command");
    const std::string name = command && command->is_string() ? command->as_string() : "";
    if (name == "cut" || name == "delete")
        return "Remove Action";
    if (name == "up")
        return "Move Action Up";
    if (name == "down")
        return "Move Action Down";
    if (name == "paste")
        return "Paste Action";
    return "Move Action";
}

Result<json::Value> edit_event_actions(Session& session, const json::Value& given,
                                       const EditorReach& reach, const json::Value* packet) {
    if (!session.editable())
        return fail("This project is open for inspection");
    // Works on a copy, with an empty object replacing other kinds of value, so that as_object
    // below is valid.
    json::Value arguments = given.is_object() ? given : json::Value(json::Object{});
    if (const json::Value* all = arguments.find("all"); all && all->is_true()) {
        if (!session.current_scene)
            return fail("No active scene");
        (void)KESMO_TRY(session.document_view());
        // The document view was tried just above so that its own error is reported; an empty
        // target now points to the selection.
        std::optional<json::Value> target = selection_event_target(session);
        if (!target)
            return fail("Choose a scene or one element");
        arguments.as_object().set("target", std::move(*target));
    }
    const json::Value* command = arguments.find("command");
    const bool paste = command && command->is_string() && command->as_string() == "paste";
    if (packet != nullptr) {
        arguments.as_object().set("packet", *packet);
    } else if (paste) {
        CopiedActions copied = KESMO_TRY(pasteable_actions(session, reach));
        // Compared before the packet is moved out of copied. A packet passed by the caller takes
        // precedence and gets no same_document member here.
        arguments.as_object().set("same_document", copied.document_id == session.document_id);
        arguments.as_object().set("packet", std::move(copied.packet));
    }
    project::BehaviorOutcome outcome = KESMO_TRY(project::behavior_operation(
        session.project(), &session.project(), "edit_event_actions", arguments));
    KESMO_TRY(commit_operation_outcome(session, outcome, action_edit_label(arguments)));
    json::Value result = std::move(outcome.result);
    // Runs after the commit, so a failed edit leaves the clipboard as it was.
    if (std::optional<json::Value> copied = json::take_member(result, "packet"))
        replace_clipboard_content(session, CopiedActions{std::move(*copied), session.document_id,
                                                         current_change_count(reach)});
    return result;
}

} // namespace kesmo::app
