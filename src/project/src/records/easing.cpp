/*
 * Maps easing codes to curve values and to names. Code 0 is linear, and each later code combines a
 * family with a kind, four kinds to a family. Evaluation clamps the progress, splits the code and
 * builds the curve from ease_in and ease_out; the two-sided kinds join half-size copies of these
 * at the midpoint.
 */
#include <array>
#include <cmath>

#include <kesmo/project/records/easing.hpp>

namespace kesmo::project {

namespace {

// The order of both enumerations is part of the code numbering and must match the name lists in
// easing_name.
enum class Family { Quad, Cubic, Quart, Quint, Sine, Expo, Circ, Elastic, Back, Bounce };
enum class Kind { In, Out, InOut, OutIn };

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;

// Overshoot of the back curves and period of the elastic ones; the in_out
// kind uses its own pair.
constexpr double back_overshoot = 1.70158;
constexpr double in_out_back_overshoot = 2.5949095;
constexpr double elastic_period = 0.3;
constexpr double in_out_elastic_period = 0.45;

// Four parabolas with edges at 4/11, 8/11 and 10/11; neighbouring pieces meet at height 1.
double bounce_out(double t) {
    constexpr double k = 7.5625;
    if (t < 0.36363636363636365)
        return k * t * t;
    if (t < 0.7272727272727273) {
        t -= 0.5454545454545454;
        return k * t * t + 0.75;
    }
    if (t < 0.9090909090909091) {
        t -= 0.8181818181818182;
        return k * t * t + 0.9375;
    }
    t -= 0.9545454545454546;
    return k * t * t + 0.984375;
}

// Only Back uses s and only Elastic uses p.
double ease_in(Family family, double t, double s, double p) {
    switch (family) {
    case Family::Quad:
        return t * t;
    case Family::Cubic:
        return t * t * t;
    case Family::Quart:
        return t * t * t * t;
    case Family::Quint:
        return t * t * t * t * t;
    case Family::Sine:
        return 1 - std::cos(t * pi / 2);
    case Family::Expo:
        // The power alone would start at 2^-10, about 0.001, instead of 0.
        return t == 0 ? 0 : std::pow(2.0, 10 * (t - 1));
    case Family::Circ:
        return 1 - std::sqrt(1 - t * t);
    case Family::Elastic:
        if (t == 0 || t == 1)
            return t;
        return -(std::pow(2.0, 10 * (t - 1)) * std::sin((t - 1 - p / 4) * two_pi / p));
    case Family::Back:
        return t * t * ((s + 1) * t - s);
    case Family::Bounce:
        return 1 - bounce_out(1 - t);
    }
    return t;
}

double ease_out(Family family, double t, double s, double p) {
    switch (family) {
    case Family::Elastic:
        if (t == 0 || t == 1)
            return t;
        return std::pow(2.0, -10 * t) * std::sin((t - p / 4) * two_pi / p) + 1;
    case Family::Bounce:
        return bounce_out(t);
    default:
        // Turns the in curve around: Quad at 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
        return 1 - ease_in(family, 1 - t, s, p);
    }
}

} // namespace

double evaluate_easing(std::int64_t code, double x) {
    // Written as a negation so that NaN also becomes 0.
    if (!(x > 0))
        x = 0;
    else if (x > 1)
        x = 1;
    // Comes before the code checks, so a negative code holds 0 until x reaches 1 and then jumps to
    // 1.
    if (x == 0 || x == 1)
        return x;
    if (code < 0)
        return 0;
    if (code == 0 || code > highest_easing_code)
        return x;

    // Code 18 gives 17 / 4 = 4, Sine, and 17 % 4 = 1, Out, which easing_name calls "out_sine".
    const auto family = static_cast<Family>((code - 1) / 4);
    const auto kind = static_cast<Kind>((code - 1) % 4);
    if (family == Family::Sine && kind == Kind::InOut)
        return (1 - std::cos(pi * x)) / 2;

    switch (kind) {
    case Kind::In:
        return ease_in(family, x, back_overshoot, elastic_period);
    case Kind::Out:
        return ease_out(family, x, back_overshoot, elastic_period);
    case Kind::InOut:
        // In_out Quad at 0.25 is ease_in(0.5) / 2 = 0.125.
        if (x < 0.5)
            return ease_in(family, 2 * x, in_out_back_overshoot, in_out_elastic_period) / 2;
        return (ease_out(family, 2 * x - 1, in_out_back_overshoot, in_out_elastic_period) + 1) / 2;
    case Kind::OutIn:
        if (x < 0.5)
            return ease_out(family, 2 * x, back_overshoot, elastic_period) / 2;
        return (ease_in(family, 2 * x - 1, back_overshoot, elastic_period) + 1) / 2;
    }
    return x;
}

std::optional<std::string> easing_name(std::int64_t code) {
    static constexpr std::array<std::string_view, 4> kinds{"in", "out", "in_out", "out_in"};
    static constexpr std::array<std::string_view, 10> families{
        "quad", "cubic", "quart", "quint", "sine", "expo", "circ", "elastic", "back", "bounce"};
    if (code < 0 || code > highest_easing_code)
        return std::nullopt;
    if (code == 0)
        return "linear";
    const auto index = static_cast<std::size_t>(code - 1);
    std::string name(kinds[index % 4]);
    name += '_';
    name += families[index / 4];
    return name;
}

Result<std::int64_t> easing_code(std::string_view name) {
    // Searches the generated names, so both directions share one numbering.
    for (std::int64_t code = 0; code <= highest_easing_code; ++code)
        if (easing_name(code) == name)
            return code;
    return fail("Unknown easing");
}

Result<std::optional<std::int64_t>> easing_argument(const json::Value* value) {
    // An absent or non-string value succeeds with an empty result; only a string that names no
    // easing is an error.
    if (value == nullptr || !value->is_string())
        return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(KESMO_TRY(easing_code(value->as_string())));
}

} // namespace kesmo::project
