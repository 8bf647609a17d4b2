/*
 * Builds the property rows and three indexes over them during compilation: by interface name, by
 * document place and by channel type. Small builder functions turn each line of the table into a
 * PropertySpec, and the indexes hold byte-sized row numbers, so the rows can stay in their
 * written, grouped order. The name and place indexes are sorted and answered by binary search,
 * while the channel index is read directly by position. Static assertions stop the build when two
 * rows would compete for the same answer, so a lookup has at most one result.
 */
#pragma once

// The one table of the element property catalogue, with its indexes, built
// at compile time so that every lookup is a search in constant data.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include <kesmo/project/records/catalogue.hpp>

namespace kesmo::project::catalogue_table {

// The property's own channel type is the keyframe channel that animates it.
inline constexpr int own = -2;
// Passed through by row as it is, whereas `own` is replaced there. It has to be negative, since
// the channel index skips negative types and several background rows answer with it.
inline constexpr int none = no_keyframe_channel;

// A row from the place it is stored at, written "container.key" or "key".
constexpr PropertySpec row(std::string_view group, std::string_view name, std::string_view stored,
                           int channel_type, ValueKind kind, int keyframes) {
    // Fields that a builder does not set keep the defaults of PropertySpec, so each builder below
    // fills in only what its kind needs.
    PropertySpec spec;
    spec.group = group;
    spec.name = name;
    // Splits at the first dot: "transform.rotate" gives container "transform" and key "rotate",
    // while "opacity" has no dot and leaves the container at its default. The pieces are views
    // into the argument, so it must outlive the spec, as the string literals in the table do.
    if (auto dot = stored.find('.'); dot != std::string_view::npos) {
        spec.container = stored.substr(0, dot);
        spec.key = stored.substr(dot + 1);
    } else {
        spec.key = stored;
    }
    spec.channel_type = channel_type;
    spec.kind = kind;
    // Resolves the marker so that no row carries it: opacity, with type 14 and `own`, gets
    // keyframe channel 14, while translate_x keeps type 84 but is animated through
    // channel::location.
    spec.keyframe_channel = keyframes == own ? channel_type : keyframes;
    return spec;
}

// The factor leads from the stored number to the interface number: with 100, a stored 0.25 under
// "filter.i" is shown as 25, and stored_number divides by the same factor on the way back.
constexpr PropertySpec number(std::string_view group, std::string_view name,
                              std::string_view stored, int channel_type, double minimum,
                              double maximum, double factor, int keyframes) {
    auto spec = row(group, name, stored, channel_type, ValueKind::Number, keyframes);
    spec.minimum = minimum;
    spec.maximum = maximum;
    spec.factor = factor;
    return spec;
}

// Takes no factor, because interface_form hands integer values over unscaled.
constexpr PropertySpec integer(std::string_view group, std::string_view name,
                               std::string_view stored, int channel_type, double minimum,
                               double maximum, int keyframes) {
    auto spec = row(group, name, stored, channel_type, ValueKind::Integer, keyframes);
    spec.minimum = minimum;
    spec.maximum = maximum;
    return spec;
}

// A document stores the position of a label, not its word, so reordering a label list changes what
// existing documents mean. Rows made here have no keyframe channel.
constexpr PropertySpec enumeration(std::string_view group, std::string_view name,
                                   std::string_view stored, int channel_type, LabelList labels) {
    auto spec = row(group, name, stored, channel_type, ValueKind::Enumeration, none);
    spec.labels = labels;
    return spec;
}

// The axis decides which set of codes applies: alignment_word reads 2 as "right" on the horizontal
// axis, but on the vertical one 2 is unknown and reads as "middle".
constexpr PropertySpec alignment(std::string_view group, std::string_view name,
                                 std::string_view stored, int channel_type, Axis axis) {
    auto spec = row(group, name, stored, channel_type, ValueKind::Alignment, none);
    spec.axis = axis;
    return spec;
}

// A length is spread over two members: the number under the stored key and its unit code under
// unit_key. Rows made here are animated by their own channel type.
constexpr PropertySpec length(std::string_view group, std::string_view name,
                              std::string_view stored, int channel_type,
                              std::string_view unit_key) {
    auto spec = row(group, name, stored, channel_type, ValueKind::UnitLength, own);
    spec.unit_key = unit_key;
    return spec;
}

using enum ValueKind;

// These are the interface's group names, which need not match the document's container.
// Text_format rows are stored in "text", the arrow rows of border in "arrow", and crop rows have
// no container at all.
inline constexpr std::string_view background = "background";
inline constexpr std::string_view border = "border";
inline constexpr std::string_view shadow = "shadow";
inline constexpr std::string_view filter = "filter";
inline constexpr std::string_view corner = "corner";
inline constexpr std::string_view clip = "clip";
inline constexpr std::string_view crop = "crop";
inline constexpr std::string_view text_format = "text_format";

// clang-format off
inline constexpr std::array rows{
    // No group.
    number("", "opacity", "opacity", 14, 0, 1, 1, own),
    row("", "display", "display", 15, Display, own),
    enumeration("", "overflow", "overflow", 41, overflow_labels),
    row("", "cursor", "valueCursor", 42, FreeText, none),
    row("", "title", "title", 43, FreeText, none),
    // -2 (the minimum, and what new elements carry) means no tab index of
    // the element's own.
    integer("", "tab_index", "tabIndex", 44, -2, 10000, none),
    row("", "class_name", "className", 59, ClassName, none),
    number("", "rotation", "transform.rotate", 11, -36000, 36000, 1, own),
    number("", "rotation_x", "transform.rotateX", 87, -36000, 36000, 1, own),
    number("", "rotation_y", "transform.rotateY", 88, -36000, 36000, 1, own),
    number("", "scale_x", "transform.scaleX", 7, -10000, 10000, 100, own),
    number("", "scale_y", "transform.scaleY", 8, -10000, 10000, 100, own),
    number("", "scale_z", "transform.scaleZ", 89, -10000, 10000, 100, own),
    number("", "skew_x", "transform.skewX", 9, -60, 60, 1, own),
    number("", "skew_y", "transform.skewY", 10, -60, 60, 1, own),
    number("", "origin_x", "transform.originX", 12, -10000, 10000, 100, own),
    number("", "origin_y", "transform.originY", 13, -10000, 10000, 100, own),
    number("", "origin_z", "transform.originZ", 83, -10000, 10000, 1, own),
    number("", "translate_x", "transform.translateX", 84, -10000, 10000, 1, channel::location),
    number("", "translate_y", "transform.translateY", 85, -10000, 10000, 1, channel::location),
    number("", "translate_z", "transform.translateZ", 86, -10000, 10000, 1, own),

    // The whole background is one override slot (50); the animated members
    // have keyframe channels of their own.
    enumeration(background, "fill", "background.fillStyle", 50, fill_labels),
    row(background, "color", "background.solidColor", 50, Colour, channel::background_color),
    enumeration(background, "gradient_type", "background.gradientType", 50, gradient_type_labels),
    integer(background, "linear_angle", "background.linearGradientAngle", 50, -36000, 36000,
            channel::background_linear_angle),
    number(background, "radial_origin_x", "background.radialOriginX", 50, -10000, 10000, 100,
           channel::background_radial_origin_x),
    number(background, "radial_origin_y", "background.radialOriginY", 50, -10000, 10000, 100,
           channel::background_radial_origin_y),
    enumeration(background, "radial_size", "background.radialSizeParam", 50, radial_size_labels),
    enumeration(background, "radial_shape", "background.radialShape", 50, radial_shape_labels),
    integer(background, "image_resource_id", "background.imageResourceId", 50, 0, 2147483647, none),
    enumeration(background, "image_fill", "background.imageFillType", 50, image_fill_labels),

    // The line ends live in `arrow`, not in `border`.
    enumeration(border, "style", "border.style", 45, border_style_labels),
    integer(border, "width", "border.width", 16, 0, 10000, own),
    row(border, "color", "border.color", 17, Colour, own),
    enumeration(border, "line_mode", "border.drawingMode", 99, line_mode_labels),
    enumeration(border, "join", "border.joinType", 97, join_labels),
    enumeration(border, "cap", "border.capType", 98, cap_labels),
    row(border, "dash_array", "border.dashArray", 100, FreeText, own),
    integer(border, "dash_offset", "border.dashOffset", 101, -100000, 100000, own),
    number(border, "line_length", "border.lineLength", 102, -1000, 1000, 1, own),
    enumeration(border, "start_arrow", "arrow.start_arrow_type", 46, arrow_labels),
    row(border, "start_arrow_size", "arrow.start_arrow_size", 47, ArrowSize, none),
    enumeration(border, "end_arrow", "arrow.end_arrow_type", 48, arrow_labels),
    row(border, "end_arrow_size", "arrow.end_arrow_size", 49, ArrowSize, none),

    enumeration(shadow, "style", "shadow.st", 70, shadow_style_labels),
    integer(shadow, "angle", "shadow.ag", 72, -36000, 36000, own),
    integer(shadow, "distance", "shadow.dt", 73, 0, 1000, own),
    integer(shadow, "blur", "shadow.br", 71, 0, 50, own),
    row(shadow, "color", "shadow.cl", 74, Colour, own),

    number(filter, "invert_percent", "filter.i", 75, 0, 100, 100, own),
    integer(filter, "hue_degrees", "filter.h", 76, 0, 360, own),
    number(filter, "contrast_percent", "filter.c", 77, 0, 200, 100, own),
    number(filter, "brightness_percent", "filter.r", 78, 0, 400, 100, own),
    number(filter, "saturate_percent", "filter.s", 79, 0, 1000, 100, own),
    number(filter, "sepia_percent", "filter.sp", 80, 0, 100, 100, own),
    number(filter, "grayscale_percent", "filter.g", 81, 0, 100, 100, own),
    integer(filter, "blur_px", "filter.b", 82, 0, 300, own),

    length(corner, "top_left", "corner.tl", 35, "unitTL"),
    length(corner, "top_right", "corner.tr", 36, "unitTR"),
    length(corner, "bottom_left", "corner.bl", 37, "unitBL"),
    length(corner, "bottom_right", "corner.br", 38, "unitBR"),

    enumeration(clip, "style", "clip.s", 62, clip_style_labels),
    length(clip, "rect_top", "clip.rt", 63, "urt"),
    length(clip, "rect_right", "clip.rr", 64, "urr"),
    length(clip, "rect_bottom", "clip.rb", 65, "urb"),
    length(clip, "rect_left", "clip.rl", 66, "url"),
    length(clip, "oval_vertex", "clip.ov", 67, "uov"),
    length(clip, "oval_co_vertex", "clip.oc", 68, "uoc"),
    length(clip, "circle_radius", "clip.cc", 69, "ucc"),

    // The image crop is stored at the top level of `values`.
    length(crop, "x", "bgImgX", 30, "bgImgXUnit"),
    length(crop, "y", "bgImgY", 31, "bgImgYUnit"),
    length(crop, "width", "bgImgWidth", 32, "bgImgWUnit"),
    length(crop, "height", "bgImgHeight", 33, "bgImgHUnit"),

    row(text_format, "font_family", "text.fontFamily", 51, FreeText, none),
    integer(text_format, "font_size", "text.fontSize", 25, 1, 256, own),
    row(text_format, "bold", "text.bold", 52, Boolean, none),
    row(text_format, "italic", "text.italic", 53, Boolean, none),
    row(text_format, "underline", "text.underline", 54, Boolean, none),
    row(text_format, "strikeout", "text.strikeout", 55, Boolean, none),
    row(text_format, "color", "text.color", 23, Colour, own),
    row(text_format, "highlight_color", "text.highlightColor", 24, Colour, own),
    integer(text_format, "word_space", "text.wordSpace", 27, -10000, 10000, own),
    integer(text_format, "letter_space", "text.letterSpace", 26, -10000, 10000, own),
    number(text_format, "line_height", "text.lineHeight", 28, 0, 10000, 100, own),
    integer(text_format, "text_indent", "text.indent", 29, -10000, 10000, own),
    alignment(text_format, "align", "text.alignH", 56, Axis::Horizontal),
    alignment(text_format, "vertical_align", "text.alignV", 57, Axis::Vertical),
};
// clang-format on

static_assert(rows.size() < 0xff, "row indexes are bytes");
// Marks the absence of a row. The assertion above keeps the table under 255 rows, so the highest
// real index is at most 253 and cannot be confused with it.
inline constexpr std::uint8_t no_row = 0xff;

// Pairs compare by their first member and then their second, so sorting by this projection orders
// rows by group and, within a group, by name.
constexpr std::pair<std::string_view, std::string_view> name_of(const PropertySpec& spec) {
    return {spec.group, spec.name};
}
// The counterpart for stored data. It can differ widely from the name: the crop group's "x" is
// found here as an empty container with the key "bgImgX".
constexpr std::pair<std::string_view, std::string_view> place_of(const PropertySpec& spec) {
    return {spec.container, spec.key};
}

// Row indexes ordered by a projection of the rows.
template <class Projection>
constexpr std::array<std::uint8_t, rows.size()> index_by(Projection projection) {
    std::array<std::uint8_t, rows.size()> index{};
    // Starts with the rows in table order; the sort then moves only these bytes and leaves the
    // rows where they are.
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = static_cast<std::uint8_t>(i);
    // Rows with equal projections would end up in an unspecified order, which is why uniqueness is
    // asserted for both sorted indexes below.
    std::sort(index.begin(), index.end(), [&](std::uint8_t a, std::uint8_t b) {
        return projection(rows[a]) < projection(rows[b]);
    });
    return index;
}

// Comparing neighbours is enough only because equal entries are adjacent once sorted, so the index
// must have been built with the same projection.
template <class Projection>
constexpr bool unique_in(const std::array<std::uint8_t, rows.size()>& index,
                         Projection projection) {
    for (std::size_t i = 1; i < index.size(); ++i)
        if (projection(rows[index[i - 1]]) == projection(rows[index[i]]))
            return false;
    return true;
}

// An index has to be searched with the projection that ordered it. Using by_name with place_of
// would break the ordering that the binary search relies on.
inline constexpr auto by_name = index_by(name_of);
inline constexpr auto by_place = index_by(place_of);
// Two rows with the same group and name would compile without this, and a search would reach only
// one of them.
static_assert(unique_in(by_name, name_of), "one row per interface name");
static_assert(unique_in(by_place, place_of), "one row per document key");

// The channel a row answers in property_of_channel: the whole background
// (50) stands for every background row, so those answer their own keyframe
// channels instead.
constexpr int answered_channel(const PropertySpec& spec) {
    // Opacity answers 14, its own type. Background "color" has type 50 but answers
    // channel::background_color, and background "fill" answers none, so it cannot be found by
    // channel.
    return spec.channel_type == channel::background ? spec.keyframe_channel : spec.channel_type;
}

// The type of border "line_length", the largest in the table. A row with a larger type needs this
// raised, because it sizes by_channel; otherwise the build fails.
inline constexpr int highest_channel = 102;

inline constexpr auto by_channel = [] {
    std::array<std::uint8_t, highest_channel + 1> index{};
    // Zero is a real row, opacity, so entries left at zero would make unused channel types answer
    // with it.
    index.fill(no_row);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int type = answered_channel(rows[i]);
        // Rows without a channel to answer have a negative type here and must not be used as a
        // position.
        if (type >= 0)
            index[static_cast<std::size_t>(type)] = static_cast<std::uint8_t>(i);
    }
    return index;
}();

// Complements by_channel, where a second row with the same type would silently overwrite the
// first.
constexpr bool channels_unique() {
    std::array<int, highest_channel + 1> seen{};
    for (const auto& spec : rows) {
        int type = answered_channel(spec);
        if (type < 0)
            continue;
        // The range test comes first so that the array is not read out of bounds. The increment
        // returns the previous count, so the first row of a type passes and the second fails.
        if (type > highest_channel || seen[static_cast<std::size_t>(type)]++ != 0)
            return false;
    }
    return true;
}
static_assert(channels_unique(), "one row per answered channel type");

// The row index of a wanted projection, or no_row. Works on indexes rather
// than pointers so that constant evaluation never compares an address with
// null (g++ refuses that under -fsanitize=null).
template <std::size_t N, class Projection>
constexpr std::size_t search_index(const std::array<std::uint8_t, N>& index, Projection projection,
                                   std::pair<std::string_view, std::string_view> wanted) {
    // Finds the first row whose projection is not less than the wanted pair, in about seven
    // comparisons for a table of this size.
    auto it = std::lower_bound(index.begin(), index.end(), wanted,
                               [&](std::uint8_t row_index, const auto& value) {
                                   return projection(rows[row_index]) < value;
                               });
    // The position found may hold the next larger pair instead of a match, so equality is checked
    // as well. The end test must come first, as there is nothing to read there.
    if (it == index.end() || projection(rows[*it]) != wanted)
        return no_row;
    return *it;
}

template <std::size_t N, class Projection>
constexpr const PropertySpec* search(const std::array<std::uint8_t, N>& index,
                                     Projection projection,
                                     std::pair<std::string_view, std::string_view> wanted) {
    std::size_t row = search_index(index, projection, wanted);
    // The result points into the constant table, so it stays valid for the whole run, and nobody
    // has to free it.
    return row == no_row ? nullptr : &rows[row];
}

// Ungrouped properties are found with an empty group: the pair of "" and "opacity" gives the
// opacity row, while "opacity" under "background" gives null.
constexpr const PropertySpec* find(std::string_view group, std::string_view name) {
    return search(by_name, name_of, {group, name});
}

// A row that must exist; a misspelt name stops the build where it is used in
// a constant expression.
constexpr const PropertySpec& require(std::string_view group, std::string_view name) {
    // Calls search_index directly instead of find, so the outcome is tested as a number and not as
    // a pointer.
    std::size_t row = search_index(by_name, name_of, {group, name});
    // Reaching a throw is not allowed in constant evaluation, which is what stops the build. In a
    // call evaluated at run time the same line throws a string literal as an exception.
    if (row == no_row)
        throw "not a catalogue property";
    return rows[row];
}

} // namespace kesmo::project::catalogue_table
