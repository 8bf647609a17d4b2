/*
 * Turns stored element geometry into pixels and picks layouts and breakpoints. An element's values
 * come from the entry for the requested layout pair, or from the 0/0 entry. Its path is then
 * resolved against the container size, and the tree search repeats this on the way down, with each
 * resolved size becoming the container for the children. Missing numbers read as 0 throughout.
 */
#include <cmath>

#include <kesmo/project/timelines/element_pixel_size.hpp>

namespace kesmo::project {

namespace {

double number_or_zero(const json::Value* object, std::string_view name) {
    const json::Value* value = object ? object->find(name) : nullptr;
    return value ? value->as_double().value_or(0) : 0;
}

std::int64_t integer_or_zero(const json::Value* object, std::string_view name) {
    const json::Value* value = object ? object->find(name) : nullptr;
    return value ? value->as_integer().value_or(0) : 0;
}

// A missing id reads as 0, so an entry without ids also matches the 0/0 pair.
bool has_pair(const json::Value& entry, std::int64_t h, std::int64_t v) {
    return integer_or_zero(&entry, "hLayoutId") == h && integer_or_zero(&entry, "vLayoutId") == v;
}

} // namespace

// Returns a pointer into the element, or null. The first matching entry decides: if it has no
// values, the result is null and the 0/0 entry is not tried.
const json::Value* layout_values(const json::Value& element, std::int64_t horizontal,
                                 std::int64_t vertical) {
    const json::Value* layouts = element.find("respProps");
    if (!layouts || !layouts->is_array())
        return nullptr;
    for (const json::Value& entry : layouts->as_array())
        if (has_pair(entry, horizontal, vertical))
            return entry.find("values");
    for (const json::Value& entry : layouts->as_array())
        if (has_pair(entry, 0, 0))
            return entry.find("values");
    return nullptr;
}

double border_width(const json::Value* values) {
    const json::Value* border = values ? values->find("border") : nullptr;
    const json::Value* style = border ? border->find("style") : nullptr;
    // A missing or zero style means no border, whatever width is stored. With a style set, a
    // missing or non-numeric width counts as 1.
    if (!style || style->as_integer().value_or(0) == 0)
        return 0;
    const json::Value* width = border->find("width");
    return width && width->is_number() ? width->as_double().value_or(1) : 1;
}

Result<PixelRect> element_pixel_size(const json::Value* values, double container_width,
                                     double container_height) {
    const json::Value* path = values ? values->find("path") : nullptr;
    std::int64_t unit_w = integer_or_zero(path, "unitW");
    std::int64_t unit_h = integer_or_zero(path, "unitH");
    double width = number_or_zero(path, "w");
    double height = number_or_zero(path, "h");
    // Unit 1 is a fraction of the container and must be resolved first, because unit 2 is a ratio
    // to the other side's pixels. In an 800 wide container, w 0.5 with unit 1 gives 400, and h 2
    // with unit 2 then gives 400 / 2 = 200.
    if (unit_w == 1)
        width *= container_width;
    if (unit_h == 1)
        height *= container_height;
    // With two ratios neither side has a pixel size to start from.
    if (unit_w == 2 && unit_h == 2)
        return fail("Both dimensions are automatic");
    if (unit_w == 2)
        width *= height;
    // Here the stored height is width divided by height, and a ratio of 0 gives a height of 0
    // instead of a division by zero.
    if (unit_h == 2)
        height = height == 0 ? 0 : width / height;
    double border = border_width(values);
    double left = number_or_zero(path, "l");
    double top = number_or_zero(path, "t");
    if (integer_or_zero(path, "unitX") == 1)
        left *= container_width;
    if (integer_or_zero(path, "unitY") == 1)
        top *= container_height;
    std::int64_t pin = integer_or_zero(path, "coordinateType");
    // Types 1 and 2 measure left from the right edge, types 2 and 3 measure top from the bottom
    // edge. The border lies outside the width, so it is subtracted twice: container 800, offset
    // 20, width 100 and border 5 give 670.
    if (pin == 1 || pin == 2)
        left = container_width - left - width - 2 * border;
    if (pin == 2 || pin == 3)
        top = container_height - top - height - 2 * border;
    return PixelRect{left, top, width, height};
}

Result<std::optional<PixelSize>>
find_element_pixel_size(const json::Value& node, std::int64_t id, double container_width,
                        double container_height, std::int64_t horizontal, std::int64_t vertical) {
    double width = container_width;
    double height = container_height;
    const json::Value* values = layout_values(node, horizontal, vertical);
    // A node without a path object passes its container's size on unchanged.
    if (const json::Value* path = values ? values->find("path") : nullptr;
        path && path->is_object()) {
        PixelRect rect = KESMO_TRY(element_pixel_size(values, width, height));
        width = rect.width;
        height = rect.height;
    }
    const json::Value* type = node.find("type");
    const json::Value* own_id = node.find("id");
    // A node of type 8 is not compared by id, so a descendant with the same id can still be found.
    bool is_scene = type && type->as_integer() == 8;
    if (!is_scene && own_id && own_id->as_integer() == id)
        return std::optional<PixelSize>(PixelSize{width, height});
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return std::optional<PixelSize>();
    for (const json::Value& child : children->as_array()) {
        std::optional<PixelSize> found =
            KESMO_TRY(find_element_pixel_size(child, id, width, height, horizontal, vertical));
        if (found)
            return found;
    }
    return std::optional<PixelSize>();
}

std::int64_t breakpoint_for_size(const json::Value& layout_breakpoints, std::string_view axis,
                                 double size) {
    const json::Value* list = layout_breakpoints.find(axis);
    if (!list || !list->is_array())
        return 0;
    double limit = std::trunc(size);
    const json::Array& entries = list->as_array();
    // Walks from the end and takes the first value that does not exceed the size, so the list has
    // to be in ascending order. With [1, 0], [2, 768], [3, 1200], a size of 1199.9 is cut to 1199
    // and gives id 2. If none fits, the result is 0.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!entry->is_array() || entry->as_array().size() < 2)
            continue;
        std::optional<double> value = entry->as_array()[1].as_double();
        if (!value || *value > limit)
            continue;
        return entry->as_array()[0].as_integer().value_or(0);
    }
    return 0;
}

LayoutIds document_current_layout(const json::Value& layout_breakpoints) {
    const json::Value* responsive = layout_breakpoints.find("responsiveMode");
    // Stored current ids count only while responsiveMode is true. Otherwise the default ids are
    // returned.
    if (!responsive || !responsive->is_true())
        return {};
    return LayoutIds{integer_or_zero(&layout_breakpoints, "hCurrentId"),
                     integer_or_zero(&layout_breakpoints, "vCurrentId")};
}

} // namespace kesmo::project
