/*
 * Turns elements of a project tree into CSS transform lists and has Chromium compute where their
 * corners land, so that two trees can be compared by what a browser would show. corner_request
 * walks from the root down to one element, adding the operations of each node it passes, and ends
 * with the four corners of the last box. stage_corners sends the requests of all cases together
 * and appends one set of points per case. expect_same_corners then compares the results two by
 * two, so answers must come back in request order.
 */
#pragma once

// Stage corners of elements composed by the browser from the stored values
// alone: each element on the way places its outer box by its pin inside the
// parent's content box and applies its transform list about its origin.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>

#include "chromium_oracle.hpp"

namespace kesmo::project::testing {

struct StageCase {
    json::Value root;
    std::int64_t element;
    LayoutPair layout;
};

inline json::Value number(double value) {
    return json::Value::from_double(value);
}

// Falls back to the element itself both when there is no respProps list and when no entry matches
// the layout, so values stored directly on the element are read too.
inline const json::Value* values_of(const json::Value& element, LayoutPair layout) {
    const json::Value* entries = element.find("respProps");
    if (entries && entries->is_array())
        for (const json::Value& entry : entries->as_array())
            if (layout_ids(entry) == layout)
                return entry.find("values");
    return &element;
}

inline double read(const json::Value* object, const char* key, double fallback) {
    const json::Value* member = object ? object->find(key) : nullptr;
    return member && member->as_double() ? *member->as_double() : fallback;
}

// The CSS view of each element on the way: its outer box placed by its pin
// inside the parent's content box, the transform list about its origin.
inline json::Value corner_request(const StageCase& c) {
    const std::optional<ElementPath> at = find_element_path(c.root, c.element);
    EXPECT_TRUE(at);
    json::Array operations;
    const json::Value* node = &c.root;
    PixelSize container{800, 600};
    double parent_border = 0;
    double width = 0, height = 0, border = 0;
    std::string walked;
    std::string rest = at->path;
    while (!rest.empty()) {
        // The search starts at 1 to step over the piece's own leading slash:
        // "/children/4/children/0" yields "/children/4", then "/children/0". walked grows by one
        // piece per turn, so each node is looked up from the root.
        const std::size_t next = rest.find("/children/", 1);
        walked += rest.substr(0, next);
        rest = next == std::string::npos ? "" : rest.substr(next);
        node = c.root.at_pointer(walked);
        const json::Value* values = values_of(*node, c.layout);
        const json::Value* path = values->find("path");
        const PixelRect box = element_rect_pixels(*path, container);
        const std::int64_t type = node->find("type")->as_integer().value_or(0);
        // A missing style counts as style 0 and gives no border; a style without a width gives 1
        // pixel.
        const json::Value* style = values->at_pointer("/border/style");
        border = (type == 4 || type == 5 || type == 9 || type == 11 || !style ||
                  style->as_integer().value_or(0) == 0)
                     ? 0
                     : read(values->find("border"), "width", 1);
        width = box.width + 2 * border;
        height = box.height + 2 * border;
        const std::int64_t pin = read(path, "coordinateType", 0);
        // Pins 1 and 2 measure from the right edge, 2 and 3 from the bottom. An outer width of 104
        // with left 10 in an 800 container starts at 800 - 104 - 10 = 686.
        const double left = pin == 1 || pin == 2 ? container.width - width - box.left : box.left;
        const double top = pin == 2 || pin == 3 ? container.height - height - box.top : box.top;
        const json::Value* t = values->find(transform_key(*values));
        const double ox = read(t, "originX", 0.5) * width;
        const double oy = read(t, "originY", 0.5) * height;
        const double oz = read(t, "originZ", 0);
        auto step = [&](const char* name, std::initializer_list<double> numbers) {
            json::Array operation{json::Value(name)};
            for (double x : numbers)
                operation.push_back(number(x));
            operations.push_back(std::move(operation));
        };
        // As in a CSS transform list, a point meets the last operation first: the origin is moved
        // to zero, then come scale, skew and turns, then the placing. parent_border is added
        // because the parent's coordinates start at its outer corner while left and top count from
        // its content box.
        step("translate", {left + parent_border + ox, top + parent_border + oy, oz});
        step("translate",
             {read(t, "translateX", 0), read(t, "translateY", 0), read(t, "translateZ", 0)});
        step("rotateX", {read(t, "rotateX", 0)});
        step("rotateY", {read(t, "rotateY", 0)});
        step("rotate", {read(t, "rotate", 0)});
        step("skewX", {read(t, "skewX", 0)});
        step("skewY", {read(t, "skewY", 0)});
        step("scale", {read(t, "scaleX", 1), read(t, "scaleY", 1), read(t, "scaleZ", 1)});
        step("translate", {-ox, -oy, -oz});
        // Set only after the steps above have used the parent's values; children resolve against
        // the box without its border.
        container = {box.width, box.height};
        parent_border = border;
    }
    json::Array corners;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, height}})
        corners.push_back(json::Array{number(x), number(y), number(0)});
    return json::Object{{"operations", std::move(operations)}, {"points", std::move(corners)}};
}

inline void stage_corners(const std::vector<StageCase>& cases,
                          std::vector<std::vector<std::array<double, 3>>>& out) {
    json::Array requests;
    for (const StageCase& c : cases)
        requests.push_back(corner_request(c));
    auto answer = kesmo::testing::ask_chromium_oracle(
        json::Object{{"cases", std::move(requests)}, {"task", "transform_points"}});
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    // An early return appends nothing, and the size check in expect_same_corners then stops before
    // a corner is indexed.
    if (!answer)
        return;
    for (const json::Value& result : answer->find("results")->as_array()) {
        std::vector<std::array<double, 3>> points;
        for (const json::Value& point : result.as_array()) {
            const json::Array& p = point.as_array();
            points.push_back({*p[0].as_double(), *p[1].as_double(), *p[2].as_double()});
        }
        out.push_back(std::move(points));
    }
}

// Corners of each case against those of the case after it, in pairs.
inline void expect_same_corners(const std::vector<StageCase>& cases) {
    std::vector<std::vector<std::array<double, 3>>> corners;
    stage_corners(cases, corners);
    ASSERT_EQ(corners.size(), cases.size());
    // The bound i + 1 < size copes with an empty list and passes over a last case that has no
    // partner.
    for (std::size_t i = 0; i + 1 < cases.size(); i += 2) {
        SCOPED_TRACE(std::to_string(cases[i].element) + " in layout " +
                     std::to_string(cases[i].layout.horizontal));
        for (std::size_t k = 0; k < 4; ++k)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(corners[i][k][axis], corners[i + 1][k][axis], 1e-6);
    }
}

} // namespace kesmo::project::testing
