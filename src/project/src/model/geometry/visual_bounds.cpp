/*
 * Computes the upright rectangle that encloses an element once its border, pinning and transform
 * are applied. The path gives the box, the border widens it, the pin picks the container edges it
 * is measured from, and each outer corner is then sent through the transform. The extremes of the
 * results form the bounds. Depth takes part in the rotations but is dropped at the end, so there
 * is no perspective.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/geometry/visual_bounds.hpp>

namespace kesmo::project {

namespace {

// A finite number, or the default.
double number_or(const json::Value* object, std::string_view key, double fallback) {
    const std::optional<double> value = json::number_at(object, key);
    return value && std::isfinite(*value) ? *value : fallback;
}

} // namespace

// Here x and y are measured from the outer edge of the border, so (0, 0) is the outer top left
// corner and the origin fractions apply to the box plus both borders. A transform that is null or
// not an object leaves the corner in place.
CornerPoint transform_corner(const CornerGeometry& geometry, double x, double y) {
    const json::Value* transform =
        geometry.transform && geometry.transform->is_object() ? geometry.transform : nullptr;
    auto read = [&](std::string_view key, double fallback) {
        return number_or(transform, key, fallback);
    };
    constexpr double radians = std::numbers::pi / 180;
    const PixelRect& box = geometry.box;
    const double ox = read("originX", 0.5) * (box.width + 2 * geometry.border);
    const double oy = read("originY", 0.5) * (box.height + 2 * geometry.border);
    // The element is flat at depth 0, so relative to the origin each of its points has the same
    // scaled depth.
    const double e = -read("originZ", 0) * read("scaleZ", 1);
    const double rotate = read("rotate", 0) * radians;
    const double rotate_x = read("rotateX", 0) * radians;
    const double rotate_y = read("rotateY", 0) * radians;
    // From here on the point is relative to the origin: scaled, skewed along y, skewed along x,
    // then rotated about z. For a 100 by 50 box without border turned by 90 degrees, corner (0, 0)
    // starts as (-50, -25), becomes (25, -50) and lands at left + 75, top - 25.
    const double a = (x - ox) * read("scaleX", 1);
    const double c = std::tan(read("skewY", 0) * radians) * a + (y - oy) * read("scaleY", 1);
    const double d = std::tan(read("skewX", 0) * radians) * c + a;
    const double v = std::cos(rotate) * d - std::sin(rotate) * c;
    const double u = std::cos(rotate) * c + std::sin(rotate) * d;
    // Summed in this order so that the bounds keep their exact values.
    const double px = geometry.parent_border + box.left + ox + read("translateX", 0) +
                      std::cos(rotate_y) * v + std::sin(rotate_y) * e;
    // The bracket is the depth left after the turn about y, which the turn about x partly moves
    // into y.
    const double py = geometry.parent_border + box.top + oy + read("translateY", 0) +
                      std::cos(rotate_x) * u -
                      std::sin(rotate_x) * (std::cos(rotate_y) * e - std::sin(rotate_y) * v);
    return {px, py};
}

VisualBounds element_visual_bounds(const json::Value& values, PixelSize container, double offset) {
    static const json::Value no_path;
    const json::Value* path = values.find("path");
    // 1. The box in pixels.
    PixelRect box = element_rect_pixels(path ? *path : no_path, container);

    // 2. The border around it.
    const json::Value* border = values.find("border");
    // Both sides together, so the total is half of this on each side. A style of 0 or none means
    // no border whatever its width says.
    double b = 0;
    if (json::integer_at(border, "style").value_or(0) != 0)
        b = 2 * number_or(border, "width", 1);
    const double w = box.width + b;
    const double h = box.height + b;

    // 3. The pinned corner.
    const std::int64_t pin = json::integer_at(path, "coordinateType").value_or(0);
    double left = box.left;
    double top = box.top;
    // The stored offset counts from the far edge to the outer border: with container width 800,
    // left 20, width 100 and a border of 2, left is 800 - 20 - 104 = 676.
    if (pin == 1 || pin == 2)
        left = container.width - left - w;
    if (pin == 2 || pin == 3)
        top = container.height - top - h;

    // 4. The transform about its origin, corner by corner.
    const json::Value* transform = values.find("transform");
    if (!transform || !transform->is_object())
        transform = values.find("transform2d");
    const CornerGeometry geometry{{left, top, box.width, box.height}, b / 2, offset, transform};

    // 5, 6. The corners, and the box around them.
    double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
    // The ranges start inverted, so the first finite corner replaces both ends, and a range still
    // inverted at the end shows that no corner counted.
    double min_y = min_x, max_y = -min_x;
    const std::pair<double, double> corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (auto [px, py] : corners) {
        const auto [x, y] = transform_corner(geometry, px, py);
        // The axes are judged separately: an unusable x does not discard a good y of the same
        // corner.
        if (std::isfinite(x)) {
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
        }
        if (std::isfinite(y)) {
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    VisualBounds bounds;
    // An axis without a finite corner keeps the default position and extent.
    if (min_x <= max_x)
        bounds.x = min_x, bounds.width = max_x - min_x;
    if (min_y <= max_y)
        bounds.y = min_y, bounds.height = max_y - min_y;
    return bounds;
}

} // namespace kesmo::project
