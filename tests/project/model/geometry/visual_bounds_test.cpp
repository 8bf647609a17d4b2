/*
 * Checks the upright box an element covers on the page once its border, pin, transform and an
 * offset are applied. Two shapes worked out by hand come first, then 120 random ones are compared
 * with Chromium. For those, border_box lays the element out, the test spells its transform as a
 * list of operations, and the helper maps the four corners. The extremes of the mapped corners are
 * the expected bounds. Requests and cases are filled in one loop and matched by index.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/geometry/visual_bounds.hpp>

#include "../../test_json.hpp"
#include "chromium_oracle.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

TEST(ElementVisualBounds, TurnsAboutTheOriginAndMovesByTheOffset) {
    const json::Value rotated = parse(R"({"path":{"l":100,"t":50,"w":100,"h":20},
        "transform":{"rotate":90}})");
    auto near = [](const VisualBounds& b, VisualBounds e) {
        return std::abs(b.x - e.x) < 1e-9 && std::abs(b.y - e.y) < 1e-9 &&
               std::abs(b.width - e.width) < 1e-9 && std::abs(b.height - e.height) < 1e-9;
    };
    // With no origin given, the turn is about the centre, (150, 60). The 100 by 20 box becomes 20
    // by 100 around it, so it starts at 140, 10.
    EXPECT_TRUE(near(element_visual_bounds(rotated, {800, 600}, 0), {140, 10, 20, 100}));
    // The offset moves both coordinates and leaves the size alone.
    EXPECT_TRUE(near(element_visual_bounds(rotated, {800, 600}, 1), {141, 11, 20, 100}));
    // A border whose width is no number counts 1 on each side; a right pin
    // measures from the right edge.
    const json::Value pinned = parse(R"({"path":{"l":10,"t":0,"w":100,"h":20,
        "coordinateType":1},"border":{"style":1,"width":"thick"},"transform2d":{"scaleX":2}})");
    // The border makes the box 102 by 22. Pinned right, it starts at 800 - 10 - 102 = 688 with its
    // centre at 739. Doubling the width to 204 about that centre puts the left edge at 637.
    EXPECT_TRUE(near(element_visual_bounds(pinned, {800, 600}, 0), {637, 0, 204, 22}));
}

// The element's box in container pixels with its border, placed by its pin:
// what a page lays out before its transform.
struct BorderBox {
    double left, top, width, height;
};

// The values must hold a path with an integer coordinateType, and a border needs a style and a
// numeric width, as the lookups are dereferenced unchecked. The random cases below meet this.
BorderBox border_box(const json::Value& values, PixelSize container) {
    const PixelRect rect = element_rect_pixels(*values.find("path"), container);
    const json::Value* border = values.find("border");
    // The width counts twice, once for each side. A style of 0 means no border, whatever its
    // width.
    const double b = border && border->find("style")->as_integer() != 0
                         ? 2 * *border->find("width")->as_double()
                         : 0;
    // 0 pins to the top left, 1 to the top right, 2 to the bottom right and 3 to the bottom left.
    const std::int64_t pin = *values.at_pointer("/path/coordinateType")->as_integer();
    BorderBox box{rect.left, rect.top, rect.width + b, rect.height + b};
    // For a right pin, rect.left is the gap to the right edge. The width subtracted has to include
    // the border, or the box would stick out by that much.
    if (pin == 1 || pin == 2)
        box.left = container.width - rect.left - box.width; // `right`
    if (pin == 2 || pin == 3)
        box.top = container.height - rect.top - box.height; // `bottom`
    return box;
}

TEST(ElementVisualBounds, AgreesWithChromiumForRandomTransforms) {
    // Every draw comes from this one generator, so adding or moving a draw changes all cases after
    // it. The braced lists below evaluate their draws from left to right, which keeps the order
    // fixed.
    std::mt19937 random(7357);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    struct Case {
        json::Value values;
        PixelSize container;
        double offset;
    };
    std::vector<Case> cases;
    json::Array requests;
    for (int i = 0; i < 120; ++i) {
        // Switches the left side and the width to fractions together; top and height stay in
        // pixels.
        const bool percent = coin();
        // The pin follows i % 4, so each of the four is used in 30 of the 120 cases.
        json::Object path{
            {"l", json::Value::from_double(percent ? uniform(-0.5, 1) : uniform(-300, 900))},
            {"t", json::Value::from_double(uniform(-300, 900))},
            {"w", json::Value::from_double(percent ? uniform(0, 1) : uniform(0, 600))},
            {"h", json::Value::from_double(uniform(0, 600))},
            {"unitX", json::Value::integer(percent ? 1 : 0)},
            {"unitW", json::Value::integer(percent ? 1 : 0)},
            {"coordinateType", json::Value::integer(i % 4)},
        };
        // Origins from -0.5 to 1.5 also put the pivot outside the box, and negative scales mirror
        // it.
        json::Object transform{
            {"originX", json::Value::from_double(uniform(-0.5, 1.5))},
            {"originY", json::Value::from_double(uniform(-0.5, 1.5))},
            {"originZ", json::Value::from_double(uniform(-100, 100))},
            {"scaleX", json::Value::from_double(uniform(-3, 3))},
            {"scaleY", json::Value::from_double(uniform(-3, 3))},
            {"scaleZ", json::Value::from_double(uniform(-3, 3))},
            {"rotate", json::Value::from_double(uniform(-720, 720))},
            {"rotateX", json::Value::from_double(uniform(-180, 180))},
            {"rotateY", json::Value::from_double(uniform(-180, 180))},
            {"skewX", json::Value::from_double(uniform(-60, 60))},
            {"skewY", json::Value::from_double(uniform(-60, 60))},
            {"translateX", json::Value::from_double(uniform(-500, 500))},
            {"translateY", json::Value::from_double(uniform(-500, 500))},
        };
        // The element carries one of the two keys, never both, so each of them gets tested as the
        // sole source.
        json::Object values{{"path", std::move(path)},
                            {coin() ? "transform" : "transform2d", std::move(transform)}};
        if (coin())
            values.set("border", json::Object{{"style", json::Value::integer(1)},
                                              {"width", json::Value::from_double(uniform(0, 12))}});
        Case c{json::Value(std::move(values)),
               {uniform(100, 1600), uniform(100, 1200)},
               coin() ? uniform(0, 8) : 0};

        // The page's view: the border box at its place, the transform list
        // about its origin.
        const BorderBox box = border_box(c.values, c.container);
        // t points into c.values, so c may be moved into the list only after the operations are
        // built.
        const json::Value* t =
            c.values.find("transform") ? c.values.find("transform") : c.values.find("transform2d");
        // The x and y origins are fractions of the box including its border; the z origin is a
        // plain length.
        const double ox = *t->find("originX")->as_double() * box.width;
        const double oy = *t->find("originY")->as_double() * box.height;
        const double oz = *t->find("originZ")->as_double();
        auto number = [](double value) { return json::Value::from_double(value); };
        // Gives one operation as an array with the name first and its numbers after it. The
        // parameter hides the outer values, which have already been moved into c.
        auto step = [&](const char* name, std::initializer_list<json::Value> values) {
            json::Array operation{json::Value(name)};
            operation.insert(operation.end(), values.begin(), values.end());
            return json::Value(std::move(operation));
        };
        auto read = [&](const char* key) { return *t->find(key); };
        // Points pass through this list from the last entry to the first. The corner is shifted so
        // that the pivot lies at zero, scaled, skewed and turned, moved by the element's own
        // translation, and then put at its place on the page.
        const json::Array operations{
            step("translate",
                 {number(c.offset + box.left + ox), number(c.offset + box.top + oy), number(oz)}),
            step("translate", {read("translateX"), read("translateY"), number(0)}),
            step("rotateX", {read("rotateX")}),
            step("rotateY", {read("rotateY")}),
            step("rotate", {read("rotate")}),
            step("skewX", {read("skewX")}),
            step("skewY", {read("skewY")}),
            step("scale", {read("scaleX"), read("scaleY"), read("scaleZ")}),
            step("translate", {number(-ox), number(-oy), number(-oz)}),
        };
        // The corners are relative to the box itself, since the first operation already carries
        // its place. An affine map keeps the box within the hull of its corners, so these four are
        // enough.
        json::Array corners;
        for (auto [x, y] :
             {std::pair{0.0, 0.0}, {box.width, 0.0}, {box.width, box.height}, {0.0, box.height}})
            corners.push_back(json::Array{json::Value::from_double(x), json::Value::from_double(y),
                                          json::Value::integer(0)});
        requests.push_back(
            json::Object{{"operations", operations}, {"points", std::move(corners)}});
        cases.push_back(std::move(c));
    }

    auto answer = kesmo::testing::ask_chromium_oracle(
        json::Object{{"cases", std::move(requests)}, {"task", "transform_points"}});
    ASSERT_TRUE(answer) << answer.error().message;
    const json::Array& results = answer->find("results")->as_array();
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The trace prints the element's JSON, but not its container or offset.
        SCOPED_TRACE(text_of(cases[i].values));
        // Starting at the infinities lets the first corner set all four limits.
        double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
        for (const json::Value& point : results[i].as_array()) {
            const json::Array& p = point.as_array();
            // The fourth coordinate must be exactly 1. Otherwise x and y would still have to be
            // divided by it before they could be compared.
            ASSERT_EQ(*p[3].as_double(), 1); // no perspective
            min_x = std::min(min_x, *p[0].as_double());
            max_x = std::max(max_x, *p[0].as_double());
            min_y = std::min(min_y, *p[1].as_double());
            max_y = std::max(max_y, *p[1].as_double());
        }
        const VisualBounds bounds =
            element_visual_bounds(cases[i].values, cases[i].container, cases[i].offset);
        EXPECT_NEAR(bounds.x, min_x, 1e-6);
        EXPECT_NEAR(bounds.y, min_y, 1e-6);
        // The size is compared as the distance between the extremes, so it stays positive when a
        // scale is negative.
        EXPECT_NEAR(bounds.width, max_x - min_x, 1e-6);
        EXPECT_NEAR(bounds.height, max_y - min_y, 1e-6);
    }
}

} // namespace
} // namespace kesmo::project
