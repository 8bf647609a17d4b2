#pragma once

// Element box geometry. Every layout places an element by the box
// `values.path`: `l` and `t` measured from the anchored edges of the parent,
// `w` and `h`, a unit code for each (0 pixels, 1 percent as a fraction of the
// parent's extent on its axis, 2 automatic for width and height: the aspect
// ratio width / height) and the pin `coordinateType` (0 top_left, 1
// top_right, 2 bottom_right, 3 bottom_left). `l` counts from the parent's
// right edge for pins 1 and 2, `t` from its bottom edge for pins 2 and 3.
//
// The two writers change one layout's box for a property change: the
// geometry writer stores x, y, width or height converting between units so
// that the element keeps its place and size unless the change says
// otherwise; the pin writer moves the anchor corner and rewrites the
// position so that the element stays in place.

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/layouts/element_rect.hpp>
#include <kesmo/project/properties/element_record.hpp>
#include <kesmo/project/properties/overrides.hpp>
#include <kesmo/project/timelines/animation_tracks.hpp>

namespace kesmo::project {

// The box members x, y, width and height by index; even indexes are
// horizontal, odd ones vertical.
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

// Copies of the `values` of every entry of the element's `respProps` (the
// first entry of a pair wins); an element whose `respProps` is missing, not
// an array or empty gives its own record under (0, 0).
[[nodiscard]] LayoutValues layout_values_snapshot(const json::Value& element);

// The snapshot's values of every layout as sampled at the playhead.
[[nodiscard]] LayoutValues values_at_playhead(const json::Value& element,
                                              const LayoutValues& snapshot,
                                              const Playhead& playhead);

// The box size with the border around it: each side grows by 2 x
// `border.width` when `border.style` is an integer other than 0 (by 2 when
// that width is not a finite number), else by nothing.
[[nodiscard]] PixelSize outer_box_size(const json::Value& values, PixelSize inner);

// The distance in pixels between the far edge of the box (with its border)
// and the parent's far edge on an axis (0 horizontal, 1 vertical): where the
// box would be if it were anchored at the opposite edge.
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

// Stores box member `member` (0 to 3) in one layout's values. Messages:
// "Width and height cannot both be automatic", "An automatic size follows
// the other side", "Expected a number between ..." (x and y: any finite
// number; width and height: 0 to the largest finite double), "The parent has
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

// Moves one layout's pin, keeping the element in place: a position whose
// anchored edge changes is measured from the new edge, unless the change
// gives that position for this layout. Messages: "The parent has no
// dimension for this percentage", "Invalid inheritance flags".
[[nodiscard]] Result<void> set_pin(const PinChange& change, json::Value& values, LayoutPair layout);

} // namespace kesmo::project
