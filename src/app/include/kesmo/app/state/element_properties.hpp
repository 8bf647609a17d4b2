#pragma once

// One element's properties as the assistant reads them: identity,
// geometry in the current layout, transform, appearance, effects and
// resource facts, sampled at the playhead of the scene's shown timeline,
// in the keys and value forms update_element takes back.

#include <cstdint>
#include <string_view>

#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// The property object of the element on the layer ("main" or "across") of
// the scene. Messages: "No across layer", "Unknown layer", "Unknown
// element", "Missing element geometry", "Missing scene ID", "Unknown
// timeline", and those of the element rows, the shown timeline and the
// inspector read.
[[nodiscard]] Result<json::Value>
element_property_object(const Session& session, const json::Value& document,
                        const json::Value& scene, std::int64_t element_id, std::string_view layer);

// {value, unit} of a stored measure: the unit name of its code ("px",
// "percent", "auto"; a missing code reads "px"), the value in percent for
// "percent".
[[nodiscard]] json::Value measure_object(const json::Value& source, std::string_view value_key,
                                         std::string_view unit_key);

// A stored colour as text; missing reads opaque black.
[[nodiscard]] std::string color_text(const json::Value* stored);

} // namespace kesmo::app
