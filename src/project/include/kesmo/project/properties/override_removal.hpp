#pragma once

// Taking single property overrides out of breakpoint layouts: the layout
// gets the base layout's stored value back and stops listing the property
// in its `inherit`, with positions re-expressed where the pinned side
// changes. Also the test the property pane uses to mark overridden keys.

#include <cstdint>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/keyframes/playhead_keys.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Whether a breakpoint layout overrides the property: with `one_layout`
// the layout given (never the base one), else any. Unknown names: false.
[[nodiscard]] bool layout_property_inherited(const json::Value& record, bool one_layout,
                                             LayoutPair layout, std::string_view name);

// Drops a slot from the values' `inherit` list; dropping 84 or 85 while the
// list holds 6 (both translations) keeps the other translation listed.
void drop_inherit_flag(json::Value& values, int slot);

// The destination's member becomes a copy of the source's, or goes when
// the source has none.
void copy_or_remove_member(json::Value& destination, const json::Value& source,
                           std::string_view key);

// Copies `key` (and `unit_key` when given) from the source values into the
// destination values, inside `container` when there is one (`transform`
// and `transform2d` stand for each other).
void copy_override_keys(json::Value& destination, const json::Value& source,
                        std::string_view container, std::string_view key,
                        std::string_view unit_key);

// {id, type 8, respProps} of a scene, as the geometry keys take an element.
[[nodiscard]] json::Value scene_as_element(const json::Value& scene);

// The number of layout entries cleared.
struct OverrideRemoval {
    std::size_t cleared = 0;
};

// Removes the override of the property from the targets' layouts: every
// breakpoint layout with responsive mode off, the current breakpoint
// layout with it on. Messages: "Unknown or locked element", "Unknown
// property override", "Unknown scene", "Unknown element", "The parent has
// no dimension for this percentage" and those of the services.
[[nodiscard]] Result<OverrideRemoval>
remove_property_override_in(json::Value& document, const ProjectState& project,
                            std::int64_t scene_id, std::int64_t timeline_id, std::uint32_t time,
                            std::span<const KeyTarget> targets, std::string_view name);
[[nodiscard]] Result<EditOutcome<OverrideRemoval>>
remove_property_override(const Project& project, std::int64_t scene_id, std::int64_t timeline_id,
                         std::uint32_t time, std::span<const KeyTarget> targets,
                         std::string_view name);

// A scene of the removal, with its current timeline and playhead.
struct SceneTarget {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::uint32_t time = 0;
};

// The same for a scene's own properties: `width`, `height`, `overflow`,
// `class_name`, `perspective_x`, `perspective_y`, `perspective_z`,
// `background.fill`; any other name fails with "Unknown property
// override".
[[nodiscard]] Result<OverrideRemoval>
remove_scene_property_override_in(json::Value& document, const ProjectState& project,
                                  std::span<const SceneTarget> targets, std::string_view name);
[[nodiscard]] Result<EditOutcome<OverrideRemoval>>
remove_scene_property_override(const Project& project, std::span<const SceneTarget> targets,
                               std::string_view name);

} // namespace kesmo::project
