#pragma once

// Which of an element's responsive layouts a write reaches. Editing the base
// layout (0, 0) should carry over to every layout that has not been tuned by
// hand, while a tuned layout must keep its own value, so:
//   - base layout: itself plus every entry whose `values.inherit` does not
//     name the slot;
//   - any other layout: itself only, and once its values differ it names the
//     slot in `inherit`, so later base edits leave it alone.
// Without a `respProps` array the element record is its only layout.

#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

inline constexpr std::string_view missing_layout_message = "Missing current element layout";

// Marks a slot (a channel code or a preset id) as the layout's own in
// `inherit` (created when missing or null; never listed twice). Fails with
// `message` when `inherit` is another kind. The values must be an object.
[[nodiscard]] Result<void> add_inherit_slot(json::Value& values, std::int64_t slot,
                                            std::string_view message = "Invalid inheritance flags");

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

// Runs `writer(json::Value& values, LayoutPair layout) -> Result<void>` on
// each layout the slot reaches (see above) and marks the slot in a non-base
// current layout the writer changed. Fails with "Missing current element
// layout" before writing anything when `respProps` is an array with no entry
// for `current`, or with the writer's or add_inherit_slot's message; writes
// made before such a failure stay.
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
