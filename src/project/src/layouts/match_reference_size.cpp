/*
 * Gives an element the width, height or both of a reference pixel size, in each layout entry that
 * the current layout reaches. For each entry it finds the parent's size, works out the present
 * pixel rectangle and the target, and converts the target to the unit stored for that side. Writes
 * made outside the base layout also mark the side in `inherit`, so the layout keeps it as its own.
 */
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/layouts/match_reference_size.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

#include "layouts/arranged_numbers.hpp"

namespace kesmo::project {

namespace {

// Lets one loop body handle both sides. `target` is filled in even for a side that is not
// requested, and `container` is used for percent units only.
struct Side {
    std::string_view key;
    std::string_view unit_key;
    int slot;
    bool requested;
    double target;    // pixels
    double container; // the container's extent on this side
};

} // namespace

Result<void> match_reference_size(json::Value& element, const ContainerSizes& sizes,
                                  LayoutPair current, std::string_view operation,
                                  PixelSize reference) {
    json::Array* entries = json::array_at(&element, "respProps");
    if (entries == nullptr)
        return fail("Missing element layouts");
    const bool width = operation == "same_width" || operation == "same_size";
    const bool height = operation == "same_height" || operation == "same_size";

    const LayoutReach reach = LayoutReach::from_current(current);
    for (json::Value& entry : *entries) {
        if (!entry.is_object())
            continue;
        const LayoutPair layout = layout_ids(entry);
        if (!reach.reaches(layout))
            continue;
        auto container = sizes.find(layout);
        // A layout without a parent size of its own uses the parent's base layout; the call fails
        // only if that is missing too.
        if (container == sizes.end())
            container = sizes.find(LayoutPair{});
        if (container == sizes.end())
            return fail("Missing parent layout");
        const PixelSize parent = container->second;

        static const json::Value no_path;
        const json::Value* values = entry.find("values");
        const json::Value* path = values != nullptr ? values->find("path") : nullptr;
        const PixelRect now = element_rect_pixels(path != nullptr ? *path : no_path, parent);
        // The side that is not requested keeps its present pixels, which the ratio below needs.
        const double target_width = width ? reference.width : now.width;
        const double target_height = height ? reference.height : now.height;
        if (target_width == now.width && target_height == now.height)
            continue;

        // Only the automatic unit uses this quotient, and it writes 0 instead when the target
        // height is 0.
        const double ratio = target_width / target_height;
        for (const Side& side :
             {Side{"w", "unitW", slot::width, width, target_width, parent.width},
              Side{"h", "unitH", slot::height, height, target_height, parent.height}}) {
            // While the base is edited, another layout keeps a side it has marked as its own.
            if (current.is_base() && !layout.is_base() && values != nullptr &&
                has_inherit_flag(*values, side.slot))
                continue;
            const std::int64_t unit = json::integer_at(path, side.unit_key).value_or(0);
            // A side the operation does not set keeps its stored number,
            // unless it is an aspect ratio, which follows the other side.
            if (!side.requested && unit != unit_code::automatic)
                continue;
            double value = side.target;
            if (unit == unit_code::percent) {
                if (side.container == 0)
                    return fail("Parent has zero size");
                // Percent sides hold a fraction of the parent: 200 pixels in a parent of 800 gives
                // 0.25.
                value = side.target / side.container;
            } else if (unit == unit_code::automatic) {
                // Width over height whichever side is automatic: 300 by 150 stores 2.
                value = target_height == 0 ? 0 : ratio;
            }

            json::Value* record = entry.find("values");
            if (record == nullptr || record->is_null())
                record = &entry.as_object().set("values", json::Object{});
            json::Value* box = KESMO_TRY(arranged::writable_member(*record, "path"));
            // A false result skips the follow-up steps, so the side gets no `inherit` slot.
            if (!KESMO_TRY(arranged::write_number(*box, side.key, value)))
                continue;
            if (side.slot == slot::height)
                take_text_min_height(*record);
            if (!current.is_base())
                KESMO_TRY(add_inherit_slot(*record, side.slot));
            // The first side may have created or replaced these records, so the second side must
            // read its unit and flags from the new ones.
            values = record;
            path = record->find("path");
        }
    }
    return {};
}

} // namespace kesmo::project
