#pragma once

// Anchor edits made on the stage to a drawn motion path: the anchors change
// and the channel's keys and segments follow them, so that the timed
// anchors and the keys keep naming the same moments.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

enum class AnchorEditKind { insert, remove, move };

struct MotionAnchorEdit {
    std::int64_t element_id = 0;
    std::int64_t layer = 0; // 0 the main layer, 1 the across-scene layer
    AnchorEditKind kind = AnchorEditKind::move;
    std::size_t index = 0;
    // Anchor and handles, for insert and move.
    double x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::int64_t time = 0; // key time of an insert, ms
    // -1: the element's own location track; else a preset's `effectId`.
    std::int64_t effect_id = -1;
};

// The latest key time a timeline takes, ms.
inline constexpr std::int64_t latest_key_time = 999999999;

// Applies one anchor edit to the element's motion path in the layouts the
// mode reaches: the current layout alone in responsive mode (which then
// owns the path: 6 joins its animation's `inherit`), else every layout
// whose animation does not own a path of its own. Layouts without the
// animation, the preset or a path are passed over. Messages: "Invalid
// animation inheritance", "Missing motion path", "Invalid motion path
// anchor" (also for an insert whose time breaks the order of the timed
// anchors), "Time outside the timeline range".
[[nodiscard]] Result<void> edit_motion_anchor(json::Value& timeline, const json::Value& element_key,
                                              LayoutPair current, bool responsive,
                                              const MotionAnchorEdit& edit, std::int64_t easing);

} // namespace kesmo::project
