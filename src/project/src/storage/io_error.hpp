#pragma once

// Failures of system file operations as error values, with the system's own
// text and a kind callers can tell apart (a missing file is not-found).

#include <system_error>

#include <kesmo/error.hpp>

namespace kesmo::project {

// The error of a failed system call, from its errno value.
[[nodiscard]] Error system_error(int errno_value);
[[nodiscard]] Error system_error(const std::error_code& code);

} // namespace kesmo::project
