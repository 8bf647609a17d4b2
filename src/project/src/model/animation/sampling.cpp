/*
 * Works out an element's values at time `t` of a timeline. `sample_properties` picks the layout's
 * entry and the element's animation in it, and `sample_animation_entry` copies the stored values
 * and overwrites the animated ones. For that, `governing_channels` reduces the animation to one
 * channel per type, `sample_key_values` reads a channel at `t`, and the table from
 * `channel_targets` says where the result goes. The input records are not modified, and a channel
 * that yields no value leaves the stored one in place.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/easing.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {

namespace {

// The grouped properties that sampling writes, in the order it writes them.
struct AnimatedProperty {
    std::string_view group;
    std::string_view name;
};

// clang-format off
constexpr AnimatedProperty animated_properties[] = {
    {"", "opacity"}, {"", "display"}, {"", "rotation"}, {"", "rotation_x"}, {"", "rotation_y"},
    {"", "scale_x"}, {"", "scale_y"}, {"", "scale_z"}, {"", "translate_z"}, {"", "skew_x"},
    {"", "skew_y"}, {"", "origin_x"}, {"", "origin_y"}, {"", "origin_z"},
    {"background", "color"}, {"background", "linear_angle"}, {"background", "radial_origin_x"},
    {"background", "radial_origin_y"},
    {"border", "width"}, {"border", "color"}, {"border", "dash_array"}, {"border", "dash_offset"},
    {"border", "line_length"},
    {"shadow", "blur"}, {"shadow", "angle"}, {"shadow", "distance"}, {"shadow", "color"},
    {"text_format", "color"}, {"text_format", "highlight_color"}, {"text_format", "font_size"},
    {"text_format", "word_space"}, {"text_format", "letter_space"}, {"text_format", "line_height"},
    {"text_format", "text_indent"},
    {"corner", "top_left"}, {"corner", "top_right"}, {"corner", "bottom_left"},
    {"corner", "bottom_right"},
    {"clip", "rect_top"}, {"clip", "rect_right"}, {"clip", "rect_bottom"}, {"clip", "rect_left"},
    {"clip", "oval_vertex"}, {"clip", "oval_co_vertex"}, {"clip", "circle_radius"},
    {"crop", "x"}, {"crop", "y"}, {"crop", "width"}, {"crop", "height"},
    {"filter", "invert_percent"}, {"filter", "hue_degrees"}, {"filter", "contrast_percent"},
    {"filter", "brightness_percent"}, {"filter", "saturate_percent"}, {"filter", "sepia_percent"},
    {"filter", "grayscale_percent"}, {"filter", "blur_px"},
};
// clang-format on

// What a channel type writes into the values record.
enum class Target : std::uint8_t {
    // Marks a table slot that no channel type fills; `sample_animation_entry` skips it.
    None,
    Location,
    Perspective,
    Left,          // `path.l` for pins anchored at the left (0)
    LeftFromRight, // `path.l` for pins anchored at the right (1)
    Top,           // `path.t` for pins anchored at the top (2)
    TopFromBottom, // `path.t` for pins anchored at the bottom (3)
    Width,
    Height,
    RichText,
    FreeformPath,
    Property,
};

// Sets both the table's size, one more than this because 0 is a valid index, and the range test
// made before indexing it.
constexpr std::int64_t highest_sampled_channel = 102;

// The defaults matter: `channel_targets` fills only some slots, and the rest must read as `None`.
// `spec` is non-null whenever `target` is `Property`.
struct ChannelTarget {
    Target target = Target::None;
    std::string_view key;               // Perspective
    const PropertySpec* spec = nullptr; // Property
};

// Channel types are unique across the targets, so writing channel by channel
// gives the same record as writing in the order of the properties.
const std::array<ChannelTarget, highest_sampled_channel + 1>& channel_targets() {
    // Built on the first call and shared by later ones.
    static const auto table = [] {
        std::array<ChannelTarget, highest_sampled_channel + 1> targets{};
        targets[channel::left] = {Target::Left, {}, nullptr};
        targets[channel::left_from_right] = {Target::LeftFromRight, {}, nullptr};
        targets[channel::top] = {Target::Top, {}, nullptr};
        targets[channel::top_from_bottom] = {Target::TopFromBottom, {}, nullptr};
        targets[channel::width] = {Target::Width, {}, nullptr};
        targets[channel::height] = {Target::Height, {}, nullptr};
        targets[channel::location] = {Target::Location, {}, nullptr};
        targets[channel::perspective_x] = {Target::Perspective, keys::values::perspective_org_x,
                                           nullptr};
        targets[channel::perspective_y] = {Target::Perspective, keys::values::perspective_org_y,
                                           nullptr};
        targets[channel::perspective_z] = {Target::Perspective, keys::values::perspective_org_z,
                                           nullptr};
        targets[channel::rich_text] = {Target::RichText, {}, nullptr};
        targets[channel::freeform_path] = {Target::FreeformPath, {}, nullptr};
        for (const auto& property : animated_properties) {
            const PropertySpec* spec = property_document_key(property.group, property.name);
            // The range is tested before the cast to `std::size_t`, where a negative channel would
            // turn into a huge index.
            if (spec == nullptr || spec->keyframe_channel < 0 ||
                spec->keyframe_channel > highest_sampled_channel)
                continue;
            targets[static_cast<std::size_t>(spec->keyframe_channel)] = {
                Target::Property, {}, spec};
        }
        return targets;
    }();
    return table;
}

// The stored form of a sampled display or integer value.
json::Value rounded_integer(const json::Value& value) {
    // A value that does not read as a number passes through unchanged.
    auto number = value.as_double();
    if (!number)
        return value;
    return json::Value::integer(saturating::rounded(*number));
}

// A container of the values record to write into: created when missing or
// null, nullptr when it holds something else.
json::Object* writable_container(json::Object& values, std::string_view key) {
    json::Value& container = values[key];
    if (container.is_null())
        container = json::Object{};
    return container.is_object() ? &container.as_object() : nullptr;
}

// An empty container name writes to the top level of the record. If the container exists but is
// not an object, the value is dropped and the stored member stays as it was.
void write_member(json::Object& values, std::string_view container, std::string_view key,
                  json::Value value) {
    if (container.empty()) {
        values.set(key, std::move(value));
        return;
    }
    if (json::Object* object = writable_container(values, container))
        object->set(key, std::move(value));
}

// The key of a container as stored: the transform container may be
// `transform2d`.
std::string_view stored_container(const json::Value& values, std::string_view container) {
    return container == keys::values::transform ? transform_key(values) : container;
}

// The value of a key side: its `rgba` member, else its `val` member.
const json::Value* side_value(const json::Value* side) {
    if (side == nullptr)
        return nullptr;
    if (const json::Value* colour = side->find("rgba"))
        return colour;
    return side->find("val");
}

// The value that holds from the key onwards: used when `t` is on the key, after the last key, and
// as the start of a segment.
const json::Value* outgoing(const json::Value& key) {
    return side_value(key.find("value"));
}

// The value that leads up to the key: used before the first key and as the end of a segment. It
// can differ from the outgoing one, which makes the property jump at the key.
const json::Value* incoming(const json::Value& key) {
    return side_value(copied_key_value(key));
}

// A key's time for sampling: an unsigned integer, 0 when it is not one.
std::uint64_t key_time(const json::Value& key) {
    const json::Value* time = key.find("time");
    if (time == nullptr || !time->is_number())
        return 0;
    return json::unsigned_value(time->number_text()).value_or(0);
}

// Unlike `key_time`, this keeps an unusable time apart from 0, so `governing_channels` can reject
// the channel and a freeform path without a time is not taken for one at 0.
std::optional<std::uint64_t> unsigned_time(const json::Value& key) {
    const json::Value* time = key.find("time");
    if (time == nullptr || !time->is_number())
        return std::nullopt;
    return json::unsigned_value(time->number_text());
}

const json::Value* first_present(const json::Value& object, std::string_view first,
                                 std::string_view second) {
    if (const json::Value* member = present_at(&object, first))
        return member;
    return present_at(&object, second);
}

const json::Array* keys_of(const json::Value& channel) {
    const json::Value* keys = channel.find("keyValues");
    return keys != nullptr && keys->is_array() ? &keys->as_array() : nullptr;
}

// a + e (b - a), kept finite: when the blend of two finite numbers
// overflows, the nearer end is taken.
double blend(double a, double b, double e) {
    // The difference alone can overflow: -1e308 and 1e308 are finite, but their distance is not.
    // The second form scales each end first and gives 0 for them at `e` = 0.5.
    double r = a + e * (b - a);
    if (std::isfinite(r))
        return r;
    r = a * (1 - e) + b * e;
    if (std::isfinite(r))
        return r;
    // An `e` outside 0 to 1 can overflow both forms, as with `a` = 0, `b` = 1e308 and `e` = 2,
    // which gives `b`.
    return e < 0.5 ? a : b;
}

int channel_byte(std::uint32_t colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xffu);
}

// Clamping comes before the cast, since converting a double that does not fit an int is undefined.
int round_byte(double value) {
    return static_cast<int>(std::clamp(std::round(value), 0.0, 255.0));
}

} // namespace

std::int32_t interpolate_colour(std::int64_t a, std::int64_t b, double e) {
    // The casts keep the low 32 bits, so the signed and unsigned spellings of a colour agree:
    // -65536 and 4294901760 are both 0xFFFF0000.
    const auto ca = static_cast<std::uint32_t>(a);
    const auto cb = static_cast<std::uint32_t>(b);
    const int alpha_a = channel_byte(ca, 24);
    const int alpha_b = channel_byte(cb, 24);
    // A fully transparent end has zero weight, so the blend would lose its hue: 0x00FF0000 would
    // become 0. At that end the stored colour is returned instead.
    if (alpha_a == 0 && std::abs(e) < 0.00001)
        return static_cast<std::int32_t>(ca);
    if (alpha_b == 0 && std::abs(1 - e) < 0.00001)
        return static_cast<std::int32_t>(cb);

    // An `e` outside 0 to 1 can push alpha out of the byte range.
    const double alpha = std::clamp(alpha_a + (alpha_b - alpha_a) * e, 0.0, 255.0);
    // The unrounded alpha is the divisor. In the example above, dividing by the rounded 128 would
    // give red 254 instead of 255. Zero is replaced by 1 to avoid dividing by it.
    const double divisor = alpha == 0 ? 1 : alpha;
    std::uint32_t result = static_cast<std::uint32_t>(round_byte(alpha)) << 24;
    for (int shift : {16, 8, 0}) {
        const double pa = channel_byte(ca, shift) * static_cast<double>(alpha_a);
        const double pb = channel_byte(cb, shift) * static_cast<double>(alpha_b);
        result |= static_cast<std::uint32_t>(round_byte((pa + (pb - pa) * e) / divisor)) << shift;
    }
    return static_cast<std::int32_t>(result);
}

// Reads the channel at `t`: the key's own value on a key, the nearest key's value outside the
// keys, and a held or eased value between two keys. An empty result means there is nothing to
// write, which differs from a stored null value.
std::optional<json::Value> sample_key_values(const json::Value& channel, std::uint32_t t) {
    const json::Array* keys = keys_of(channel);
    if (keys == nullptr || keys->empty())
        return std::nullopt;
    const std::size_t n = keys->size();

    // The first key not before t. The loop keeps keys[lo - 1] before t and
    // keys[hi] at or after it even when keys are out of order.
    std::size_t lo = 0;
    std::size_t hi = n;
    // With keys at 0, 100 and 200 and `t` = 150, `mid` 1 moves `lo` to 2, `mid` 2 moves `hi` to 2,
    // and the search ends at the key at 200.
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (key_time((*keys)[mid]) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t i = lo;

    auto copy = [](const json::Value* value) -> std::optional<json::Value> {
        if (value == nullptr)
            return std::nullopt;
        return *value;
    };
    if (i < n && key_time((*keys)[i]) == t) {
        // Of keys that share the time, the later one wins.
        while (i + 1 < n && key_time((*keys)[i + 1]) == t)
            ++i;
        return copy(outgoing((*keys)[i]));
    }
    // An exact match has already returned, so index 0 means that `t` lies before the first key.
    if (i == 0)
        return copy(incoming(keys->front()));
    if (i == n)
        return copy(outgoing(keys->back()));

    // Here `i` is between 1 and n - 1, so both neighbours exist.
    const json::Value& p = (*keys)[i - 1];
    const json::Value& q = (*keys)[i];
    const json::Value* p_value = p.find("value");
    // Whether the start value came from `rgba` is remembered, because it decides below between
    // colour and plain number blending.
    const json::Value* p_colour = p_value != nullptr ? p_value->find("rgba") : nullptr;
    const json::Value* a = p_colour != nullptr ? p_colour : side_value(p_value);
    if (a == nullptr)
        return std::nullopt;

    static const json::Value no_segment;
    const json::Value* segments = channel.find("keyframeSegments");
    // Segment i - 1 joins keys i - 1 and `i`. A segment list that is missing or too short gives
    // the null segment, which has no transition.
    const json::Value& segment =
        segments != nullptr && segments->is_array() && i - 1 < segments->as_array().size()
            ? segments->as_array()[i - 1]
            : no_segment;
    // Unless the transition is exactly true, the earlier value holds until the next key: a step,
    // not a blend.
    const json::Value* transition = first_present(segment, "hasTransition", "has_transition");
    if (transition == nullptr || !transition->is_true())
        return *a;

    const json::Value* b = incoming(q);
    if (b == nullptr)
        return std::nullopt;
    // Stricter than `key_time`: a time that is not a finite number counted as 0 in the search, but
    // here it ends sampling without a value.
    auto t0 = finite_number(p.find("time"));
    auto t1 = finite_number(q.find("time"));
    if (!t0 || !t1)
        return std::nullopt;
    const json::Value* easing = first_present(segment, "easingCurve", "easing_curve");
    const std::int64_t code = easing != nullptr ? easing->as_integer().value_or(0) : 0;
    // A span without length (equal or disordered times) is already over.
    const double span = *t1 - *t0;
    // With keys at 100 and 300, `t` = 150 gives 50 / 200 = 0.25.
    const double progress = span > 0 ? (static_cast<double>(t) - *t0) / span : 1.0;
    const double eased = evaluate_easing(code, progress);

    // Colours need integers at both ends; they are packed bytes, so a plain numeric blend would
    // carry from one component into the next.
    if (p_colour != nullptr) {
        auto from = a->as_integer();
        auto to = b->as_integer();
        if (!from || !to)
            return std::nullopt;
        return json::Value::integer(interpolate_colour(*from, *to, eased));
    }
    if (a->is_number()) {
        auto from = finite_number(a);
        if (!from)
            return *a; // a stored number too large for a double stays as written
        auto to = finite_number(b);
        if (!to)
            return std::nullopt;
        return json::Value::from_double(blend(*from, *to, eased));
    }
    // Strings cannot be blended, so the text switches to the next key's value once the eased
    // progress reaches 1. Other kinds, such as booleans, keep the earlier value.
    if (a->is_string() && eased >= 1)
        return *b;
    return *a;
}

// The binary search relies on the entries being sorted by type, an order `governing_channels`
// keeps as it inserts.
const json::Value* GoverningChannels::find(std::int64_t type) const {
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), type,
                               [](const Entry& entry, std::int64_t t) { return entry.type < t; });
    return at != m_entries.end() && at->type == type ? at->channel : nullptr;
}

// Chooses one channel for each type when several animate the same thing. An active channel beats
// an ended one, and an ended one beats a waiting one. Among active channels the last one
// considered wins, among ended ones the latest end, and among waiting ones the first. With spans 0
// to 100 and 50 to 300, in that order, the second governs at 75 because it comes later, and at 400
// because it ended later. The result points into `animation_entry`, which must outlive it.
GoverningChannels governing_channels(const json::Value& animation_entry, std::uint32_t t) {
    struct Candidate {
        const json::Value* channel;
        int rank; // 2 active, 1 ended, 0 waiting
        std::uint64_t end;
    };
    GoverningChannels result;
    std::vector<Candidate> places; // beside result.m_entries, same order

    auto consider = [&](const json::Value& channel) {
        const json::Value* type_member = channel.find("type");
        const json::Array* keys = keys_of(channel);
        if (type_member == nullptr || keys == nullptr || keys->empty())
            return;
        auto stored_type = type_member->as_integer();
        if (!stored_type)
            return;
        const std::int64_t type = *stored_type;
        // The span comes from the first and last keys as stored, not from the smallest and largest
        // times. A channel is ignored if either time is unusable.
        auto first = unsigned_time(keys->front());
        auto last = unsigned_time(keys->back());
        if (!first || !last)
            return;
        Candidate candidate{&channel, 0, *last};
        if (*first <= t && t <= *last)
            candidate.rank = 2;
        else if (*last < t)
            candidate.rank = 1;

        auto& entries = result.m_entries;
        auto at = std::lower_bound(
            entries.begin(), entries.end(), type,
            [](const auto& entry, std::int64_t wanted) { return entry.type < wanted; });
        // The index is taken before the insertion, which invalidates `at`. Both vectors must grow
        // at the same index, since `places` is matched to the entries by position alone.
        auto index = static_cast<std::size_t>(at - entries.begin());
        if (at == entries.end() || at->type != type) {
            entries.insert(at, {type, &channel});
            places.insert(places.begin() + static_cast<std::ptrdiff_t>(index), candidate);
            return;
        }
        const Candidate& held = places[index];
        // A rank of 2 replaces even another 2, so the later active channel wins. Two ended
        // channels with the same end keep the first.
        const bool replaces = candidate.rank == 2 || candidate.rank > held.rank ||
                              (candidate.rank == 1 && held.rank == 1 && candidate.end > held.end);
        if (replaces) {
            places[index] = candidate;
            at->channel = &channel;
        }
    };
    auto consider_all = [&](const json::Value& owner) {
        const json::Value* channels = owner.find("keyframes");
        if (channels == nullptr || !channels->is_array())
            return;
        for (const json::Value& channel : channels->as_array())
            consider(channel);
    };

    // The order decides ties between active channels: the entry's own channels come first, so an
    // active preset channel overrides them, and a later preset overrides an earlier one.
    consider_all(animation_entry);
    if (const json::Value* presets = animation_entry.find("preset_anims");
        presets != nullptr && presets->is_array())
        for (const json::Value& preset : presets->as_array())
            consider_all(preset);
    return result;
}

SampledValues sample_properties(const json::Value& timeline, LayoutPair layout, ElementLayer layer,
                                const json::Value& element, const json::Value& values,
                                std::uint32_t t) {
    auto unchanged = [&] { return SampledValues{values, std::nullopt}; };

    // The layout's animations, else the base layout's.
    const json::Value* layouts = timeline.find("respAnims");
    if (layouts == nullptr || !layouts->is_array())
        return unchanged();
    const json::Value* chosen = nullptr;
    const json::Value* base = nullptr;
    // One pass looks for both: an exact match ends the loop, while the first base entry is only
    // remembered in case no match follows.
    for (const json::Value& entry : layouts->as_array()) {
        const LayoutPair ids = layout_ids(entry);
        if (ids == layout) {
            chosen = &entry;
            break;
        }
        if (base == nullptr && ids.is_base())
            base = &entry;
    }
    if (chosen == nullptr)
        chosen = base;
    if (chosen == nullptr)
        return unchanged();

    const json::Value* animation = element_animation_entry(*chosen, is_scene_record(element),
                                                           element_id_value(element, layer));
    if (animation == nullptr)
        return unchanged();
    return sample_animation_entry(*animation, values, t);
}

// Returns the values with the animated members overwritten, and the volume beside them. If
// `values` is not an object it comes back unchanged and without a volume.
SampledValues sample_animation_entry(const json::Value& animation, const json::Value& values,
                                     std::uint32_t t) {
    SampledValues result{values, std::nullopt};
    if (!result.values.is_object())
        return result;
    const GoverningChannels channels = governing_channels(animation, t);
    if (channels.entries().empty())
        return result;

    // `copy` refers to the object inside `result.values`, so writes through it land in the result.
    // `path` and `pin` point into that same object, so the pin is read out as a number before the
    // loop starts writing.
    json::Object& copy = result.values.as_object();
    const json::Value* path = copy.find(keys::values::path);
    const json::Value* pin = path != nullptr ? path->find(keys::path::coordinate_type) : nullptr;
    const std::uint64_t c = pin != nullptr && pin->is_number()
                                ? json::unsigned_value(pin->number_text()).value_or(0)
                                : 0;
    // Pins 0 to 3 mean left and top, right and top, right and bottom, left and bottom. A missing
    // or unusable pin counts as 0.
    const bool anchored_right = c == 1 || c == 2;
    const bool anchored_bottom = c == 2 || c == 3;

    const auto& targets = channel_targets();
    for (const auto& [type, channel] : channels.entries()) {
        // Volume goes into its own field of the result. It is handled before the range test, so
        // its code need not fit the table.
        if (type == channel::volume) {
            result.volume = sample_key_values(*channel, t);
            continue;
        }
        if (type < 0 || type > highest_sampled_channel)
            continue;
        const ChannelTarget& target = targets[static_cast<std::size_t>(type)];
        if (target.target == Target::None)
            continue;

        // A location channel yields a point, so it is sampled as a motion track and written as two
        // members.
        if (target.target == Target::Location) {
            if (auto point = sample_track_at(*channel, t)) {
                const std::string_view container = transform_key(result.values);
                write_member(copy, container, "translateX", json::Value::from_double(point->x));
                write_member(copy, container, "translateY", json::Value::from_double(point->y));
            }
            continue;
        }
        // A path is applied only when the channel has exactly one key and that key is at time 0.
        // Otherwise the stored `bzpath` stays.
        if (target.target == Target::FreeformPath) {
            const json::Array* keys = keys_of(*channel);
            if (keys == nullptr || keys->size() != 1 || unsigned_time(keys->front()) != 0u)
                continue;
        }
        auto value = sample_key_values(*channel, t);
        if (!value)
            continue;

        switch (target.target) {
        case Target::Perspective:
            copy.set(target.key, std::move(*value));
            break;
        case Target::Left:
        case Target::LeftFromRight:
            // Both horizontal channels target `l`, so only the one that matches the pin may write.
            // With pin 2, `LeftFromRight` and `TopFromBottom` are written while `Left` and `Top`
            // are dropped.
            if ((target.target == Target::LeftFromRight) == anchored_right)
                write_member(copy, keys::values::path, keys::path::l, std::move(*value));
            break;
        case Target::Top:
        case Target::TopFromBottom:
            if ((target.target == Target::TopFromBottom) == anchored_bottom)
                write_member(copy, keys::values::path, keys::path::t, std::move(*value));
            break;
        case Target::Width:
            write_member(copy, keys::values::path, keys::path::w, std::move(*value));
            break;
        case Target::Height:
            write_member(copy, keys::values::path, keys::path::h, std::move(*value));
            break;
        case Target::RichText:
            write_member(copy, keys::values::text, keys::text::html, std::move(*value));
            break;
        case Target::FreeformPath:
            copy.set(keys::values::bzpath, std::move(*value));
            break;
        case Target::Property: {
            const PropertySpec& spec = *target.spec;
            // Blending can leave a fraction, so these kinds are rounded before they are stored.
            if (spec.kind == ValueKind::Display || spec.kind == ValueKind::Integer)
                *value = rounded_integer(*value);
            write_member(copy, stored_container(result.values, spec.container), spec.key,
                         std::move(*value));
            break;
        }
        // Both were dealt with before the switch.
        case Target::None:
        case Target::Location:
            break;
        }
    }
    return result;
}

} // namespace kesmo::project
