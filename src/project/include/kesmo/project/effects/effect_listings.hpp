#pragma once

// The effect list as tools and the effect dialog read it, finding an effect
// by its id, whether an effect's tracks fit an element, and custom effects
// cut from an element's own channels or from one of its applied presets.
// Nothing here changes a document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/preset_catalog.hpp>

namespace kesmo::project {

// Whether effects are named by label ("Entrance/Fade") or, for custom
// effects, by the custom id the effect dialog uses.
enum class EffectIds : bool { Labels, Editor };

// The property names of the tracks' channels, in track order (duplicates
// kept, unknown codes left out).
[[nodiscard]] json::Value effect_property_names(const json::Value& tracks);

// The easing name every considered segment shares (the first keys - 1
// segments of each track of two keys or more; segments without an integer
// `easingCurve` ignored); nothing when they differ or there is none.
[[nodiscard]] std::optional<std::string> common_easing(const json::Value& tracks);

// {effects: [...]} with one record per entry: `effect_id`, `category`,
// `name`, `built_in`, `auto_orient`, `auto_morph`, `options`, `properties`.
[[nodiscard]] json::Value effect_list_records(std::span<const PresetEffectEntry> entries,
                                              EffectIds ids);

// The same for the effect dialog (custom ids), each record with
// `applicable` and `supports_text` judged on the unlocked targets' values in
// the layout, `duration_ms` (the span of the effect's keys) and `easing`.
[[nodiscard]] json::Value editor_effect_records(std::span<const PresetEffectEntry> entries,
                                                std::span<const json::Value* const> targets,
                                                LayoutPair layout);

// {element_id, layer} of a target an effect was not applied to.
[[nodiscard]] json::Value skipped_target_record(std::int64_t element_id, std::string_view layer);

// The effect an id names: with EffectIds::Editor a custom effect of that
// custom id first; then a shipped effect of that label; then any of that
// label, which must be the only one ("Several custom effects share this
// effect ID"). Else "Unknown preset effect".
[[nodiscard]] Result<const PresetEffectEntry*>
find_preset_effect(std::span<const PresetEffectEntry> entries, std::string_view id, EffectIds ids);

// True when each track's integer `type` names a channel the element
// animates in some unit in layout B, the same unit as in layout A; false
// without tracks.
// Freeforms whose `autoshapeType` in B is 590 to 592 take no text-format,
// path or text channel (23 to 29, 60, 61).
[[nodiscard]] bool tracks_apply_in_layouts(const json::Value& element, const json::Value& values_a,
                                           const json::Value& values_b, const json::Value& tracks);
[[nodiscard]] bool tracks_apply(const json::Value& element, const json::Value& values,
                                const json::Value& tracks);
[[nodiscard]] bool tracks_differ_in_layouts(const json::Value& element, const json::Value& values_a,
                                            const json::Value& values_b, const json::Value& effect);

// "list_custom_effect_sources" ({properties, presets} the animation entry
// offers) or, for any other operation name, "save_custom_effect" (a custom
// effect record {category, effect} from the `properties` channels or the
// preset `preset_id` named in the request, keys rebased to start at 0).
// Messages: "Expected string name", "Expected string category", "The effect
// name and category are required", "Choose property channels or one
// preset", "The selected preset no longer exists", "Unknown keyframe
// property", "The selected property no longer has a track", "The selected
// effect contains no keyframes", "Invalid effect keyframes" and the integer
// reader's.
[[nodiscard]] Result<json::Value> custom_effect_source_operation(const json::Value& animation_entry,
                                                                 std::string_view operation,
                                                                 const json::Value& request);

} // namespace kesmo::project
