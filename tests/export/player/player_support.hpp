#pragma once

// What the player document tests share: JSON written in the tests as text,
// and one text for each outcome of a conversion, so that a table row can
// name either the exact compact output or the exact message.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export::testing {

// The value of a JSON text the test itself wrote (a parse error fails the
// test and gives null).
inline json::Value json_of(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << (value ? "" : value.error().message) << " in " << text;
    return value ? std::move(*value) : json::Value();
}

// The compact text of a result, or its message; a failure that is not of
// the invalid-data kind says so, since every conversion failure is.
inline std::string outcome(const Result<json::Value>& result) {
    if (result)
        return json::write_compact(*result);
    if (result.error().kind != ErrorKind::invalid_data)
        return "(not invalid data) " + result.error().message;
    return result.error().message;
}

// The same for a list of records.
inline std::string outcome(const Result<json::Array>& result) {
    if (!result)
        return outcome(Result<json::Value>(std::unexpected(result.error())));
    return json::write_compact(json::Value(*result));
}

// The same for a result that may be nothing ("nothing").
inline std::string outcome(const Result<std::optional<json::Value>>& result) {
    if (!result)
        return outcome(Result<json::Value>(std::unexpected(result.error())));
    if (!*result)
        return "nothing";
    return json::write_compact(**result);
}

} // namespace kesmo::html_export::testing
