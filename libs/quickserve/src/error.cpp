/*
 * Builds errors from system error numbers or portable codes and sorts them by comparing with
 * std::errc, which matches codes of either category.
 */
#include "error.hpp"

namespace quickserve {

bool is_client_closing_error(const Error& error) {
    const auto& code = error.code;
    return code == std::errc::connection_refused || code == std::errc::connection_reset ||
           code == std::errc::connection_aborted || code == std::errc::broken_pipe;
}

namespace detail {

Error system_error(int error_number) {
    std::error_code code(error_number, std::system_category());
    return Error{code, code.message()};
}

Error make_error(std::errc code, std::string message) {
    return Error{std::make_error_code(code), std::move(message)};
}

// POSIX sockets report an expired receive timeout as EAGAIN or EWOULDBLOCK, so these count beside
// timed_out.
bool is_timeout(const Error& error) {
    return error.code == std::errc::timed_out ||
           error.code == std::errc::resource_unavailable_try_again ||
           error.code == std::errc::operation_would_block;
}

} // namespace detail
} // namespace quickserve
