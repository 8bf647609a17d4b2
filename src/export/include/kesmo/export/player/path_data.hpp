#pragma once

// Bezier paths (a freeform's `bzpath`, a shape key's value) as the player
// document writes them: one array per anchor, [x, y, x1, y1, x2, y2] and an
// optional flag (1 a subpath starts here, 2 it closes here), then the
// path's drawing size.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// [segments, pathW, pathH] of a path object (the two sizes copied). A
// coordinate that is no number reads 0, and one within 0.00001 of zero is
// written 0. Fails with "Expected an array" when `points` is present and
// not an array.
[[nodiscard]] Result<json::Value> export_path_data(const json::Value& path);

} // namespace kesmo::html_export
