#pragma once

// Small JSON helpers of the project tests.

#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

namespace kesmo::project::testing {

// A value from a JSON text; a text that does not parse fails the test.
inline json::Value parse(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error().message);
    return value ? std::move(*value) : json::Value();
}

// The compact text of a value, for readable comparisons.
inline std::string text_of(const json::Value& value) {
    return json::write_compact(value);
}

// The compact text of a JSON text, so that tests compare a value with a
// readable expectation written in any spacing.
inline std::string compact(std::string_view text) {
    return json::write_compact(parse(text));
}

} // namespace kesmo::project::testing
