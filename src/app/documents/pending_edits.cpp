#include <chrono>

#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>

namespace kesmo::app {

namespace {

using namespace std::chrono_literals;

bool is_awaiting_pending_edit(const Session& session, const std::string& label) {
    for (const auto& entry : session.pending_edits)
        if (entry.requester == label)
            return true;
    return false;
}

void remove_pending_edit(Session& session, const std::string& token) {
    std::erase_if(session.pending_edits,
                  [&](const PendingEditRequest& entry) { return entry.token == token; });
}

} // namespace

Result<PendingEditAnswer> request_pending_edit(App& app, PendingEditKind kind,
                                               const std::string& requester,
                                               const std::string& document, const std::string& page,
                                               const std::string& pane) {
    const PendingEditAnswer finished{PendingEditAnswer::Kind::finished, {}};
    const std::string token = new_page_token();
    const std::string key = session_label(requester);
    auto reply = std::make_shared<AnswerSlot>();
    std::string target;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, key));
        KESMO_TRY(check_page_route(session, requester, document, page));
        switch (kind) {
        case PendingEditKind::stage:
            if (!session.stage)
                return finished;
            target = key;
            break;
        case PendingEditKind::document_page:
            target = key;
            break;
        case PendingEditKind::floating_timeline:
            target = "timeline-" + document;
            if (!session.timeline_open || target == requester ||
                is_awaiting_pending_edit(session, target))
                return finished;
            break;
        case PendingEditKind::pane: {
            const auto parsed = parse_pane_label(pane);
            if (!parsed)
                return finished;
            const auto record = session.floating_groups.find(parsed->pane);
            if (record == session.floating_groups.end() || !record->second.page)
                return finished;
            target = pane;
            break;
        }
        }
        if (!app.platform.has_window(target))
            return fail("Editor pane closed");
        session.pending_edits.push_back({reply, token, target, requester});
    }
    const std::string script =
        std::string(kind == PendingEditKind::stage ? "window.finishCanvasEdit('"
                                                   : "window.finishTimelineEdit('") +
        token + "')";
    if (auto evaluated = app.platform.evaluate(target, script); !evaluated) {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (auto it = sessions->find(key); it != sessions->end())
            remove_pending_edit(it->second, token);
        return fail(evaluated.error().message);
    }
    const bool document_window =
        kind == PendingEditKind::stage || kind == PendingEditKind::document_page;
    const auto answer =
        reply->wait(app.clock(), document_window ? Clock::Duration(15s) : Clock::Duration(5s));
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, key));
    remove_pending_edit(session, token);
    KESMO_TRY(check_page_route(session, requester, document, page));
    if (!answer)
        return PendingEditAnswer{PendingEditAnswer::Kind::not_finished, {}};
    if (answer->kind == PendingEditAnswer::Kind::stage_unavailable &&
        kind != PendingEditKind::stage)
        return PendingEditAnswer{PendingEditAnswer::Kind::not_finished, {}};
    return *answer;
}

Result<void> finish_pending_edit(App& app, PendingEditKind kind, const std::string& requester,
                                 const std::string& document, const std::string& page,
                                 const std::string& pane) {
    const auto answer = KESMO_TRY(request_pending_edit(app, kind, requester, document, page, pane));
    if (answer.kind != PendingEditAnswer::Kind::finished)
        return fail(std::string(pending_edit_failure));
    return {};
}

Result<void> finish_request_pending_edit(App& app, const std::string& requester,
                                         const std::string& document, const std::string& page) {
    KESMO_TRY(
        finish_pending_edit(app, PendingEditKind::floating_timeline, requester, document, page));
    const std::string key = session_label(requester);
    for (const std::string& label : app.platform.window_labels()) {
        const auto pane = parse_pane_label(label);
        if (!pane || label == requester || "editor-" + pane->id != key)
            continue;
        KESMO_TRY(
            finish_pending_edit(app, PendingEditKind::pane, requester, document, page, label));
    }
    return {};
}

Result<void> finish_document_pending_edits(App& app, const std::string& requester,
                                           const std::string& document, const std::string& page) {
    KESMO_TRY(finish_pending_edit(app, PendingEditKind::stage, requester, document, page));
    return finish_request_pending_edit(app, requester, document, page);
}

Result<void> finish_label_pending_edits(App& app, const std::string& requester,
                                        const std::string& document, const std::string& page) {
    KESMO_TRY(finish_pending_edit(app, PendingEditKind::document_page, requester, document, page));
    return finish_document_pending_edits(app, requester, document, page);
}

Result<std::vector<RelatedEditor>> related_editors_to_settle(App& app, const std::string& window) {
    const std::string key = session_label(window);
    std::vector<RelatedEditor> editors;
    {
        auto relations = lock_shared(app.states.get<Relations>().shared);
        const auto family = related_targets_of(*relations, root_document_label(*relations, key));
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        for (const std::string& label : family) {
            if (label == key)
                continue;
            const auto it = sessions->find(label);
            if (it == sessions->end())
                return fail("Related editor closed");
            if (!it->second.page_token)
                return fail("Related editor is loading");
            editors.push_back({label, it->second.document_id, *it->second.page_token});
        }
    }
    for (const RelatedEditor& editor : editors)
        if (!app.platform.has_window(editor.label))
            return fail("Related editor closed");
    return editors;
}

Result<void> settle_pending_edit(App& app, const std::string& window, const std::string& document,
                                 const std::string& page) {
    KESMO_TRY(finish_label_pending_edits(app, window, document, page));
    for (const RelatedEditor& editor : KESMO_TRY(related_editors_to_settle(app, window)))
        KESMO_TRY(finish_label_pending_edits(app, editor.label, editor.document, editor.page));
    return {};
}

Result<void> finish_pane_pending_edit(App& app, const std::string& pane,
                                      const std::string& requester, const std::string& document,
                                      const std::string& page) {
    return finish_pending_edit(app, PendingEditKind::pane, requester, document, page, pane);
}

void close_floating_group(App& app, const std::string& pane_window,
                          const std::string& document_window, const std::string& document,
                          const std::string& page, const std::string& pane_name) {
    // A pane that keeps its input keeps its group open.
    if (!finish_pane_pending_edit(app, pane_window, pane_window, document, page))
        return;
    (void)workspace_native_event(app, document_window,
                                 json::Object{{"kind", "close-group"}, {"name", pane_name}});
}

Result<std::optional<std::string>> finish_pending_edits_before_save(App& app,
                                                                    const std::string& requester,
                                                                    const std::string& document,
                                                                    const std::string& page) {
    KESMO_TRY(finish_pending_edit(app, PendingEditKind::document_page, requester, document, page));
    const auto stage =
        KESMO_TRY(request_pending_edit(app, PendingEditKind::stage, requester, document, page));
    std::optional<std::string> kept;
    if (stage.kind == PendingEditAnswer::Kind::not_finished)
        return fail(std::string(pending_edit_failure));
    if (stage.kind == PendingEditAnswer::Kind::stage_unavailable)
        kept = stage.stage;
    KESMO_TRY(finish_request_pending_edit(app, requester, document, page));
    return kept;
}

Result<void> finish_timeline_request(App& app, const std::string& label,
                                     const std::string& document, const std::string& page,
                                     const std::string& token, bool valid,
                                     const std::optional<std::string>& unavailable) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, session_label(label)));
    KESMO_TRY(check_page_route(session, label, document, page));
    PendingEditAnswer answer;
    if (valid)
        answer.kind = PendingEditAnswer::Kind::finished;
    else if (unavailable)
        answer = {PendingEditAnswer::Kind::stage_unavailable, *unavailable};
    for (const auto& entry : session.pending_edits)
        if (entry.token == token && entry.target == label) {
            if (!entry.reply->send(std::move(answer)))
                return fail("sending on a closed channel");
            return {};
        }
    return fail("Expired Timeline request");
}

} // namespace kesmo::app
