#pragma once

// One request of the edit command, decoded, as the edits read it, and the
// notice an edit may leave for the page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/edits/edit_arguments.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// The decoded arguments of one `edit` request.
struct EditRequest {
    std::string action;
    std::optional<std::vector<std::string>> history;
    std::optional<std::vector<ElementPair>> elements;
    std::optional<std::int64_t> scene;
    std::optional<std::string> name;
    std::optional<std::int64_t> element;
    std::optional<std::uint32_t> time;
    std::optional<double> opacity;
    std::optional<json::Value> organize;
    std::optional<json::Value> changes;
    std::optional<ScalarEdit> key_edit;
    std::optional<bool> auto_key;
    std::optional<Position> position;
    bool canvas_write = false;
    std::optional<std::string> merge;
    std::optional<std::array<double, 2>> paste_point;
    std::optional<std::array<double, 4>> paste_viewport; // left, top, right, bottom
    std::uint64_t pasteboard_count = 0;                  // the platform's, at the request
};

struct EditNotice {
    std::string text;
    std::uint64_t count = 0;
};

// The scene a request names is the one the session shows (both may be none).
inline bool scene_matches(const Session& session, const std::optional<std::int64_t>& scene) {
    return session.current_scene == scene;
}

} // namespace kesmo::app
