#pragma once

// What the editor's page commands share: their list arguments, the check of
// the shown scene, and the call's session, locked and matched to its page.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

template <class T>
std::vector<T> values_of(const std::vector<std::any>& list) {
    std::vector<T> values;
    for (const std::any& item : list)
        values.push_back(std::any_cast<T>(item));
    return values;
}

template <class T>
std::optional<std::vector<T>> list_argument(const CommandCall& call, std::string_view key) {
    auto list = call.get<std::vector<std::any>>(key);
    if (!list)
        return std::nullopt;
    return values_of<T>(*list);
}

inline std::optional<std::vector<ElementPair>> pairs_argument(const CommandCall& call,
                                                              std::string_view key) {
    return list_argument<ElementPair>(call, key);
}

// Runs `body` on the call's session, locked, once its page is the one shown.
template <class Body>
Result<json::Value> with_session(CommandCall& call, Body&& body) {
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    auto sessions = lock_shared(call.app.states.get<SessionMap>().shared);
    Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
    KESMO_TRY(check_page_route(*session, call.label, document, page));
    return body(*session);
}

// The scene of a document view, if it lists one of that id.
inline const json::Value* scene_in_view(const json::Value& document, std::int64_t id) {
    const json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return nullptr;
    for (const json::Value& scene : scenes->as_array())
        if (const json::Value* sid = scene.find("id"); sid && sid->as_integer() == id)
            return &scene;
    return nullptr;
}

} // namespace kesmo::app
