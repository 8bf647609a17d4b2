#include <algorithm>
#include <cmath>

#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/pasteboard_reading.hpp>
#include <kesmo/app/pages/native_services.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

namespace {

constexpr const char* plain_type = "public.utf8-plain-text";
constexpr const char* html_type = "public.html";

json::Value text_answer(bool html, std::string value) {
    return json::Object{{"html", html}, {"value", std::move(value)}};
}

} // namespace

Result<json::Value> read_text_clipboard_body(CommandCall& call) {
    const std::string action = call.get<std::string>("action").value_or("");
    Platform& platform = call.app.platform;
    if (action == "available")
        return json::Value(KESMO_TRY(platform.pasteboard_read(plain_type)).has_value());
    if (action == "paste")
        if (auto html = KESMO_TRY(platform.pasteboard_read(html_type)))
            return text_answer(true, std::move(*html));
    if (action == "paste" || action == "plain")
        return text_answer(false, KESMO_TRY(platform.pasteboard_read(plain_type)).value_or(""));
    return fail("Unknown clipboard action");
}

Result<json::Value> read_canvas_clipboard_body(CommandCall& call) {
    App& app = call.app;
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const Session& session = *KESMO_TRY(require_session(*sessions, session_label(call.label)));
    KESMO_TRY(check_page_route(session, call.label, *call.get<std::string>("document"),
                               *call.get<std::string>("page")));
    if (!call.label.starts_with("editor-") || !session.current_scene ||
        call.get<std::int64_t>("scene") != session.current_scene || !session.editable())
        return fail("The displayed scene changed");
    if (!KESMO_TRY(read_canvas_pasteboard(app.platform, clipboard_content(session))))
        return json::Value();
    const PastedContent content = KESMO_TRY(paste_clipboard_images(app.platform, false));
    if (content.kind == PastedContent::Kind::text)
        return json::Value(content.text);
    if (content.kind == PastedContent::Kind::files)
        return json::Value(json::Object{{"files", true}});
    return json::Value();
}

std::string srgb_color_text(double red, double green, double blue) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (double component : {red, green, blue}) {
        const double clamped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
        const int value = std::clamp(static_cast<int>(std::round(clamped * 255.0)), 0, 255);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

} // namespace kesmo::app
