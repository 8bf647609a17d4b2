/*
 * Moves a set of elements along one axis so that they line up, get evenly spaced anchors or get
 * equal gaps. The operation name yields a family, an axis and an anchor fraction. For each layout
 * in reach, the outlines are measured first, the moves are computed from them and then written
 * into the JSON as box position, translation or both. Flexible mode measures a second time in a
 * container one pixel longer, to tell the part that grows with the parent from the constant part.
 * Edits are made in place, so a late failure leaves earlier ones.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/layouts/arrange_positions.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/geometry/visual_bounds.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

#include "layouts/arranged_numbers.hpp"

namespace kesmo::project {
namespace {

using arranged::writable_member;
using arranged::write_number;
using std::string_view_literals::operator""sv;

// family_of compares whole names with these lists, while axis_of and anchor_fraction only search
// for words inside the name. A new entry must therefore also contain the words that give its axis
// and anchor.
constexpr std::array alignments{"align_left"sv, "align_right"sv,  "align_center"sv,
                                "align_top"sv,  "align_bottom"sv, "align_middle"sv};
constexpr std::array distributions{"distribute_left_edge"sv,       "distribute_horizontal_center"sv,
                                   "distribute_right_edge"sv,      "distribute_top_edge"sv,
                                   "distribute_vertical_center"sv, "distribute_bottom_edge"sv,
                                   "space_horizontally"sv,         "space_vertically"sv};

enum class Family { Align, Distribute, Space };

// Holds what differs between the two directions, so that the arithmetic below is written once. The
// slots are the inherit flags that belong to position_key and translate_key.
struct Axis {
    bool vertical = false;
    std::string_view position_key;
    std::string_view unit_key;
    std::string_view translate_key;
    int position_slot = 0;
    int translate_slot = 0;

    [[nodiscard]] double extent(PixelSize size) const {
        return vertical ? size.height : size.width;
    }
    [[nodiscard]] double start(const VisualBounds& box) const { return vertical ? box.y : box.x; }
    [[nodiscard]] double length(const VisualBounds& box) const {
        return vertical ? box.height : box.width;
    }
};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

Axis axis_of(std::string_view operation) {
    // "center" is left out on purpose of the test: align_center is horizontal, and
    // distribute_vertical_center is caught by "vertical". A name with none of these words counts
    // as horizontal.
    if (contains(operation, "vertical") || contains(operation, "top") ||
        contains(operation, "bottom") || contains(operation, "middle"))
        return {true, "t", "unitY", "translateY", slot::y, slot::translate_y};
    return {false, "l", "unitX", "translateX", slot::x, slot::translate_x};
}

// Which point of a box lines up: near edge 0, centre 0.5, far edge 1.
double anchor_fraction(std::string_view operation) {
    // The space names contain none of these words and get 0, which arrangement_moves doesn't use
    // for them.
    if (contains(operation, "right") || contains(operation, "bottom"))
        return 1;
    if (contains(operation, "center") || contains(operation, "middle"))
        return 0.5;
    return 0;
}

Result<Family> family_of(std::string_view operation) {
    auto listed = [&](const auto& names) {
        return std::find(names.begin(), names.end(), operation) != names.end();
    };
    // The prefix picks the error as well as the list: "align_" with an unlisted ending is an
    // unknown alignment, while a name with no known prefix is unsupported.
    if (operation.starts_with("align_")) {
        if (!listed(alignments))
            return fail("Unknown alignment");
        return Family::Align;
    }
    if (operation.starts_with("distribute_") || operation.starts_with("space_")) {
        if (!listed(distributions))
            return fail("Unknown distribution");
        return operation.starts_with("space_") ? Family::Space : Family::Distribute;
    }
    return fail("Unsupported arrangement");
}

struct Arrangement {
    Family family;
    Axis axis;
    double fraction;
    ArrangeAgainst against;
    // An index into the elements, read only when aligning against elements; it must then be below
    // their count, as it is not checked.
    std::size_t reference;
};

// How far each element's outline moves along the axis in a container of
// size `container`.
std::vector<double> arrangement_moves(const Arrangement& a,
                                      std::span<const json::Value* const> values, double border,
                                      PixelSize container) {
    const std::size_t n = values.size();
    std::vector<double> start(n), length(n);
    for (std::size_t i = 0; i < n; ++i) {
        const VisualBounds box = element_visual_bounds(*values[i], container, border);
        start[i] = a.axis.start(box);
        length[i] = a.axis.length(box);
    }
    const double extent = a.axis.extent(container);
    const double f = a.fraction;
    const bool parent = a.against == ArrangeAgainst::Parent;
    std::vector<double> placed = start;

    if (a.family == Family::Align) {
        // The line to meet is a point of the parent or of the reference box. Centring a 100 pixel
        // box in a 400 pixel parent places it at 0 + 200 - 50 = 150.
        const double at = parent ? 0 : start[a.reference];
        const double size = parent ? extent : length[a.reference];
        for (std::size_t i = 0; i < n; ++i)
            placed[i] = at + f * size - f * length[i];
    } else if (n > 0) {
        const bool space = a.family == Family::Space;
        // Boxes are ordered by the anchor being distributed, or by their centres for equal gaps,
        // so the selection order doesn't decide who is first or last.
        std::vector<double> keys(n);
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = start[i] + (space ? 0.5 : f) * length[i];
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // strong_order gives a total order even with NaN keys, which a plain < would not, and
        // std::stable_sort needs a consistent one. Equal keys stay in selection order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return std::strong_order(keys[x], keys[y]) < 0;
        });
        const std::size_t first = order.front();
        const std::size_t last = order.back();
        // With one element there are no steps; 1 avoids a division by zero, and the element lands
        // at the first place.
        const double steps = n > 1 ? static_cast<double>(n - 1) : 1;
        if (!space) {
            // The two outer anchors. Against the parent, the first box touches the near edge and
            // the last one the far edge; otherwise both stay put. Left edges at 0, 50 and 200 give
            // m = 0 and l = 200, so with two steps the middle box goes to 100.
            const double m = parent ? f * length[first] : start[first] + f * length[first];
            const double l =
                parent ? extent - (1 - f) * length[last] : start[last] + f * length[last];
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = order[k];
                placed[i] = static_cast<double>(k) * (l - m) / steps + m - f * length[i];
            }
        } else {
            const double span = parent ? extent : start[last] + length[last] - start[first];
            const double sizes = std::accumulate(length.begin(), length.end(), 0.0);
            // Negative when the boxes together are longer than the span, which makes them overlap
            // evenly. Starts 0, 120 and 300 with lengths 100, 50 and 100 give a span of 400, a gap
            // of 75 and the places 0, 175 and 300.
            const double gap = (span - sizes) / steps;
            double cursor = parent ? 0 : start[first];
            for (const std::size_t i : order) {
                placed[i] = cursor;
                cursor += length[i] + gap;
            }
        }
    }
    std::vector<double> moves(n);
    for (std::size_t i = 0; i < n; ++i)
        moves[i] = placed[i] - start[i];
    return moves;
}

double number_or(const json::Value* object, std::string_view key, double fallback) {
    const std::optional<double> value = json::number_at(object, key);
    return value && std::isfinite(*value) ? *value : fallback;
}

bool is_transformed(const json::Value* transform) {
    // A missing member counts as having no effect: 0 for these, 1 for the scales below.
    for (std::string_view key : {"rotate"sv, "skewX"sv, "skewY"sv, "translateX"sv, "translateY"sv})
        if (const auto value = json::number_at(transform, key); value && *value != 0)
            return true;
    for (std::string_view key : {"scaleX"sv, "scaleY"sv})
        if (const auto value = json::number_at(transform, key); value && *value != 1)
            return true;
    return false;
}

// Pins on the right (1, 2) or bottom (2, 3) count their axis backwards.
double direction(const json::Value* path, const Axis& axis) {
    // A missing pin counts as 0, which flips neither axis. With pin 1, moving 10 pixels to the
    // right lowers the stored "l" by 10; translations are not flipped.
    const std::int64_t pin = json::integer_at(path, "coordinateType").value_or(0);
    const bool flipped = axis.vertical ? pin == 2 || pin == 3 : pin == 1 || pin == 2;
    return flipped ? -1 : 1;
}

// The element's first `respProps` entry of the layout.
json::Value* entry_of(json::Value& element, LayoutPair layout) {
    json::Array* entries = json::array_at(&element, "respProps");
    if (entries == nullptr)
        return nullptr;
    for (json::Value& entry : *entries)
        if (entry.is_object() && layout_ids(entry) == layout)
            return &entry;
    return nullptr;
}

// Tells arrange_positions which of the two values were really written, so that only those get an
// inherit slot.
struct Written {
    bool position = false;
    bool translate = false;
};

// Moves one element's values of a layout; `moved` and `flexible_move` as
// measured in the container and in one a pixel longer on the axis.
Result<Written> place_element(json::Value& values, const Axis& axis, double extent, double moved,
                              std::optional<double> flexible_move, bool keep_position,
                              bool keep_translate) {
    Written written;
    const json::Value* path = values.find("path");
    const std::int64_t unit = json::integer_at(path, axis.unit_key).value_or(0);
    const double p = number_or(path, axis.position_key, 0);
    const double s = direction(path, axis);
    const std::string_view transform_name = transform_key(values);
    const json::Value* transform = values.find(transform_name);
    const double t = number_or(transform, axis.translate_key, 0);

    if (flexible_move) {
        // Where the stored position plus translation must land, in the
        // container and in the one a pixel longer: the difference is the
        // fraction of the parent, the rest stays a translation.
        const double j1 = unit == unit_code::percent ? extent : 1;
        const double j2 = unit == unit_code::percent ? extent + 1 : 1;
        const double target1 = j1 * p + s * (t + moved);
        const double target2 = j2 * p + s * (t + *flexible_move);
        const double k = target2 - target1;
        const double translate = s * (target1 - k * extent);
        // The fraction and the translation only place the element together:
        // a layout that keeps either as its own keeps both.
        if (keep_position || keep_translate)
            return written;
        json::Value* box = KESMO_TRY(writable_member(values, "path"));
        written.position = KESMO_TRY(write_number(*box, axis.position_key, k, 0));
        // A changed unit alone also counts as a written position, since the same number then means
        // another place.
        if (json::integer_at(box, axis.unit_key) != unit_code::percent) {
            box->as_object().set(axis.unit_key, json::Value::integer(unit_code::percent));
            written.position = true;
        }
        json::Value* record = KESMO_TRY(writable_member(values, transform_name));
        written.translate = KESMO_TRY(write_number(*record, axis.translate_key, translate, 0));
        return written;
    }

    const double u = unit == unit_code::percent ? extent : 1;
    // The position is divided by u below. This comes before the test for a zero move, so a
    // percentage in a parent without extent fails even if nothing would move.
    if (u == 0)
        return fail("Parent has zero size");
    if (moved == 0)
        return written;
    // A transformed element keeps its box and moves by its translation;
    // s * (target - u * p) reduces to t + moved.
    if (is_transformed(transform)) {
        // With a translation of 5 and a move of 20 the new translation is 25. If the layout keeps
        // its own translation, the element doesn't move at all.
        if (!keep_translate) {
            json::Value* record = KESMO_TRY(writable_member(values, transform_name));
            written.translate = KESMO_TRY(write_number(*record, axis.translate_key, t + moved, 0));
        }
        return written;
    }
    // (target - s * t) / u, with the target j * p + s * (t + moved).
    if (!keep_position) {
        // A position of 0.25 in a 400 pixel parent, moved by 50, becomes 0.375, or 0.125 when
        // pinned to the far side.
        json::Value* box = KESMO_TRY(writable_member(values, "path"));
        written.position = KESMO_TRY(write_number(*box, axis.position_key, p + s * moved / u, 0));
    }
    return written;
}

} // namespace

Result<void> arrange_positions(std::span<json::Value> elements, const ContainerSizes& sizes,
                               std::string_view operation, ArrangeAgainst against,
                               std::size_t reference, FlexibleLayout flexible, LayoutPair current,
                               const json::Value& parent) {
    const Arrangement a{KESMO_TRY(family_of(operation)), axis_of(operation),
                        anchor_fraction(operation), against, reference};
    // The reference is skipped outright, because in flexible mode even a zero move would go on to
    // rewrite its position as a percentage.
    const bool fixed_reference = a.family == Family::Align && against == ArrangeAgainst::Elements;
    const bool is_flexible = flexible == FlexibleLayout::On;

    const LayoutReach reach = LayoutReach::from_current(current);
    for (const auto& [layout, size] : sizes) {
        if (!reach.reaches(layout))
            continue;
        // The entry of this layout in every element, or in none.
        std::vector<json::Value*> entries;
        for (json::Value& element : elements)
            if (json::Value* entry = entry_of(element, layout))
                entries.push_back(entry);
        if (entries.empty())
            continue;
        // The moves and `reference` are indexed by element, so a gap in `entries` would pair them
        // with the wrong one.
        if (entries.size() != elements.size())
            return fail("Element layouts do not match");
        static const json::Value no_values = json::Object{};
        std::vector<const json::Value*> values;
        for (json::Value* entry : entries) {
            const json::Value* v = entry->find("values");
            values.push_back(v != nullptr ? v : &no_values);
        }

        const json::Value* parent_values = layout_values(parent, layout);
        const double border = border_width(parent_values != nullptr ? parent_values : &parent);
        // All elements are measured before the first is written; otherwise a moved reference or
        // neighbour would shift the moves of the rest.
        const std::vector<double> moves = arrangement_moves(a, values, border, size);
        std::vector<double> flexible_moves;
        if (is_flexible) {
            // Only the extent along the axis differs between the two measurements, so the change
            // in a move is its rate per pixel of parent.
            PixelSize longer = size;
            (a.axis.vertical ? longer.height : longer.width) += 1;
            flexible_moves = arrangement_moves(a, values, border, longer);
        }

        const bool base_reaches_breakpoint = current.is_base() && !layout.is_base();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (fixed_reference && i == reference)
                continue;
            json::Value* v = entries[i]->find("values");
            if (v == nullptr || v->is_null())
                v = &entries[i]->as_object().set("values", json::Object{});
            // A breakpoint layout keeps what it sets apart from the base.
            const bool keep_position =
                base_reaches_breakpoint && has_inherit_flag(*v, a.axis.position_slot);
            const bool keep_translate =
                base_reaches_breakpoint && has_inherit_flag(*v, a.axis.translate_slot);
            const Written written = KESMO_TRY(
                place_element(*v, a.axis, a.axis.extent(size), moves[i],
                              is_flexible ? std::optional<double>(flexible_moves[i]) : std::nullopt,
                              keep_position, keep_translate));
            // Base values need no flag. In a breakpoint layout the slot marks the value as its
            // own, and the keep flags above then shield it from later edits made in the base.
            if (current.is_base())
                continue;
            if (written.position)
                KESMO_TRY(add_inherit_slot(*v, a.axis.position_slot));
            if (written.translate)
                KESMO_TRY(add_inherit_slot(*v, a.axis.translate_slot));
        }
    }
    return {};
}

} // namespace kesmo::project
