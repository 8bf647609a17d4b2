/*
 * Builds, for one layout of one element, a list of animated properties with their resting values
 * and keys. The rows table drives the work: a single loop in animated_property_values handles
 * every property, and a row supplies the units, the record type to look up and the scale. Scene,
 * element and timeline are resolved first, and a missing one is an error. After that base_value
 * decides whether a property can be reported and track_keys reads its keys. A property stored in a
 * form the row can't express is left out of the list, while malformed keys fail the whole call.
 */
#include <array>
#include <string_view>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/auto_keyframe_mode.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/timelines/scalar_key_tracks.hpp>

namespace kesmo::project {
namespace {

enum class Base : std::uint8_t { Opacity, Left, Top, ScaleX, ScaleY, Rotation };

// One supported property. The reported unit and the stored unit can differ: rotation is reported
// in "degrees", but its track must say "deg".
struct Row {
    std::string_view property;
    std::string_view unit;       // reported
    std::string_view track_unit; // stored on the track
    // Matched against the "type" of the animation's keyframes records to find this property's
    // track.
    std::int64_t channel;
    // Applied to key values only, since base_value does its own scaling. With 100, a stored key of
    // 0.5 becomes 50.
    double scale;
    Base base;
};

// Results keep this order, because the tracks are appended while walking the table.
constexpr std::array<Row, 6> rows{{
    {"opacity", "", "%", 14, 1, Base::Opacity},
    {"left", "px", "px", 0, 1, Base::Left},
    {"top", "px", "px", 2, 1, Base::Top},
    {"scale_x", "percent", "%", 7, 100, Base::ScaleX},
    {"scale_y", "percent", "%", 8, 100, Base::ScaleY},
    {"rotation", "degrees", "deg", 11, 1, Base::Rotation},
}};

bool is_layout(const json::Value& entry, LayoutPair layout) {
    return json::integer_at(entry, "hLayoutId") == layout.horizontal &&
           json::integer_at(entry, "vLayoutId") == layout.vertical;
}

// Returns the first entry for exactly this layout, or null. There is no fallback to a base layout
// here, so an element without its own entry yields no tracks.
const json::Value* entry_for(const json::Array& entries, LayoutPair layout) {
    for (const json::Value& entry : entries)
        if (is_layout(entry, layout))
            return &entry;
    return nullptr;
}

const json::Value* with_integer(const json::Array& records, std::string_view key,
                                std::int64_t value) {
    for (const json::Value& record : records)
        if (json::integer_at(record, key) == value)
            return &record;
    return nullptr;
}

// The element's own value, or nothing when the property is not keyed this
// way in this layout.
std::optional<double> base_value(const Row& row, const json::Value& values) {
    const json::Value* transform = json::member_at(&values, "transform");
    // The older member is consulted only if "transform" is absent; the two are not merged.
    if (transform == nullptr)
        transform = json::member_at(&values, "transform2d");
    auto number_or = [](std::optional<double> value, double fallback) {
        return value.value_or(fallback);
    };
    switch (row.base) {
    case Base::Opacity:
        return number_or(json::number_at(&values, "opacity"), 1);
    case Base::ScaleX:
        // The default is applied before scaling, so a missing scaleX gives 1 * 100 = 100 percent,
        // and 1.25 gives 125.
        return number_or(json::number_at(transform, "scaleX"), 1) * 100;
    case Base::ScaleY:
        return number_or(json::number_at(transform, "scaleY"), 1) * 100;
    case Base::Rotation:
        return number_or(json::number_at(transform, "rotate"), 0);
    case Base::Left:
    case Base::Top: {
        const json::Value* path = json::member_at(&values, "path");
        auto coordinates = json::integer_at(path, "coordinateType");
        // An absent coordinate type is accepted like 0; any other value drops the property.
        if (coordinates && *coordinates != 0)
            return std::nullopt;
        bool left = row.base == Base::Left;
        // Stricter than the coordinate type: an empty optional compares unequal to 0, so a missing
        // unit drops the property as well.
        if (json::integer_at(path, left ? "unitX" : "unitY") != 0)
            return std::nullopt;
        // Unlike opacity, scale and rotation, a position has no default. Without a stored number
        // the property is not reported.
        return json::number_at(path, left ? "l" : "t");
    }
    }
    return std::nullopt;
}

// Looks for a keyframes record of type 6 both on the animation itself and one level down in its
// presets, as either can move the element.
bool has_motion_path(const json::Value& animation) {
    auto moves = [](const json::Value* holder) {
        for (const json::Value& key : json::array_at_key(holder, "keyframes"))
            if (json::integer_at(key, "type") == 6)
                return true;
        return false;
    };
    if (moves(&animation))
        return true;
    for (const json::Value& preset : json::array_at_key(&animation, "preset_anims"))
        if (moves(&preset))
            return true;
    return false;
}

// Turns a stored track into keys in stored order, without sorting. One bad key fails the whole
// track, so callers never get a partial list.
Result<std::vector<ScalarKey>> track_keys(const Row& row, const json::Value& track) {
    std::vector<ScalarKey> keys;
    const json::Array& segments = json::array_at_key(&track, "keyframeSegments");
    const json::Array& values = json::array_at_key(&track, "keyValues");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const json::Value& key = values[i];
        const json::Value* time = key.find("time");
        std::optional<std::uint64_t> ms = time != nullptr && time->is_number()
                                              ? json::unsigned_value(time->number_text())
                                              : std::nullopt;
        // The bound is 2 to the power of 32, so the narrowing cast to 32 bits below can't lose
        // digits.
        if (!ms || *ms >= 4294967296ull)
            return fail("Invalid key time");
        const json::Value* value = key.find("value");
        const json::Value* minus = key.find("valueMinus");
        if (minus == nullptr)
            minus = key.find("value_minus");
        if (value == nullptr || minus == nullptr || !value->is_object() || !minus->is_object())
            return fail("Unsupported scalar key value");
        ScalarKey out;
        out.time = static_cast<std::uint32_t>(*ms);
        out.value = KESMO_TRY(scalar_key_value(*value)) * row.scale;
        out.minus = KESMO_TRY(scalar_key_value(*minus)) * row.scale;
        // Segment i supplies the easing and transition of key i. There may be fewer segments than
        // keys, and the keys past the end keep the defaults of ScalarKey.
        if (i < segments.size()) {
            const json::Value& segment = segments[i];
            const json::Value* easing = segment.find("easingCurve");
            if (easing == nullptr)
                easing = segment.find("easing_curve");
            const json::Value* transition = segment.find("hasTransition");
            if (transition == nullptr)
                transition = segment.find("has_transition");
            out.easing = easing != nullptr ? easing->as_integer().value_or(0) : 0;
            out.transition =
                transition != nullptr && transition->is_bool() && transition->as_bool();
        }
        keys.push_back(out);
    }
    return keys;
}

} // namespace

Result<std::vector<ScalarTrack>>
animated_property_values(LayoutPair layout, const json::Value& document, std::int64_t scene_id,
                         std::int64_t timeline_id, std::int64_t element_id, bool across) {
    const json::Value* scene =
        with_integer(json::array_at_key(&document, "scenes"), "id", scene_id);
    if (scene == nullptr)
        return fail("Unknown scene");
    // An across element is searched in the first acrossScenes layer, but the timeline still comes
    // from the scene given by scene_id.
    const json::Value* layer = scene;
    if (across) {
        const json::Array& layers = json::array_at_key(&document, "acrossScenes");
        layer = layers.empty() ? nullptr : &layers.front();
    }
    const json::Value* element =
        layer != nullptr ? find_element_by_id(*layer, element_id) : nullptr;
    if (element == nullptr)
        return fail("Unknown element");
    const json::Value* timeline = with_integer(
        json::array_at_key(json::member_at(scene, "timelines"), "timelines"), "id", timeline_id);
    if (timeline == nullptr)
        return fail("Unknown timeline");

    // Animations refer to across elements by a one-item array and to others by a plain integer:
    // element 12 is [12] or 12. The comparison below needs the matching shape.
    json::Value reference = json::Value::integer(element_id);
    if (across)
        reference = json::Array{json::Value::integer(element_id)};
    const json::Value* animation = nullptr;
    if (const json::Value* entry = entry_for(json::array_at_key(timeline, "respAnims"), layout))
        for (const json::Value& candidate : json::array_at_key(entry, "animations")) {
            const json::Value* id = candidate.find("element_id");
            if (id != nullptr && *id == reference) {
                animation = &candidate;
                break;
            }
        }

    std::vector<ScalarTrack> tracks;
    // An element with no stored values for this layout is a valid case and returns an empty list.
    const json::Value* props = entry_for(json::array_at_key(element, "respProps"), layout);
    if (props == nullptr)
        return tracks;
    const json::Value* values = json::member_at(props, "values");
    for (const Row& row : rows) {
        std::optional<double> base = values != nullptr ? base_value(row, *values) : std::nullopt;
        if (!base)
            continue;
        ScalarTrack track{std::string(row.property), std::string(row.unit), *base, {}};
        // Without an animation, or without a track for the channel, the property is still reported
        // with its base value and no keys.
        if (animation != nullptr) {
            bool position = row.base == Base::Left || row.base == Base::Top;
            // With a motion path, left and top alone don't describe where the element is, so both
            // are left out.
            if (position && has_motion_path(*animation))
                continue;
            const json::Value* keyed =
                with_integer(json::array_at_key(animation, "keyframes"), "type", row.channel);
            if (keyed != nullptr) {
                const json::Value* unit = keyed->find("unit");
                // Key values are meaningful only in the expected unit. A track in another unit
                // removes the property instead of showing it as unkeyed.
                if (unit == nullptr || !unit->is_string() || unit->as_string() != row.track_unit)
                    continue;
                track.keys = KESMO_TRY(track_keys(row, *keyed));
            }
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

} // namespace kesmo::project
