/*
 * Finds the time at which the last thing on a timeline ends. timeline_content_end takes the
 * maximum over the explicit duration, the animations of one layout, the labels and the triggers.
 * item_end does the same for one animation, and text_effect_end extends a preset's keys by the
 * stagger between letters or words. Times come from stored data and may be extreme, so the sums
 * and conversions here clamp to the 64-bit range instead of overflowing.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/timelines/timeline_content_end.hpp>

namespace kesmo::project {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    // Overflow needs two operands of the same sign, so the sign of b alone tells which end was
    // passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? Limits::max() : Limits::min();
    return sum;
}

std::optional<std::pair<std::int64_t, std::int64_t>> key_range_of(const json::Value* tracks) {
    static const json::Value none;
    return key_time_range(tracks ? *tracks : none);
}

// Converting a NaN or out-of-range double to an integer is undefined behaviour, so those cases are
// handled before the cast.
std::int64_t truncated(double value) {
    if (std::isnan(value))
        return 0;
    // As a double this literal rounds up to 2 to the power of 63, which itself no longer fits;
    // hence >= and not >.
    if (value >= 9223372036854775807.0)
        return Limits::max();
    if (value <= -9223372036854775808.0)
        return Limits::min();
    return static_cast<std::int64_t>(value);
}

// Keys from 0 to 500, five letters and a delay of 10 give a step of 500 * 10 / 100 = 50, a spread
// of 4 * 50 = 200 and an end of 700. If animObject is true, the span of 500 is added as well,
// giving 1200.
std::int64_t text_effect_end(const json::Value& preset, bool across) {
    auto range = key_range_of(preset.find("keyframes"));
    auto [low, high] = range.value_or(std::pair<std::int64_t, std::int64_t>{0, 0});
    const json::Value* options = preset.find("effectOptions");
    std::int64_t text_anim = integer_at(options, "textAnim").value_or(0);
    if (text_anim != 1 && text_anim != 2)
        return high;
    std::int64_t count =
        integer_at(preset, text_anim == 1 ? "letterCount" : "wordCount").value_or(0);
    // Without a positive count, or for an across element, the last key alone sets the end.
    if (count <= 0 || across)
        return high;
    double delay = 0;
    if (const json::Value* stored = member_at(options, "textAnimDelay"))
        if (auto value = stored->as_double(); value && std::isfinite(*value))
            delay = *value;
    // Keys from a file may lie at both ends of the 64-bit range.
    std::int64_t span;
    if (__builtin_sub_overflow(high, low, &span))
        span = Limits::max();
    // The delay is a percentage of the key span, but is taken as a plain time if the span is zero.
    double step = span > 0 ? static_cast<double>(span) * delay / 100 : delay;
    std::int64_t spread = truncated(static_cast<double>(count - 1) * step);
    const json::Value* whole = member_at(options, "animObject");
    std::int64_t extra = whole && whole->is_true() ? span : 0;
    return saturating_add(high, saturating_add(spread, extra));
}

std::int64_t item_end(const json::Value& item, bool first_timeline) {
    const json::Value* element_id = item.find("element_id");
    // Across elements are recognised by an array as their id, and only on the first timeline. For
    // them the text stagger and playback durations don't count.
    bool across = first_timeline && element_id && element_id->is_array();
    std::int64_t end = 0;
    if (auto range = key_range_of(item.find("keyframes")))
        end = range->second;
    for (const json::Value& preset : array_at_key(&item, "preset_anims"))
        end = std::max(end, text_effect_end(preset, across));
    for (const json::Value& playback : array_at_key(&item, "playback")) {
        std::int64_t duration =
            across ? 0 : integer_at(playback.find("action_data"), "duration").value_or(0);
        std::optional<std::int64_t> start = integer_at(playback.find("event_value"), "action_time");
        // A playback without a start time counts as if it began at 0.
        end = std::max(end, start ? saturating_add(*start, duration) : duration);
    }
    return end;
}

// Both ids must be integers: an entry with a missing id matches no pair.
bool has_pair(const json::Value& entry, LayoutPair layout) {
    const json::Value* h = entry.find("hLayoutId");
    const json::Value* v = entry.find("vLayoutId");
    return h && v && h->as_integer() == layout.horizontal && v->as_integer() == layout.vertical;
}

} // namespace

// Keys need not be sorted, so both ends are tracked. An empty result means that no key has an
// integer time, which differs from a range of 0 to 0.
std::optional<std::pair<std::int64_t, std::int64_t>> key_time_range(const json::Value& tracks) {
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (!tracks.is_array())
        return range;
    for (const json::Value& track : tracks.as_array()) {
        for (const json::Value& key : array_at_key(&track, "keyValues")) {
            std::optional<std::int64_t> value = integer_at(key, "time");
            if (!value)
                continue;
            if (!range)
                range = std::pair{*value, *value};
            range->first = std::min(range->first, *value);
            range->second = std::max(range->second, *value);
        }
    }
    return range;
}

std::int64_t timeline_content_end(const json::Value& timeline, LayoutPair layout,
                                  bool first_timeline) {
    std::int64_t result = integer_at(timeline, "explicit_duration").value_or(0);
    const json::Array& layouts = array_at_key(&timeline, "respAnims");
    auto chosen = std::find_if(layouts.begin(), layouts.end(),
                               [&](const json::Value& entry) { return has_pair(entry, layout); });
    // The default LayoutPair is tried only if the requested layout has no entry; entries are never
    // combined.
    if (chosen == layouts.end())
        chosen = std::find_if(layouts.begin(), layouts.end(), [](const json::Value& entry) {
            return has_pair(entry, LayoutPair{});
        });
    if (chosen != layouts.end()) {
        for (const json::Value& item : array_at_key(&*chosen, "animations"))
            result = std::max(result, item_end(item, first_timeline));
        if (const json::Value* scene = chosen->find("scene_animation"))
            result = std::max(result, item_end(*scene, first_timeline));
    }
    // Labels and triggers belong to the timeline, not to a layout, so they count even if no layout
    // entry was found. A label at 5000 outlasts animations that end at 4200.
    for (const json::Value& label : array_at_key(&timeline, "map_label_to_ts"))
        result = std::max(result, integer_at(label, "label_value").value_or(0));
    for (const json::Value& group : array_at_key(&timeline, "triggers")) {
        if (!group.is_array())
            continue;
        for (const json::Value& action : group.as_array())
            result =
                std::max(result, integer_at(action.find("event_value"), "action_time").value_or(0));
    }
    return result;
}

} // namespace kesmo::project
