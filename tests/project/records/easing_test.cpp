/*
 * Compares the easing curves, chosen by an integer code, with a separate reference implementation
 * on a grid of points, then pins exact ends, out-of-range input and a few hand-computed values.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <kesmo/project/records/easing.hpp>

#include "../reference_easing.hpp"

namespace kesmo::project {
namespace {

TEST(Easing, EveryCodeAgreesWithTheReferenceCurves) {
    // Codes -1, 41 and 42 lie outside the table 0 to 40, so both implementations must also agree
    // on the fallbacks.
    for (std::int64_t code = -1; code <= 42; ++code)
        for (int i = 0; i <= 100; ++i) {
            const double x = i / 100.0;
            SCOPED_TRACE(::testing::Message() << "code " << code << " at " << x);
            EXPECT_NEAR(evaluate_easing(code, x), testing::reference_easing(code, x), 1e-12);
        }
}

TEST(Easing, EndsClampsAndCodesOutsideTheTable) {
    // Exact equality is meant here: a curve that ends at 0.9999999 would fail. NaN counts as the
    // start of the curve.
    for (std::int64_t code = 0; code <= 40; ++code) {
        EXPECT_EQ(evaluate_easing(code, 0), 0) << code;
        EXPECT_EQ(evaluate_easing(code, 1), 1) << code;
        EXPECT_EQ(evaluate_easing(code, -0.2), 0) << code;
        EXPECT_EQ(evaluate_easing(code, 1.7), 1) << code;
        EXPECT_EQ(evaluate_easing(code, std::numeric_limits<double>::quiet_NaN()), 0) << code;
    }
    // Codes above 40 act like code 0 and return the input itself, while -1 gives 0 halfway and 1
    // at the end.
    EXPECT_EQ(evaluate_easing(0, 0.3), 0.3);
    EXPECT_EQ(evaluate_easing(41, 0.3), 0.3);
    EXPECT_EQ(evaluate_easing(1000, 0.3), 0.3);
    EXPECT_EQ(evaluate_easing(-1, 0.5), 0);
    EXPECT_EQ(evaluate_easing(-1, 1), 1);
}

TEST(Easing, KnownPointsOfTheCurves) {
    EXPECT_GT(evaluate_easing(34, 0.9), 1);                 // out_back overshoots
    EXPECT_LT(evaluate_easing(33, 0.1), 0);                 // in_back starts below 0
    EXPECT_NEAR(evaluate_easing(29, 0.5), -0.015625, 1e-9); // in_elastic
    EXPECT_DOUBLE_EQ(evaluate_easing(38, 0.5), 0.765625);   // out_bounce
    EXPECT_DOUBLE_EQ(evaluate_easing(19, 0.25), (1 - std::cos(M_PI / 4)) / 2);

    // in_quad in permille at i / 100, halves rounded away from zero.
    const int in_quad_permille[] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 8, 10, 12};
    // At i = 5 the square is 0.0025, which is 2.5 permille and rounds to 3.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(std::lround(evaluate_easing(1, i / 100.0) * 1000), in_quad_permille[i]) << i;
}

} // namespace
} // namespace kesmo::project
