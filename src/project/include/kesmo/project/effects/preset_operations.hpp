#pragma once

// Everything done with effect presets on a timeline, by operation name:
// listing the effects and an element's applied presets, applying an effect
// to one element, the scene or several targets, pasting, changing and
// removing presets, and cutting custom effects from an element. The writes
// reach every layout of the target (see the writer's notes in
// effects/preset_layouts.cpp).

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// Who asks: the router and tools (effects by label, one target, tracks as
// stored), or the editor's effect dialog and preview (custom effects by
// their custom ids, several targets, tracks fitted to the element).
enum class PresetCaller : bool { Tools, Editor };

// Runs one operation on the document copy of an edit, in place:
// "list_preset_effects", "list_editor_preset_effects",
// "list_timeline_preset_animations", "list_editor_timeline_presets",
// "add_timeline_preset_animation", "paste_timeline_preset",
// "update_timeline_preset_animation" (also any other name),
// "remove_timeline_preset_animation", "save_custom_effect" and
// "list_custom_effect_sources". `custom_effects` are the user's custom
// effect categories in the catalogue's form. Messages, besides those of the
// readers and the lookups: "Unknown object ID", "Choose effect targets",
// "Choose distinct effect targets", "Choose a scene or elements as effect
// targets", "Unknown layer", "Unknown element", "No across layer", "The
// scene target changed", "The scene is locked", "The effect's properties do
// not apply to the selected targets", "Unknown preset animation", "No
// remaining preset IDs", "The effect's properties do not apply to this
// element", "The effect's properties do not apply to this scene", "Invalid
// preset channels", "Missing parent", "Invalid effect property", "The
// effect exceeds the maximum timeline duration", "Effect overlaps another
// preset in this row", "Invalid preset index", "Invalid inherited
// properties".
[[nodiscard]] Result<json::Value>
preset_operation(json::Value& document, std::string_view operation, const json::Value& arguments,
                 const json::Array& custom_effects, PresetCaller caller);

// The same operation run through the edit driver on the project, which is
// not changed: the caller commits a changed outcome under its undo name.
[[nodiscard]] Result<EditOutcome<json::Value>>
custom_effect_edit(const Project& project, std::string_view operation, const json::Value& arguments,
                   const json::Array& custom_effects, PresetCaller caller);

// The latest end (text delays included) of any preset in any layout of the
// timeline, the scene's included; `floor` when that is later or there is
// none.
[[nodiscard]] std::int64_t latest_preset_end(const json::Value& timeline, std::int64_t floor);

} // namespace kesmo::project
