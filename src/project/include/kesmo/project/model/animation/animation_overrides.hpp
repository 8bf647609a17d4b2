#pragma once

// What a breakpoint layout's animation of an element defines for itself.
//
// An animation's `inherit` list names, despite its key, the items a layout
// overrides: channel codes below 2000 (its own track), 39 (its own playback
// list) and preset ids of 2000 and above (its own version of that preset,
// or its removal of it). The base layout's list stays empty. Readers here
// tolerate repeats and skip anything that is not an integer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The playback list's item in `inherit`.
inline constexpr std::int64_t playback_override_item = 39;
// Preset ids start here, above every channel code.
inline constexpr std::int64_t first_preset_id = 2000;

// What a layout (or, asked for the base layout, every breakpoint layout)
// overrides of one element or the scene, as the timing views show it:
// {element, properties: [names], effects: [ids], playback}. `properties`
// names the overridden channels in channel-table order; `effects` lists
// overridden preset ids that some layout of the timeline still has.
[[nodiscard]] json::Value layout_preset_overrides(const json::Value& timeline, LayoutPair layout,
                                                  bool scene, const json::Value& target_id);

// Puts one item of a layout's animation back to the base layout's state, in
// place. Channels 0/1 and 2/3 go in pairs. A channel the layout does not
// list stays; a listed one takes the base's track (or none), 39 the base's
// playback list. A preset id always takes the base's copy (or goes, when
// the base has none), keeping the layout's row and place in the list, with
// `counts` as its text counts when given. The item then leaves `inherit`.
void restore_animation_override(json::Value& layout_animation, const json::Value& base_animation,
                                std::int64_t item,
                                const std::optional<TextUnits>& counts = std::nullopt);

// The sorted, distinct integer `type` values of a track list (empty for
// anything that is not one).
[[nodiscard]] std::set<std::int64_t> track_channel_set(const json::Value& tracks);

// An element's (or the scene's) overrides in one `respAnims` entry.
struct TrackInheritance {
    bool found = false;
    LayoutPair layout;
    std::set<std::int64_t> inherit;  // integer items of `inherit`
    std::set<std::int64_t> channels; // of its `keyframes`
};
[[nodiscard]] TrackInheritance track_inheritance(const json::Value& layout_entry, bool scene,
                                                 const json::Value& target_id);

// The layout of a `respProps` entry and the units of its text (nothing
// when its `values.text.html` is no text): what a restored preset counts.
struct LayoutTextCounts {
    LayoutPair layout;
    std::optional<TextUnits> counts;
};
[[nodiscard]] LayoutTextCounts layout_text_counts(const json::Value& layout_entry);

// ---------------------------------------------------------------------------
// Preset lists and effect rows, as the effect-row edits read them.

// The integer `effectId`s of two lists, the first list's first.
[[nodiscard]] std::vector<std::int64_t> collect_effect_ids(std::span<const json::Value> first,
                                                           std::span<const json::Value> second);

// The first animation of an `animations` list whose `element_id` equals
// the value (as JSON), or nullptr.
[[nodiscard]] const json::Value* find_by_element_id(std::span<const json::Value> animations,
                                                    const json::Value& element_id);

// Where the first preset with that integer `effectId` lies; `index` is the
// list's length when there is none.
struct EffectPosition {
    bool found = false;
    std::size_t index = 0;
};
[[nodiscard]] EffectPosition find_by_effect_id(std::span<const json::Value> presets,
                                               std::int64_t id);

// How many presets of the row carry one of the ids.
[[nodiscard]] std::size_t count_selected_in_row(std::span<const json::Value> presets,
                                                const std::set<std::int64_t>& ids,
                                                std::int64_t row);

// The greatest integer `effectLayer`, or nothing when no preset has one.
[[nodiscard]] std::optional<std::int64_t> max_effect_layer(std::span<const json::Value> presets);

// The first and the last preset of a row.
[[nodiscard]] std::optional<std::size_t> first_in_row(std::span<const json::Value> presets,
                                                      std::int64_t row);
[[nodiscard]] std::optional<std::size_t> last_in_row(std::span<const json::Value> presets,
                                                     std::int64_t row);

// Moves the presets whose integer `effectId` is selected out of the list
// and onto the end of `taken`, each with `effectLayer` set to the row.
void take_selected_presets(json::Array& presets, const std::set<std::int64_t>& ids,
                           std::int64_t row, json::Array& taken);

// An array of preset ids; anything else, or an item that is no integer,
// fails with "Invalid preset selection".
[[nodiscard]] Result<std::vector<std::int64_t>> read_preset_selection(const json::Value& list);

// The first track at or after `from` whose integer `type` is not the
// channel (a track without one counts as another channel).
[[nodiscard]] std::optional<std::size_t>
next_other_channel_track(std::span<const json::Value> tracks, std::size_t from,
                         std::int64_t channel);

} // namespace kesmo::project
