/*
 * Converts the stored position and size of an element into pixels against its parent, and looks up
 * container sizes per layout. Each length is read with its unit, percentages are scaled by the
 * parent, and only then are automatic dimensions derived, since they need the other side in
 * pixels. Missing or unusable numbers count as 0 and do not cause a failure.
 */
#include <cmath>

#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

double length_of(const json::Value& path, std::string_view key) {
    const json::Value* member = path.find(key);
    if (member == nullptr || !member->is_number())
        return 0;
    // The dereference relies on the is_number check above.
    const double value = *member->as_double();
    return std::isfinite(value) ? value : 0;
}

std::int64_t unit_of(const json::Value& path, std::string_view key) {
    const json::Value* member = path.find(key);
    return member != nullptr ? member->as_integer().value_or(0) : 0;
}

} // namespace

// An exact layout match wins, then the default pair, then a default size.
PixelSize container_size_in(const ContainerSizes& sizes, LayoutPair layout) {
    if (auto found = sizes.find(layout); found != sizes.end())
        return found->second;
    if (auto base = sizes.find(LayoutPair{}); base != sizes.end())
        return base->second;
    return {};
}

std::array<std::int64_t, 4> element_rect_units(const json::Value& path) {
    return {unit_of(path, keys::path::unit_x), unit_of(path, keys::path::unit_y),
            unit_of(path, keys::path::unit_w), unit_of(path, keys::path::unit_h)};
}

PixelRect element_rect_pixels(const json::Value& path, PixelSize parent) {
    const auto units = element_rect_units(path);
    // Order x, y, width, height, the same as in the units and lengths arrays, so one index serves
    // all three.
    const double extents[4] = {parent.width, parent.height, parent.width, parent.height};
    const std::string_view lengths[4] = {keys::path::l, keys::path::t, keys::path::w,
                                         keys::path::h};
    double box[4];
    for (int i = 0; i < 4; ++i) {
        box[i] = length_of(path, lengths[i]);
        if (units[i] == unit_code::percent)
            box[i] *= extents[i];
    }
    // An automatic dimension stores a width to height ratio in place of a length. Width 1.5 with
    // height 200 gives 300; height 1.5 with width 300 gives 200, and a zero ratio gives 0.
    if (units[2] == unit_code::automatic)
        box[2] = box[2] * box[3];
    if (units[3] == unit_code::automatic)
        box[3] = box[3] != 0 ? box[2] / box[3] : 0;
    return {box[0], box[1], box[2], box[3]};
}

// Edits the caller's values in place, and leaves a text member that is not an object alone.
void take_text_min_height(json::Value& values) {
    if (json::Value* text = values.find(keys::values::text); text != nullptr && text->is_object())
        text->as_object().erase("minHeight");
}

} // namespace kesmo::project
