#pragma once

// Value checks shared by the property writers, so a wrong value gets the
// same message whichever property it was meant for. Bounds in messages are
// plain decimals a user can read: no exponent, no ".0" on whole numbers
// (0, 100, 0.875, -0.16; the largest double spelled out in full).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/catalogue.hpp>

namespace kesmo::project {

// A bound as the messages write it.
[[nodiscard]] std::string bound_text(double bound);

// The text of a string value; anything else fails with "Expected a string".
[[nodiscard]] Result<std::string_view> expect_string(const json::Value& value);

// A boolean value; anything else fails with "Expected a boolean".
[[nodiscard]] Result<bool> expect_boolean(const json::Value& value);

// A finite number with low <= number <= high; anything else fails with
// "Expected a number between <low> and <high>".
[[nodiscard]] Result<double> expect_number_between(const json::Value& value, double low,
                                                   double high);

// An integer (integer text within signed 64 bits) with low <= integer <=
// high; anything else fails with "Expected an integer between <low> and
// <high>".
[[nodiscard]] Result<std::int64_t> expect_integer_between(const json::Value& value, double low,
                                                          double high);

// The index of the label that equals the text value byte for byte; anything
// else fails with "Expected one of " and every label joined by ", ".
[[nodiscard]] Result<std::size_t> expect_one_of(const json::Value& value, LabelList labels);

// The stored colour of "#RRGGBB" or "#AARRGGBB" (either case). Fails with
// "Expected a string" for a non-string, "Expected #RRGGBB or #AARRGGBB" for
// any other text.
[[nodiscard]] Result<std::int32_t> parse_colour_text(const json::Value& value);

// Fails with "This element does not take " and `name` unless `allowed`.
[[nodiscard]] Result<void> ensure_element_takes(bool allowed, std::string_view name);

} // namespace kesmo::project
