#pragma once

// How the player document reads members of stored records. Stored values
// come from files unchecked: a member holding null is missing, what is not
// a finite number takes the reader's default, and whole numbers saturate at
// the 64-bit limits instead of overflowing.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>

namespace kesmo::html_export {

using project::finite_number;

// An array of the values, each moved in. (A braced list copies every item,
// and with the item every record below it.)
template <class... Items>
[[nodiscard]] json::Array array_of(Items&&... items) {
    json::Array array;
    array.reserve(sizeof...(Items));
    (array.emplace_back(std::forward<Items>(items)), ...);
    return array;
}

// A copy of the member; null when it is missing (or the value is no object).
[[nodiscard]] inline json::Value copy_member(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr ? *member : json::Value();
}

// Whether the member is the boolean true.
[[nodiscard]] inline bool is_true_member(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr && member->is_true();
}

// The member as a list: nullptr when it is missing or null, "Expected an
// array" when it is something else.
[[nodiscard]] inline Result<const json::Array*> optional_list(const json::Value& object,
                                                              std::string_view key) {
    const json::Value* member = object.find(key);
    if (member == nullptr || member->is_null())
        return nullptr;
    if (!member->is_array())
        return std::unexpected(export_error("Expected an array"));
    return &member->as_array();
}

// A finite number times 10^power, taken from its decimal text so that a
// stored 0.57 gives 57.0 exactly; nothing when the value is no finite
// number or the product leaves the finite doubles.
[[nodiscard]] inline std::optional<double> scaled_number(const json::Value* value, int power) {
    if (!finite_number(value))
        return std::nullopt;
    const double scaled = json::scaled_double_value(value->number_text(), power);
    if (!std::isfinite(scaled))
        return std::nullopt;
    return scaled;
}

[[nodiscard]] inline double number_or(const json::Value* value, double fallback) {
    return finite_number(value).value_or(fallback);
}

// The member times 100 (a stored fraction as a percentage), or the fallback,
// which is not scaled.
[[nodiscard]] inline double percent_or(const json::Value* value, double fallback) {
    return scaled_number(value, 2).value_or(fallback);
}

// The nearest whole number, halves away from zero, within the 64-bit range.
[[nodiscard]] inline std::int64_t saturated_round(double value) {
    constexpr double two_to_63 = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= two_to_63)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -two_to_63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// The whole part (fraction dropped), within the 64-bit range.
[[nodiscard]] inline std::int64_t saturated_truncate(double value) {
    return saturated_round(std::isnan(value) ? 0 : std::trunc(value));
}

} // namespace kesmo::html_export
