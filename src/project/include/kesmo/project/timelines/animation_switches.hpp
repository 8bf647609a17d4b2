#pragma once

// The two per-animation switches of the properties pane: morphing of shape
// paths (`auto_morph`) and turning along a motion path (`auto_orient`), on
// an element's animation or on its selected effect presets.

#include <cstdint>
#include <span>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

struct AnimationTarget {
    std::int64_t element_id = 0;
    LayerKind layer = LayerKind::Main;
};

struct SelectedEffect {
    std::int64_t element_id = 0;
    LayerKind layer = LayerKind::Main;
    std::int64_t effect_id = 0;
};

// Whether the record's `keyframes`, or those of any of its `preset_anims`
// (at any depth), hold a shape-path (60) or motion-path (6) track.
[[nodiscard]] bool has_shape_path_track(const json::Value& animation);
[[nodiscard]] bool has_motion_path_track(const json::Value& animation);

// `none` when a target has no shape-path animation in the layout (or the
// base layout) to read; a switch is off only when it is `false`.
enum class PathMorphState { none, on, off, mixed };
[[nodiscard]] PathMorphState path_morph_state(const json::Value& timeline, LayoutPair layout,
                                              std::span<const AnimationTarget> targets,
                                              std::span<const SelectedEffect> effects);

// The layouts of the timeline's `respAnims` entries, in order, in which the
// element has a shape-path animation (path_morph_state is not none).
[[nodiscard]] std::vector<LayoutPair> shape_path_layouts(const json::Value& timeline,
                                                         std::int64_t element_id, LayerKind layer);

struct AnimationSwitch {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::span<const AnimationTarget> targets;
    std::span<const SelectedEffect> effects;
    bool enabled = false;
};

// Sets `auto_morph` in every layout where it differs. Messages: "Unknown
// scene", "Select an unlocked shape path", "Unknown timeline", "The
// animation has no shape path".
[[nodiscard]] Result<EditOutcome<NoResult>> set_path_morph(const Project& project,
                                                           const AnimationSwitch& request);

// Writes `auto_orient` in every layout, also where it already holds the
// value. Messages: "Unknown scene", "Select an unlocked element with a
// motion path", "Unknown timeline", "The animation has no motion path".
[[nodiscard]] Result<EditOutcome<NoResult>> set_motion_auto_orient(const Project& project,
                                                                   const AnimationSwitch& request);

} // namespace kesmo::project
