#pragma once

// A new, empty scene made from the scene it follows.

#include <cstdint>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// A scene record (type 8) named "Scene_" and the id, that keeps of the
// source scene only what the stage needs: one layout entry per layout entry
// of the source's `respProps`, with its size (`w`, `h`, `unitW`, `unitH` of
// the box; the position 0 in pixels from the top left) and `background`,
// shown at full opacity. It has no elements, no events and one timeline (id
// 1, "Timeline") whose layouts are those of the source's first timeline,
// each with an empty animation entry for every element of the across-scene
// layer the source animates there. The caller inserts it and adjusts what it
// needs to. Never fails.
[[nodiscard]] json::Value new_scene_record(const json::Value& source, std::int64_t id);

} // namespace kesmo::project
