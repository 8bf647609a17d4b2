#pragma once

// The one road by which a set of property changes in the element property
// vocabulary (what read_inspector_members gives) reaches an element of
// a scene or of the across-scene layer: shadow and filter presets become
// plain values, names stay unique, measures switch units in place, and the
// values land as base values, layout overrides or keys at the playhead.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

struct ElementUpdate {
    std::int64_t scene_id = 0;
    bool across = false; // the element lies in the across-scene layer
    std::int64_t element_id = 0;
    std::int64_t timeline_id = 0; // the scene's current timeline
    std::uint32_t time_ms = 0;    // the playhead
    json::Value changes;
    // The property pane and style paste: `aspect_ratio_locked` is taken here
    // and a changed side keys the side that follows it.
    bool full_update = false;
    // The assistant: locked elements may be changed.
    bool allow_locked = false;
    // The assistant: the changes were compared with the element as the
    // caller read it, and hold none of its identity and facts (`parent_id`,
    // `duration_ms`): those equal were left out, the others refused.
    bool compared_with_read = false;
};

// A shadow or filter preset request of the changes turned into plain
// values, with the fields the preset sets; nothing without such a request.
// Fails with "Apply a single effect preset at a time", "Invalid effect
// preset", "Invalid shadow preset" or "Invalid filter preset".
struct EffectPreset {
    json::Value changes; // {"shadow": {...}} or {"filter": {...}}
    std::vector<std::string> fields;
};
[[nodiscard]] Result<std::optional<EffectPreset>> effect_preset_changes(const json::Value& changes);

// Applies the update to a document copy; gives the element's identity
// {scene_id, element_id, layer, name}. Messages, in the order of the
// checks: effect_preset_changes's, "Missing element layer", "Unknown or
// locked element", "The element name already exists.\nPlease enter another
// name.", "Unknown scene", "Unknown element", "Expected a property object",
// "Expected a boolean", "Unknown shape name", "A shape keeps the library
// shape it was added with", and those of the property services.
[[nodiscard]] Result<json::Value> update_element_properties_in(json::Value& document,
                                                               const Project& project,
                                                               const ElementUpdate& update);

// The same through the edit driver; no new project when nothing changed.
[[nodiscard]] Result<EditOutcome<json::Value>>
update_element_properties(const Project& project, const ElementUpdate& update);

} // namespace kesmo::project
