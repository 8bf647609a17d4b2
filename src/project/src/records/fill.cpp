/*
 * Turns a stored background into a flat object whose eleven members are present whatever the input
 * holds. read_fill looks up the stored values by their keys and passes them through label,
 * scaled_number or gradient_stops, which supply a fallback for missing or unusable data. Reading
 * has no error path and leaves the stored value untouched.
 */
#include <vector>

#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/colour.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/fill.hpp>

#include "catalogue_table.hpp"

namespace kesmo::project {

namespace {

using catalogue_table::require;

// These references are constants, so each catalogue lookup is settled at compile time and not on
// every read.
constexpr const PropertySpec& fill_style = require("background", "fill");
constexpr const PropertySpec& solid_color = require("background", "color");
constexpr const PropertySpec& gradient_type = require("background", "gradient_type");
constexpr const PropertySpec& linear_angle = require("background", "linear_angle");
constexpr const PropertySpec& radial_origin_x = require("background", "radial_origin_x");
constexpr const PropertySpec& radial_origin_y = require("background", "radial_origin_y");
constexpr const PropertySpec& radial_size = require("background", "radial_size");
constexpr const PropertySpec& radial_shape = require("background", "radial_shape");
constexpr const PropertySpec& image_resource_id = require("background", "image_resource_id");
constexpr const PropertySpec& image_fill = require("background", "image_fill");

// The colour of a fill that has none stored.
constexpr std::uint32_t default_solid_colour = 0xff2f6fdb;
// Both defaults are positions in the label list of their property, so they depend on the order of
// those labels.
constexpr std::size_t default_radial_size = 3;  // farthest_corner
constexpr std::size_t default_radial_shape = 1; // ellipse

// Gives null when enumeration_label finds no text. Callers pass default_index only where the
// default is not the first label.
json::Value label(const json::Value& background, const PropertySpec& spec,
                  std::size_t default_index = 0) {
    auto text = enumeration_label(background, spec.key, spec.labels, default_index);
    return text ? json::Value(*text) : json::Value(nullptr);
}

// A stored number times a factor, as a floating-point number.
json::Value scaled_number(const json::Value* stored, double factor, double fallback) {
    // The fallback is already in output units and is not multiplied: a stored 0.25 with factor 100
    // gives 25, while a missing value with fallback 50 gives 50.
    auto number = stored != nullptr ? stored->as_double() : std::nullopt;
    return json::Value::from_double(number ? *number * factor : fallback);
}

json::Value gradient_stops(const json::Value& background) {
    const json::Value* factors = background.find(keys::background::gradient_stop_factors);
    const json::Value* colours = background.find(keys::background::gradient_stop_colors);
    json::Array stops;
    if (factors == nullptr || colours == nullptr || !factors->is_array() || !colours->is_array())
        return json::Value(std::move(stops));
    const json::Array& factor_list = factors->as_array();
    const json::Array& colour_list = colours->as_array();
    // The lists are parallel and the shorter one decides: three factors and two colours give two
    // stops, so neither index runs past its end.
    const std::size_t count = std::min(factor_list.size(), colour_list.size());
    stops.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        json::Object stop;
        stop.set("color", json::Value(colour_text(colour_list[k])));
        // Offsets come out as percentages: a stored 0.5 becomes 50, and a factor that is not a
        // number becomes 0.
        stop.set("offset", scaled_number(&factor_list[k], 100, 0));
        stops.emplace_back(std::move(stop));
    }
    return json::Value(std::move(stops));
}

} // namespace

// Members of a value that is not an object read as missing.
json::Value read_fill(const json::Value& background) {
    const json::Value* colour = background.find(solid_color.key);
    const json::Value* resource = background.find(image_resource_id.key);
    // A missing or non-integer id becomes 0, and negative ids are turned into 0 below, so 0 is the
    // one answer for no usable id.
    const std::int64_t resource_id =
        resource != nullptr ? resource->as_integer().value_or(0) : std::int64_t{0};

    // Added in name order, so that each goes at the end.
    json::Object members;
    members.reserve(11);
    // Only an integer counts as a stored colour; anything else gets the default, formatted by the
    // same colour_text.
    members.append("color", json::Value(colour != nullptr && colour->as_integer()
                                            ? colour_text(*colour)
                                            : colour_text(default_solid_colour)));
    members.append("fill", label(background, fill_style));
    members.append("gradient_stops", gradient_stops(background));
    members.append("gradient_type", label(background, gradient_type));
    members.append("image_fill", label(background, image_fill));
    members.append("image_resource_id", json::Value::integer(resource_id > 0 ? resource_id : 0));
    members.append("linear_angle", scaled_number(background.find(linear_angle.key), 1, 0));
    members.append("radial_origin_x",
                   scaled_number(background.find(radial_origin_x.key), radial_origin_x.factor, 50));
    members.append("radial_origin_y",
                   scaled_number(background.find(radial_origin_y.key), radial_origin_y.factor, 50));
    members.append("radial_shape", label(background, radial_shape, default_radial_shape));
    members.append("radial_size", label(background, radial_size, default_radial_size));
    return json::Value(std::move(members));
}

} // namespace kesmo::project
