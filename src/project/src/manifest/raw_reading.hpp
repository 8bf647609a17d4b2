#pragma once

// Lenient raw reading of manifest text for the indexes: a value that does not
// read as the container asked for counts as missing, never as an error.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <kesmo/project/json.hpp>

namespace kesmo::project::detail {

// The members of the object at a span; nothing when it is not one.
[[nodiscard]] std::optional<json::RawObject> lenient_object(std::string_view text,
                                                            std::optional<json::Span> span);

// The elements of the array at a span; empty when it is not one.
[[nodiscard]] std::vector<json::Span> lenient_array(std::string_view text,
                                                    std::optional<json::Span> span);

// A member's span, or nothing.
[[nodiscard]] std::optional<json::Span> member_span(const std::optional<json::RawObject>& object,
                                                    std::string_view name);

// The value of an integer text at a span (digits with an optional sign, in
// the signed 64-bit range); nothing for anything else.
[[nodiscard]] std::optional<std::int64_t> raw_integer(std::string_view text,
                                                      std::optional<json::Span> span);

// True when the value at the span is a JSON number.
[[nodiscard]] bool is_raw_number(std::string_view text, std::optional<json::Span> span);

} // namespace kesmo::project::detail
