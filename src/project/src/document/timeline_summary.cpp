/*
 * Reads a scene's timelines with a forward cursor into small records, then condenses those into
 * the summary the indexes use. The readers nest as the data does: timelines, timeline, layout,
 * animation, track, key. Spans refer to positions in the scene text, so the same text must be
 * passed to the reading and the summarising step. Opacity keys are either gathered while a track
 * is read or read later from its stored span, and collect_opacity_keys accepts both. Malformed
 * text yields an empty summary, while a well-formed value of the wrong kind only loses that value.
 */
#include "document/timeline_summary.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include <kesmo/project/document/manifest_views.hpp>

namespace kesmo::project::detail {

namespace {

using json::Cursor;
using json::Kind;
using json::Span;

// Readers of validated text: a value of another kind than asked is skipped
// and reads as missing. Each object's members are gathered first and judged
// when it closes, so that a repeated name counts by its last occurrence.

Result<std::optional<std::int64_t>> take_integer(Cursor& c) {
    // The value must be consumed even when it is of no use, because the caller's object or array
    // read continues from where the cursor stands.
    if (KESMO_TRY(c.peek()) != Kind::number) {
        KESMO_TRY(c.skip_value());
        return std::optional<std::int64_t>();
    }
    return json::integer_value(KESMO_TRY(c.read_number_text()));
}

// Calls on_member once per member of an object; a value of another kind is skipped and gives no
// calls. The callback has to consume exactly the member's value, which is why the callbacks here
// end in a skip for names they don't know.
template <class F>
Result<void> each_member(Cursor& c, F&& on_member) {
    if (KESMO_TRY(c.peek()) != Kind::object) {
        KESMO_TRY(c.skip_value());
        return {};
    }
    return c.read_object(std::forward<F>(on_member));
}

// The array counterpart of each_member, with the same duty on the callback to consume its element.
template <class F>
Result<void> each_element(Cursor& c, F&& on_element) {
    if (KESMO_TRY(c.peek()) != Kind::array) {
        KESMO_TRY(c.skip_value());
        return {};
    }
    return c.read_array(std::forward<F>(on_element));
}

// The span of `val` of an object value, or nothing.
Result<std::optional<Span>> val_of(Cursor& c) {
    std::optional<Span> val;
    KESMO_TRY(each_member(c, [&](std::string_view key, Cursor& m) -> Result<void> {
        // Plain assignment makes a repeated `val` count by its last occurrence.
        if (key == "val")
            val = KESMO_TRY(m.skip_value());
        else
            KESMO_TRY(m.skip_value());
        return {};
    }));
    return val;
}

// One key of an opacity track whose stored value before and at the key are
// the same number: `value.val` and `valueMinus.val` (or, without
// `valueMinus`, `value_minus.val`).
Result<std::optional<NumberKey>> read_number_key(Cursor& c) {
    std::optional<std::int64_t> time;
    std::optional<std::int64_t> type;
    std::optional<Span> value;
    std::optional<Span> value_minus;
    std::optional<Span> value_minus_old;
    // Records that `valueMinus` was present even if it had no `val`. In that case the key is
    // rejected instead of falling back to `value_minus`.
    bool has_value_minus = false;
    KESMO_TRY(each_member(c, [&](std::string_view key, Cursor& m) -> Result<void> {
        if (key == "time")
            time = KESMO_TRY(take_integer(m));
        else if (key == "type")
            type = KESMO_TRY(take_integer(m));
        else if (key == "value")
            value = KESMO_TRY(val_of(m));
        else if (key == "valueMinus") {
            has_value_minus = true;
            value_minus = KESMO_TRY(val_of(m));
        } else if (key == "value_minus")
            value_minus_old = KESMO_TRY(val_of(m));
        else
            KESMO_TRY(m.skip_value());
        return {};
    }));
    std::optional<Span> minus = has_value_minus ? value_minus : value_minus_old;
    std::string_view text = c.text();
    // The text is known to be JSON once it has been read, so the first character settles the kind:
    // only a number starts with a minus sign or a digit. A missing span gives the null character
    // and fails.
    auto is_number = [&](std::optional<Span> span) {
        char first = span ? text[span->start] : '\0';
        return first == '-' || (first >= '0' && first <= '9');
    };
    // The time must fit the 32-bit field it is cast to below. A missing type compares unequal to
    // 6, so it rejects the key as well.
    if (!time || *time < 0 || *time > std::numeric_limits<std::uint32_t>::max() || type != 6 ||
        !is_number(value) || !is_number(minus))
        return std::optional<NumberKey>();
    // The two sides are compared as numbers, not as text, so 1 and 1.0 count as the same value.
    double number = json::double_value(value->of(text));
    if (number != json::double_value(minus->of(text)))
        return std::optional<NumberKey>();
    return std::optional<NumberKey>(
        NumberKey{*value, *minus, number, static_cast<std::uint32_t>(*time)});
}

constexpr std::int64_t opacity_track = 14;

// Reads one track. The type may come before or after the keys; number_keys is filled only when it
// came before, and otherwise the span in key_values is left for collect_opacity_keys to read.
Result<Track> read_track(Cursor& c, IndexOpacity opacity) {
    Track track;
    KESMO_TRY(each_member(c, [&](std::string_view key, Cursor& m) -> Result<void> {
        if (key == "type") {
            track.type = KESMO_TRY(take_integer(m));
        } else if (key == "keyValues") {
            // Drops the keys of an earlier `keyValues`, so that a repeated member cannot leave old
            // keys beside the new span.
            track.number_keys.reset();
            // The keys of an opacity track are read as they are passed when
            // its type came first, as it does in stored manifests, and the
            // index wants them.
            if (opacity == IndexOpacity::Yes && track.type == opacity_track &&
                KESMO_TRY(m.peek()) == Kind::array) {
                const std::size_t start = m.position();
                std::vector<NumberKey> keys;
                KESMO_TRY(m.read_array([&](Cursor& e) -> Result<void> {
                    if (auto number_key = KESMO_TRY(read_number_key(e)))
                        keys.push_back(*number_key);
                    return {};
                }));
                // The span covers the whole array, from the position before the read to the one
                // after it, and moves() needs it even when the keys are already held.
                track.key_values = Span{start, m.position()};
                track.number_keys = std::move(keys);
                return {};
            }
            // Anything but an array clears key_values, also where an earlier `keyValues` had set
            // it.
            Span span = KESMO_TRY(m.skip_value());
            track.key_values =
                span.of(m.text()).front() == '[' ? std::optional<Span>(span) : std::nullopt;
        } else {
            KESMO_TRY(m.skip_value());
        }
        return {};
    }));
    return track;
}

Result<std::vector<Track>> read_tracks(Cursor& c, IndexOpacity opacity) {
    std::vector<Track> tracks;
    KESMO_TRY(each_element(c, [&](Cursor& e) -> Result<void> {
        tracks.push_back(KESMO_TRY(read_track(e, opacity)));
        return {};
    }));
    return tracks;
}

// Keys on a position channel (0 to 3, or the motion path 6) move the element.
bool moves(const std::string_view text, const std::vector<Track>& tracks) {
    // A track with no type moves nothing, and neither does a position track without entries in its
    // key array.
    return std::any_of(tracks.begin(), tracks.end(), [&](const Track& track) {
        bool position = track.type && ((*track.type >= 0 && *track.type <= 3) || *track.type == 6);
        return position && has_array_entries(text, track.key_values);
    });
}

Result<Animation> read_animation(Cursor& c, IndexOpacity opacity) {
    Animation animation;
    KESMO_TRY(each_member(c, [&](std::string_view key, Cursor& m) -> Result<void> {
        if (key == "element_id") {
            animation.element_id = KESMO_TRY(take_integer(m));
        } else if (key == "inherit") {
            bool listed = false;
            KESMO_TRY(each_element(m, [&](Cursor& e) -> Result<void> {
                // The skip has to stand left of the `||`: with `listed` first, a match would
                // short-circuit the rest and leave later elements unconsumed. The comparison is on
                // raw text, so 14 matches but 14.0 or a quoted "14" does not.
                listed = KESMO_TRY(e.skip_value()).of(e.text()) == "14" || listed;
                return {};
            }));
            animation.keeps_own_opacity = listed;
        } else if (key == "keyframes") {
            animation.tracks = KESMO_TRY(read_tracks(m, opacity));
        } else if (key == "preset_anims") {
            bool any = false;
            KESMO_TRY(each_element(m, [&](Cursor& preset) -> Result<void> {
                // Gathered per preset and judged after its object closes, so a repeated
                // `keyframes` replaces the earlier tracks before moves() sees them.
                std::vector<Track> tracks;
                KESMO_TRY(
                    each_member(preset, [&](std::string_view name, Cursor& p) -> Result<void> {
                        // Only whether a preset moves is read of it.
                        if (name == "keyframes")
                            tracks = KESMO_TRY(read_tracks(p, IndexOpacity::No));
                        else
                            KESMO_TRY(p.skip_value());
                        return {};
                    }));
                any = moves(preset.text(), tracks) || any;
                return {};
            }));
            // True when at least one preset moves the element. It is assigned, not accumulated, so
            // a later `preset_anims` replaces the verdict of an earlier one.
            animation.preset_moves = any;
        } else {
            KESMO_TRY(m.skip_value());
        }
        return {};
    }));
    return animation;
}

Result<AnimationLayout> read_layout(Cursor& c, IndexOpacity opacity) {
    AnimationLayout layout;
    KESMO_TRY(each_member(c, [&](std::string_view key, Cursor& m) -> Result<void> {
        if (key == "hLayoutId")
            layout.h = KESMO_TRY(take_integer(m));
        else if (key == "vLayoutId")
            layout.v = KESMO_TRY(take_integer(m));
        else if (key == "animations") {
            // Empties the list first, since the elements are appended and a repeated `animations`
            // would otherwise add to the earlier one.
            layout.animations.clear();
            return each_element(m, [&](Cursor& e) -> Result<void> {
                layout.animations.push_back(KESMO_TRY(read_animation(e, opacity)));
                return {};
            });
        } else
            KESMO_TRY(m.skip_value());
        return {};
    }));
    return layout;
}

Result<Timeline> read_timeline(Cursor& c, IndexOpacity opacity) {
    Timeline timeline;
    KESMO_TRY(each_member(c, [&](std::string_view key, Cursor& m) -> Result<void> {
        if (key == "id")
            timeline.id = KESMO_TRY(take_integer(m));
        else if (key == "duration")
            timeline.duration = KESMO_TRY(take_integer(m));
        else if (key == "respAnims") {
            // Cleared for the same reason as the animations of a layout: only the last `respAnims`
            // counts.
            timeline.layouts.clear();
            return each_element(m, [&](Cursor& e) -> Result<void> {
                timeline.layouts.push_back(KESMO_TRY(read_layout(e, opacity)));
                return {};
            });
        } else
            KESMO_TRY(m.skip_value());
        return {};
    }));
    return timeline;
}

} // namespace

// Entry point of the readers. The cursor must stand at the `timelines` value; if that is not an
// object, the result has no current timeline and an empty list.
Result<Timelines> read_timelines(Cursor& cursor, IndexOpacity opacity) {
    Timelines timelines;
    KESMO_TRY(each_member(cursor, [&](std::string_view key, Cursor& m) -> Result<void> {
        if (key == "current_timeline")
            timelines.current = KESMO_TRY(take_integer(m));
        else if (key == "timelines") {
            timelines.timelines.clear();
            return each_element(m, [&](Cursor& e) -> Result<void> {
                timelines.timelines.push_back(KESMO_TRY(read_timeline(e, opacity)));
                return {};
            });
        } else
            KESMO_TRY(m.skip_value());
        return {};
    }));
    return timelines;
}

namespace {

// Makes one OpacityKey for each usable base layout key of timeline 1, then adds the spans of
// matching keys from other layouts to it. Keys of other layouts are parked in `pending` because
// their layout may come before the base one. A parked key with no base key at its element and time
// is never indexed.
Result<void> collect_opacity_keys(std::string_view text, const Timelines& timelines,
                                  std::int64_t scene_id, std::vector<OpacityKey>& keys) {
    // A missing current timeline passes, in line with the summary's default of 1.
    if (timelines.current && *timelines.current != 1)
        return {};
    // Keys of other layouts, by (element id, time).
    std::map<std::pair<std::int64_t, std::uint32_t>, std::vector<NumberKey>> pending;
    for (const Timeline& timeline : timelines.timelines) {
        if (timeline.id != 1)
            continue;
        for (const AnimationLayout& layout : timeline.layouts) {
            bool base = layout.is_base();
            for (const Animation& animation : layout.animations) {
                // An animation outside the base layout that keeps its own opacity is left out, so
                // its text is not tied to the base key. In the base layout the flag has no effect.
                if (!animation.element_id || (!base && animation.keeps_own_opacity))
                    continue;
                for (const Track& track : animation.tracks) {
                    if (track.type != opacity_track || !track.key_values)
                        continue;
                    auto take_key = [&](const NumberKey& key) {
                        if (!base) {
                            pending[{*animation.element_id, key.time}].push_back(key);
                            return;
                        }
                        OpacityKey opacity;
                        // The base key's own two spans come first; those of other layouts are
                        // appended after them in pairs.
                        opacity.spans = std::vector<Span>{key.value, key.minus};
                        opacity.scene_id = scene_id;
                        opacity.element_id = *animation.element_id;
                        opacity.time = key.time;
                        opacity.value = opacity.parsed_value = key.number;
                        keys.push_back(std::move(opacity));
                    };
                    // The keys were already gathered by read_track, so the array is not read a
                    // second time.
                    if (track.number_keys) {
                        std::for_each(track.number_keys->begin(), track.number_keys->end(),
                                      take_key);
                        continue;
                    }
                    // The read of the timelines checked the keys' text.
                    Cursor cursor(text, *track.key_values, json::TextCheck::Done);
                    // Reached when the track's type came after its keys, or when the timelines
                    // were read with IndexOpacity::No.
                    KESMO_TRY(cursor.read_array([&](Cursor& e) -> Result<void> {
                        if (auto key = KESMO_TRY(read_number_key(e)))
                            take_key(*key);
                        return {};
                    }));
                }
            }
        }
    }
    // A key of another layout follows the base key only while it holds the
    // same value; one with a value of its own must not be overwritten.
    for (OpacityKey& key : keys) {
        // Say element 7 has a base key of 0.5 at time 100, and two other layouts hold 0.5 and 0.8
        // there. The key ends with four spans, two of its own and two from the equal key, while
        // the 0.8 stays out.
        auto others = pending.find({key.element_id, key.time});
        if (others == pending.end())
            continue;
        for (const NumberKey& other : others->second) {
            if (other.number != key.parsed_value)
                continue;
            key.spans.change().push_back(other.value);
            key.spans.change().push_back(other.minus);
        }
        // The entry is used up by the first base key at this element and time; a second base key
        // at the same place keeps just its own spans.
        pending.erase(others);
    }
    return {};
}

} // namespace

TimelineSummary summarize_timelines(std::string_view text, const Timelines& timelines,
                                    std::int64_t scene_id, IndexOpacity opacity) {
    TimelineSummary summary;
    // A scene that names no current timeline is treated as showing timeline 1.
    summary.current_timeline = timelines.current.value_or(1);
    for (const Timeline& timeline : timelines.timelines) {
        if (timeline.id != summary.current_timeline)
            continue;
        // A missing, negative or too large duration leaves the summary's 0. The search still ends
        // here, so the first timeline with the id decides.
        if (timeline.duration && *timeline.duration >= 0 &&
            *timeline.duration <= std::numeric_limits<std::uint32_t>::max())
            summary.duration = static_cast<std::uint32_t>(*timeline.duration);
        break;
    }

    // Covers every timeline and layout, not just the current one: an element counts as animated if
    // it moves in any of them.
    for (const Timeline& timeline : timelines.timelines)
        for (const AnimationLayout& layout : timeline.layouts)
            for (const Animation& animation : layout.animations)
                if (animation.element_id &&
                    (animation.preset_moves || moves(text, animation.tracks)))
                    summary.animated.insert(*animation.element_id);

    if (opacity == IndexOpacity::Yes) {
        // Collected in a local list and moved over only on success, so a failed read leaves
        // opacity_keys empty, not half filled.
        std::vector<OpacityKey> keys;
        if (collect_opacity_keys(text, timelines, scene_id, keys))
            summary.opacity_keys = std::move(keys);
    }
    return summary;
}

TimelineSummary summarize_timelines(std::string_view text, std::optional<Span> span,
                                    std::int64_t scene_id, IndexOpacity opacity,
                                    json::TextCheck check) {
    // With no span, the summary is the default one: timeline 1, duration 0 and nothing animated.
    if (!span)
        return {};
    Cursor cursor(text, *span, check);
    // A read error is absorbed here, since this overload returns a plain summary and has no way to
    // report it.
    auto timelines = read_timelines(cursor, opacity);
    if (!timelines)
        return {};
    return summarize_timelines(text, *timelines, scene_id, opacity);
}

} // namespace kesmo::project::detail
