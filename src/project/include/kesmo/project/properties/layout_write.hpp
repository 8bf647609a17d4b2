#pragma once

// The layout write rule. An element holds one layout entry per responsive
// layout in `respProps`; every write of one property slot decides here which
// entries receive it:
//   - the entry of the current layout is always written;
//   - in the base layout (0, 0), every other entry that does not keep the
//     slot as its own (does not list it in `values.inherit`) is written too;
//   - in another layout, that layout alone is written, and when its values
//     changed it lists the slot from then on.
// An element without a `respProps` array is one layout: the record itself.

#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/properties/overrides.hpp>

namespace kesmo::project {

inline constexpr std::string_view missing_layout_message = "Missing current element layout";

// Lists a slot in a layout's `inherit`: a missing or null `inherit` becomes
// an empty array, and the slot is appended unless the array already holds
// it. Fails with "Invalid inheritance flags" when `inherit` is something
// else. The values must be an object.
[[nodiscard]] Result<void> add_inherit_slot(json::Value& values, int slot);

namespace layout_write_detail {
struct Target {
    json::Value* values;
    LayoutPair layout;
    bool tracks_slot; // a non-base current layout that does not list the slot yet
};
// The layouts the rule selects, in `respProps` order, or the element itself
// under (0, 0). A missing or null `values` of a selected entry becomes an
// empty object; an entry whose `values` is another kind is passed over.
[[nodiscard]] Result<std::vector<Target>> select(json::Value& element, LayoutPair current,
                                                 int slot);
} // namespace layout_write_detail

// Applies `writer(json::Value& values, LayoutPair layout) -> Result<void>` to
// every layout the rule selects for the slot, and lists the slot in a
// non-base current layout whose values the writer changed. Fails with
// "Missing current element layout" when `respProps` is an array without an
// entry of the current layout (nothing is written), with the writer's
// message, or with that of add_inherit_slot; writes made before a failure
// stay.
template <class Writer>
[[nodiscard]] Result<void> current_element_layout(json::Value& element, LayoutPair current,
                                                  int slot, Writer&& writer) {
    auto targets = KESMO_TRY(layout_write_detail::select(element, current, slot));
    for (const auto& target : targets) {
        if (!target.tracks_slot) {
            KESMO_TRY(writer(*target.values, target.layout));
            continue;
        }
        const json::Value before = *target.values;
        KESMO_TRY(writer(*target.values, target.layout));
        if (*target.values != before)
            KESMO_TRY(add_inherit_slot(*target.values, slot));
    }
    return {};
}

} // namespace kesmo::project
