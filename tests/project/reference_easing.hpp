/*
 * Computes easing values independently of the library, from a numeric code and a position.
 * reference_easing clamps the position, answers the end points and the codes outside 1 to 40
 * itself, and splits the other codes into a family and a kind. The kind selects reference_in,
 * reference_out or a join of both at half, with the shape constants passed down. reference_out
 * mirrors reference_in except for elastic and bounce, while reference_in gets bounce by mirroring
 * reference_bounce_out.
 */
#pragma once

// An easing implementation of the tests' own, written from the curve
// definitions (each family's "in" curve, its mirror for "out", and the two
// half-joins), to check the library's curves and everything sampled with
// them.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace kesmo::project::testing {

struct EasingShape {
    double overshoot; // back
    double period;    // elastic
};

// Four parabola pieces that meet at 1/d, 2/d and 2.5/d. At t = 1 the last piece gives 0.015625 +
// 0.984375 = 1.
inline double reference_bounce_out(double t) {
    const double n = 7.5625;
    const double d = 2.75;
    if (t < 1 / d)
        return n * t * t;
    if (t < 2 / d)
        return n * std::pow(t - 1.5 / d, 2) + 0.75;
    if (t < 2.5 / d)
        return n * std::pow(t - 2.25 / d, 2) + 0.9375;
    return n * std::pow(t - 2.625 / d, 2) + 0.984375;
}

inline double reference_in(int family, double t, EasingShape shape) {
    using std::numbers::pi;
    switch (family) {
    case 0:
    case 1:
    case 2:
    case 3:
        return std::pow(t, family + 2);
    case 4:
        return 1 - std::cos(pi / 2 * t);
    case 5:
        return t == 0 ? 0 : std::exp2(10 * t - 10);
    case 6:
        return 1 - std::sqrt(1 - t * t);
    case 7: {
        // The formula gives about -0.0005 or less in size near t = 0, not exactly 0, so the ends
        // are answered directly.
        if (t == 0 || t == 1)
            return t;
        const double shift = shape.period / 4;
        return -std::exp2(10 * t - 10) * std::sin(2 * pi * (t - 1 - shift) / shape.period);
    }
    case 8:
        return (shape.overshoot + 1) * t * t * t - shape.overshoot * t * t;
    default:
        return 1 - reference_bounce_out(1 - t);
    }
}

inline double reference_out(int family, double t, EasingShape shape) {
    using std::numbers::pi;
    if (family == 7) {
        if (t == 0 || t == 1)
            return t;
        return 1 + std::exp2(-10 * t) * std::sin(2 * pi * (t - shape.period / 4) / shape.period);
    }
    if (family == 9)
        return reference_bounce_out(t);
    return 1 - reference_in(family, 1 - t, shape);
}

inline double reference_easing(std::int64_t code, double x) {
    // fmax returns the other operand for NaN, so a NaN position becomes 0.
    x = std::fmin(std::fmax(x, 0.0), 1.0);
    if (x == 0 || x == 1)
        return x;
    if (code < 0)
        return 0;
    if (code == 0 || code > 40)
        return x;
    // Code 31 gives family 30 / 4 = 7 and kind 30 % 4 = 2: elastic, joined in then out, with the
    // joined shape.
    const int family = static_cast<int>((code - 1) / 4);
    const int kind = static_cast<int>((code - 1) % 4);
    const EasingShape single{1.70158, 0.3};
    const EasingShape joined{1.70158 * 1.525, 0.45};
    switch (kind) {
    case 0:
        return reference_in(family, x, single);
    case 1:
        return reference_out(family, x, single);
    case 2:
        if (family == 4)
            return (1 - std::cos(std::numbers::pi * x)) / 2;
        return x < 0.5 ? reference_in(family, 2 * x, joined) / 2
                       : 0.5 + reference_out(family, 2 * x - 1, joined) / 2;
    default:
        return x < 0.5 ? reference_out(family, 2 * x, single) / 2
                       : 0.5 + reference_in(family, 2 * x - 1, single) / 2;
    }
}

} // namespace kesmo::project::testing
