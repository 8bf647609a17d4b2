#pragma once

// A new, empty scene made from the scene it follows.

#include <cstdint>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// An empty scene (type 8) named "Scene_<id>" that looks like `source` on
// the stage: each of the source's layouts is copied with just its box size
// (`w`, `h`, `unitW`, `unitH`; placed at 0, 0 px, top left), its
// `background` and full opacity. No elements, no events; one timeline (id 1,
// "Timeline") laid out like the source's first, carrying an empty animation
// entry for each across-scene element the source animates. The caller
// inserts and tunes it. Never fails.
[[nodiscard]] json::Value new_scene_record(const json::Value& source, std::int64_t id);

} // namespace kesmo::project
