#pragma once

// Reading the results of the image reduction in tests: what a call made, and
// why a call made nothing.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/error.hpp>

namespace kesmo::html_export::testing {

// What a call made; a failure is reported with its reason and gives nothing.
template <class T>
std::optional<T> made(Result<std::optional<T>> result) {
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(*result) : std::nullopt;
}

// Expects a call to have made nothing: with an empty reason, because nothing
// applied; else failing with the reason, or with a message that begins with
// it when it ends in ": " (the codec's own words follow).
template <class T>
void expect_nothing(const Result<T>& result, const std::string& reason) {
    if (reason.empty()) {
        ASSERT_TRUE(result) << result.error().message;
        if constexpr (requires { result->has_value(); }) {
            EXPECT_FALSE(result->has_value());
        }
        return;
    }
    ASSERT_FALSE(result);
    const std::string& message = result.error().message;
    if (reason.ends_with(": ")) {
        EXPECT_TRUE(message.starts_with(reason) && message.size() > reason.size()) << message;
    } else {
        EXPECT_EQ(message, reason);
    }
}

} // namespace kesmo::html_export::testing
