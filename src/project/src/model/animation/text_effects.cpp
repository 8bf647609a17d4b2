/*
 * Measures text and works out how long an effect lasts when it is spread over words or letters.
 * `count_text_units` counts the units in HTML, while `text_unit_count` reads the count already
 * stored in a preset, and `preset_time_span` turns that count into an end time.
 * `supports_text_effects` decides from the element's type, shape and channels whether such effects
 * apply at all.
 */
#include <algorithm>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/html/html_fragment.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/records/saturating.hpp>
#include <kesmo/project/records/shape_library.hpp>
#include <kesmo/text/segments.hpp>

namespace kesmo::project {

namespace {

// The accepted codes have gaps: 4, 5, 11 and 24, for instance, are refused.
bool is_text_unit_channel(std::int64_t code) {
    return (code >= 0 && code <= 3) || (code >= 6 && code <= 10) || (code >= 12 && code <= 15) ||
           code == 23 || code == 25 || code == 26 || (code >= 83 && code <= 89);
}

} // namespace

// Each text node is split on its own, so a word that runs across markup counts twice:
// `ab<b>cd</b>` has 2 words and 4 letters. A grapheme cluster counts as one letter, so a letter
// with a combining accent is not counted as two.
TextUnits count_text_units(std::string_view html) {
    TextUnits units;
    HtmlFragment::parse(html).for_each_text([&](std::string_view node_text) {
        for (std::string_view word : text::white_space_words(node_text)) {
            ++units.words;
            units.letters += text::grapheme_cluster_count(word);
        }
    });
    return units;
}

// The view points into `layout_entry` and must not outlive it.
std::optional<std::string_view> element_text_html(const json::Value& layout_entry) {
    const json::Value* html = layout_entry.at_pointer("/values/text/html");
    if (html == nullptr || !html->is_string())
        return std::nullopt;
    return html->as_string();
}

std::uint64_t text_unit_count(const json::Value& preset) {
    std::optional<std::int64_t> mode = json::integer_at(preset.find("effectOptions"), "textAnim");
    std::string_view member;
    if (mode == 2)
        member = "wordCount";
    else if (mode == 1)
        member = "letterCount";
    else
        return 0;
    std::int64_t count = json::integer_at(preset, member).value_or(0);
    // A negative count becomes 0; the cast alone would make it huge.
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

void widen_key_span(KeySpan& span, std::int64_t time) {
    span.min = std::min(span.min, time);
    span.max = std::max(span.max, time);
}

KeySpan preset_key_span(const json::Value& preset) {
    static const json::Value none;
    const json::Value* tracks = preset.find("keyframes");
    auto range = key_time_range(tracks != nullptr ? *tracks : none);
    return range ? KeySpan{range->first, range->second} : KeySpan{};
}

// The last unit starts units - 1 delays after the first. Keys from 0 to 200, 5 units and a delay
// of 10 give 20 per unit, so 4 * 20 = 80 extra and an end of 280. A true `animObject` adds one
// more duration, giving 480. `duration` itself stays 200.
PresetTimeSpan preset_time_span(const json::Value& preset) {
    const KeySpan keys = preset_key_span(preset);
    PresetTimeSpan span{keys.min, saturating::sub(keys.max, keys.min), keys.max};
    const std::uint64_t units = text_unit_count(preset);
    // Returning here also keeps the unsigned `units - 1` from wrapping around.
    if (units == 0)
        return span;
    const json::Value* options = preset.find("effectOptions");
    const double delay = json::number_at(options, "textAnimDelay").value_or(0);
    // The delay is a percentage of the duration, but is taken as a plain time when the duration is
    // 0.
    const double per_unit =
        span.duration == 0 ? delay : delay / 100 * static_cast<double>(span.duration);
    std::int64_t extra = saturating::truncated(static_cast<double>(units - 1) * per_unit);
    const json::Value* whole = json::member_at(options, "animObject");
    if (whole != nullptr && whole->is_true())
        extra = saturating::add(extra, span.duration);
    span.end = saturating::add(keys.max, extra);
    return span;
}

bool is_textless_freeform(const json::Value& element, const json::Value& layout_values) {
    if (json::integer_at(element, "type") != 11)
        return false;
    return is_outline_shape(layout_values);
}

// One channel accepted by `is_text_unit_channel` is enough; the others may be of any type.
bool supports_text_effects(const json::Value& element, const json::Value& layout_values,
                           const json::Value& tracks) {
    const std::optional<std::int64_t> type = json::integer_at(element, "type");
    if (type != 4 && type != 5 && type != 9 && type != 11)
        return false;
    if (is_textless_freeform(element, layout_values))
        return false;
    if (!tracks.is_array() || tracks.as_array().empty())
        return false;
    return std::any_of(tracks.as_array().begin(), tracks.as_array().end(),
                       [](const json::Value& track) {
                           std::optional<std::int64_t> code = json::integer_at(track, "type");
                           return code && is_text_unit_channel(*code);
                       });
}

} // namespace kesmo::project
