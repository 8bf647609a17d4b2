/*
 * Turns a named property of an element into a PropertyChannel, a record of its current value,
 * unit, channel type and value form, and supplies helpers for working on the keys of such
 * channels. resolve_property_channel maps three channel names to internal ones, splits the others
 * into group and name, and passes them to property_channel. That function tries computed channels,
 * then box sides and volume, and leaves the rest to the catalogue lookup. An empty optional means
 * that the property has no channel for this element. The remaining functions prepare a layout's
 * animation entry, read key times, sample and bound values, and edit single keys.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/shape_library.hpp>

namespace kesmo::project {

namespace {

// A finite limit, used negated for the lower end. It stays finite when channel_value_bounds
// divides it by 100.
constexpr double free_bound = std::numeric_limits<double>::max();

// Key value bounds by channel type, for types 4 to 102; the types not
// listed (and 6, 15, 17, 18 ...) are free.
struct BoundsRow {
    // Both ends are inclusive, so {11, 11, ...} covers one type. No two rows overlap; the lookup
    // in channel_value_bounds runs through every row and would let a later overlapping row win.
    std::int64_t first;
    std::int64_t last;
    // Bounds are written on the hundred scale for percentages. channel_value_bounds brings them
    // down to fractions when the unit is "%".
    double lowest;
    double highest;
};

// clang-format off
constexpr BoundsRow bounds_rows[] = {
    {4, 5, 0, 10000},
    {7, 8, -10000, 10000},
    {9, 10, -60, 60},
    {11, 11, -36000, 36000},
    {12, 13, -10000, 10000},
    {14, 14, 0, 100},
    {16, 16, 0, 10000},
    {19, 19, -36000, 36000},
    {20, 21, 0, 100},
    {25, 25, 0, 256},
    {26, 27, -10000, 10000},
    {28, 28, 0, 10000},
    {29, 31, -10000, 10000},
    {32, 33, 0, 10000},
    {34, 34, 0, 100},
    {35, 38, 0, 10000},
    {63, 69, 0, 10000},
    {71, 71, 0, 50},
    {72, 72, -36000, 36000},
    {73, 73, 0, 1000},
    {75, 75, 0, 100},
    {76, 76, 0, 360},
    {77, 77, 0, 200},
    {78, 78, 0, 400},
    {79, 79, 0, 1000},
    {80, 81, 0, 100},
    {82, 82, 0, 300},
    {86, 86, -10000, 10000},
    {87, 88, -36000, 36000},
    {89, 89, -10000, 10000},
    {94, 95, -10000, 10000},
    {96, 96, 1, 10000},
    {101, 101, -100000, 100000},
    {102, 102, -1000, 1000},
};

// Channel types that have channel records, and the unit texts of those the
// value kind does not decide.
constexpr std::array<std::pair<std::int64_t, std::int64_t>, 6> recorded_types{{
    {7, 21}, {23, 38}, {63, 69}, {71, 83}, {86, 89}, {100, 102}}};
// A type belongs in at most one of the three unit lists, because unit_of_type answers from the
// first list that holds it.
constexpr std::int64_t percent_types[] = {7, 8, 12, 13, 14, 20, 21, 28, 75, 77, 78, 79, 80, 81, 89};
constexpr std::int64_t pixel_types[] = {16, 25, 26, 27, 29, 71, 73, 82, 86, 101};
constexpr std::int64_t degree_types[] = {9, 10, 11, 19, 72, 76, 87, 88};
// clang-format on

template <std::size_t N>
bool listed(const std::int64_t (&types)[N], std::int64_t type) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Gives a unit from the type alone. catalogue_channel overrides it for colours and unit lengths,
// whose unit depends on the value kind. Type 83 is in none of the lists, which is why
// pseudo_channel writes "px" for it directly.
std::string_view unit_of_type(std::int64_t type) {
    if (listed(percent_types, type))
        return "%";
    if (listed(pixel_types, type))
        return "px";
    if (listed(degree_types, type))
        return "deg";
    return "";
}

// Both ends of a range count. Types in the gaps, such as 22, 70 or 84, have no record, and
// catalogue_channel then yields nothing for them.
bool has_record(std::int64_t type) {
    return std::any_of(recorded_types.begin(), recorded_types.end(), [&](const auto& range) {
        return range.first <= type && type <= range.second;
    });
}

// Wraps a plain value in the {"val": ...} shape that transform_freeform_key and convert_key_units
// look for.
json::Value val_object(json::Value value) {
    return json::Object{{"val", std::move(value)}};
}

// The value part of a record, from a stored value.
std::optional<PropertyChannel> record_of(const json::Value* stored, std::string unit,
                                         std::int64_t type) {
    // An absent value and a stored null are treated alike: there is nothing to record, so the
    // caller gets an empty optional and not a record holding null.
    if (stored == nullptr || stored->is_null())
        return std::nullopt;
    PropertyChannel record;
    record.unit = std::move(unit);
    record.channel_type = type;
    // The unit "color" doubles as a marker here: it selects the "rgba" wrapper in place of "val",
    // so a caller must pass exactly this text for colours.
    if (record.unit == "color") {
        record.value = json::Object{{"rgba", *stored}};
        record.form = ValueForm::Colour;
        return record;
    }
    // Type 101 is tested before the stored value's own kind, so it keeps the DashOffset form even
    // if a string is stored. Otherwise a string gives Text, and anything else gives Number.
    record.value = val_object(*stored);
    if (type == 101)
        record.form = ValueForm::DashOffset;
    else if (stored->is_string())
        record.form = ValueForm::Text;
    else
        record.form = ValueForm::Number;
    return record;
}

// A number of the values, copied as stored, or a fallback.
json::Value number_or(const json::Value* stored, double fallback) {
    // Returning the stored value itself avoids a round trip through double. The fallback serves
    // for a value that is missing, not a number or not finite.
    if (finite_number(stored))
        return *stored;
    return json::Value::from_double(fallback);
}

// Answers names whose value is assembled or defaulted here and not read through the catalogue. An
// empty result is no refusal: property_channel goes on to its other lookups, so "perspective_x" on
// an element that is not a scene still reaches the catalogue.
std::optional<PropertyChannel> pseudo_channel(std::int64_t type, const json::Value& values,
                                              std::string_view name) {
    const json::Value* transform = values.find(transform_key(values));
    struct Perspective {
        std::string_view name;
        std::string_view key;
        double fallback;
        std::string_view unit;
        std::int64_t type;
    };
    // Percent values are fractions, so the fallback 0.5 with "%" means half of the reference
    // length, while 1200 is in pixels.
    static constexpr Perspective perspectives[] = {
        {"perspective_x", keys::values::perspective_org_x, 0.5, "%", channel::perspective_x},
        {"perspective_y", keys::values::perspective_org_y, 0.5, "%", channel::perspective_y},
        {"perspective_z", keys::values::perspective_org_z, 1200, "px", channel::perspective_z},
    };
    for (const auto& p : perspectives)
        if (name == p.name && type == static_cast<std::int64_t>(ElementType::Scene))
            return PropertyChannel{val_object(number_or(values.find(p.key), p.fallback)),
                                   std::string(p.unit), p.type, ValueForm::Number};

    if (name == "_canvas_text") {
        const json::Value* text = values.find(keys::values::text);
        const bool takes_text = type == static_cast<std::int64_t>(ElementType::Text) ||
                                type == static_cast<std::int64_t>(ElementType::Div) ||
                                type == static_cast<std::int64_t>(ElementType::Shape) ||
                                type == static_cast<std::int64_t>(ElementType::Freeform);
        // A freeform element that is an outline shape gets no text channel, although freeform is
        // among the types that take text.
        const bool outline =
            type == static_cast<std::int64_t>(ElementType::Freeform) && is_outline_shape(values);
        if (takes_text && text != nullptr && text->is_object() && !outline) {
            const json::Value* html = text->find(keys::text::html);
            return PropertyChannel{
                val_object(html != nullptr && html->is_string() ? *html : json::Value("")), "",
                channel::rich_text, ValueForm::Text};
        }
    }
    if (name == "_canvas_path" && !is_outline_shape(values)) {
        const json::Value* path = values.find(keys::values::bzpath);
        return PropertyChannel{val_object(path != nullptr ? *path : json::Value()), "path",
                               channel::freeform_path, ValueForm::Path};
    }
    // Position is one channel with two numbers, so its value has "x" and "y" members in place of
    // "val". A missing translation is recorded as null and not as 0.
    if (name == "_canvas_location") {
        const json::Value* x = member_at(transform, "translateX");
        const json::Value* y = member_at(transform, "translateY");
        return PropertyChannel{json::Object{{"x", x != nullptr ? *x : json::Value()},
                                            {"y", y != nullptr ? *y : json::Value()}},
                               "", channel::location, ValueForm::Location};
    }
    if (name == "_canvas_origin_z" || name == "origin_z")
        return PropertyChannel{val_object(number_or(member_at(transform, "originZ"), 0)), "px", 83,
                               ValueForm::Number};
    return std::nullopt;
}

struct BoxRow {
    std::string_view name;
    std::string_view key;
    std::string_view unit_key;
};
// The order matters: box_channel picks the channel type from the row index, where 0 is horizontal
// position, 1 vertical position, 2 width and 3 height.
constexpr BoxRow box_rows[] = {
    {"x", keys::path::l, keys::path::unit_x},
    {"y", keys::path::t, keys::path::unit_y},
    {"width", keys::path::w, keys::path::unit_w},
    {"height", keys::path::h, keys::path::unit_h},
};

// Expects an index into box_rows. Reads the side's length and its unit code from the path: code 1
// gives "%", code 2 gives no channel, and any other code, or none, gives "px".
std::optional<PropertyChannel> box_channel(const json::Value& values, std::size_t index) {
    const json::Value* path = values.find(keys::values::path);
    const BoxRow& row = box_rows[index];
    const std::int64_t unit = integer_at(path, row.unit_key).value_or(0);
    if (unit == 2)
        return std::nullopt;
    // The pin affects only the two positions, whose channel type depends on the side they are
    // measured from. A missing pin counts as 0.
    const std::int64_t pin = integer_at(path, keys::path::coordinate_type).value_or(0);
    std::int64_t type = channel::width;
    if (index == 0)
        type = horizontal_position_channel(pin);
    else if (index == 1)
        type = vertical_position_channel(pin);
    else if (index == 3)
        type = channel::height;
    return record_of(member_at(path, row.key), unit == 1 ? "%" : "px", type);
}

// Looks the property up by group and name, settles its channel type, filters out types this
// element cannot animate, and only then reads the stored value. The type has to be final before
// the filters and the unit lookup, since all of them work on it.
std::optional<PropertyChannel> catalogue_channel(std::int64_t element_type,
                                                 const json::Value& element,
                                                 const json::Value& values, std::string_view group,
                                                 std::string_view name) {
    const PropertySpec* spec = property_document_key(group, name);
    if (spec == nullptr)
        return std::nullopt;
    std::int64_t type = spec->channel_type;
    // Background properties carry their channel in keyframe_channel, so it replaces channel_type.
    // A value outside the background range means the property has no channel.
    if (group == "background") {
        if (spec->keyframe_channel < channel::background_color ||
            spec->keyframe_channel > channel::background_radial_origin_y)
            return std::nullopt;
        type = spec->keyframe_channel;
    }
    if (!has_record(type))
        return std::nullopt;
    // Audio and video elements get no channel for types 16 to 21, even though has_record accepts
    // those numbers.
    if (is_audio_or_video(element_type_of_code(element_type)) && type >= 16 && type <= 21)
        return std::nullopt;
    // Types 30 to 33 are available only if the image type is 0 or not stored.
    if (type >= 30 && type <= 33) {
        auto image_type = integer_at(&element, keys::element::image_type);
        if (image_type && *image_type != 0)
            return std::nullopt;
    }

    const json::Value* container = find_property_container(values, *spec);
    // The value kind outranks the type's default unit. For a unit length, a stored code of 1 means
    // "%"; another code or a missing one means "px".
    std::string unit(unit_of_type(type));
    if (spec->kind == ValueKind::Colour)
        unit = "color";
    else if (spec->kind == ValueKind::UnitLength)
        unit = integer_at(container, spec->unit_key) == 1 ? "%" : "px";
    return record_of(member_at(container, spec->key), std::move(unit), type);
}

} // namespace

// The order of lookups decides the result. Computed channels may decline and let the search
// continue, but a box side is final: if its unit code rules it out, the catalogue is not asked. An
// element without an integer type yields nothing.
std::optional<PropertyChannel> property_channel(const json::Value& element,
                                                const json::Value& values, std::string_view group,
                                                std::string_view name) {
    auto type = integer_at(&element, keys::element::type);
    if (!type)
        return std::nullopt;
    if (group.empty()) {
        if (auto pseudo = pseudo_channel(*type, values, name))
            return pseudo;
        for (std::size_t i = 0; i < std::size(box_rows); ++i)
            if (name == box_rows[i].name)
                return box_channel(values, i);
        // Volume is read from the element itself, not from its values like the other channels.
        if (name == "volume")
            return record_of(element.find(keys::element::volume), "%", channel::volume);
    }
    return catalogue_channel(*type, element, values, group, name);
}

std::optional<PropertyChannel> resolve_property_channel(const json::Value& element,
                                                        const json::Value& values,
                                                        std::string_view channel_name) {
    if (channel_name == "path")
        return property_channel(element, values, "", "_canvas_path");
    if (channel_name == "motion_path")
        return property_channel(element, values, "", "_canvas_location");
    if (channel_name == "text_html")
        return property_channel(element, values, "", "_canvas_text");
    auto [group, name] = split_property_path(channel_name);
    return property_channel(element, values, group, name);
}

// Finds the layout and makes sure its entry has the members an animation needs. Calling it again
// is harmless to existing keys, since lists and flags are filled in only where missing; the
// element id is overwritten each time. The returned pointer refers into timeline and is usable
// only while that entry stays in place.
Result<json::Value*> scene_animation_entry(json::Value& timeline, std::int64_t horizontal,
                                           std::int64_t vertical, const json::Value& element_id) {
    json::Value* layout = KESMO_TRY(find_animation_layout(timeline, horizontal, vertical));
    json::Value& entry = layout->as_object()["scene_animation"];
    if (entry.is_null())
        entry = json::Object{};
    if (!entry.is_object())
        return fail("Malformed scene animation");
    json::Object& object = entry.as_object();
    object.set("element_id", element_id);
    for (std::string_view key : {"inherit", "keyframes", "preset_anims"}) {
        json::Value& list = object[key];
        if (list.is_null())
            list = json::Array{};
    }
    if (!object.contains("auto_orient"))
        object.set("auto_orient", false);
    if (!object.contains("auto_morph"))
        object.set("auto_morph", true);
    return &entry;
}

// Parses the number's text as an unsigned integer, so the time never passes through a double. A
// time above 4294967295 yields nothing instead of wrapping.
std::optional<std::uint32_t> key_time(const json::Value& key) {
    const json::Value* time = key.find("time");
    if (time == nullptr || !time->is_number())
        return std::nullopt;
    auto value = json::unsigned_value(time->number_text());
    if (!value || *value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// One step of a running maximum: with 500 so far, a key at 300 leaves 500 and a key at 800 gives
// 800. A key without a usable time changes nothing.
std::uint32_t latest_key_time(std::uint32_t so_far, const json::Value& key) {
    auto time = key_time(key);
    return time ? std::max(so_far, *time) : so_far;
}

// Fails both when no value can be sampled at this time and when the sampled value is not a finite
// number, as with text or colour keys.
Result<double> sample_channel_number(const json::Value& channel, std::uint32_t time) {
    auto value = sample_key_values(channel, time);
    auto number = value ? finite_number(&*value) : std::nullopt;
    if (!number)
        return fail("Expected a numeric keyframe");
    return *number;
}

// Types 0 to 3 have their range here and not in the table. For type 4 the table gives 0 to 10000;
// with unit "%" that becomes 0 to 100, which as fractions means up to 10000 percent.
ValueBounds channel_value_bounds(std::int64_t type, std::string_view unit) {
    ValueBounds bounds{-free_bound, free_bound};
    if (type >= 0 && type <= 3) {
        bounds = {-10000, 10000};
    } else {
        for (const auto& row : bounds_rows)
            if (row.first <= type && type <= row.last)
                bounds = {row.lowest, row.highest};
    }
    if (unit == "%") {
        bounds.lowest /= 100;
        bounds.highest /= 100;
    }
    return bounds;
}

Result<void> transform_freeform_key(const json::Value& path_change, const PropertyChannel& record,
                                    json::Value& value_object) {
    json::Value* path = value_object.find("val");
    if (path == nullptr || !path->is_object())
        return fail("Missing freeform key path");
    // The change is read as [offset x, offset y, scale x, scale y]. Missing or unusable items fall
    // back to offset 0 and scale 1, so a change that is not an array moves nothing.
    const json::Array* change = path_change.is_array() ? &path_change.as_array() : nullptr;
    auto item = [&](std::size_t index, double fallback) {
        if (change == nullptr || index >= change->size())
            return fallback;
        return finite_number(&(*change)[index]).value_or(fallback);
    };
    for (int axis = 0; axis < 2; ++axis) {
        const double offset = item(static_cast<std::size_t>(axis), 0);
        const double scale = item(static_cast<std::size_t>(axis) + 2, 1);
        // An axis with nothing to change is skipped before the points are looked up, so a path
        // without points fails only if a coordinate would have to move.
        if (offset == 0 && scale == 1)
            continue;
        json::Value* points = path->find(keys::bzpath::points);
        if (points == nullptr || !points->is_array())
            return fail("Missing freeform key points");
        const std::string name(axis == 0 ? "x" : "y");
        for (json::Value& point : points->as_array())
            for (const std::string& key : {name, name + "1", name + "2"})
                if (json::Value* coordinate = point.find(key)) {
                    // Scaling comes first, then the offset is subtracted: with offset 10 and scale
                    // 2, x = 30 becomes 50. The members "x1" and "x2" change with "x", which keeps
                    // them in step with their point. Coordinates that are not finite numbers stay
                    // as they are.
                    if (auto number = finite_number(coordinate))
                        *coordinate = KESMO_TRY(keyframe_number(*number * scale - offset));
                }
    }
    // The key takes over the path size of the record, even if no point moved. A size the record
    // lacks is written as null, replacing the key's old one.
    const json::Value* source = record.value.find("val");
    for (std::string_view key : {keys::bzpath::path_w, keys::bzpath::path_h}) {
        const json::Value* size = member_at(source, key);
        path->as_object().set(key, size != nullptr ? *size : json::Value());
    }
    return {};
}

void set_key_side(json::Value& key, KeySide side, json::Value value) {
    if (!key.is_object())
        return;
    json::Object& object = key.as_object();
    if (side == KeySide::Value) {
        object.set("value", std::move(value));
        return;
    }
    // A key that has only the "value_minus" spelling keeps it, so the key does not end up with two
    // left-side values. With both spellings present, or neither, "valueMinus" is written.
    const bool older_name = object.contains("value_minus") && !object.contains("valueMinus");
    object.set(older_name ? "value_minus" : "valueMinus", std::move(value));
}

} // namespace kesmo::project
