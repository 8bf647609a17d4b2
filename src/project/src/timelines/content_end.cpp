/*
 * Works out the time at which a timeline's content stops. The result is a running maximum that
 * starts from the explicit duration and grows with the animations of one chosen layout entry, its
 * scene animation, the labels and the trigger times. Per animation, the candidates are its own
 * keys, its presets (stretched when text is animated in pieces) and its playback actions. Lookups
 * go through helpers that turn a missing member into an empty optional or an empty array, so
 * incomplete records add nothing.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <kesmo/project/timelines/content_end.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();

std::optional<std::int64_t> integer_at(const json::Value* object, std::string_view key) {
    const json::Value* member = object != nullptr ? object->find(key) : nullptr;
    return member != nullptr ? member->as_integer() : std::nullopt;
}

// Returns a reference, either into the document or to one shared empty array, so callers can loop
// over the result without checking that the member exists.
const json::Array& array_at(const json::Value* object, std::string_view key) {
    static const json::Array none;
    const json::Value* member = object != nullptr ? object->find(key) : nullptr;
    return member != nullptr && member->is_array() ? member->as_array() : none;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Signed addition overflows only when both operands have the same sign, so the sign of b alone
    // tells which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? highest : lowest;
    return sum;
}

// A double truncated toward zero into the 64-bit range; NaN gives 0.
std::int64_t truncated(double value) {
    if (std::isnan(value))
        return 0;
    // As a double this literal rounds up to 2^63, the first value that no longer fits. Casting an
    // out-of-range double is undefined, so both limits are tested before the cast.
    if (value >= 9223372036854775807.0)
        return highest;
    if (value <= -9223372036854775808.0)
        return lowest;
    return static_cast<std::int64_t>(value);
}

bool matches(const json::Value& entry, LayoutPair layout) {
    // A missing or non-integer id is an empty optional, which differs from 0, so an entry must
    // carry both ids to match.
    return integer_at(&entry, "hLayoutId") == layout.horizontal &&
           integer_at(&entry, "vLayoutId") == layout.vertical;
}

std::int64_t preset_end(const json::Value& preset, bool across) {
    static const json::Value no_channels;
    const json::Value* channels = preset.find("keyframes");
    auto range = key_time_range(channels != nullptr ? *channels : no_channels);
    // Without timed keys the range is 0 to 0, which makes the span below 0.
    const std::int64_t lo = range ? range->first : 0;
    const std::int64_t hi = range ? range->second : 0;
    const json::Value* options = preset.find("effectOptions");
    auto text_mode = integer_at(options, "textAnim");
    // Past this point options is not null and text_mode is 1 or 2, since null options yield no
    // mode. The dereferences below depend on that.
    if (across || (text_mode != 1 && text_mode != 2))
        return hi;
    const std::int64_t n =
        integer_at(&preset, *text_mode == 1 ? "letterCount" : "wordCount").value_or(0);
    if (n <= 0)
        return hi;
    double delay = 0;
    if (const json::Value* stored = options->find("textAnimDelay"))
        if (auto number = stored->as_double(); number && std::isfinite(*number))
            delay = *number;
    const std::int64_t span = hi - lo;
    // With a positive span the delay is a percentage of it, otherwise it is the step itself. Keys
    // from 0 to 1000, 5 letters and a delay of 10 give a step of 100 and a spread of 400, so the
    // end is 1400, or 2400 when animObject adds the span once more.
    const double step = span > 0 ? static_cast<double>(span) * delay / 100 : delay;
    const std::int64_t spread = truncated(static_cast<double>(n - 1) * step);
    const json::Value* whole = options->find("animObject");
    const std::int64_t extra = whole != nullptr && whole->is_true() ? span : 0;
    return saturating_add(hi, saturating_add(spread, extra));
}

std::int64_t animation_end(const json::Value& animation, bool first_timeline) {
    const json::Value* owner = animation.find("element_id");
    const bool across = first_timeline && owner != nullptr && owner->is_array();
    const json::Value* channels = animation.find("keyframes");
    auto range = channels != nullptr ? key_time_range(*channels) : std::nullopt;
    std::int64_t end = range ? range->second : 0;
    for (const json::Value& preset : array_at(&animation, "preset_anims"))
        end = std::max(end, preset_end(preset, across));
    for (const json::Value& playback : array_at(&animation, "playback")) {
        // When the first timeline's owner is an array, the duration is dropped and just the action
        // time counts. The same flag turns off text spreading in preset_end.
        const std::int64_t duration =
            across ? 0 : integer_at(playback.find("action_data"), "duration").value_or(0);
        auto at = integer_at(playback.find("event_value"), "action_time");
        end = std::max(end, at ? saturating_add(*at, duration) : duration);
    }
    return end;
}

} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> key_time_range(const json::Value& channels) {
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (!channels.is_array())
        return range;
    for (const json::Value& channel : channels.as_array())
        for (const json::Value& key : array_at(&channel, "keyValues")) {
            auto time = integer_at(&key, "time");
            // Keys without an integer time are skipped, so a range exists only if at least one
            // time was read. It is seeded from that time and not from 0, which keeps the true
            // lower end: 300, 100, 500 gives 100 to 500.
            if (!time)
                continue;
            if (!range)
                range.emplace(*time, *time);
            range->first = std::min(range->first, *time);
            range->second = std::max(range->second, *time);
        }
    return range;
}

std::int64_t timeline_content_end(const json::Value& timeline, LayoutPair layout,
                                  bool first_timeline) {
    std::int64_t end = integer_at(&timeline, "explicit_duration").value_or(0);

    const json::Value* chosen = nullptr;
    const json::Array& layouts = array_at(&timeline, "respAnims");
    for (const json::Value& entry : layouts)
        if (matches(entry, layout)) {
            chosen = &entry;
            break;
        }
    // The default pair is tried only after the whole list had no exact match, so the order of
    // entries cannot let the default win. Within each pass the first match is taken.
    if (chosen == nullptr)
        for (const json::Value& entry : layouts)
            if (matches(entry, LayoutPair{})) {
                chosen = &entry;
                break;
            }
    if (chosen != nullptr) {
        for (const json::Value& animation : array_at(chosen, "animations"))
            end = std::max(end, animation_end(animation, first_timeline));
        if (const json::Value* scene = chosen->find("scene_animation"))
            end = std::max(end, animation_end(*scene, first_timeline));
    }

    // Labels and triggers belong to the timeline itself and count whichever layout was chosen,
    // even if none was.
    for (const json::Value& label : array_at(&timeline, "map_label_to_ts"))
        end = std::max(end, integer_at(&label, "label_value").value_or(0));
    for (const json::Value& group : array_at(&timeline, "triggers"))
        if (group.is_array())
            for (const json::Value& action : group.as_array())
                end = std::max(end,
                               integer_at(action.find("event_value"), "action_time").value_or(0));
    return end;
}

} // namespace kesmo::project
