#pragma once

// The small checks with which editor operations decide whether rows a page
// built from an older editor state still address what the session shows,
// and whether structured arguments have their shape. All are pure; the
// callers choose the message a failure answers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/app/state/session.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// (element id, across flag, preset id) of one selected effect row.
using EffectTarget = std::array<std::int64_t, 3>;

// The across flag of a row: 1 exactly when its `layer` is "across".
[[nodiscard]] std::int64_t across_flag(const json::Value& row);

// Key rows without an element, and rows of elements not selected, are
// outside; a "scene" row is inside only for the current scene.
[[nodiscard]] bool key_rows_outside_selection(const json::Value* rows,
                                              std::optional<std::int64_t> scene,
                                              std::span<const ElementPair> selection);

// Items without an integer `element_id` are skipped; on the scene layer only
// the current scene's effect rows are inside.
[[nodiscard]] bool items_outside_selection(const json::Value* items,
                                           std::optional<std::int64_t> scene,
                                           std::span<const ElementPair> selection);

// The effect rows among the items whose element is selected, in order.
[[nodiscard]] std::vector<EffectTarget>
collect_preset_targets(const json::Value& items, std::span<const ElementPair> selection);

// The targets without the one the arguments' `element_id`, `layer` and
// `preset_id` name; unchanged when either id is missing.
[[nodiscard]] std::vector<EffectTarget> drop_preset_targets(std::span<const EffectTarget> targets,
                                                            const json::Value& arguments);

// At least two rows of 6 or 7 finite numbers.
[[nodiscard]] bool is_point_rows(const json::Value& value);

// Four finite numbers, the width and height not below 0.
[[nodiscard]] bool is_numeric_rect(const json::Value& value);

// Whether an element's property record lists a keyframe channel or an
// override (nullptr: the record could not be read).
[[nodiscard]] bool keyframes_has_key(const json::Value* record, std::string_view field);
[[nodiscard]] bool overrides_contain(const json::Value* record, const json::Value& field);

// Whether `changes.<key>` is given and differs from the argument `<key>`.
[[nodiscard]] bool member_differs(const json::Value& arguments, std::string_view key);
[[nodiscard]] inline bool index_differs(const json::Value& arguments) {
    return member_differs(arguments, "index");
}
[[nodiscard]] inline bool event_differs(const json::Value& arguments) {
    return member_differs(arguments, "event");
}

// The session's effect rows when they belong to the current scene and its
// shown timeline; else none. Then the same in the editor state's
// `selected_presets` form.
[[nodiscard]] std::vector<EffectTarget> session_effect_targets(const Session& session);
[[nodiscard]] json::Value session_effect_rows(const Session& session);

// Whether `effects` is given and differs from the session's effect rows.
[[nodiscard]] bool effect_rows_changed(const json::Value* effects, const Session& session);

// "key" or "edit", exactly; nothing else.
[[nodiscard]] std::optional<std::string_view> shape_path_action(std::string_view action);

} // namespace kesmo::app
