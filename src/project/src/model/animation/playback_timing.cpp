/*
 * Turns the play and pause actions recorded for an element into timed segments and keeps stored
 * durations in step. media_duration or symbol_playback_length first builds a PlaybackSource with
 * the length, labels, action base and looping flag. playback_timestamp walks the records in order,
 * carrying position and speed from one action to the next, and describe_playback writes each
 * segment's duration back into its record. refresh_timeline_duration stands apart and updates a
 * timeline's own duration when its content end moves.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {

namespace {

// Two values within this bound can be added in 64 bits without overflow, so a sum can be checked
// after adding.
constexpr std::int64_t longest = 2147483647;

// The order follows the action numbers counted from a source's base, and the values are written
// into segments, so it must not change.
enum Kind { start_kind = 1, play_kind, play_from_kind, pause_kind, pause_at_kind };

// C++ `%` takes the sign of the dividend, so -300 with modulus 1000 gives -300, then 700. The
// modulus must be positive.
std::int64_t positive_modulo(std::int64_t value, std::int64_t modulus) {
    std::int64_t rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

// Where a seek to x lands in the element's own time.
std::int64_t seek_position(const PlaybackSource& source, std::int64_t x) {
    // Only a seek beyond the end wraps: with length 1000, a looping source turns 2300 into 300 but
    // leaves 1000 as it is.
    if (source.looping && source.length > 0 && x > source.length)
        return positive_modulo(x, source.length);
    return std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(source.length, 0));
}

} // namespace

std::optional<int> playback_kind(std::int64_t base, const json::Value& record) {
    std::optional<std::int64_t> action = integer_at(&record, "action");
    // Five consecutive numbers are playback actions: base gives 1 and base + 4 gives 5.
    if (!action || *action < base || *action > base + 4)
        return std::nullopt;
    return static_cast<int>(*action - base + 1);
}

Result<PlaybackSource> media_duration(const json::Value& element, const json::Value* resource) {
    // The element's own duration wins over the resource's. A negative one fails instead of falling
    // back to the resource.
    std::optional<std::int64_t> duration = integer_at(&element, "duration");
    if (!duration)
        duration = integer_at(resource, "duration");
    if (!duration || *duration < 0 || *duration > longest)
        return fail("Missing media duration");
    const json::Value* loop = element.find("loop");
    return PlaybackSource{*duration, {}, media_playback_base, loop && loop->is_true()};
}

Result<PlaybackSource> symbol_playback_length(const json::Value& symbol_document,
                                              const json::Value& layer_root,
                                              std::int64_t element_id, PixelSize stage,
                                              LayoutPair layout) {
    static const json::Value none;
    const json::Value* found = symbol_document.find("layoutBreakpoints");
    const json::Value& breakpoints = found ? *found : none;
    auto non_empty = [&](std::string_view axis) {
        const json::Value* list = breakpoints.find(axis);
        return list && list->is_array() && !list->as_array().empty();
    };
    // 1. The instance's size, which selects the symbol's own layout.
    PixelSize size = stage;
    // The element is measured only if an axis has breakpoints, so an unknown id goes unreported
    // when neither has any.
    if (non_empty("h") || non_empty("v")) {
        std::optional<PixelSize> measured =
            KESMO_TRY(find_element_pixel_size(layer_root, element_id, stage, layout));
        if (!measured)
            return fail("Unknown symbol element");
        size = *measured;
    }
    const LayoutPair played{breakpoint_for_size(breakpoints, "h", size.width),
                            breakpoint_for_size(breakpoints, "v", size.height)};
    bool current = played == document_current_layout(found);

    // 2. The scenes one after the other, with their transitions.
    PlaybackSource source{0, {}, symbol_playback_base, false};
    const json::Value* scenes = symbol_document.find("scenes");
    if (!scenes || !scenes->is_array())
        return source;
    for (const json::Value& scene : scenes->as_array()) {
        const json::Value* timelines = scene.at_pointer("/timelines/timelines");
        if (!timelines || !timelines->is_array() || timelines->as_array().empty())
            return fail("Missing symbol main timeline");
        const json::Value& main = timelines->as_array().front();
        // Every length added stays within the timeline range, so the
        // running length never overflows nor goes negative.
        auto add_length = [&](std::int64_t length) -> Result<void> {
            if (length < 0 || length > longest || source.length + length > longest)
                return fail("Symbol playback exceeds the timeline range");
            source.length += length;
            return {};
        };
        // The transition is added before the labels are read, because source.length must then mark
        // where this scene's content begins. If the earlier scenes add up to 1000 and the
        // transition is 500, a label at 200 maps to 1700.
        if (integer_at(&scene, "tsType").value_or(0) > 0)
            KESMO_TRY(add_length(integer_at(&scene, "tsDuration").value_or(0)));
        if (const json::Value* labels = main.find("map_label_to_ts");
            labels && labels->is_array()) {
            for (const json::Value& label : labels->as_array()) {
                const json::Value* name = label.find("label_name");
                std::optional<std::int64_t> value = integer_at(&label, "label_value");
                std::int64_t mapped = 0;
                // A label outside the range is dropped without failing the symbol, and try_emplace
                // keeps the first position when a name repeats.
                if (name && name->is_string() && value &&
                    !__builtin_add_overflow(*value, source.length, &mapped) && mapped >= 0 &&
                    mapped <= longest)
                    source.labels.try_emplace(name->as_string(), mapped);
            }
        }
        std::int64_t length = 0;
        // The stored duration is used only if the played layout is the document's current one; for
        // another layout the end is worked out from the content.
        if (current) {
            std::optional<std::int64_t> duration = integer_at(&main, "duration");
            if (!duration)
                return fail("Missing symbol duration");
            length = *duration;
        } else {
            length = timeline_content_end(main, played, true);
        }
        KESMO_TRY(add_length(length));
    }
    return source;
}

Result<json::Array> playback_timestamp(const PlaybackSource& source, const json::Value& playbacks) {
    json::Array segments;
    if (!playbacks.is_array())
        return segments;
    const std::int64_t length = source.length;
    // `from_position` and `running` hold where the last segment began and how long it lasts.
    // `speed` is a percentage that outlives pauses, so a later play without its own speed reuses
    // it.
    std::int64_t previous = 0, running = 0, from_position = 0, position = 0, speed = 100;
    bool playing = false;
    for (const json::Value& record : playbacks.as_array()) {
        std::optional<int> kind = playback_kind(source.base, record);
        if (!kind)
            continue;
        std::optional<std::int64_t> time = integer_at(record.find("event_value"), "action_time");
        if (!time || *time < 0 || *time > longest)
            return fail("Invalid playback timestamp");
        // 1. Where the element got to since the previous action.
        std::int64_t at = std::max(*time, previous);
        // A record timed before its predecessor counts as simultaneous, so this is never negative.
        std::int64_t elapsed = at - previous;
        std::int64_t advance =
            saturating::rounded(static_cast<double>(speed) / 100 * static_cast<double>(elapsed));
        // The action interrupts a play segment, whose `d` is cut to the time played. The position
        // stays one unit short of the end, or of zero in reverse, so that a following play resumes
        // instead of restarting. With length 1000 from 0 at speed 200, an action after 300 gives
        // position 600 and lowers `d` from 500 to 300.
        if (elapsed < running) {
            position = saturating::add(from_position, advance);
            position = speed < 0 ? std::max<std::int64_t>(position, 1)
                                 : std::min<std::int64_t>(position, length - 1);
            segments.back().as_object().set("d", json::Value::integer(elapsed));
        } else if (source.looping && playing && length > 0 && speed > 0) {
            // Length 1000 played from 0 for 2500 at speed 100 has wrapped to 500.
            position = positive_modulo(saturating::add(from_position, advance), length);
        }
        // 2. The action's own speed and target.
        const json::Value* data = record.find("action_data");
        std::optional<std::int64_t> own_speed = integer_at(data, "speed");
        // Zero counts as no speed, which keeps the division by the speed below defined.
        std::int64_t next_speed = own_speed && *own_speed != 0 ? *own_speed : speed;
        std::int64_t restart = next_speed < 0 ? length : 0;
        std::optional<std::int64_t> target;
        if (const json::Value* stored = member_at(data, "time")) {
            if (stored->is_string()) {
                if (auto label = source.labels.find(stored->as_string());
                    label != source.labels.end())
                    target = label->second;
            } else {
                target = stored->as_integer();
            }
        }
        // 3. The segment.
        int segment_kind = *kind;
        // A pause leaves `speed` alone even if its record carries one.
        if (segment_kind == pause_kind || segment_kind == pause_at_kind) {
            std::int64_t at_position =
                segment_kind == pause_kind ? position : seek_position(source, target.value_or(0));
            segments.push_back(json::Object{{"t", json::Value::integer(at)},
                                            {"d", json::Value::integer(0)},
                                            {"a", json::Array{json::Value::integer(segment_kind),
                                                              json::Value::integer(at_position)}}});
            running = 0;
            from_position = at_position;
            position = at_position;
            playing = false;
        } else {
            std::int64_t from = restart;
            if (segment_kind == play_kind) {
                // At the end in the direction of travel, play starts over and is reported as
                // start_kind. A first play in reverse does so too, going from position 0 to the
                // full length. With length 0 the restart equals the position and the kind is kept.
                bool at_end =
                    (next_speed < 0 && position <= 0) || (next_speed > 0 && position >= length);
                if (at_end) {
                    if (restart != position)
                        segment_kind = start_kind;
                } else {
                    from = position;
                }
            } else if (segment_kind == play_from_kind) {
                // A target of -1 is treated like a missing one, whereas pause_at clamps it to 0.
                std::int64_t x = target && *target != -1 ? *target : restart;
                from = seek_position(source, x);
            }
            std::int64_t end = next_speed < 0 ? 0 : length;
            // In reverse both distance and speed are negative, so 600 down to 0 at speed -200
            // takes 300.
            double duration = std::round(static_cast<double>(end - from) /
                                         (static_cast<double>(next_speed) / 100));
            // A slow speed can stretch a valid length past the range. The negated test also
            // rejects NaN and must come before the cast to an integer.
            if (!(duration <= static_cast<double>(longest)))
                return fail("Playback exceeds the timeline range");
            segments.push_back(json::Object{
                {"t", json::Value::integer(at)},
                {"d", json::Value::integer(static_cast<std::int64_t>(duration))},
                {"a",
                 json::Array{json::Value::integer(segment_kind), json::Value::integer(from),
                             json::Value::from_double(static_cast<double>(next_speed) / 100)}}});
            running = static_cast<std::int64_t>(duration);
            from_position = from;
            position = end;
            speed = next_speed;
            playing = true;
        }
        previous = at;
    }
    return segments;
}

Result<bool> describe_playback(const PlaybackSource& source, json::Value& playbacks) {
    // All segments are computed before the first write, so a failure leaves the records untouched.
    json::Array segments = KESMO_TRY(playback_timestamp(source, playbacks));
    if (!playbacks.is_array())
        return false;
    bool changed = false;
    std::size_t next = 0;
    for (json::Value& record : playbacks.as_array()) {
        // Segments are matched to records by order alone, so this test must accept the same
        // records as playback_timestamp.
        if (!playback_kind(source.base, record) || next >= segments.size())
            continue;
        // `next` advances before the checks below, since a record that cannot be written still
        // used up a segment.
        const json::Value& duration = *segments[next++].find("d");
        if (!record.is_object())
            continue;
        json::Value& data = record.as_object()["action_data"];
        if (data.is_null())
            data = json::Object();
        // A stored `action_data` that is no object cannot hold a duration.
        if (!data.is_object())
            continue;
        const json::Value* stored = data.find("duration");
        if (stored && *stored == duration)
            continue;
        data.as_object().set("duration", duration);
        changed = true;
    }
    return changed;
}

std::int64_t refresh_timeline_duration(json::Value& timeline, std::int64_t previous_end,
                                       LayoutPair layout, bool main_timeline) {
    std::int64_t end = timeline_content_end(timeline, layout, main_timeline);
    if (end == previous_end || !timeline.is_object())
        return end;
    std::optional<std::int64_t> duration = integer_at(&timeline, "duration");
    // A duration equal to the old end follows the content both ways, while a longer one is kept
    // until the content outgrows it. With an old end of 1000, a duration of 1000 drops to a new
    // end of 800, but 1500 stays when the end becomes 1200. A missing duration counts as 0.
    if (duration == previous_end || end > duration.value_or(0))
        timeline.as_object().set("duration", json::Value::integer(end));
    return end;
}

} // namespace kesmo::project
