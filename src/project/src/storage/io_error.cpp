/*
 * Turns errno values and std::error_code into errors with the system's text and a coarse kind.
 * Callers branch on the kind; read_if_exists, for one, treats not_found as absence.
 */
#include "storage/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace kesmo::project {

namespace {

ErrorKind kind_of(int errno_value) {
    switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::not_found;
    case EEXIST:
        return ErrorKind::already_exists;
    case EACCES:
    case EPERM:
        return ErrorKind::permission_denied;
    case EINTR:
        return ErrorKind::interrupted;
    default:
        return ErrorKind::io;
    }
}

} // namespace

Error system_error(int errno_value) {
    return Error(std::strerror(errno_value), kind_of(errno_value));
}

Error system_error(const std::error_code& code) {
    // Values in these categories are errno numbers here, so they get a specific kind; other
    // categories keep their message and become plain io.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return system_error(code.value());
    return Error(code.message(), ErrorKind::io);
}

} // namespace kesmo::project
