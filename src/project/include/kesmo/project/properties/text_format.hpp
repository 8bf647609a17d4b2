#pragma once

// What a text edited on the stage does to its element: the rich text and
// its ten formats become property changes of the layouts the responsive
// rules reach, the measured box height lands beside them, the element's
// text effects take the new word and letter counts, and the timeline's
// duration follows its content. Also decides which changes take a key at
// the editor's time. Works on a parsed scene; canvas_text.hpp drives it.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animated_values.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Channel codes of the text properties the stage sets.
namespace text_channel {
inline constexpr std::int64_t html = 61;
inline constexpr std::int64_t bold = 52;
inline constexpr std::int64_t italic = 53;
inline constexpr std::int64_t underline = 54;
inline constexpr std::int64_t strikeout = 55;
inline constexpr std::int64_t font_size = 25;
inline constexpr std::int64_t font_family = 51;
inline constexpr std::int64_t color = 23;
inline constexpr std::int64_t highlight_color = 24;
inline constexpr std::int64_t word_space = 27;
inline constexpr std::int64_t letter_space = 26;
inline constexpr std::int64_t box_height = 5; // what the measured fit changes
} // namespace text_channel

// One text property a stage edit sets.
struct TextPropertyChange {
    std::int64_t code = 0;
    std::string_view key; // member of a layout's `values.text`
    json::Value value;    // what is written
};

// The eleven changes, in the order of the codes above (html first, letter
// spacing last), from the 18 parameter values of the stage's formatting
// command, each already of its parameter's type: [element, layer], html,
// bold, italic, underline, strikeout, font size (integer or null), font
// family, text colour red, green, blue, alpha, highlight colour red, green,
// blue, alpha, word spacing, letter spacing (integers or null; null spacing
// is 0). Fails with "Invalid text color", or with "Invalid Canvas text
// parameters" for another number of values.
[[nodiscard]] Result<std::vector<TextPropertyChange>>
text_property_changes(std::span<const json::Value> params);

// Red, green, blue and alpha, each an integer from 0 to 255, as the stored
// colour: alpha × 2^24 + red × 2^16 + green × 2^8 + blue read as a signed
// 32-bit integer (opaque red -65536). Fails with "Invalid text color".
[[nodiscard]] Result<std::int32_t> read_text_color(std::span<const json::Value> components);

// The text box the stage measured; numbers as sent.
struct TextFit {
    std::optional<json::Value> height;     // finite, 0 or more
    std::optional<json::Value> min_height; // finite and 0 or more, or -1 to remove it
};

// Whether a record's `textFit` (nullptr when it has none) cannot apply: it
// is present, null included, and is no object or the element is no text
// (type 4).
[[nodiscard]] bool is_invalid_fit_target(const json::Value* text_fit, const json::Value& element);

// `height` or `minHeight` of a fit object: nothing when absent, else a
// finite number of 0 or more (for `minHeight` also exactly -1). Anything
// else fails with "Invalid measured text box height".
[[nodiscard]] Result<std::optional<json::Value>> read_measured_length(const json::Value& text_fit,
                                                                      std::string_view key);

// The record's fit: nothing without one; fails with "Invalid text fit
// target" or read_measured_length's message.
[[nodiscard]] Result<std::optional<TextFit>> read_text_fit(const json::Value* text_fit,
                                                           const json::Value& element);

// (`hLayoutId`, `vLayoutId`) of an object, each the integer when it is above
// 0, else 0. Stricter than layout_ids, which keeps any integer: a stage
// record or an entry with a negative id counts as the base layout here.
[[nodiscard]] LayoutPair layout_pair_of(const json::Value& object);

// The layout a text edit goes to: (`hCurrentId`, `vCurrentId`) of the
// document's `layoutBreakpoints` by the same rule when `responsiveMode` is
// true, else the base layout.
[[nodiscard]] LayoutPair current_text_layout(const json::Value& layout_breakpoints);

// Channel codes a text edit changed.
using ChangedCodes = std::set<std::int64_t>;

struct TextLayoutEdit {
    std::span<const TextPropertyChange> changes;
    const std::optional<TextFit>& fit;
    LayoutPair current;
    bool responsive_mode = false;
};

// Writes the fit and the changes into the element's `respProps`, entry by
// entry. Responsive mode on, only the current entry is written, and a
// change there that is no base layout lists its code in that entry's
// `inherit`; off, every entry is, except for codes its own `inherit` lists
// (the current entry always). A value is written only where it differs (an
// absent value counts as false, 0 and null), so a repeated edit writes
// nothing. The fit leaves a height that is not in pixels (`unitH` another
// integer than 0) alone. Entries that are no object, or whose `values` is
// neither an object nor null, are passed over. Fails with "Missing text
// layout" (no `respProps` array) or "The active text layout is missing"
// before writing anything.
[[nodiscard]] Result<ChangedCodes> write_text_layouts(json::Value& element,
                                                      const TextLayoutEdit& edit);

// After a change of the html text: in the scene's current timeline, the
// element's animation entries (those of the current layout only, with
// responsive mode on) give every effect preset the new counts, and the
// timeline's `duration` follows its content end when it equalled the old
// end or the new end passes it. Nothing happens when `html_changed` is
// false or the scene has no current timeline.
void update_text_effect_counts(json::Value& scene, std::int64_t element_id, LayoutPair current,
                               bool responsive_mode, TextUnits counts, bool html_changed);

// Whether the change of a code needs a key at the editor's time. Where the
// animation gives the code a value then, the change needs one when its
// value differs from that value (colours as 32-bit integers; other numbers
// against the animated value rounded half away from zero); elsewhere when
// the code changed. False for a code that is none of the eleven.
[[nodiscard]] bool property_needs_key(std::span<const TextPropertyChange> changes,
                                      const AnimatedValues& animated, const ChangedCodes& changed,
                                      std::int64_t code);

} // namespace kesmo::project
