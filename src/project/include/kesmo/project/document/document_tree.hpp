#pragma once

// Small operations on a project document as a JSON tree, shared by edits.
// Timelines are kept per scene and per across-scene record, in a
// `timelines` object: {timelines: [...], current_timeline: id shown}.

#include <cstdint>
#include <optional>
#include <span>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Fills in missing display options (as new_timeline sets them) on all
// timelines, in scenes and across-scene records alike; malformed or absent
// members are skipped.
void for_each_timeline(json::Value& document);

// Makes a timeline the scene's current one: sets `timelines.current_timeline`
// to the id when a timeline of the scene has an integer `id` equal to it.
// Nothing changes without an id or without such a timeline.
void set_current_timeline(json::Value& scene, std::optional<std::int64_t> timeline_id);

// True when the object's `id` is an integer (digits with an optional minus
// sign) found among the ids.
[[nodiscard]] bool has_listed_id(std::span<const std::int64_t> ids, const json::Value& object);

} // namespace kesmo::project
