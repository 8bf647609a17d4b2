/*
 * Turns JSON values into typed results or into error messages that name what was expected. The
 * range checks format their limits with bound_text only after a check has failed, and
 * parse_colour_text builds on expect_string, so a value of the wrong type fails there before the
 * colour is parsed.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include <kesmo/project/records/colour.hpp>
#include <kesmo/project/records/value_checks.hpp>

namespace kesmo::project {

std::string bound_text(double bound) {
    if (bound == std::trunc(bound)) {
        // Whole bounds are exact integers; print every digit.
        char digits[400];
        // The largest double has 309 digits before the point, so 400 characters hold any whole
        // bound.
        std::snprintf(digits, sizeof digits, "%.0f", bound);
        return digits;
    }
    char digits[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double:
    // 0.1 gives "0.1".
    auto written = std::to_chars(digits, digits + sizeof digits, bound, std::chars_format::fixed);
    return std::string(digits, written.ptr);
}

Result<std::string_view> expect_string(const json::Value& value) {
    if (!value.is_string())
        return fail("Expected a string");
    return std::string_view(value.as_string());
}

Result<bool> expect_boolean(const json::Value& value) {
    if (!value.is_bool())
        return fail("Expected a boolean");
    return value.as_bool();
}

Result<double> expect_number_between(const json::Value& value, double low, double high) {
    // Both limits are inclusive. The isfinite test still refuses infinity when a limit is itself
    // infinite.
    if (auto number = value.as_double();
        number && std::isfinite(*number) && low <= *number && *number <= high)
        return *number;
    return fail("Expected a number between " + bound_text(low) + " and " + bound_text(high));
}

Result<std::int64_t> expect_integer_between(const json::Value& value, double low, double high) {
    if (auto integer = value.as_integer();
        integer && low <= static_cast<double>(*integer) && static_cast<double>(*integer) <= high)
        return *integer;
    return fail("Expected an integer between " + bound_text(low) + " and " + bound_text(high));
}

Result<std::size_t> expect_one_of(const json::Value& value, LabelList labels) {
    // A value that is no string gets the same message as an unknown label; success yields the
    // label's position in the list, not its text.
    if (value.is_string())
        if (auto index = label_index(labels, value.as_string()))
            return *index;
    std::string message = "Expected one of ";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i != 0)
            message += ", ";
        message += labels[i];
    }
    return fail(std::move(message));
}

Result<std::int32_t> parse_colour_text(const json::Value& value) {
    auto text = KESMO_TRY(expect_string(value));
    return colour_from_text(text);
}

Result<void> ensure_element_takes(bool allowed, std::string_view name) {
    if (!allowed)
        return fail("This element does not take " + std::string(name));
    return {};
}

} // namespace kesmo::project
