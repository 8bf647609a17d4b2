#pragma once

// Wrapping sibling elements in a new group, and dissolving groups into
// their parents. Both work on a copy of a layer container; the caller keeps
// the members' stage geometry afterwards (reparent_geometry).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/visual_bounds.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/organize_context.hpp>

namespace kesmo::project {

// The union of the elements' visual bounds in a layout at the context's
// time (elements that draw their border inside count without it); 0, 0, 0,
// 0 for none.
[[nodiscard]] VisualBounds union_visual_bounds(const OrganizeContext& context,
                                               std::span<const json::Value* const> elements,
                                               LayoutPair layout, PixelSize container);

// Wraps the selected siblings of `layer` in a new group where the topmost
// of them stood, sized in every layout of the first of them to their union.
// Result: the group's element_reference with `changed` true. Fails with
// selected_siblings' messages, "No available IDs" or "Missing group base
// layout". `reserved` are the names of the scene's other layer.
[[nodiscard]] Result<json::Value>
group_selected_elements(const OrganizeContext& context, json::Value& layer,
                        std::span<const std::int64_t> selection, std::int64_t scene_id,
                        LayerKind layer_kind, std::span<const std::string> reserved);

// Replaces each selected group by its children (unlocked and made visible)
// at its place. Result {changed: true, elements: references of the former
// children}. Fails, before any change, when an id is no element or no
// group, or when one selected group holds another.
[[nodiscard]] Result<json::Value> ungroup_selected_groups(json::Value& layer,
                                                          std::span<const std::int64_t> selection,
                                                          std::int64_t scene_id,
                                                          LayerKind layer_kind);

} // namespace kesmo::project
