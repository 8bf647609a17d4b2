#pragma once

// Element transforms as affine matrices. A layout keeps its transform as
// separate numbers (translation, three rotations, two skews, three scales,
// origin); moving an element to another parent has to compose and invert
// them and turn the result back into numbers.

#include <array>
#include <optional>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// p -> linear * p + translation; `linear` row by row.
struct AffineTransform {
    std::array<double, 9> linear{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 3> translation{0, 0, 0};

    [[nodiscard]] static AffineTransform translate(double x, double y, double z);
    [[nodiscard]] double at(int row, int column) const { return linear[row * 3 + column]; }
    [[nodiscard]] double determinant() const;
    // Nothing when the linear part is singular (|det| below 1e-15).
    [[nodiscard]] std::optional<AffineTransform> inverse() const;
    [[nodiscard]] std::array<double, 3> apply(const std::array<double, 3>& point) const;
};

// a * b applies b first.
[[nodiscard]] AffineTransform operator*(const AffineTransform& a, const AffineTransform& b);

// The numbers of a transform object, each its default when missing or not a
// finite number.
struct TransformValues {
    double translate_x = 0, translate_y = 0, translate_z = 0;
    double rotate_x = 0, rotate_y = 0, rotate = 0; // degrees
    double skew_x = 0, skew_y = 0;                 // degrees
    double scale_x = 1, scale_y = 1, scale_z = 1;
    double origin_x = 0.5, origin_y = 0.5; // fractions of the outer box
    double origin_z = 0;                   // px
};

// The transform object of layout values (the member transform_key names);
// null when it is no object.
[[nodiscard]] const json::Value* transform_object(const json::Value& values);

[[nodiscard]] TransformValues read_transform_values(const json::Value* transform);

// T(translate) Rx Ry Rz SkX SkY S; the origin stays out (the caller places
// it).
[[nodiscard]] AffineTransform transform_matrix(const TransformValues& values);
[[nodiscard]] AffineTransform transform_matrix(const json::Value* transform);

struct DecomposedTransform {
    double rotate_x = 0, rotate_y = 0, rotate = 0; // degrees
    double scale_x = 1, scale_y = 1, scale_z = 1;
};

// Rotations and scales whose product gives the linear part, skews left out
// (the caller brings its own). A mirrored part (negative determinant)
// negates all three scales.
[[nodiscard]] DecomposedTransform decompose_transform(const std::array<double, 9>& linear);

// transform_matrix of these numbers without translation.
[[nodiscard]] AffineTransform rotation_scale_matrix(const DecomposedTransform& rotation_scale,
                                                    double skew_x, double skew_y);

// Whether the linear parts agree entry by entry within
// (max(|a|, |b|) + 1) * 1e-7; NaN never agrees. Translations are ignored.
[[nodiscard]] bool same_linear_part(const AffineTransform& a, const AffineTransform& b);

} // namespace kesmo::project
