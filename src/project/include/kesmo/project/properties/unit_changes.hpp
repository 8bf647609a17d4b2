#pragma once

// Changes that switch only the unit of a corner, clip or crop length
// ({"corner": {"top_left": {"unit": "percent"}}}). The property writers need
// a value, so these are taken out of a change and applied after it.

#include <cstdint>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/catalogue.hpp>

namespace kesmo::project {

// One unit-only entry, with its place from the catalogue.
struct UnitChange {
    std::string_view container; // `corner`, `clip`, or empty for the crop members
    std::string_view key;       // the document key (`tl`, `rt`, `bgImgX`, ...)
    std::string_view unit_key;  // its unit member (`unitTL`, `urt`, `bgImgXUnit`, ...)
    int channel_type = 0;
    LengthUnit unit = LengthUnit::Px;
    friend bool operator==(const UnitChange&, const UnitChange&) = default;
};

// Whether a value is an object with a member `unit` and no member `value`.
[[nodiscard]] bool is_unit_only_value(const json::Value& value);

// Takes the unit-only entries out of the `corner`, `clip` and `crop` groups
// of a change (an object of interface names, edited in place; a group left
// empty goes too), in that group order and by name within a group. Fails
// with "This element does not take corner" (not a Div) or "... crop" (not
// an Image) whenever such a group is present, "Unknown property " + group +
// "." + name for an entry that is no length, and "Expected one of px,
// percent" for another unit; entries taken before a failure stay out.
[[nodiscard]] Result<std::vector<UnitChange>> take_unit_changes(json::Value& change,
                                                                std::int64_t type_code);

} // namespace kesmo::project
