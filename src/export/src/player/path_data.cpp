#include <cmath>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/path_data.hpp>
#include <kesmo/json/json_members.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

json::Value coordinate(const json::Value& point, std::string_view key) {
    const double value = number_or(point.find(key), 0);
    // Drawing noise near zero (and negative zero) is written as a plain 0.
    return json::Value::from_double(std::fabs(value) <= 0.00001 ? 0.0 : value);
}

bool is_false(const json::Value* value) {
    return value != nullptr && value->is_bool() && !value->as_bool();
}

bool same_member(const json::Value& a, const json::Value& b, std::string_view key) {
    const json::Value* left = json::present_at(&a, key);
    const json::Value* right = json::present_at(&b, key);
    if (left == nullptr || right == nullptr)
        return left == right;
    return *left == *right;
}

// 1 where a subpath starts, 2 where it closes. The first point starts one
// unless it says whether it closes; the last point closes the outline when
// it says nothing and returns to the first point, or when the first point
// says it starts none.
std::optional<int> point_flag(const json::Array& points, std::size_t index) {
    const json::Value& point = points[index];
    const json::Value* closes = json::present_at(&point, "closepath");
    if (is_true_member(point, "startpoint"))
        return 1;
    if (index == 0 && closes == nullptr)
        return 1;
    if (closes != nullptr && closes->is_true())
        return 2;
    if (index + 1 == points.size() && closes == nullptr) {
        const json::Value& first = points.front();
        if ((same_member(point, first, "x") && same_member(point, first, "y")) ||
            is_false(first.find("startpoint")))
            return 2;
    }
    return std::nullopt;
}

} // namespace

Result<json::Value> export_path_data(const json::Value& path) {
    json::Array segments;
    if (const json::Value* points = json::present_at(&path, "points")) {
        if (!points->is_array())
            return std::unexpected(export_error("Expected an array"));
        const json::Array& list = points->as_array();
        segments.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json::Value& point = list[i];
            json::Array segment;
            segment.reserve(7);
            for (std::string_view key : {"x", "y", "x1", "y1", "x2", "y2"})
                segment.push_back(coordinate(point, key));
            if (std::optional<int> flag = point_flag(list, i))
                segment.push_back(json::Value::integer(*flag));
            segments.push_back(std::move(segment));
        }
    }
    return json::Value(
        array_of(std::move(segments), copy_member(path, "pathW"), copy_member(path, "pathH")));
}

} // namespace kesmo::html_export
