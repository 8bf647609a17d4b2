#pragma once

// One element's properties as the assistant and the Properties pane read
// them: identity, geometry in the current layout, transform, appearance,
// effects and resource facts, sampled at the playhead of the scene's shown
// timeline, in the keys and value forms update_element takes back. Also the
// pane's record of a whole selection, its edit, and the undo names of
// property changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {
class MediaProber;
}

namespace kesmo::app {

// The assistant's form reports media lengths; the pane's form adds what the
// pane marks: overrides, key marks, the aspect lock and pixel size.
enum class PropertyMode { Tool, Pane };

// The property object of the element on the layer ("main" or "across") of
// the scene. Messages: "No across layer", "Unknown layer", "Unknown
// element", "Missing element geometry", "Missing scene ID", "Unknown
// timeline", and those of the element rows, the shown timeline and the
// inspector read. `prober` measures audio and video in the tool form; a
// file that cannot be read or measured only leaves `duration_ms` out.
[[nodiscard]] Result<json::Value>
element_property_object(const Session& session, const json::Value& document,
                        const json::Value& scene, std::int64_t element_id, std::string_view layer,
                        PropertyMode mode = PropertyMode::Tool,
                        const project::MediaProber* prober = nullptr);

// An element found on its layer of the scene: the layer's root (the scene,
// or the across layer's entry) and the element in it. Messages: "No across
// layer", "Unknown layer", "Unknown element".
struct LayerElement {
    const json::Value* container = nullptr;
    const json::Value* element = nullptr;
};
[[nodiscard]] Result<LayerElement> find_layer_element(const json::Value& document,
                                                      const json::Value& scene,
                                                      std::int64_t element_id,
                                                      std::string_view layer);

// The property object of an element found so, which is not looked up again.
[[nodiscard]] Result<json::Value>
element_property_object(const Session& session, const json::Value& document,
                        const json::Value& scene, std::int64_t element_id, std::string_view layer,
                        const LayerElement& found, PropertyMode mode,
                        const project::MediaProber* prober);

// {value, unit} of a stored measure: the unit name of its code ("px",
// "percent", "auto"; a missing code reads "px"), the value in percent for
// "percent".
[[nodiscard]] json::Value measure_object(const json::Value& source, std::string_view value_key,
                                         std::string_view unit_key);

// A stored colour as text; missing reads opaque black.
[[nodiscard]] std::string color_text(const json::Value* stored);

// --- Small readers the record is built with ----------------------------------

// The side an axis ("x" or "y") is measured from: "X"/"Y" without a pin,
// else "Left"/"Right" or "Top"/"Bottom".
[[nodiscard]] std::string pin_side_caption(std::optional<std::string_view> pin, char axis);
// A resource of the document that is not deleted, by a positive integer id.
[[nodiscard]] const json::Value* live_resource_by_id(const json::Value& document,
                                                     const json::Value* id);
// The first live entry of `resources` whose `id` equals the element's
// `resourceId` as JSON values (an absent member reads null).
[[nodiscard]] const json::Value* live_resource_of_element(const json::Value& resources,
                                                          const json::Value& element);
// The given file name, else the first of the entry's `fileNames` when it is
// text.
[[nodiscard]] std::optional<std::string> file_name_or_first(std::optional<std::string> file_name,
                                                            const json::Value& resource);
[[nodiscard]] std::string string_field_or_empty(const json::Value& object, std::string_view key);
[[nodiscard]] bool is_lock_only_list(const std::vector<std::string>& keys);

// The undo name a change object earns, as the pane's fields are named;
// `properties` (the element's property object: `type` and `pin`) may be
// null. Nothing when the change has no name of its own.
[[nodiscard]] std::optional<std::string> update_element_label(const json::Value& changes,
                                                              const json::Value* properties);

// --- The selection ------------------------------------------------------------

struct SelectionProperties {
    json::Value record; // null when there is none
    std::vector<std::string> editable;
};

// The Properties pane's record of the session's selection and the keys a
// change may hold. Never fails: a failure gives null and no keys.
[[nodiscard]] SelectionProperties read_element_properties(const Session& session);

// Applies the change to every selected element as one undo step, named
// "Change " + caption when a caption is given. Gives the element's identity
// (one element) or {} with `changed`. Messages: "This property is
// unavailable for the current selection and time" and those of the timeline
// lookup, the element update and the commit.
[[nodiscard]] Result<json::Value> update_element_styles(Session& session, std::int64_t scene_id,
                                                        std::int64_t element_id,
                                                        const json::Value& changes,
                                                        const std::optional<std::string>& caption);

} // namespace kesmo::app
