#pragma once

// Applied presets (`preset_anims` entries) as pages and tools see them, and
// the rows of the timeline pane's effect lane (`effectLayer`), on which
// presets must not overlap in time.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The tool record of a preset at a list index: `preset_id`, `index`, `name`,
// `start_time_ms`, `duration_ms` (without text delays), `layer_id`,
// `auto_orient`, `auto_morph`, `options`, `word_count`, `letter_count`,
// `properties` and `easing` (left out when the tracks share none).
[[nodiscard]] json::Value preset_animation_record(const json::Value& preset, std::size_t index);

// The element a listing judges text support on, with its values in the
// current layout.
struct TextEffectTarget {
    const json::Value& element;
    const json::Value& layout_values;
};

// The records of a preset list, indexes counted from `first_index`; with a
// target each record also has `supports_text`.
[[nodiscard]] json::Value
preset_animation_records(const json::Value& presets, std::size_t first_index,
                         const std::optional<TextEffectTarget>& target = std::nullopt);

// Whether a preset of the row has start < `end` and `start` < its end (text
// delays included): presets that only touch do not overlap.
[[nodiscard]] bool row_overlaps(const json::Value& presets, std::int64_t row, std::int64_t start,
                                std::int64_t end);

// A row that [start, end) fits into, tried from the last preset's row back
// to the first's; nothing when every row is taken there.
[[nodiscard]] std::optional<std::int64_t> free_effect_row(const json::Value& presets,
                                                          std::int64_t start, std::int64_t end);

// Where a new preset goes so the list stays ordered by row, then start
// (a preset without an integer row counts as row 0).
[[nodiscard]] std::size_t preset_insert_index(const json::Value& presets, std::int64_t row,
                                              std::int64_t start);

} // namespace kesmo::project
