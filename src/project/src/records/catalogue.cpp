/*
 * Converts element properties between the form a document stores and the form the interface shows,
 * guided by the constant rows of catalogue_table. A PropertySpec is looked up by interface name,
 * document key or channel type; find_property_container then reaches the object that holds its
 * key, and interface_form translates the value found there. In the other direction label_index,
 * alignment_code, stored_number and stored_length each undo one kind of translation. The functions
 * keep no mutable state, and the specs and key lists they return point into static data.
 */
#include <algorithm>
#include <array>

#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/colour.hpp>
#include <kesmo/project/records/element_record.hpp>

#include "catalogue_table.hpp"

namespace kesmo::project {

namespace {

// The index of an enumeration member: an unsigned integer text, or nothing.
// Digits that overflow 64 bits still name an index, one past every list.
std::optional<std::uint64_t> stored_index(const json::Value& member) {
    if (!member.is_number())
        return std::nullopt;
    const std::string& text = member.number_text();
    // The test for empty text is needed because all_of is true for an empty range. A sign, a point
    // or an exponent also disqualifies the text, so -1, 1.0 and 1e2 are not indexes.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // UINT64_MAX fails the callers' range checks, so an overflowing number ends up with no label
    // instead of being mistaken for the default one.
    return json::unsigned_value(text).value_or(UINT64_MAX);
}

struct AlignmentCode {
    std::string_view word;
    std::int64_t code;
};

// Words for writing; the vertical axis also takes "center" for "middle".
constexpr std::array<AlignmentCode, 4> horizontal_codes{
    {{"left", 1}, {"right", 2}, {"center", 4}, {"justify", 8}}};
constexpr std::array<AlignmentCode, 4> vertical_codes{
    {{"top", 32}, {"bottom", 64}, {"middle", 128}, {"center", 128}}};

// stored x factor; the stored number itself when the factor is 1, and 0
// for a stored value that is not a number.
json::Value scaled(const json::Value& stored, double factor) {
    if (!stored.is_number())
        return json::Value::integer(0);
    // Returning the stored value itself avoids a round trip through double, which could change how
    // the number is written.
    if (factor == 1)
        return stored;
    return json::Value::from_double(*stored.as_double() * factor);
}

} // namespace

std::span<const std::string_view> common_element_keys() {
    // Every transform member is among them: each is read, so each may be
    // handed back.
    static constexpr std::string_view keys[] = {
        "name",       "x",           "y",           "width",       "height",    "units",
        "pin",        "rotation",    "rotation_x",  "rotation_y",  "scale_x",   "scale_y",
        "scale_z",    "translate_x", "translate_y", "translate_z", "skew_x",    "skew_y",
        "origin_x",   "origin_y",    "origin_z",    "opacity",     "display",   "visible",
        "locked",     "class_name",  "cursor",      "title",       "tab_index", "overflow",
        "background", "border",      "shadow",      "clip",        "filter"};
    return keys;
}

std::span<const std::string_view> own_element_keys(ElementType type) {
    static constexpr std::string_view text[] = {"text", "text_html", "text_format"};
    static constexpr std::string_view rectangle[] = {"text", "text_html", "text_format", "corner"};
    static constexpr std::string_view shape[] = {"text", "text_html", "text_format", "shape_name",
                                                 "shape_adjustments"};
    static constexpr std::string_view freeform[] = {"text", "text_html", "text_format", "path"};
    static constexpr std::string_view image[] = {"resource_id", "alt", "crop", "image_type"};
    static constexpr std::string_view media[] = {"resource_id", "autoplay", "controls",
                                                 "loop",        "preload",  "volume"};
    static constexpr std::string_view symbol[] = {"resource_id", "autoplay"};
    static constexpr std::string_view widget[] = {"resource_id", "url", "srcdoc", "entry_point"};
    static constexpr std::string_view custom[] = {"outer_tag", "inner_html"};
    // By type code: groups, scenes and components take none of their own.
    static constexpr std::array<std::span<const std::string_view>, 13> by_code{
        image, media, media, widget, text, rectangle, {}, symbol, {}, shape, {}, freeform, custom};
    // The type code is the position in by_code, so the order of that list must follow the codes. A
    // code past its end gets an empty list.
    const auto code = static_cast<std::size_t>(type);
    return code < by_code.size() ? by_code[code] : std::span<const std::string_view>();
}

bool takes_own_key(std::int64_t type_code, std::string_view key) {
    const std::optional<ElementType> type = element_type_of_code(type_code);
    // Both calls return a span over the same static array, which is what makes the two iterators
    // comparable.
    return type && std::ranges::find(own_element_keys(*type), key) != own_element_keys(*type).end();
}

std::span<const PropertySpec> property_catalogue() {
    return catalogue_table::rows;
}

const PropertySpec* property_document_key(std::string_view group, std::string_view name) {
    return catalogue_table::find(group, name);
}

const PropertySpec* property_at_document_key(std::string_view container, std::string_view key) {
    return catalogue_table::search(catalogue_table::by_place, catalogue_table::place_of,
                                   {container, key});
}

const PropertySpec* property_of_channel(int channel_type) {
    // The bounds must be checked before the cast, because by_channel has exactly highest_channel +
    // 1 entries.
    if (channel_type < 0 || channel_type > catalogue_table::highest_channel)
        return nullptr;
    std::uint8_t row = catalogue_table::by_channel[static_cast<std::size_t>(channel_type)];
    return row == catalogue_table::no_row ? nullptr : &catalogue_table::rows[row];
}

const json::Value* find_property_container(const json::Value& values, const PropertySpec& spec) {
    if (!values.is_object())
        return nullptr;
    // An empty container means the key sits directly in `values`, as with "opacity" or the crop
    // members.
    if (spec.container.empty())
        return &values;
    // The transform object is not looked up under the spec's own container name: transform_key
    // picks the key from the values at hand.
    std::string_view key =
        spec.container == keys::values::transform ? transform_key(values) : spec.container;
    const json::Value* container = values.find(key);
    return container != nullptr && container->is_object() ? container : nullptr;
}

json::Value* find_property_container(json::Value& values, const PropertySpec& spec) {
    // as_const selects the const overload above; without it this call would choose itself again
    // and recurse without end.
    return values.reach(find_property_container(std::as_const(values), spec));
}

std::optional<std::string_view> enumeration_label(const json::Value& object, std::string_view key,
                                                  LabelList labels, std::size_t default_index) {
    std::uint64_t index = default_index;
    // A missing member and one that is not an index both fall back to the default. An index that
    // is well formed but too large does not: with three labels a stored 3 gives nothing.
    if (const json::Value* member = object.find(key))
        index = stored_index(*member).value_or(default_index);
    if (index >= labels.size())
        return std::nullopt;
    return labels[static_cast<std::size_t>(index)];
}

std::optional<std::size_t> label_index(LabelList labels, std::string_view label) {
    // If a label occurs twice, the lower index wins.
    auto it = std::find(labels.begin(), labels.end(), label);
    if (it == labels.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - labels.begin());
}

std::string_view alignment_word(Axis axis, const json::Value& stored) {
    // A value that is not an integer becomes 0, which matches no case and so takes the default
    // word of its axis: "left" or "middle".
    std::int64_t code = stored.as_integer().value_or(0);
    if (axis == Axis::Horizontal) {
        switch (code) {
        case 2:
            return "right";
        case 4:
            return "center";
        case 8:
            return "justify";
        default:
            return "left";
        }
    }
    switch (code) {
    case 32:
        return "top";
    case 64:
        return "bottom";
    // 128 has no case of its own; it shares "middle" with unknown codes.
    default:
        return "middle";
    }
}

std::optional<std::int64_t> alignment_code(Axis axis, std::string_view word) {
    // The conditional needs both tables to have the same type, so they must keep the same number
    // of entries.
    for (const auto& entry : axis == Axis::Horizontal ? horizontal_codes : vertical_codes)
        if (entry.word == word)
            return entry.code;
    return std::nullopt;
}

json::Value interface_form(const PropertySpec& spec, const json::Value& stored,
                           const json::Value* unit_code) {
    switch (spec.kind) {
    case ValueKind::FreeText:
    case ValueKind::Boolean:
    case ValueKind::ClassName:
    case ValueKind::Display:
    case ValueKind::Integer:
        return stored;
    case ValueKind::Colour:
        return json::Value(colour_text(stored));
    case ValueKind::Number:
        return scaled(stored, spec.factor);
    case ValueKind::Enumeration: {
        // Unlike enumeration_label, this has no default index to use, so anything that is not an
        // index reads as 0. An index beyond the labels comes back as null.
        std::uint64_t index = stored_index(stored).value_or(0);
        if (index >= spec.labels.size())
            return nullptr;
        return json::Value(spec.labels[static_cast<std::size_t>(index)]);
    }
    case ValueKind::Alignment:
        return json::Value(alignment_word(spec.axis, stored));
    case ValueKind::ArrowSize: {
        auto size = stored.as_integer();
        // Sizes are stored from 0 and shown from 1, so a stored 2 is shown as 3. The comparison
        // with INT64_MAX prevents signed overflow; that value and non-integers are shown as 1.
        return json::Value::integer(size && *size < INT64_MAX ? *size + 1 : 1);
    }
    case ValueKind::UnitLength: {
        // Only unit code 1 means percent. A stored 0.5 then becomes 50, while with another code or
        // none it stays 0.5 under the first unit label.
        bool percent = unit_code != nullptr && unit_code->as_integer() == 1;
        json::Object length;
        length.reserve(2);
        length.append("unit", json::Value(length_unit_labels[percent ? 1 : 0]));
        length.append("value", scaled(stored, percent ? 100 : 1));
        return json::Value(std::move(length));
    }
    }
    return stored;
}

json::Value stored_number(const PropertySpec& spec, const json::Value& number) {
    if (spec.factor == 1)
        return number;
    // Reverses scaled: with factor 100 an interface value of 50 is stored as 0.5. A value that is
    // not a number is stored as 0 here, but passes through unchanged when the factor is 1.
    return json::Value::from_double(number.as_double().value_or(0) / spec.factor);
}

json::Value stored_length(const json::Value& number, LengthUnit unit) {
    if (unit == LengthUnit::Px)
        return number;
    // Percentages are stored as fractions, so 50 becomes 0.5, matching the factor of 100 in
    // interface_form.
    return json::Value::from_double(number.as_double().value_or(0) / 100);
}

} // namespace kesmo::project
