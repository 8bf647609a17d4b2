#pragma once

// The effect presets the program ships (four categories: "Entrance",
// "Emphasis", "Exit", "Motion Paths") and the one effect list that joins
// them with the user's custom effects. The catalogue is built-in data,
// loaded on first use by whichever thread asks first and never changed;
// every list borrows from it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The catalogue's category entries ({`category`, `bitmap`, `effects`}), in
// catalogue order; empty when the data has no `presets` array.
[[nodiscard]] const json::Array& shipped_presets();

// How often this process has parsed the catalogue (at most once).
[[nodiscard]] std::size_t preset_catalog_loads();

// One effect of the effect list. `effect` points into the catalogue or into
// the caller's custom entries, which must outlive the list.
struct PresetEffectEntry {
    std::string label;                    // "Entrance/Fade": category, "/", name
    std::optional<std::string> custom_id; // custom effects only: "@profile/..."
    std::string category;
    const json::Value* effect = nullptr;

    [[nodiscard]] bool is_custom() const { return custom_id.has_value(); }
};

// The shipped effects and then the custom ones, grouped by category name in
// order of first appearance (shipped categories first), each group in entry
// order. `custom` holds category entries of the catalogue's form whose
// effects may carry a string `profile_id`; a custom effect's id is
// "@profile/" and that id, else "@profile/<entry index>/<effect index>".
// Entries without a string `category` and effects without a string `name`
// are left out.
[[nodiscard]] std::vector<PresetEffectEntry> build_effect_list(const json::Array& custom);

} // namespace kesmo::project
