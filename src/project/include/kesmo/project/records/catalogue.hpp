#pragma once

// The element property catalogue: one table joining the interface's
// (group, name) pairs, such as ("border", "width") or ("", "rotation"), to
// where a layout's `values` keeps them (`shadow.ag` is the shadow angle),
// with each property's keyframe channel, value kind and bounds. With this
// knowledge in one table, the property readers and writers stay generic
// instead of each knowing stored keys.
//
// Lookups use constant tables and allocate nothing; answers point into them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

// The kinds of property values, each with a document form and an interface
// form (see interface_form).
enum class ValueKind : std::uint8_t {
    FreeText,    // text both ways
    Boolean,     // boolean both ways
    Colour,      // stored colour integer; interface colour text
    ClassName,   // text of letters, digits, spaces, "-" and "_"
    Display,     // integer 0 (hidden) or 1 (shown, as new elements are) both ways
    Number,      // number; interface value = stored value x factor
    Integer,     // integer both ways
    Enumeration, // stored zero-based index; interface label
    Alignment,   // stored alignment code; interface alignment word
    ArrowSize,   // stored 0 to 8; interface 1 to 9
    UnitLength,  // number with a unit member; interface {value, unit}
};

enum class Axis : std::uint8_t { Horizontal, Vertical };

using LabelList = std::span<const std::string_view>;

// Label lists of the enumerations, by stored index.
inline constexpr std::array<std::string_view, 4> overflow_labels{"visible", "hidden", "scroll",
                                                                 "auto"};
inline constexpr std::array<std::string_view, 4> fill_labels{"none", "solid", "gradient", "image"};
inline constexpr std::array<std::string_view, 2> gradient_type_labels{"linear", "radial"};
inline constexpr std::array<std::string_view, 4> radial_size_labels{
    "closest_side", "farthest_side", "closest_corner", "farthest_corner"};
inline constexpr std::array<std::string_view, 2> radial_shape_labels{"circle", "ellipse"};
inline constexpr std::array<std::string_view, 5> image_fill_labels{"stretch", "center", "fit",
                                                                   "tile", "fill"};
inline constexpr std::array<std::string_view, 5> border_style_labels{"none", "solid", "dotted",
                                                                     "dashed", "custom"};
inline constexpr std::array<std::string_view, 3> line_mode_labels{"full", "partial", "dash"};
inline constexpr std::array<std::string_view, 3> join_labels{"miter", "round", "bevel"};
inline constexpr std::array<std::string_view, 3> cap_labels{"butt", "round", "square"};
inline constexpr std::array<std::string_view, 6> arrow_labels{"none",    "arrow",   "open",
                                                              "stealth", "diamond", "oval"};
inline constexpr std::array<std::string_view, 4> clip_style_labels{"none", "rectangle", "circle",
                                                                   "oval"};
inline constexpr std::array<std::string_view, 2> shadow_style_labels{"none", "drop_shadow"};

// Units of a UnitLength, by stored unit code (percent lengths are stored as
// fractions: 50 % is 0.5).
enum class LengthUnit : std::uint8_t { Px = 0, Percent = 1 };
inline constexpr std::array<std::string_view, 2> length_unit_labels{"px", "percent"};

inline constexpr int no_keyframe_channel = -1;

// The catalogue's answer for one interface property.
struct PropertySpec {
    std::string_view group; // interface group, empty for ungrouped properties
    std::string_view name;  // interface property name
    // The member of `values` the property lives in (`transform`, `border`,
    // ...); empty when it sits in `values` itself. Readers and
    // writers of `transform` members go through transform_key.
    std::string_view container;
    std::string_view key; // the member inside the container (or `values`)
    // The `type` of the property's keyframe channel and its override slot.
    // Every `background` property answers 50, the whole background.
    int channel_type = 0;
    ValueKind kind = ValueKind::FreeText;
    // Number and Integer: inclusive bounds in interface units.
    double minimum = 0;
    double maximum = 0;
    // Number: interface value = stored value x factor.
    double factor = 1;
    LabelList labels;             // Enumeration
    Axis axis = Axis::Horizontal; // Alignment
    std::string_view unit_key;    // UnitLength: unit member, in the same container
    // The type of the keyframe channel that animates the property, or
    // no_keyframe_channel. It differs from channel_type for the animated
    // background members (18 to 21) and for `translate_x` and `translate_y`,
    // which move together on the location channel (6).
    int keyframe_channel = no_keyframe_channel;

    [[nodiscard]] constexpr bool animated() const {
        return keyframe_channel != no_keyframe_channel;
    }
};

// Every property of the catalogue, grouped: no group, background, border,
// shadow, filter, corner, clip, crop, text_format.
[[nodiscard]] std::span<const PropertySpec> property_catalogue();

// A property path split at its first ".": the group before it and the name
// after it; a path without a dot is an ungrouped name ("rotation" gives ("",
// "rotation"), "text_format.align.x" gives ("text_format", "align.x")).
struct PropertyPath {
    std::string_view group;
    std::string_view name;
};
[[nodiscard]] constexpr PropertyPath split_property_path(std::string_view path) {
    auto dot = path.find('.');
    if (dot == std::string_view::npos)
        return {{}, path};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

// Looks up (group, name), compared byte for byte; null when unknown. Split
// a path such as "border.width" first (split_property_path).
[[nodiscard]] const PropertySpec* property_document_key(std::string_view group,
                                                        std::string_view name);

// The property stored at (container, key) of a values record, or nothing.
// The container is named `transform` also when the record uses `transform2d`.
[[nodiscard]] const PropertySpec* property_at_document_key(std::string_view container,
                                                           std::string_view key);

// The property whose channel type is the given one, or whose own keyframe
// channel it is for the background members (18 to 21); nothing for 50 (the
// whole background) and for the types the catalogue does not answer
// (positions, sizes, the location channel, volume, ...).
[[nodiscard]] const PropertySpec* property_of_channel(int channel_type);

// The object of a values record that holds a property: the record itself
// when the property has no container, else its container member (the
// transform container by transform_key). Nothing when the record is not an
// object or the container is missing, null or not an object.
[[nodiscard]] const json::Value* find_property_container(const json::Value& values,
                                                         const PropertySpec& spec);
[[nodiscard]] json::Value* find_property_container(json::Value& values, const PropertySpec& spec);

// Channel types with no catalogue row of their own.
namespace channel {
inline constexpr int left = 0;            // path.l from the left edge
inline constexpr int left_from_right = 1; // path.l for pins anchored right
inline constexpr int top = 2;             // path.t from the top edge
inline constexpr int top_from_bottom = 3; // path.t for pins anchored at the bottom
inline constexpr int width = 4;
inline constexpr int height = 5;
inline constexpr int location = 6; // motion path: translateX and translateY
inline constexpr int background_color = 18;
inline constexpr int background_linear_angle = 19;
inline constexpr int background_radial_origin_x = 20;
inline constexpr int background_radial_origin_y = 21;
inline constexpr int volume = 34;
inline constexpr int pin = 40;
inline constexpr int background = 50;
inline constexpr int shape_adjustments = 58;
inline constexpr int freeform_path = 60;
inline constexpr int rich_text = 61;
inline constexpr int perspective_x = 94;
inline constexpr int perspective_y = 95;
inline constexpr int perspective_z = 96;
} // namespace channel

// Which channel animates x for pin `coordinate_type`: 1 when the pin is on
// the right (1, 2), else 0.
[[nodiscard]] constexpr int horizontal_position_channel(std::int64_t coordinate_type) {
    return coordinate_type == 1 || coordinate_type == 2 ? channel::left_from_right : channel::left;
}
// Likewise for y: 3 when the pin is at the bottom (2, 3), else 2.
[[nodiscard]] constexpr int vertical_position_channel(std::int64_t coordinate_type) {
    return coordinate_type == 2 || coordinate_type == 3 ? channel::top_from_bottom : channel::top;
}

// ---------------------------------------------------------------------------
// The keys of an element change

// The top-level keys of the vocabulary above that a change of any element
// may hold, whatever its type.
[[nodiscard]] std::span<const std::string_view> common_element_keys();

// The keys that only elements of the type take, in the order messages list
// them; none for groups, components and scenes.
[[nodiscard]] std::span<const std::string_view> own_element_keys(ElementType type);

// Whether the key is one of the type's own keys; false for a code that
// names no type.
[[nodiscard]] bool takes_own_key(std::int64_t type_code, std::string_view key);

// ---------------------------------------------------------------------------
// Stored values and their interface form

// The label stored at `object[key]`. Only a plain unsigned integer (no sign,
// fraction or exponent) counts as an index; anything else, or no object,
// falls back to `default_index`. Nothing when the index is past the labels.
[[nodiscard]] std::optional<std::string_view> enumeration_label(const json::Value& object,
                                                                std::string_view key,
                                                                LabelList labels,
                                                                std::size_t default_index);

// The index of a label, compared byte for byte; nothing for another text.
[[nodiscard]] std::optional<std::size_t> label_index(LabelList labels, std::string_view label);

// The word of a stored alignment code. Horizontal: 2 "right", 4 "center",
// 8 "justify", anything else "left". Vertical: 32 "top", 64 "bottom",
// anything else "middle".
[[nodiscard]] std::string_view alignment_word(Axis axis, const json::Value& stored);

// The code of an alignment word: horizontal "left" 1, "right" 2, "center" 4,
// "justify" 8; vertical "top" 32, "bottom" 64, "middle" and "center" 128.
// Nothing for another word.
[[nodiscard]] std::optional<std::int64_t> alignment_code(Axis axis, std::string_view word);

// The interface form of a stored value of the property. For a UnitLength,
// `unit_code` is the stored unit member (nothing or anything but the integer 1
// reads as px). Malformed stored values read leniently: a Number or
// UnitLength that is not a number as 0, an Enumeration index that is not an
// unsigned integer as 0 (null past the labels), an ArrowSize that is not an
// integer as 1, a Colour that is not an integer as "#00000000". The kinds
// kept as they are (texts, booleans, Display, Integer) are copied.
[[nodiscard]] json::Value interface_form(const PropertySpec& spec, const json::Value& stored,
                                         const json::Value* unit_code = nullptr);

// The stored number of a Number property's interface number (already checked
// against the bounds): the value divided by the factor; with factor 1 the
// value itself, number text included.
[[nodiscard]] json::Value stored_number(const PropertySpec& spec, const json::Value& number);

// The stored number of a length in a unit: divided by 100 for percent, the
// value itself for px.
[[nodiscard]] json::Value stored_length(const json::Value& number, LengthUnit unit);

// The stored arrow size of an interface size 1 to 9.
[[nodiscard]] constexpr std::int64_t stored_arrow_size(std::int64_t size) {
    return size - 1;
}

} // namespace kesmo::project
