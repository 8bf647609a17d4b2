#pragma once

// One writer per kind of element property. Each checks an interface value,
// converts it to what the file keeps and puts it in the layouts picked by
// layout_write.hpp. They edit the driver's working copy in place, so a
// failure halfway needs no undoing here. A value equal to the stored one is
// left untouched (set_if_changed), so writing what is already there leaves
// the manifest text as it was.

#include <cstdint>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Stores a catalogue property of (group, name), an interface path such as
// ("border", "width") or ("", "opacity"), on an element of the given type
// code. ("background", "gradient_stops") takes a list of at least two
// {offset: 0 to 100, color} stops. Messages: "Unknown property " and the
// path, "This element does not take " and the name (the border's line
// properties and a "custom" style are for Shape and Freeform elements, the
// line ends for Freeform elements), "Expected gradient stops", the value
// checks' messages, "Missing current element layout" and "Invalid
// inheritance flags".
[[nodiscard]] Result<void> write_catalogue_property(json::Value& element, LayoutPair current,
                                                    std::int64_t type_code, std::string_view group,
                                                    std::string_view name,
                                                    const json::Value& value);

// Stores one interface value of a property in one layout's values, by the
// property's value kind. Messages: "Expected a string", "Expected a
// boolean", "Expected #RRGGBB or #AARRGGBB", "Invalid CSS class name",
// "Expected an integer between ...", "Expected a number between ...",
// "Expected one of ...", "Invalid horizontal alignment", "Invalid vertical
// alignment".
[[nodiscard]] Result<void> store_property_value(const PropertySpec& spec, const json::Value& value,
                                                json::Value& values);

// Stores gradient stops: `background.gradientStopFactors` (fractions 0 to 1)
// and `background.gradientStopColors` (stored colours), in stop order.
void write_gradient_stops(std::span<const json::Value> factors,
                          std::span<const std::int32_t> colours, json::Value& values);

// Before a background edit: each layout whose `background` is an object
// receives the members it lacks from the image template's background.
void fill_background_defaults(json::Value& element);

// After a border change to a plain style: a dash line mode (`drawingMode` 2)
// becomes a full line (0).
[[nodiscard]] Result<void> reset_dash_line_mode(json::Value& element, LayoutPair current);

// After a border change: the border of one layout's values must agree with
// its draw mode, style, dash array and, on Freeform elements, line ends.
// Messages: "The property requires the corresponding line draw mode", "A
// dash array requires a custom line style", "A custom line needs a dash
// array of lengths", "The draw mode needs a compatible visible line style",
// "Arrows require a visible line".
[[nodiscard]] Result<void> check_border_line(const json::Value& values,
                                             const json::Value& border_change,
                                             std::int64_t type_code);

// Stores an AutoShape's adjustments: one number per stored adjustment,
// within the bounds of its library shape. Messages: "Invalid shape
// adjustments", "Expected a number between ...".
[[nodiscard]] Result<void> write_shape_adjustments(json::Value& element, LayoutPair current,
                                                   const json::Value& value);

// Stores a freeform path {points: [{x, y, x1, y1, x2, y2, startpoint,
// closepath}], path_width, path_height}; handles default to their point,
// the first point starts the path, the size defaults to the box's. Messages:
// "A path needs at least two points", "Expected a number between ...",
// "Expected a boolean".
[[nodiscard]] Result<void> write_freeform_path(json::Value& element, LayoutPair current,
                                               const json::Value& value);

// The same path written into one layout's values, whatever the layout rule.
[[nodiscard]] Result<void> store_freeform_path(json::Value& values, const json::Value& value);

// Stores the element's rich text `text.html`.
[[nodiscard]] Result<void> write_text_html(json::Value& element, LayoutPair current,
                                           std::string_view html);

} // namespace kesmo::project
