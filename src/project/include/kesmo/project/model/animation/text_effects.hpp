#pragma once

// Text effects: a preset that runs over the letters or words of an
// element's text, one unit after another, and the time that costs. The
// runtime plays the units; here are the counts it plays over and the end
// they imply, which the timeline pane and the preset operations share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Words and letters of a text. Words are the white-space separated pieces
// of each text node (so "a<b>b</b>" is two words); letters are the extended
// grapheme clusters of the words.
struct TextUnits {
    std::size_t words = 0;
    std::size_t letters = 0;
    friend bool operator==(const TextUnits&, const TextUnits&) = default;
};

// Counts the units of an HTML text, parsed as a fragment of a body.
[[nodiscard]] TextUnits count_text_units(std::string_view html);

// The string `values.text.html` of a `respProps` entry, or nothing.
[[nodiscard]] std::optional<std::string_view> element_text_html(const json::Value& layout_entry);

// The units a preset runs over: its `wordCount` by word (`textAnim` 2), its
// `letterCount` by letter (1), else 0; 0 too for a missing, negative or
// non-integer count.
[[nodiscard]] std::uint64_t text_unit_count(const json::Value& preset);

// Earliest and latest integer key time over a preset's `keyframes`;
// (0, 0) without one.
struct KeySpan {
    std::int64_t min = 0;
    std::int64_t max = 0;
    friend bool operator==(const KeySpan&, const KeySpan&) = default;
};
[[nodiscard]] KeySpan preset_key_span(const json::Value& preset);
// Folds one key time into a span that has already seen a key.
void widen_key_span(KeySpan& span, std::int64_t time);

// A preset's place on the timeline: its first key, its key span and its
// end with the text units' delays (`textAnimDelay` milliseconds per unit
// when the keys span no time, else percent of the span; plus the span once
// more when `animObject` is true). Sums saturate at the 64-bit limits.
struct PresetTimeSpan {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int64_t end = 0;
    friend bool operator==(const PresetTimeSpan&, const PresetTimeSpan&) = default;
};
[[nodiscard]] PresetTimeSpan preset_time_span(const json::Value& preset);

// A freeform (type 11) whose `autoshapeType` in the layout's values is 590
// to 592: it holds no text, so neither text effects nor the text channels
// reach it.
[[nodiscard]] bool is_textless_freeform(const json::Value& element,
                                        const json::Value& layout_values);

// Whether an effect's tracks may run over an element's text: a text, box
// shape, shape or freeform element (not a freeform whose `autoshapeType` is
// 590 to 592) and at least one track of a channel that moves, scales, fades
// or colours the units (rotation and highlight colour alone do not count).
[[nodiscard]] bool supports_text_effects(const json::Value& element,
                                         const json::Value& layout_values,
                                         const json::Value& tracks);

} // namespace kesmo::project
