/*
 * Rescales the key values of a track between pixels and percent so that they fit a new unit. The
 * channel code selects a reference length, taken from the parent size or from the element's own
 * box, and each key is multiplied or divided by it. Percent values are fractions of that length,
 * so with a length of 200, 50 px becomes 0.25 and back. Codes without a reference cannot be
 * converted.
 */
#include <cmath>
#include <optional>

#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/key_units.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

// What a percentage is measured against. Corner is the shorter side of the element's own box, and
// OwnMean is the average of its two sides.
enum class Reference { ParentWidth, ParentHeight, Corner, OwnWidth, OwnHeight, OwnMean };

struct ReferenceRow {
    std::int64_t code;
    Reference reference;
};

// Box and crop lengths follow the parent; corners and clip shapes follow the
// element's own box.
constexpr ReferenceRow reference_rows[] = {
    {0, Reference::ParentWidth},   {1, Reference::ParentWidth},  {4, Reference::ParentWidth},
    {30, Reference::ParentWidth},  {32, Reference::ParentWidth}, {2, Reference::ParentHeight},
    {3, Reference::ParentHeight},  {5, Reference::ParentHeight}, {31, Reference::ParentHeight},
    {33, Reference::ParentHeight}, {35, Reference::Corner},      {36, Reference::Corner},
    {37, Reference::Corner},       {38, Reference::Corner},      {64, Reference::OwnWidth},
    {66, Reference::OwnWidth},     {67, Reference::OwnWidth},    {63, Reference::OwnHeight},
    {65, Reference::OwnHeight},    {68, Reference::OwnHeight},   {69, Reference::OwnMean},
};

// Codes between listed ones are not covered: 34, for example, gives nothing, and convert_key_units
// then fails.
std::optional<Reference> reference_of(std::int64_t code) {
    for (const ReferenceRow& row : reference_rows)
        if (row.code == code)
            return row.reference;
    return std::nullopt;
}

double reference_length(Reference reference, PixelSize parent, const json::Value& values) {
    // A named null value lets the conditional below bind to the stored path by reference. A
    // temporary in its place would force a copy of the path.
    static const json::Value no_path;
    const json::Value* path = values.is_object() ? values.find(keys::values::path) : nullptr;
    const PixelRect own = element_rect_pixels(path != nullptr ? *path : no_path, parent);
    switch (reference) {
    case Reference::ParentWidth:
        return parent.width;
    case Reference::ParentHeight:
        return parent.height;
    case Reference::Corner:
        // fmin keeps the width when the height is not a number
        return std::fmin(own.width, own.height);
    case Reference::OwnWidth:
        return own.width;
    case Reference::OwnHeight:
        return own.height;
    case Reference::OwnMean:
        return (own.width + own.height) / 2;
    }
    return 0;
}

} // namespace

// The reference argument is the parent's size; values is needed only for codes that follow the
// element's own box. The unit must be a string even when no conversion turns out to be needed.
Result<void> convert_key_units(json::Value& track, std::int64_t code,
                               std::string_view destination_unit, PixelSize reference,
                               const json::Value& values) {
    const json::Value* unit = track.is_object() ? track.find("unit") : nullptr;
    if (unit == nullptr || !unit->is_string())
        return fail("Expected string unit");
    // This views the text inside the track, so it must not be read after the unit is replaced at
    // the end.
    const std::string_view source_unit = unit->as_string();
    // Equal units succeed before the code or the keys are looked at, so a code without a reference
    // length is no obstacle here.
    if (source_unit == destination_unit)
        return {};
    const bool to_pixels = source_unit == "%" && destination_unit == "px";
    const bool to_percent = source_unit == "px" && destination_unit == "%";
    if (!to_pixels && !to_percent)
        return fail("Incompatible keyframe units");

    const std::optional<Reference> kind = reference_of(code);
    if (!kind)
        return fail("Invalid keyframe unit conversion");
    const double length = reference_length(*kind, reference, values);
    // A percentage of nothing has no value; writing 0 would lose the keys.
    if (to_percent && length == 0)
        return fail("Parent has zero size");

    const json::Value* keys = track.find("keyValues");
    if (keys == nullptr || !keys->is_array())
        return fail("Missing copied keyframes");
    // Scale a copy so that a failure half-way leaves the track untouched.
    json::Value converted = *keys;
    for (json::Value& key : converted.as_array()) {
        if (!key.is_object())
            continue;
        // A key may hold a second value for its left side under either spelling, and it has to be
        // scaled along with the main one. Absent or null sides are skipped.
        for (std::string_view side : {"value", "valueMinus", "value_minus"}) {
            json::Value* measurement = key.find(side);
            if (measurement == nullptr || measurement->is_null())
                continue;
            // Only a number under "val" can be scaled. Text, colours or a location's "x" and "y"
            // make the whole conversion fail.
            json::Value* val = measurement->is_object() ? measurement->find("val") : nullptr;
            if (val == nullptr || !val->is_number())
                return fail("Invalid keyframe measurement");
            // Dividing (not multiplying by the inverse) keeps 57 / 100 at 0.57.
            const double number = *val->as_double();
            *val = KESMO_TRY(keyframe_number(to_pixels ? number * length : number / length));
        }
    }
    *track.find("keyValues") = std::move(converted);
    *track.find("unit") = json::Value(std::string(destination_unit));
    // Values and unit have been replaced together by now. A second call with the same destination
    // unit returns early and does not scale twice.
    return {};
}

} // namespace kesmo::project
