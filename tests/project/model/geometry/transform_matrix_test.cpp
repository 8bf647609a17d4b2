/*
 * Checks the 3D transform of an element: building its matrix from JSON or plain values, taking it
 * apart into rotations and scales, comparing, inverting and composing it. The first tests use
 * small inputs whose matrices can be worked out by hand. The last one sends random values to a
 * Chromium helper as CSS text and compares the mapped points with the matrices built here. A
 * transform is held as nine linear entries and a separate translation, and several checks look at
 * the linear part alone.
 */
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/geometry/transform_matrix.hpp>

#include "../../test_json.hpp"
#include "chromium_oracle.hpp"

namespace kesmo::project {
namespace {

// The nine entries are listed row by row, so entry 1 is row 0, column 1. The translation is not
// looked at here.
void expect_linear(const AffineTransform& m, const std::array<double, 9>& want) {
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(m.linear[i], want[i], 1e-12) << "entry " << i;
}

TEST(TransformMatrix, EdgeValuesComposeAndDecompose) {
    // Nothing set is the identity, defaults included for junk members.
    const json::Value junk = testing::parse(R"({"rotate":"90","scaleX":null,"translateX":[1]})");
    const AffineTransform none = transform_matrix(&junk);
    expect_linear(none, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(none.translation, (std::array<double, 3>{0, 0, 0}));

    const json::Value quarter = testing::parse(R"({"rotate":90})");
    const AffineTransform turned = transform_matrix(&quarter);
    // A quarter turn sends the x axis to y and the y axis to -x: the columns are (0, 1, 0) and
    // (-1, 0, 0).
    expect_linear(turned, {0, -1, 0, 1, 0, 0, 0, 0, 1});
    const DecomposedTransform back = decompose_transform(turned.linear);
    EXPECT_NEAR(back.rotate, 90, 1e-12);
    EXPECT_NEAR(back.rotate_x, 0, 1e-12);
    EXPECT_NEAR(back.scale_x, 1, 1e-12);
    EXPECT_NEAR(back.scale_y, 1, 1e-12);

    // A mirror decomposes into a half turn about x with every scale negated.
    const json::Value mirror = testing::parse(R"({"scaleX":-1})");
    const AffineTransform mirrored = transform_matrix(&mirror);
    const DecomposedTransform flipped = decompose_transform(mirrored.linear);
    // Half a turn may come back as 180 or -180, which are the same rotation. It maps y and z to
    // their negatives, and the three scales of -1 then leave only x mirrored: (-1, 1, 1).
    EXPECT_NEAR(std::abs(flipped.rotate_x), 180, 1e-12);
    EXPECT_EQ(flipped.scale_x, -1);
    EXPECT_EQ(flipped.scale_y, -1);
    EXPECT_EQ(flipped.scale_z, -1);
    EXPECT_TRUE(same_linear_part(rotation_scale_matrix(flipped, 0, 0), mirrored));

    // rotateY 90 sits on the clamp: the gimbal branch leaves rotate at 0.
    const json::Value gimbal = testing::parse(R"({"rotateY":90,"rotate":30})");
    // With y at 90 degrees, rotate and rotateX turn about the same axis, so the 30 degrees cannot
    // be assigned to one of them from the matrix. The check for 0 is exact because the branch sets
    // the value.
    const DecomposedTransform locked = decompose_transform(transform_matrix(&gimbal).linear);
    EXPECT_NEAR(locked.rotate_y, 90, 1e-9);
    EXPECT_EQ(locked.rotate, 0);

    // A skew cannot come back from rotations and scales alone.
    const json::Value skewed = testing::parse(R"({"skewX":45})");
    const AffineTransform sheared = transform_matrix(&skewed);
    // The entry is the tangent of the angle, and tan 45 is 1.
    EXPECT_NEAR(sheared.at(0, 1), 1, 1e-12);
    EXPECT_FALSE(same_linear_part(rotation_scale_matrix(decompose_transform(sheared.linear), 0, 0),
                                  sheared));
}

TEST(TransformMatrix, PicksTheTransformObjectAndComparesWithTolerance) {
    const json::Value only_2d = testing::parse(R"({"transform2d":{"rotate":10}})");
    // Compares addresses: the result points into the given value, which has to outlive it.
    EXPECT_EQ(transform_object(only_2d), only_2d.find("transform2d"));
    const json::Value both =
        testing::parse(R"({"transform":{"rotate":20},"transform2d":{"rotate":10}})");
    // When both keys are present, transform wins, hence 20 and not 10.
    EXPECT_EQ(read_transform_values(transform_object(both)).rotate, 20);
    // A transform that is no object counts as none, and the result is null.
    EXPECT_EQ(transform_object(testing::parse(R"({"transform":3})")), nullptr);

    AffineTransform a;
    AffineTransform b;
    b.linear[4] = 1 + 1.9e-7; // within (1 + 1) * 1e-7
    b.translation = {5, 5, 5};
    EXPECT_TRUE(same_linear_part(a, b));
    b.linear[4] = 1 + 2.1e-7;
    EXPECT_FALSE(same_linear_part(a, b));
    // A NaN entry makes even a matrix compared with itself unequal, so a broken matrix never
    // passes as a match.
    b.linear[4] = NAN;
    EXPECT_FALSE(same_linear_part(b, b));
}

TEST(TransformMatrix, InverseUndoesAndSingularHasNone) {
    const json::Value t = testing::parse(
        R"({"translateX":7,"translateY":-3,"translateZ":2,"rotateX":20,"rotate":33,"skewY":12,"scaleX":2,"scaleY":0.5,"scaleZ":3})");
    const AffineTransform m = transform_matrix(&t);
    const std::optional<AffineTransform> inverse = m.inverse();
    ASSERT_TRUE(inverse);
    // The translation has to cancel as well, not just the linear part, so both are checked.
    const AffineTransform product = *inverse * m;
    expect_linear(product, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    for (double x : product.translation)
        EXPECT_NEAR(x, 0, 1e-12);
    // Composition applies the right operand first.
    const std::array<double, 3> p = (AffineTransform::translate(1, 0, 0) * m).apply({4, 5, 6});
    // The shift of 1 is applied after m and arrives unscaled. In the other order it would pass
    // through m's rotation and scale first.
    const std::array<double, 3> q = m.apply({4, 5, 6});
    EXPECT_NEAR(p[0], q[0] + 1, 1e-12);

    const json::Value flat = testing::parse(R"({"scaleY":0})");
    // A scale of 0 flattens the y axis, so points can no longer be told apart and the optional
    // stays empty.
    EXPECT_FALSE(transform_matrix(&flat).inverse());
}

// The browser's matrix for a CSS transform list of the same numbers.
TEST(TransformMatrix, AgreesWithChromiumForRandomValues) {
    // The fixed seed repeats the same cases on each run with the same standard library; the
    // distributions may give other numbers in another one.
    std::mt19937 random(115);
    auto uniform = [&](double low, double high) {
        // Multiples of 1/64 read exactly in single precision, as the CSS
        // parser keeps them.
        return std::round(std::uniform_real_distribution<double>(low, high)(random) * 64) / 64;
    };
    json::Array requests;
    std::vector<AffineTransform> ours;
    for (int i = 0; i < 40; ++i) {
        TransformValues v;
        v.translate_x = uniform(-500, 500);
        v.translate_y = uniform(-500, 500);
        v.translate_z = uniform(-200, 200);
        v.rotate_x = uniform(-180, 180);
        v.rotate_y = uniform(-180, 180);
        v.rotate = uniform(-360, 360);
        v.skew_x = uniform(-60, 60);
        v.skew_y = uniform(-60, 60);
        v.scale_x = uniform(-3, 3);
        v.scale_y = uniform(-3, 3);
        v.scale_z = uniform(0.25, 3);
        // ours and requests grow together in this loop, and the results are matched to them by
        // index.
        ours.push_back(transform_matrix(v));
        char css[512];
        // The order of the functions is what is being compared: CSS applies the rightmost first,
        // so a point is scaled, skewed, turned and then moved. Seventeen digits bring a double
        // back unchanged.
        std::snprintf(
            css, sizeof css,
            "translate3d(%.17gpx, %.17gpx, %.17gpx) rotateX(%.17gdeg) rotateY(%.17gdeg) "
            "rotate(%.17gdeg) skewX(%.17gdeg) skewY(%.17gdeg) scale3d(%.17g, %.17g, %.17g)",
            v.translate_x, v.translate_y, v.translate_z, v.rotate_x, v.rotate_y, v.rotate, v.skew_x,
            v.skew_y, v.scale_x, v.scale_y, v.scale_z);
        // The origin and the three unit points fix an affine map completely. The image of the
        // origin is the translation, and the image of a unit point minus that is one column of the
        // matrix.
        json::Array basis;
        for (auto [x, y, z] : {std::array{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}})
            basis.push_back(json::Array{json::Value::integer(x), json::Value::integer(y),
                                        json::Value::integer(z)});
        requests.push_back(
            json::Object{{"transform", json::Value(std::string(css))}, {"points", basis}});
    }
    auto answer = kesmo::testing::ask_chromium_oracle(
        json::Object{{"cases", std::move(requests)}, {"task", "transform_points"}});
    ASSERT_TRUE(answer) << answer.error().message;
    const json::Array& results = answer->find("results")->as_array();
    ASSERT_EQ(results.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        const json::Array& points = results[i].as_array();
        auto coordinate = [&](std::size_t point, int axis) {
            return *points[point].as_array()[axis].as_double();
        };
        for (int row = 0; row < 3; ++row) {
            const double origin = coordinate(0, row);
            // The browser keeps single-precision intermediates here and there.
            const double tolerance = 1e-5 * (1 + std::abs(origin));
            // The tolerance grows with the translation, because the columns come from subtracting
            // two coordinates of that size. At 500 it is about 0.005.
            EXPECT_NEAR(ours[i].translation[row], origin, tolerance);
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(ours[i].at(row, column), coordinate(column + 1, row) - origin,
                            tolerance);
        }
    }
}

} // namespace
} // namespace kesmo::project
