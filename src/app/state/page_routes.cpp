#include <chrono>

#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/wait_until.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

Result<void> check_page_route(const Session& session, std::string_view label,
                              std::string_view document, std::string_view page) {
    const std::optional<std::string>* expected = &session.page_token;
    std::optional<std::string> pane_token;
    if (const auto pane = parse_pane_label(label)) {
        if (pane->id != session.document_id)
            return fail("The editor belongs to another document or page load");
        if (auto it = session.floating_groups.find(pane->pane); it != session.floating_groups.end())
            pane_token = it->second.page;
        expected = &pane_token;
    } else if (label.starts_with("timeline-")) {
        expected = &session.timeline_token;
    }
    if (session.closing || document != session.document_id || !*expected || **expected != page)
        return fail("The editor belongs to another document or page load");
    return {};
}

bool session_accepts_route(App& app, const std::string& label, std::string_view document,
                           std::string_view page) {
    auto guard = lock_shared(app.states.get<SessionMap>().shared);
    const auto it = guard->find(session_label(label));
    return it != guard->end() && check_page_route(it->second, label, document, page).has_value();
}

bool wait_for_canvas_ready(App& app, const std::string& label, double seconds) {
    using namespace std::chrono;
    const auto limit = duration_cast<Clock::Duration>(duration<double>(seconds));
    return wait_until(app.clock(), limit, 20ms, [&] {
        auto guard = lock_shared(app.states.get<SessionMap>().shared);
        const auto it = guard->find(label);
        return it != guard->end() && it->second.stage_ready;
    });
}

Result<std::optional<EditorRoute>> wait_for_editor_route(App& app, const std::string& label) {
    using namespace std::chrono_literals;
    std::optional<EditorRoute> route;
    const bool settled = wait_until(app.clock(), 12s, 20ms, [&] {
        auto guard = lock_shared(app.states.get<SessionMap>().shared);
        const auto it = guard->find(label);
        if (it == guard->end() || it->second.closing)
            return true;
        if (it->second.page_token)
            route = EditorRoute{it->second.document_id, *it->second.page_token};
        return route.has_value();
    });
    if (!settled)
        return fail("Editor is loading");
    return route;
}

} // namespace kesmo::app
