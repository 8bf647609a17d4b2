#include <chrono>

#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

bool session_exists(App& app, const std::string& label) {
    auto guard = lock_shared(app.states.get<SessionMap>().shared);
    return guard->contains(label);
}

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
    Clock& clock = app.clock();
    const auto start = clock.now();
    const auto limit = duration_cast<Clock::Duration>(duration<double>(seconds));
    for (;;) {
        {
            auto guard = lock_shared(app.states.get<SessionMap>().shared);
            const auto it = guard->find(label);
            if (it != guard->end() && it->second.stage_ready)
                return true;
        }
        if (clock.now() - start > limit)
            return false;
        clock.sleep_for(20ms);
    }
}

Result<std::optional<EditorRoute>> wait_for_editor_route(App& app, const std::string& label) {
    using namespace std::chrono;
    Clock& clock = app.clock();
    const auto start = clock.now();
    for (;;) {
        {
            auto guard = lock_shared(app.states.get<SessionMap>().shared);
            const auto it = guard->find(label);
            if (it == guard->end() || it->second.closing)
                return std::nullopt;
            if (it->second.page_token)
                return EditorRoute{it->second.document_id, *it->second.page_token};
        }
        if (clock.now() - start > 12s)
            return fail("Editor is loading");
        clock.sleep_for(20ms);
    }
}

} // namespace kesmo::app
