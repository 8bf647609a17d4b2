/*
 * Builds, combines, inverts and decomposes affine transforms made of a row-major 3x3 linear part
 * and a translation. Stored transform members are read into plain values with defaults, and those
 * are multiplied into one matrix in a fixed order. Decomposition goes the other way for rotation
 * and scale only, and its result can be fed back through the same builder to get a matrix again.
 * Angles are degrees in the values and radians only inside the trigonometry.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include <kesmo/project/model/geometry/transform_matrix.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {
namespace {

constexpr double radians_per_degree = 0.017453292519943295;
constexpr double degrees_per_radian = 57.29577951308232;

AffineTransform linear_only(std::array<double, 9> linear) {
    AffineTransform m;
    m.linear = linear;
    return m;
}

// A missing object, a missing member, a value that is not a number and a non-finite number all
// give the fallback, so the matrix code starts from finite values.
double number_or(const json::Value* object, std::string_view key, double fallback) {
    if (object == nullptr)
        return fallback;
    const json::Value* member = object->find(key);
    if (member == nullptr)
        return fallback;
    const std::optional<double> value = member->as_double();
    return value && std::isfinite(*value) ? *value : fallback;
}

} // namespace

AffineTransform AffineTransform::translate(double x, double y, double z) {
    AffineTransform m;
    m.translation = {x, y, z};
    return m;
}

double AffineTransform::determinant() const {
    const auto& m = linear;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Divides the adjugate by the determinant. The result undoes both parts: applying a transform and
// then its inverse returns the point up to rounding.
std::optional<AffineTransform> AffineTransform::inverse() const {
    const double det = determinant();
    // Negated so that a NaN determinant is refused together with one too close to zero to divide
    // by.
    if (!(std::abs(det) >= 1e-15))
        return std::nullopt;
    const auto& m = linear;
    AffineTransform result;
    result.linear = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                     (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                     (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                     (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                     (m[0] * m[4] - m[1] * m[3]) / det};
    // The inverse translation is the old one sent through the inverted linear part and negated.
    // For a scale of 2 with translation 10 it is -5.
    const std::array<double, 3> moved = linear_only(result.linear).apply(translation);
    result.translation = {-moved[0], -moved[1], -moved[2]};
    return result;
}

std::array<double, 3> AffineTransform::apply(const std::array<double, 3>& p) const {
    std::array<double, 3> out{};
    for (int row = 0; row < 3; ++row)
        out[row] = at(row, 0) * p[0] + at(row, 1) * p[1] + at(row, 2) * p[2] + translation[row];
    return out;
}

// The product applies b first and then a, so b's translation passes through a's linear part before
// a's own is added.
AffineTransform operator*(const AffineTransform& a, const AffineTransform& b) {
    AffineTransform m;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.linear[row * 3 + column] = a.at(row, 0) * b.at(0, column) +
                                         a.at(row, 1) * b.at(1, column) +
                                         a.at(row, 2) * b.at(2, column);
    const std::array<double, 3> moved = linear_only(a.linear).apply(b.translation);
    for (int row = 0; row < 3; ++row)
        m.translation[row] = moved[row] + a.translation[row];
    return m;
}

// The key to read depends on the values themselves, so callers need not know which member holds
// the transform.
const json::Value* transform_object(const json::Value& values) {
    const json::Value* transform = values.find(transform_key(values));
    return transform != nullptr && transform->is_object() ? transform : nullptr;
}

// Accepts null, which gives the defaults: no movement, rotation or skew, scale 1, and an origin at
// half the width and height with depth 0.
TransformValues read_transform_values(const json::Value* t) {
    TransformValues v;
    v.translate_x = number_or(t, "translateX", 0);
    v.translate_y = number_or(t, "translateY", 0);
    v.translate_z = number_or(t, "translateZ", 0);
    v.rotate_x = number_or(t, "rotateX", 0);
    v.rotate_y = number_or(t, "rotateY", 0);
    v.rotate = number_or(t, "rotate", 0);
    v.skew_x = number_or(t, "skewX", 0);
    v.skew_y = number_or(t, "skewY", 0);
    v.scale_x = number_or(t, "scaleX", 1);
    v.scale_y = number_or(t, "scaleY", 1);
    v.scale_z = number_or(t, "scaleZ", 1);
    v.origin_x = number_or(t, "originX", 0.5);
    v.origin_y = number_or(t, "originY", 0.5);
    v.origin_z = number_or(t, "originZ", 0);
    return v;
}

// The origin values are read but take no part here; the matrix turns about the point (0, 0, 0).
AffineTransform transform_matrix(const TransformValues& v) {
    const double ax = v.rotate_x * radians_per_degree;
    const double ay = v.rotate_y * radians_per_degree;
    const double az = v.rotate * radians_per_degree;
    const AffineTransform rx =
        linear_only({1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax)});
    const AffineTransform ry =
        linear_only({std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay)});
    const AffineTransform rz =
        linear_only({std::cos(az), -std::sin(az), 0, std::sin(az), std::cos(az), 0, 0, 0, 1});
    const AffineTransform skew_x =
        linear_only({1, std::tan(v.skew_x * radians_per_degree), 0, 0, 1, 0, 0, 0, 1});
    const AffineTransform skew_y =
        linear_only({1, 0, 0, std::tan(v.skew_y * radians_per_degree), 1, 0, 0, 0, 1});
    const AffineTransform scale = linear_only({v.scale_x, 0, 0, 0, v.scale_y, 0, 0, 0, v.scale_z});
    // The rightmost factor acts first: a point is scaled, skewed along y and then x, rotated about
    // z, y and x, and moved last. Changing the order changes the result as soon as two of the
    // factors do not commute, and the decomposition below assumes this order of rotations.
    return AffineTransform::translate(v.translate_x, v.translate_y, v.translate_z) * rx * ry * rz *
           skew_x * skew_y * scale;
}

AffineTransform transform_matrix(const json::Value* transform) {
    return transform_matrix(read_transform_values(transform));
}

// Expects a rotation times a scale. The scale sits on the right, so each column is a rotation axis
// stretched by its scale, and the column's length gives that scale back. Skew is not separated
// out; it ends up distorting the angles and scales.
DecomposedTransform decompose_transform(const std::array<double, 9>& m) {
    using Vector = std::array<double, 3>;
    const std::array<Vector, 3> columns{Vector{m[0], m[3], m[6]}, Vector{m[1], m[4], m[7]},
                                        Vector{m[2], m[5], m[8]}};
    const AffineTransform whole = linear_only(m);
    std::array<double, 3> scales{};
    for (int i = 0; i < 3; ++i)
        scales[i] = std::hypot(columns[i][0], columns[i][1], columns[i][2]);
    // A rotation has a positive determinant, so a mirrored matrix needs a negative scale. Negating
    // all three flips the sign in three dimensions. A mirror in x, diagonal (-1, 1, 1), comes out
    // as scales of -1 with rotate_x 180, which multiplies back to the same matrix.
    if (whole.determinant() < 0)
        for (double& s : scales)
            s = -s;
    // Row i of the rotation is column i over its scale.
    std::array<Vector, 3> r = columns;
    // A column of zeros has no direction to recover and is left as it is, which avoids a division
    // by zero.
    for (int i = 0; i < 3; ++i)
        if (scales[i] != 0)
            for (double& x : r[i])
                x /= scales[i];
    DecomposedTransform out;
    // Rounding can push the sine slightly past 1, where asin returns NaN, hence the clamp.
    out.rotate_y = std::asin(std::clamp(r[2][0], -1.0, 1.0)) * degrees_per_radian;
    // Near 90 degrees about y the other two axes line up and only their combined angle can be
    // told. All of it then goes to rotate_x and rotate is set to 0.
    if (std::abs(r[2][0]) < 0.99999) {
        out.rotate_x = std::atan2(-r[2][1], r[2][2]) * degrees_per_radian;
        out.rotate = std::atan2(-r[1][0], r[0][0]) * degrees_per_radian;
    } else {
        out.rotate_x = std::atan2(r[1][2], r[1][1]) * degrees_per_radian;
        out.rotate = 0;
    }
    out.scale_x = scales[0];
    out.scale_y = scales[1];
    out.scale_z = scales[2];
    return out;
}

// Skew comes in separately because the decomposed form has no place for it. The translation stays
// zero.
AffineTransform rotation_scale_matrix(const DecomposedTransform& d, double skew_x, double skew_y) {
    TransformValues v;
    v.rotate_x = d.rotate_x;
    v.rotate_y = d.rotate_y;
    v.rotate = d.rotate;
    v.scale_x = d.scale_x;
    v.scale_y = d.scale_y;
    v.scale_z = d.scale_z;
    v.skew_x = skew_x;
    v.skew_y = skew_y;
    return transform_matrix(v);
}

// Compares the linear parts only; translations may differ. The tolerance grows with the values:
// about 1e-7 near zero and 1e-4 near 1000.
bool same_linear_part(const AffineTransform& a, const AffineTransform& b) {
    for (std::size_t i = 0; i < 9; ++i) {
        const double x = a.linear[i];
        const double y = b.linear[i];
        // Written so that NaN fails the comparison.
        if (!(std::abs(x - y) <= (std::max(std::abs(x), std::abs(y)) + 1) * 1e-7))
            return false;
    }
    return true;
}

} // namespace kesmo::project
