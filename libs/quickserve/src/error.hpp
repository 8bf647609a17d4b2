#pragma once

#include <string>
#include <system_error>

#include <quickserve/quickserve.hpp>

namespace quickserve::detail {

// The error of a failed system call, with the system's own message.
[[nodiscard]] Error system_error(int error_number);
[[nodiscard]] Error make_error(std::errc code, std::string message);
[[nodiscard]] bool is_timeout(const Error& error);

// Failure texts shared by the reader and the body readers.
inline constexpr const char* unexpected_eof_text = "Unexpected EOF";
inline constexpr const char* chunk_error_text = "Error while decoding chunks";
inline constexpr const char* short_body_text =
    "The client closed the connection before the whole request body arrived";

} // namespace quickserve::detail
