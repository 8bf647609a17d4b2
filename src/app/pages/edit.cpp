// The edit command: the page's request decoded and run through its row.

#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/window_refreshes.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

namespace {

std::optional<std::int64_t> symbol_of(App& app, const std::string& label) {
    const RelationEntry relation = relation_of_label(app, session_label(label));
    if (relation.kind == 1)
        return static_cast<std::int64_t>(relation.value);
    return std::nullopt;
}

EditRequest edit_request(const CommandCall& call) {
    EditRequest request;
    request.action = *call.get<std::string>("action");
    request.history = list_argument<std::string>(call, "history");
    request.elements = pairs_argument(call, "elements");
    request.scene = call.get<std::int64_t>("scene");
    request.name = call.get<std::string>("name");
    request.element = call.get<std::int64_t>("element");
    if (auto time = call.get<std::uint64_t>("time"))
        request.time = static_cast<std::uint32_t>(*time);
    request.opacity = call.get<double>("opacity");
    request.organize = call.get<json::Value>("organize");
    request.changes = call.get<json::Value>("changes");
    request.key_edit = call.get<ScalarEdit>("keyEdit");
    request.auto_key = call.get<bool>("autoKey");
    request.position = call.get<args::Position>("position");
    request.canvas_write = call.get<bool>("canvasWrite").value_or(false);
    request.merge = call.get<std::string>("merge");
    request.paste_point = call.get<std::array<double, 2>>("pastePoint");
    request.paste_viewport = call.get<std::array<double, 4>>("pasteViewport");
    return request;
}

} // namespace

// --- edit ------------------------------------------------------------------

Result<json::Value> edit_body(CommandCall& call) {
    App& app = call.app;
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    EditRequest request = edit_request(call);
    request.pasteboard_count = app.platform.pasteboard_change_count();
    const EditRow& row = edit_row(request.action);

    if ((call.label.starts_with("editor-") || call.label.starts_with("timeline-")) &&
        row.pending == PendingStep::Finish) {
        if (request.canvas_write && row.stage_write == StageWrite::Own)
            KESMO_TRY(finish_request_pending_edit(app, call.label, document, page));
        else
            KESMO_TRY(finish_document_pending_edits(app, call.label, document, page));
    }
    const std::optional<std::int64_t> symbol =
        row.relation == Relation::Read ? symbol_of(app, call.label) : std::nullopt;

    json::Value answer;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
        KESMO_TRY(check_page_route(*session, call.label, document, page));
        if (!session->editable())
            return fail("This project is open for inspection");
        if (row.playback == Playback::Stop)
            session->stop_playback(session->current_playhead_ms());
        if (symbol && row.own_symbol == OwnSymbol::Refused && request.changes &&
            request.changes->is_object()) {
            const json::Value* id = request.changes->find("resource_id");
            if (!id || !id->as_integer())
                id = request.changes->at_pointer("/properties/resource_id");
            if (id && id->as_integer() == *symbol)
                return fail("A symbol cannot contain itself");
        }
        const auto notice = KESMO_TRY(row.run(*session, request, symbol));
        EditorSnapshot snapshot =
            KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform));
        if (notice) {
            snapshot.notice = notice->text;
            snapshot.notice_count = notice->count;
        }
        answer = snapshot_answer(snapshot);
    }
    if (row.refresh == Refresh::Every)
        refresh_all_editor_windows(app, call.label);
    else
        refresh_document_windows(app, call.label);
    return answer;
}

} // namespace kesmo::app
