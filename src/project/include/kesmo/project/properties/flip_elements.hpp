#pragma once

// Mirroring elements in place. A flip changes numbers only: the scale of
// the flipped axis, the rotation, both skews and the 3D rotation about the
// other axis change sign in the element's layout values and in the keys of
// every timeline that animates it. Responsive layouts keep their own
// values: a breakpoint layout that sets its scale apart is marked instead of
// flipped when the base layout is flipped.

#include <cstdint>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

enum class FlipAxis : std::uint8_t { Horizontal, Vertical };

// The negated form of a stored number: its text with the sign toggled, so
// integers of any size and decimals keep their exact text through two
// flips. Zero (0, 0.0, -0) and anything that is no number stay as they are.
[[nodiscard]] json::Value negated_number(const json::Value& value);

// Flips the selected elements (layer 0 the scene's, 1 the across-scene
// layer) about the axis in the project's current layout. Messages, before
// the edit: "Select the elements to flip", "Unknown scene", "Unknown or
// locked element"; during it: "Unknown element", "Missing current element
// layout", "Invalid inheritance flags".
[[nodiscard]] Result<EditOutcome<NoResult>> flip_elements(const Project& project,
                                                          std::int64_t scene_id,
                                                          std::span<const SelectedEntry> selection,
                                                          FlipAxis axis);

} // namespace kesmo::project
