/*
 * Works out the pixel size of an element by its id, and the breakpoint that covers a given size.
 * The search starts at a node, picks its values for the wanted layout, turns their path into a
 * rectangle and hands that rectangle's size down as the container of the children until the id
 * turns up. Borders shift pinned positions but stay out of the size handed down. A rectangle that
 * cannot be computed ends the whole search with an error, while an id that is not found gives an
 * empty optional.
 */
#include <algorithm>
#include <cmath>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

// The fallback covers a missing entry only: an entry for the wanted layout without a values member
// gives null, and the default pair is not tried.
const json::Value* layout_values(const json::Value& element, LayoutPair layout) {
    const json::Value* entries = element.find("respProps");
    const json::Value* entry = layout_entry(entries, layout);
    if (entry == nullptr)
        entry = layout_entry(entries, LayoutPair{});
    return entry != nullptr ? entry->find("values") : nullptr;
}
double border_width(const json::Value* values) {
    const json::Value* border = values ? values->find("border") : nullptr;
    const json::Value* style = border ? border->find("style") : nullptr;
    if (!style || style->as_integer().value_or(0) == 0)
        return 0;
    const json::Value* width = border->find("width");
    return width && width->is_number() ? width->as_double().value_or(1) : 1;
}

Result<PixelRect> element_pixel_size(const json::Value* values, PixelSize container) {
    static const json::Value no_path;
    const json::Value* path = values ? values->find("path") : nullptr;
    if (!path)
        path = &no_path;
    // An automatic dimension is derived from the other one, so two of them leave nothing to start
    // from.
    if (integer_at(path, "unitW").value_or(0) == unit_code::automatic &&
        integer_at(path, "unitH").value_or(0) == unit_code::automatic)
        return fail("Both dimensions are automatic");
    PixelRect rect = element_rect_pixels(*path, container);
    double border = border_width(values);
    std::int64_t pin = integer_at(path, "coordinateType").value_or(0);
    // Pins 1 and 2 measure from the right edge, 2 and 3 from the bottom. With container width 800,
    // left 20, width 100 and border 2, left becomes 800 - 20 - 100 - 4 = 676.
    if (pin == 1 || pin == 2)
        rect.left = container.width - rect.left - rect.width - 2 * border;
    if (pin == 2 || pin == 3)
        rect.top = container.height - rect.top - rect.height - 2 * border;
    return rect;
}

Result<std::optional<PixelSize>> find_element_pixel_size(const json::Value& node, std::int64_t id,
                                                         PixelSize container, LayoutPair layout) {
    const json::Value* values = layout_values(node, layout);
    // A node without a path object passes its own container on unchanged. With one, a percent
    // width of 0.5 in a container 1000 wide gives the children 500.
    if (const json::Value* path = values ? values->find("path") : nullptr;
        path && path->is_object()) {
        PixelRect rect = KESMO_TRY(element_pixel_size(values, container));
        container = PixelSize{rect.width, rect.height};
    }
    const json::Value* own_id = node.find("id");
    // A scene never matches by id, but its children are still searched.
    bool is_scene = element_type_of(node) == ElementType::Scene;
    if (!is_scene && own_id && own_id->as_integer() == id)
        return std::optional<PixelSize>(container);
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return std::optional<PixelSize>();
    for (const json::Value& child : children->as_array()) {
        std::optional<PixelSize> found =
            KESMO_TRY(find_element_pixel_size(child, id, container, layout));
        if (found)
            return found;
    }
    return std::optional<PixelSize>();
}

std::int64_t breakpoint_for_size(const json::Value& layout_breakpoints, std::string_view axis,
                                 double size) {
    auto list = read_breakpoint_list(layout_breakpoints.find(axis));
    if (!list || std::isnan(size))
        return 0;
    // Converting a double outside the integer's range is undefined, so infinities and huge sizes
    // are clamped before the cast; NaN has already left above.
    constexpr double limit = 9.2e18; // within the 64-bit range; breakpoints lie far below
    return breakpoint_covering(
        *list, static_cast<std::int64_t>(std::clamp(std::trunc(size), -limit, limit)));
}

} // namespace kesmo::project
