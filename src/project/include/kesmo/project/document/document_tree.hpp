#pragma once

// Small operations on a project document as a JSON tree, shared by edits.
// Timelines live in a scene (an element of `scenes`) or an across-scene
// record (an element of `acrossScenes`) under `timelines`: an object with the
// array `timelines` and the id of the shown one, `current_timeline`.

#include <cstdint>
#include <optional>
#include <span>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Completes the display options of every timeline of every scene and
// across-scene record (new_timeline). Members that are missing or not of the
// expected shape are passed over.
void for_each_timeline(json::Value& document);

// Makes a timeline the scene's current one: sets `timelines.current_timeline`
// to the id when a timeline of the scene has an integer `id` equal to it.
// Nothing changes without an id or without such a timeline.
void set_current_timeline(json::Value& scene, std::optional<std::int64_t> timeline_id);

// True when the object's `id` is an integer (digits with an optional minus
// sign) found among the ids.
[[nodiscard]] bool has_listed_id(std::span<const std::int64_t> ids, const json::Value& object);

} // namespace kesmo::project
