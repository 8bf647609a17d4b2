#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

namespace kesmo::json::testing {

// A text the test knows to be JSON, read as a tree.
inline Value read(std::string_view text) {
    auto value = parse(text);
    EXPECT_TRUE(value) << value.error().message;
    return value ? *value : Value();
}

} // namespace kesmo::json::testing
