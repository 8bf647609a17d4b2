#pragma once

// The one failure shape of Kesmo's libraries: a message the user can read,
// with the kind of failure where callers must tell kinds apart (a cancelled
// save, a name that is taken, a missing file).

#include <expected>
#include <string>
#include <utility>

namespace kesmo {

enum class ErrorKind {
    other,
    not_found,
    already_exists,
    permission_denied,
    invalid_data,
    unexpected_eof,
    interrupted,
    io,
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::other;

    Error() = default;
    explicit Error(std::string text, ErrorKind error_kind = ErrorKind::other)
        : message(std::move(text)), kind(error_kind) {}

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for the failing side of a Result.
[[nodiscard]] inline std::unexpected<Error> fail(std::string message,
                                                 ErrorKind kind = ErrorKind::other) {
    return std::unexpected<Error>(Error(std::move(message), kind));
}

[[nodiscard]] inline std::unexpected<Error> fail(Error error) {
    return std::unexpected<Error>(std::move(error));
}

} // namespace kesmo

// Evaluates a Result expression; on failure returns its error from the
// enclosing function, otherwise yields the value (nothing for Result<void>).
#define KESMO_TRY(expr)                                                                            \
    ({                                                                                             \
        auto&& kesmo_try_result_ = (expr);                                                         \
        if (!kesmo_try_result_) [[unlikely]]                                                       \
            return ::std::unexpected<::kesmo::Error>(::std::move(kesmo_try_result_).error());      \
        ::std::move(kesmo_try_result_).value();                                                    \
    })
