#pragma once

// Writing an element's box, `values.path` in each layout. Stored form:
//   `l`, `t`, `w`, `h`, each with a unit code: 0 px, 1 percent (a fraction
//     of the parent on that axis), 2 auto (w or h only; the value is then
//     the aspect ratio w / h);
//   `coordinateType`, the pin: 0 top_left, 1 top_right, 2 bottom_right,
//     3 bottom_left; pins 1-2 measure `l` from the right, 2-3 `t` from the
//     bottom.
// A user who switches a unit or a pin expects the element not to jump, so
// both writers convert the stored numbers to keep it where it is on stage,
// except for what the change itself sets.

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// x, y, width, height in member-index order (0-3); even index means the
// horizontal axis.
struct BoxMemberKeys {
    std::string_view name;     // interface name
    std::string_view key;      // member of `path`
    std::string_view unit_key; // its unit member
    int slot;                  // override slot
};
inline constexpr std::array<BoxMemberKeys, 4> box_members{{
    {"x", keys::path::l, keys::path::unit_x, slot::x},
    {"y", keys::path::t, keys::path::unit_y, slot::y},
    {"width", keys::path::w, keys::path::unit_w, slot::width},
    {"height", keys::path::h, keys::path::unit_h, slot::height},
}};

// A point of a timeline at which values are sampled.
struct Playhead {
    const json::Value& timeline;
    std::uint32_t time_ms = 0;
    ElementLayer layer = ElementLayer::Main;
};

// Layout values by layout pair.
using LayoutValues = std::map<LayoutPair, json::Value>;

// Each layout's `values` copied out of `respProps`, before any write changes
// them; a layout listed twice keeps its first entry. Without a non-empty
// `respProps` array the record itself stands under (0, 0).
[[nodiscard]] LayoutValues layout_values_snapshot(const json::Value& element);

// The snapshot's values of every layout as sampled at the playhead.
[[nodiscard]] LayoutValues values_at_playhead(const json::Value& element,
                                              const LayoutValues& snapshot,
                                              const Playhead& playhead);

// `inner` grown by the border on both sides. Style 0 (or a `border.style`
// that is no integer) adds nothing; a missing or infinite width counts 1.
[[nodiscard]] PixelSize outer_box_size(const json::Value& values, PixelSize inner);

// On axis 0 (horizontal) or 1 (vertical): pixels from the bordered box's far
// edge to the parent's far edge, which is its offset once pinned to the
// opposite side.
[[nodiscard]] double path_box_offset(const json::Value& values, PixelSize parent, int axis);

// Replaces a stored value unless it equals the new one or both are numbers
// less than 1e-10 apart; then the stored text stays as it is, so rewriting
// an unchanged value never changes the manifest.
void set_if_changed(json::Value& stored, json::Value replacement);

// What the geometry writer needs of one property change, taken once before
// any layout is written.
struct BoxChange {
    const LayoutValues& snapshot;
    const LayoutValues& at_playhead; // empty without a playhead
    const ContainerSizes& parent_sizes;
    const json::Value& change; // the change in interface names
    // The unit codes the change sets, by member index.
    std::array<std::optional<std::int64_t>, 4> new_units{};
    // Values derived for one side by the size coupling, per layout.
    std::optional<int> derived_member;
    std::map<LayoutPair, double> derived;
};

// Writes box member `member` (0-3) into one layout's values. Bounds: x and y
// any finite number, width and height from 0 to the largest finite double.
// Messages: "Width and height cannot both be automatic", "An automatic size
// follows the other side", "Expected a number between ...", "The parent has
// no dimension for this percentage".
[[nodiscard]] Result<void> set_box_member(int member, const BoxChange& change, json::Value& values,
                                          LayoutPair layout);

// What the pin writer needs of one property change.
struct PinChange {
    std::int64_t pin = 0;
    const LayoutValues& snapshot;
    const LayoutValues& at_playhead;
    const ContainerSizes& parent_sizes;
    const json::Value& change;
    LayoutPair current;
};

// Changes one layout's pin; an offset that now counts from the other edge is
// recomputed so the element stays put, unless the change sets that offset
// itself. Messages: "The parent has no dimension for this percentage",
// "Invalid inheritance flags".
[[nodiscard]] Result<void> set_pin(const PinChange& change, json::Value& values, LayoutPair layout);

} // namespace kesmo::project
