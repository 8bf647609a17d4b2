#pragma once

// Lookups the preset operations share over the per-layout animation entries
// of a timeline (`respAnims`) and their applied presets (`preset_anims`).
// They only read, and a missing or malformed member reads as absent.
// (Which group holds an element: find_parent_group in
// model/tree/element_lookups.)

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The `values` of the element's `respProps` entry for the layout (null when
// that entry has none); the element object itself when it has no such entry.
[[nodiscard]] const json::Value& element_layout_values(const json::Value& element,
                                                       LayoutPair layout);

// The first `respAnims` entry of the layout, or nullptr (layout ids read as
// layout_ids does). Never creates one: find_animation_layout does.
[[nodiscard]] const json::Value* find_layout_anims(const json::Value* resp_anims,
                                                   LayoutPair layout);
[[nodiscard]] json::Value* find_layout_anims(json::Value* resp_anims, LayoutPair layout);

// A target's animation entry in a `respAnims` entry: its `scene_animation`
// for the layer "scene", else the first of its `animations` whose
// `element_id` equals the id value ([id] for the across-scene layer).
[[nodiscard]] const json::Value* target_animation_entry(const json::Value& layout_entry,
                                                        std::string_view layer,
                                                        const json::Value& element_id);
[[nodiscard]] json::Value* target_animation_entry(json::Value& layout_entry, std::string_view layer,
                                                  const json::Value& element_id);

// The largest integer `effectId` of any preset of any animation entry (the
// scene's included) in any layout; nothing when there is none.
[[nodiscard]] std::optional<std::int64_t> highest_effect_id(const json::Value& resp_anims);

[[nodiscard]] bool has_effect_id(const json::Value& presets, std::int64_t id);
[[nodiscard]] const json::Value* find_effect_id(const json::Value& presets, std::int64_t id);
[[nodiscard]] json::Value* find_effect_id(json::Value& presets, std::int64_t id);

// Whether a preset's `effectName` is exactly the text (case counts).
[[nodiscard]] bool has_effect_name(const json::Value& presets, std::string_view name);

// The members of `changes` named in `names` that it has (an object, in name
// order; empty for a non-object).
[[nodiscard]] json::Value pick_changes(const json::Value& changes,
                                       std::initializer_list<std::string_view> names);

} // namespace kesmo::project
