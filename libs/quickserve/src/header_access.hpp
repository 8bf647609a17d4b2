#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <quickserve/quickserve.hpp>

namespace quickserve {

namespace detail {

// Token characters of a field name.
[[nodiscard]] bool is_token_char(char c);
// ASCII without control characters, but for tab.
[[nodiscard]] bool valid_value_char(char c);
// What header_from_bytes accepts.
[[nodiscard]] bool valid_header(std::string_view name, std::string_view value);

} // namespace detail

// Builds headers from what the reader has read, by the rules of
// header_from_bytes.
struct HeaderAccess {
    static std::optional<HttpHeader> make(std::string name, std::string value) {
        if (!detail::valid_header(name, value))
            return std::nullopt;
        return HttpHeader(std::move(name), std::move(value));
    }
};

} // namespace quickserve
