#include <kesmo/app/state/session_lookups.hpp>

namespace kesmo::app {

bool session_exists(App& app, const std::string& label) {
    auto guard = lock_shared(app.states.get<SessionMap>().shared);
    return guard->contains(label);
}

Result<void> require_session_of(App& app, const std::string& label) {
    if (!session_exists(app, label))
        return fail("Editor closed");
    return {};
}

Result<void> require_window(const Platform& platform, const std::string& label) {
    if (!platform.has_window(label))
        return fail("Editor closed");
    return {};
}

Session* find_session(Sessions& sessions, const std::string& key) {
    const auto it = sessions.find(key);
    return it == sessions.end() ? nullptr : &it->second;
}

const Session* find_session(const Sessions& sessions, const std::string& key) {
    const auto it = sessions.find(key);
    return it == sessions.end() ? nullptr : &it->second;
}

Result<Session*> require_session(Sessions& sessions, const std::string& key) {
    if (Session* session = find_session(sessions, key))
        return session;
    return fail("Editor closed");
}

Result<const Session*> require_session(const Sessions& sessions, const std::string& key) {
    if (const Session* session = find_session(sessions, key))
        return session;
    return fail("Editor closed");
}

} // namespace kesmo::app
