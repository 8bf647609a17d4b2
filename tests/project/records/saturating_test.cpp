/*
 * Checks the saturating integer helpers at both ends of the 64-bit ranges and the conversion of
 * doubles to whole numbers. The first test sends signed sums, differences and 128-bit narrowings
 * through one table and loop, then calls the unsigned size helpers directly. The second feeds NaN,
 * infinities, the powers of two at the range ends and fractions to the rounding and truncating
 * conversions. The tests share no state.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {
namespace {

using Limits = std::numeric_limits<std::int64_t>;

TEST(Saturating, SumsAndDifferencesStopAtTheEndsOfTheRange) {
    struct Case {
        const char* name;
        std::int64_t got;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"sum inside", saturating::add(40, 2), 42},
        {"sum past the top", saturating::add(Limits::max(), 1), Limits::max()},
        {"sum past the bottom", saturating::add(Limits::min(), -1), Limits::min()},
        {"largest plus smallest", saturating::add(Limits::max(), Limits::min()), -1},
        {"difference inside", saturating::sub(2, 40), -38},
        {"difference past the top", saturating::sub(Limits::max(), -1), Limits::max()},
        {"difference past the bottom", saturating::sub(Limits::min(), 1), Limits::min()},
        {"wide value above", saturating::narrowed(static_cast<__int128>(Limits::max()) + 5),
         Limits::max()},
        {"wide value below", saturating::narrowed(static_cast<__int128>(Limits::min()) - 5),
         Limits::min()},
        {"wide value inside", saturating::narrowed(-7), -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(saturating::add_sizes(1, std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating::add_sizes(1, 2), 3u);
    // The smallest count whose product with 100 no longer fits: 184467440737095517 * 100 is 85
    // above the maximum.
    EXPECT_EQ(saturating::multiply_sizes(std::numeric_limits<std::uint64_t>::max() / 100 + 1, 100),
              std::numeric_limits<std::uint64_t>::max());
    // One count lower the product is 18446744073709551600, 15 below the maximum, so it has to come
    // back exact; clamping too early fails here.
    EXPECT_EQ(saturating::multiply_sizes(std::numeric_limits<std::uint64_t>::max() / 100, 100),
              std::numeric_limits<std::uint64_t>::max() / 100 * 100);
    EXPECT_EQ(saturating::multiply_sizes(0, std::numeric_limits<std::uint64_t>::max()), 0u);
}

TEST(Saturating, DoublesBecomeWholeNumbersInsideTheRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturating::rounded(nan), 0);
    EXPECT_EQ(saturating::truncated(nan), 0);
    EXPECT_EQ(saturating::rounded(inf), Limits::max());
    EXPECT_EQ(saturating::truncated(-inf), Limits::min());
    // 2^63 is one more than the largest int64, so a plain cast would be undefined behaviour; the
    // helper has to clamp before it converts.
    EXPECT_EQ(saturating::rounded(9223372036854775808.0), Limits::max());
    EXPECT_EQ(saturating::rounded(-9223372036854775808.0), Limits::min());
    // Halves away from zero; truncation toward zero.
    EXPECT_EQ(saturating::rounded(2.5), 3);
    EXPECT_EQ(saturating::rounded(-2.5), -3);
    EXPECT_EQ(saturating::truncated(2.9), 2);
    EXPECT_EQ(saturating::truncated(-2.9), -2);
}

} // namespace
} // namespace kesmo::project
