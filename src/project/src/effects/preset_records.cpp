/*
 * Turns the stored presets of a track into records for listings, and works out where another
 * effect can go. Rows are the presets' `effectLayer` values, and time spans come from
 * preset_time_span. The functions only read the presets, and those that take a list treat anything
 * but an array as an empty one.
 */
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_listings.hpp>
#include <kesmo/project/effects/effect_options.hpp>
#include <kesmo/project/effects/preset_records.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>

namespace kesmo::project {

json::Value preset_animation_record(const json::Value& preset, std::size_t index) {
    const PresetTimeSpan span = preset_time_span(preset);
    const json::Value& tracks = member_or_null(&preset, "keyframes");
    json::Object record{
        {"auto_morph", member_or_null(&preset, "auto_morph")},
        {"auto_orient", member_or_null(&preset, "auto_orient")},
        {"duration_ms", json::Value::integer(span.duration)},
        {"index", json::Value::integer(static_cast<std::int64_t>(index))},
        {"layer_id", member_or_null(&preset, "effectLayer")},
        {"letter_count", member_or_null(&preset, "letterCount")},
        {"name", member_or_null(&preset, "effectName")},
        {"options", effect_options_view(member_or_null(&preset, "effectOptions"))},
        {"preset_id", member_or_null(&preset, "effectId")},
        {"properties", effect_property_names(tracks)},
        {"start_time_ms", json::Value::integer(span.start)},
        {"word_count", member_or_null(&preset, "wordCount")},
    };
    // The `easing` key is left out, not set to null, when common_easing gives none.
    if (std::optional<std::string> easing = common_easing(tracks))
        record.set("easing", *easing);
    return record;
}

// Numbering runs on from `first_index`, so with 3 the records get 3, 4, 5 and so on.
// `supports_text` appears only when a target is passed.
json::Value preset_animation_records(const json::Value& presets, std::size_t first_index,
                                     const std::optional<TextEffectTarget>& target) {
    json::Array records;
    if (!presets.is_array())
        return records;
    std::size_t index = first_index;
    for (const json::Value& preset : presets.as_array()) {
        json::Value record = preset_animation_record(preset, index++);
        if (target)
            record.as_object().set("supports_text",
                                   supports_text_effects(target->element, target->layout_values,
                                                         member_or_null(&preset, "keyframes")));
        records.push_back(std::move(record));
    }
    return records;
}

// Touching spans do not overlap: a preset from 0 to 500 leaves 500 to 800 free, since 500 < 500 is
// false. A preset without an integer `effectLayer` lies on no row here.
bool row_overlaps(const json::Value& presets, std::int64_t row, std::int64_t start,
                  std::int64_t end) {
    if (!presets.is_array())
        return false;
    for (const json::Value& preset : presets.as_array()) {
        if (json::integer_at(preset, "effectLayer") != row)
            continue;
        const PresetTimeSpan span = preset_time_span(preset);
        if (span.start < end && start < span.end)
            return true;
    }
    return false;
}

// Tries only rows already in use, from the last preset in the list back to the first. With presets
// on rows 0 and 1 in that order and row 1 busy, the answer is 0. No value means that no used row
// has room.
std::optional<std::int64_t> free_effect_row(const json::Value& presets, std::int64_t start,
                                            std::int64_t end) {
    if (!presets.is_array())
        return std::nullopt;
    const json::Array& list = presets.as_array();
    for (auto preset = list.rbegin(); preset != list.rend(); ++preset) {
        std::optional<std::int64_t> row = json::integer_at(*preset, "effectLayer");
        if (row && !row_overlaps(presets, *row, start, end))
            return row;
    }
    return std::nullopt;
}

// Keeps a list ordered by row, then by start time, provided it is so ordered already. With (row,
// start) pairs (0, 0), (0, 500), (1, 0), a preset for row 0 at 500 gets index 1, ahead of its
// equal, and one at 600 gets index 2. Unlike in row_overlaps, a missing row counts as 0.
std::size_t preset_insert_index(const json::Value& presets, std::int64_t row, std::int64_t start) {
    if (!presets.is_array())
        return 0;
    const json::Array& list = presets.as_array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::int64_t preset_row = json::integer_at(list[i], "effectLayer").value_or(0);
        if (preset_row > row || (preset_row == row && preset_time_span(list[i]).start >= start))
            return i;
    }
    return list.size();
}

} // namespace kesmo::project
