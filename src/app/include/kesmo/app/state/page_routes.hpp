#pragma once

// Whether a window's page may act for its document's session: the route
// checks, and the waits for a session's page to load.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// The route of a page: the session is not closing, `document` is its id and
// `page` the token it holds for the window's kind; else "The editor belongs
// to another document or page load".
[[nodiscard]] Result<void> check_page_route(const Session& session, std::string_view label,
                                            std::string_view document, std::string_view page);
[[nodiscard]] bool session_accepts_route(App& app, const std::string& label,
                                         std::string_view document, std::string_view page);
// Polls every 20 ms on the application's clock; false after `seconds`.
[[nodiscard]] bool wait_for_canvas_ready(App& app, const std::string& label, double seconds);
// The route of a document's editor page once the page has loaded: none
// when the document has no session or is closing; "Editor is loading" when
// no page came within 12 s. Polls every 20 ms.
struct EditorRoute {
    std::string document;
    std::string page;
};
[[nodiscard]] Result<std::optional<EditorRoute>> wait_for_editor_route(App& app,
                                                                       const std::string& label);

} // namespace kesmo::app
