#pragma once

// Which properties a breakpoint layout sets for itself. A layout's `inherit`
// list holds slots (a property's channel type; fixed slots for the box and
// the pin), and the pages name the same properties by override names; this
// module translates between the two and reads the lists.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// A (horizontal, vertical) layout id pair; (0, 0) is the base layout.
struct LayoutPair {
    std::int64_t horizontal = 0;
    std::int64_t vertical = 0;

    [[nodiscard]] constexpr bool is_base() const { return horizontal == 0 && vertical == 0; }
    friend constexpr bool operator==(const LayoutPair&, const LayoutPair&) = default;
    // By horizontal id, then vertical id: the order of maps keyed by layout.
    friend constexpr auto operator<=>(const LayoutPair&, const LayoutPair&) = default;
};

// An entry's (`hLayoutId`, `vLayoutId`); a member that is absent or no
// integer reads as 0. The one reading of layout ids: every walk over
// `respProps` or `respAnims` uses it, so they all agree on bad entries.
[[nodiscard]] LayoutPair layout_ids(const json::Value& entry);

// The same pair when both ids are integers, else nothing: the lookups that
// match an entry to a pair (and the lists of an element's layouts) pass
// over an entry whose ids are not integers instead of taking it for the
// base layout.
[[nodiscard]] std::optional<LayoutPair> integer_layout_ids(const json::Value& entry);

// integer_layout_ids of an entry that must have both ids; else "Expected
// integer hLayoutId" (or vLayoutId).
[[nodiscard]] Result<LayoutPair> required_layout_ids(const json::Value& entry);

// The first `respProps` / `respAnims` entry for `layout`; null when none
// matches or `entries` is no array.
[[nodiscard]] const json::Value* layout_entry(const json::Value* entries, LayoutPair layout);

// Fixed slots of the overridable properties that are not catalogue properties.
namespace slot {
inline constexpr int x = 0;
inline constexpr int y = 2;
inline constexpr int width = 4;
inline constexpr int height = 5;
inline constexpr int location = 6; // stands in for translate_x and translate_y
inline constexpr int translate_x = 84;
inline constexpr int translate_y = 85;
inline constexpr int pin = 40;
} // namespace slot

// A box member of `values.path`.
struct BoxMember {
    int index = 0;             // 0 x, 1 y, 2 width, 3 height
    std::string_view key;      // `l`, `t`, `w`, `h`
    std::string_view unit_key; // `unitX`, `unitY`, `unitW`, `unitH`
    friend constexpr bool operator==(const BoxMember&, const BoxMember&) = default;
};

// The anchor corner of the box (`path.coordinateType`).
struct PinMember {
    friend constexpr bool operator==(const PinMember&, const PinMember&) = default;
};

// A member of `values` whose slot is its channel type.
struct OverrideProperty {
    int channel_type = 0;
    std::string_view container; // empty for a top-level member of `values`
    std::string_view key;
    std::string_view unit_key; // UnitLength properties only, else empty
    friend constexpr bool operator==(const OverrideProperty&, const OverrideProperty&) = default;
};

// What one override name stands for.
using OverrideTarget = std::variant<BoxMember, PinMember, OverrideProperty>;

// The target of an override name: "x", "y", "width", "height", "pin",
// "text_html", "perspective_x", "perspective_y", "perspective_z",
// "background.fill" (the whole `background`), "shape_adjustments", or a
// catalogue property path (group, ".", name; an ungrouped name alone) other
// than the members of `background`. Nothing for any other name.
[[nodiscard]] std::optional<OverrideTarget> override_property_keys(std::string_view name);

// The slot of a target: box members 0, 2, 4, 5; the pin 40; a property its
// channel type.
[[nodiscard]] int override_inherit_slot(const OverrideTarget& target);

// Whether `inherit` names the slot; the location slot 6 also covers the
// translate slots 84 and 85. No `inherit` array: false.
[[nodiscard]] bool has_inherit_flag(const json::Value& values, int slot);

// Which layout entries property_overridden_in_layout looks at.
enum class OverrideScope {
    AnyLayout,   // all entries but the base layout's
    GivenLayout, // the entry of the given pair only, never the base layout
};

// Whether an override name has a target whose slot one of the selected
// entries of `layout_entries` (an element's `respProps`; anything but an
// array has none) flags in its `values`. Unknown names and no selected entry
// answer false.
[[nodiscard]] bool property_overridden_in_layout(const json::Value& layout_entries,
                                                 OverrideScope scope, LayoutPair layout,
                                                 std::string_view name);

} // namespace kesmo::project
