#pragma once

// The checks of interface values that the property writers share, each with
// its one message. Messages that name bounds write them in plain decimal
// notation, without an exponent and without a fractional part when they are
// whole (0, 100, 0.875, -0.16; the largest finite double with all its
// digits).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/properties/catalogue.hpp>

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

// The stored colour of a colour text "#RRGGBB" or "#AARRGGBB" (either case):
// a value that is not a text fails with "Expected a string", another text
// with "Expected #RRGGBB or #AARRGGBB".
[[nodiscard]] Result<std::int32_t> parse_colour_text(const json::Value& value);

// Nothing when allowed, else "This element does not take " and the name.
[[nodiscard]] Result<void> ensure_element_takes(bool allowed, std::string_view name);

} // namespace kesmo::project
