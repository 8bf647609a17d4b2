#pragma once

// A document's session by its key, in the session map the caller holds
// locked.

#include <map>
#include <string>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

using Sessions = std::map<std::string, Session>;

[[nodiscard]] bool session_exists(App& app, const std::string& label);
// "Editor closed" when the document of `label` has no session, or its
// window is gone.
[[nodiscard]] Result<void> require_session_of(App& app, const std::string& label);
[[nodiscard]] Result<void> require_window(const Platform& platform, const std::string& label);

// The session of `key`, or null.
[[nodiscard]] Session* find_session(Sessions& sessions, const std::string& key);
[[nodiscard]] const Session* find_session(const Sessions& sessions, const std::string& key);

// The session of `key`; "Editor closed" without one.
[[nodiscard]] Result<Session*> require_session(Sessions& sessions, const std::string& key);
[[nodiscard]] Result<const Session*> require_session(const Sessions& sessions,
                                                     const std::string& key);

} // namespace kesmo::app
