#pragma once

// Times, ids, speeds and sizes come from documents and may lie anywhere in
// the 64-bit range: their sums and conversions stop at its ends instead of
// overflowing.

#include <cmath>
#include <cstdint>
#include <limits>

namespace kesmo::project::saturating {

using Limits = std::numeric_limits<std::int64_t>;

[[nodiscard]] inline std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? Limits::max() : Limits::min();
    return sum;
}

// Byte counts stop at the largest unsigned value.
[[nodiscard]] inline std::uint64_t add_sizes(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<std::uint64_t>::max();
    return sum;
}

[[nodiscard]] inline std::uint64_t multiply_sizes(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::numeric_limits<std::uint64_t>::max();
    return product;
}

[[nodiscard]] inline std::int64_t sub(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? Limits::max() : Limits::min();
    return difference;
}

// A wider integer into the range.
[[nodiscard]] inline std::int64_t narrowed(__int128 value) {
    if (value > Limits::max())
        return Limits::max();
    if (value < Limits::min())
        return Limits::min();
    return static_cast<std::int64_t>(value);
}

// A whole double into the range; NaN is 0.
[[nodiscard]] inline std::int64_t from_whole(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return Limits::max();
    if (value <= -9223372036854775808.0)
        return Limits::min();
    return static_cast<std::int64_t>(value);
}

// Toward zero.
[[nodiscard]] inline std::int64_t truncated(double value) {
    return from_whole(std::trunc(value));
}

// Halves away from zero.
[[nodiscard]] inline std::int64_t rounded(double value) {
    return from_whole(std::round(value));
}

} // namespace kesmo::project::saturating
