/*
 * Turns values given by the interface into their document form and writes them into an element's
 * layouts. A catalogue property is looked up by group and name, checked against the element's
 * type, converted according to its kind and stored in its container; gradient stops, shape
 * adjustments, freeform paths and text have writers of their own. The writers hand a callback to
 * current_element_layout, which supplies the values to change. Failures travel back as a Result,
 * and set_if_changed does the storing in most places. The border check stands apart: it only reads
 * the values and the names of the changed properties.
 */
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/model/elements/element_fields.hpp>
#include <kesmo/project/records/element_data.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/value_checks.hpp>

namespace kesmo::project {

namespace {

// The most negative finite double; numeric_limits::min() would be the smallest positive one and
// would shut out negative coordinates. Together with largest it makes a range check that only asks
// for a number.
constexpr double lowest = std::numeric_limits<double>::lowest();
constexpr double largest = std::numeric_limits<double>::max();

constexpr std::int64_t shape_type = static_cast<std::int64_t>(ElementType::Shape);
constexpr std::int64_t freeform_type = static_cast<std::int64_t>(ElementType::Freeform);

// ---------------------------------------------------------------------------
// Bounds of AutoShape adjustments, by library shape name, in adjustment order.

struct Bound {
    double low;
    double high;
};

// Position i in bounds limits adjustment i of the shape. The span owns nothing and refers to the
// constant arrays below, which live as long as the program.
struct AdjustmentBounds {
    std::string_view shape;
    std::span<const Bound> bounds;
};

constexpr Bound moon_bounds[] = {{0, 0.875}};
// The second adjustment may be negative, so -0.1 is accepted there but not in the first place.
constexpr Bound wave_bounds[] = {{0, 0.4}, {-0.16, 0.16}};
// With largest as the upper limit, only negative numbers are turned away in practice.
constexpr Bound pentagon_bounds[] = {{0, largest}};
constexpr Bound arrow_bounds[] = {{0, largest}, {0, 1}};
constexpr Bound two_fraction_bounds[] = {{0, 1}, {0, 1}};
constexpr Bound vertical_callout_bounds[] = {{0, 0.5}, {0, 0.5}, {0, 1}, {0, 1}};
// The two callout tables differ in the order of their limits: here the second and fourth
// adjustments stop at 0.5, in the vertical one the first and second. Swapping them would refuse
// valid shapes.
constexpr Bound horizontal_callout_bounds[] = {{0, 1}, {0, 0.5}, {0, 1}, {0, 0.5}};
constexpr Bound one_fraction_bounds[] = {{0, 1}};

constexpr AdjustmentBounds adjustment_bounds[] = {
    {"moon", moon_bounds},
    {"wave", wave_bounds},
    {"pentagon", pentagon_bounds},
    {"up_arrow", arrow_bounds},
    {"down_arrow", arrow_bounds},
    {"left_arrow", arrow_bounds},
    {"right_arrow", arrow_bounds},
    {"left_right_arrow", two_fraction_bounds},
    {"up_down_arrow", two_fraction_bounds},
    {"notched_right_arrow", two_fraction_bounds},
    {"up_arrow_callout", vertical_callout_bounds},
    {"down_arrow_callout", vertical_callout_bounds},
    {"left_arrow_callout", horizontal_callout_bounds},
    {"right_arrow_callout", horizontal_callout_bounds},
    {"cross", one_fraction_bounds},
    {"plaque", one_fraction_bounds},
    {"chevron", one_fraction_bounds},
    {"trapezoid", one_fraction_bounds},
    {"rounded_rect", one_fraction_bounds},
    // The isosceles triangle of the library is its `triangle`.
    {"triangle", one_fraction_bounds},
};

// An empty result means that no limits are known for the shape, and write_shape_adjustments then
// checks no ranges.
std::span<const Bound> bounds_of_shape(std::string_view shape) {
    for (const AdjustmentBounds& row : adjustment_bounds)
        if (row.shape == shape)
            return row.bounds;
    constexpr std::string_view star = "_point_star";
    // Stars are matched by suffix, so "5_point_star" and "8_point_star" share one limit of 0 to 1
    // without a row each.
    if (shape.size() > 10 && shape.ends_with(star))
        return one_fraction_bounds;
    return {};
}

// The library name of a stored `autoshapeType`, or nothing.
std::optional<std::string_view> library_shape_name(const json::Value& autoshape_type) {
    const json::Value* shapes = element_data().find("shapes");
    if (shapes == nullptr || !shapes->is_object())
        return std::nullopt;
    // Searches backwards from the stored value to the library key. The first shape whose type
    // equals it wins, and the returned view refers to that key instead of copying it.
    for (const auto& [name, shape] : shapes->as_object())
        if (const json::Value* type = shape.find(keys::values::autoshape_type);
            type != nullptr && *type == autoshape_type)
            return std::string_view(name);
    return std::nullopt;
}

// ---------------------------------------------------------------------------

bool is_class_name(std::string_view text) {
    // Spaces are allowed, so a value may hold several class names. Empty text passes as well,
    // because all_of is true for an empty range, and this lets a class be cleared.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '-' || c == '_';
    });
}

// Looks at single characters, not at their order, and wants at least one digit. "1.5em 20%"
// passes, "em" fails for lack of a digit, and "5px" fails at the p.
bool is_dash_lengths(std::string_view text) {
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ' ' && c != 'e' && c != 'm' && c != '.' && c != '%')
            return false;
    }
    return digit;
}

// The integer at a JSON pointer below the values, 0 when there is none.
std::int64_t integer_at_pointer(const json::Value& values, std::string_view pointer) {
    const json::Value* member = values.at_pointer(pointer);
    // A member that is absent and one that is not an integer both read as 0, so a caller that must
    // tell them apart has to look up the member itself, as check_border_line does for the draw
    // mode.
    return member != nullptr ? member->as_integer().value_or(0) : 0;
}

// The border properties that only lines of Shape and Freeform elements have.
bool is_line_property(std::string_view name, const json::Value& value) {
    for (std::string_view line :
         {"cap", "join", "line_mode", "dash_array", "dash_offset", "line_length"})
        if (name == line)
            return true;
    // Style is a line property only when it is set to "custom"; the other styles stay open to
    // every element type.
    return name == "style" && value.is_string() && value.as_string() == "custom";
}

// The document form of an interface value.
Result<json::Value> document_form(const PropertySpec& spec, const json::Value& value,
                                  json::Object& container) {
    // Each kind checks the value and returns what is to be stored. UnitLength is the one kind that
    // also writes to the container, since its unit lives under a key of its own.
    switch (spec.kind) {
    case ValueKind::FreeText:
        KESMO_TRY(expect_string(value));
        return value;
    case ValueKind::Boolean:
        return json::Value(KESMO_TRY(expect_boolean(value)));
    case ValueKind::Colour:
        return json::Value::integer(KESMO_TRY(parse_colour_text(value)));
    case ValueKind::ClassName:
        if (!is_class_name(KESMO_TRY(expect_string(value))))
            return fail("Invalid CSS class name");
        return value;
    case ValueKind::Display:
        return json::Value::integer(KESMO_TRY(expect_integer_between(value, 0, 1)));
    case ValueKind::Number:
        KESMO_TRY(expect_number_between(value, spec.minimum, spec.maximum));
        return stored_number(spec, value);
    case ValueKind::Integer:
        return json::Value::integer(
            KESMO_TRY(expect_integer_between(value, spec.minimum, spec.maximum)));
    // The stored code is the label's position in spec.labels, so reordering the labels would
    // change what existing documents mean.
    case ValueKind::Enumeration:
        return json::Value::integer(
            static_cast<std::int64_t>(KESMO_TRY(expect_one_of(value, spec.labels))));
    case ValueKind::Alignment: {
        auto code = alignment_code(spec.axis, KESMO_TRY(expect_string(value)));
        if (!code)
            return fail(spec.axis == Axis::Horizontal ? "Invalid horizontal alignment"
                                                      : "Invalid vertical alignment");
        return json::Value::integer(*code);
    }
    case ValueKind::ArrowSize:
        return json::Value::integer(
            stored_arrow_size(KESMO_TRY(expect_integer_between(value, 1, 9))));
    case ValueKind::UnitLength: {
        // Without a unit the length counts as pixels. The label's position is cast straight to
        // LengthUnit, so length_unit_labels has to follow the order of that enumeration.
        LengthUnit unit = LengthUnit::Px;
        if (const json::Value* given = value.find("unit"))
            unit = static_cast<LengthUnit>(KESMO_TRY(expect_one_of(*given, length_unit_labels)));
        // The unit is stored at once, before the number is checked.
        set_if_changed(container[spec.unit_key],
                       json::Value::integer(static_cast<std::int64_t>(unit)));
        static const json::Value none;
        const json::Value* number = value.find("value");
        // A missing number is checked as the null value, and the dereference in the return below
        // relies on this check having turned it away.
        KESMO_TRY(expect_number_between(number != nullptr ? *number : none, lowest, largest));
        return stored_length(*number, unit);
    }
    }
    return fail("Unknown property kind");
}

} // namespace

// Expects values to be an object. If the conversion fails, the property's own key is not written.
Result<void> store_property_value(const PropertySpec& spec, const json::Value& value,
                                  json::Value& values) {
    // 1. The container: the values, or their member, transform by its key rule.
    json::Object* container = &values.as_object();
    // An empty container name means that the property sits directly in the values. For transform
    // the key depends on the values themselves, so it cannot be read from the spec alone.
    if (!spec.container.empty()) {
        std::string_view key =
            spec.container == keys::values::transform ? transform_key(values) : spec.container;
        container = &object_member(values, key);
    }
    // 2-3. The document form; no background image is stored as -1.
    json::Value stored = KESMO_TRY(document_form(spec, value, *container));
    if (spec.key == "imageResourceId" && stored.as_integer() == 0)
        stored = json::Value::integer(-1);
    // 4. Only a value that differs replaces the stored text.
    set_if_changed((*container)[spec.key], std::move(stored));
    return {};
}

// The lists run in parallel: factor i and colour i describe the same stop. They must have equal
// length, which the caller ensures by adding to both for each stop.
void write_gradient_stops(std::span<const json::Value> factors,
                          std::span<const std::int32_t> colours, json::Value& values) {
    json::Array factor_list(factors.begin(), factors.end());
    json::Array colour_list;
    for (std::int32_t colour : colours)
        colour_list.push_back(json::Value::integer(colour));
    json::Object& background = object_member(values, keys::values::background);
    set_if_changed(background[keys::background::gradient_stop_factors], std::move(factor_list));
    set_if_changed(background[keys::background::gradient_stop_colors], std::move(colour_list));
}

Result<void> write_catalogue_property(json::Value& element, LayoutPair current,
                                      std::int64_t type_code, std::string_view group,
                                      std::string_view name, const json::Value& value) {
    // 1. Gradient stops are no catalogue property.
    if (group == keys::values::background && name == "gradient_stops") {
        // A gradient needs a start and an end, so a single stop is refused.
        if (!value.is_array() || value.as_array().size() < 2)
            return fail("Expected gradient stops");
        std::vector<json::Value> factors;
        std::vector<std::int32_t> colours;
        static const json::Value none;
        // All stops are read before any layout is touched, so one bad stop leaves the element as
        // it was.
        for (const json::Value& stop : value.as_array()) {
            const json::Value* offset = stop.find("offset");
            const double at = KESMO_TRY(expect_number_between(offset ? *offset : none, 0, 100));
            // Offsets arrive as percentages and are stored as fractions: 25 becomes 0.25 and 100
            // becomes 1.
            factors.push_back(json::Value::from_double(at / 100));
            const json::Value* colour = stop.find("color");
            colours.push_back(KESMO_TRY(parse_colour_text(colour ? *colour : none)));
        }
        return current_element_layout(element, current, channel::background,
                                      [&](json::Value& values, LayoutPair) -> Result<void> {
                                          write_gradient_stops(factors, colours, values);
                                          return {};
                                      });
    }

    // 2. The catalogue answer.
    const PropertySpec* spec = property_document_key(group, name);
    if (spec == nullptr)
        return fail("Unknown property " + (group.empty()
                                               ? std::string(name)
                                               : std::string(group) + "." + std::string(name)));

    // 3. Lines and line ends belong to some element types only.
    if (group == keys::values::border) {
        // For example, "cap" is refused on an image but taken on a Shape or Freeform element.
        // Arrow properties are narrower still: only Freeform elements take them, which the
        // container test below decides.
        if (is_line_property(name, value))
            KESMO_TRY(
                ensure_element_takes(type_code == shape_type || type_code == freeform_type, name));
        if (spec->container == keys::values::arrow)
            KESMO_TRY(ensure_element_takes(type_code == freeform_type, name));
    }

    // 4. The value, in the layouts of the property's slot.
    return current_element_layout(element, current, spec->channel_type,
                                  [&](json::Value& values, LayoutPair) {
                                      return store_property_value(*spec, value, values);
                                  });
}

// Adds only what is absent: a background that already has a colour keeps it and gains the other
// default members. Layout entries without a background object are passed over, so none is created
// here.
void fill_background_defaults(json::Value& element) {
    const json::Value* defaults = element_data().at_pointer("/0/respProps/0/values/background");
    json::Value* entries = element.find(keys::element::resp_props);
    if (defaults == nullptr || !defaults->is_object() || entries == nullptr || !entries->is_array())
        return;
    for (json::Value& entry : entries->as_array()) {
        json::Value* background = entry.at_pointer("/values/background");
        if (background == nullptr || !background->is_object())
            continue;
        for (const auto& [name, value] : defaults->as_object())
            if (!background->as_object().contains(name))
                background->as_object().set(name, value);
    }
}

Result<void> reset_dash_line_mode(json::Value& element, LayoutPair current) {
    return current_element_layout(element, current, 99,
                                  [](json::Value& values, LayoutPair) -> Result<void> {
                                      // Mode 2 is the dash mode that check_border_line ties to
                                      // dash offsets. Only that mode goes back to 0; a partial
                                      // line, mode 1, is left alone, and so is a border without a
                                      // mode.
                                      json::Value* mode = values.at_pointer("/border/drawingMode");
                                      if (mode != nullptr && mode->as_integer() == 2)
                                          *mode = json::Value::integer(0);
                                      return {};
                                  });
}

// Style and mode are read from values, while border_change mostly tells which properties are being
// changed. A new style or mode therefore counts only once it has been written to values.
Result<void> check_border_line(const json::Value& values, const json::Value& border_change,
                               std::int64_t type_code) {
    const std::int64_t style = integer_at_pointer(values, "/border/style");
    const std::int64_t mode = integer_at_pointer(values, "/border/drawingMode");
    auto changes = [&](std::string_view name) { return border_change.find(name) != nullptr; };

    // 1. Dash offsets need the dash mode, line lengths the partial mode.
    const json::Value* stored_mode = values.at_pointer("/border/drawingMode");
    // With mode 2 a change of dash_offset passes, but not together with line_length; with mode 1
    // line_length passes alone. Without a numeric mode either change is refused. That is why the
    // member is looked up again: mode would read 0 in that case too.
    bool modes_agree = true;
    if (stored_mode != nullptr && stored_mode->is_number()) {
        if (changes("dash_offset"))
            modes_agree = mode == 2 && !changes("line_length");
        else if (changes("line_length"))
            modes_agree = mode == 1;
    } else {
        modes_agree = !changes("dash_offset") && !changes("line_length");
    }
    if (!modes_agree)
        return fail("The property requires the corresponding line draw mode");

    // 2. Dash arrays belong to the custom style and hold lengths.
    constexpr std::int64_t custom_style = 4;
    if ((changes("dash_array") || style == custom_style) && style != custom_style)
        return fail("A dash array requires a custom line style");
    // An empty string is let through, so the dash array can be cleared. The text checked is the
    // one in values, not the one in the change.
    if (changes("dash_array"))
        if (const json::Value* dashes = values.at_pointer("/border/dashArray");
            dashes != nullptr && dashes->is_string() && !dashes->as_string().empty() &&
            !is_dash_lengths(dashes->as_string()))
            return fail("A custom line needs a dash array of lengths");

    // 3. A partial or dash line needs a visible style; dashes need more than solid.
    if ((mode != 0 && style == 0) || (style == 1 && mode == 2))
        return fail("The draw mode needs a compatible visible line style");

    // 4. Line ends of a freeform line need the line to show.
    if (type_code == freeform_type && border_change.is_object()) {
        // Any changed member with "arrow" in its name counts, so start and end types and sizes are
        // all covered by one test.
        const bool ends_changed = std::any_of(
            border_change.as_object().begin(), border_change.as_object().end(),
            [](const auto& member) { return member.first.find("arrow") != std::string::npos; });
        const json::Value* width = values.at_pointer("/border/width");
        // A missing style reads as 0 and so counts as no line, whereas a missing width does not.
        const bool no_line = style == 0 || (width != nullptr && width->as_integer() == 0);
        // Only an end with a type other than 0 is refused, so arrows can still be taken off a line
        // that does not show.
        if (ends_changed && no_line)
            for (std::string_view end : {"/arrow/start_arrow_type", "/arrow/end_arrow_type"})
                if (const json::Value* type = values.at_pointer(end);
                    type != nullptr && type->as_integer() && *type->as_integer() != 0)
                    return fail("Arrows require a visible line");
    }
    return {};
}

Result<void> write_shape_adjustments(json::Value& element, LayoutPair current,
                                     const json::Value& value) {
    return current_element_layout(
        element, current, channel::shape_adjustments,
        [&](json::Value& values, LayoutPair) -> Result<void> {
            // 1. One number per stored adjustment.
            const json::Value* stored = values.find(keys::values::adjustments);
            // The count has to match what is stored, so this call changes the adjustments but
            // never their number, and values without an adjustments array take none.
            if (!value.is_array() || stored == nullptr || !stored->is_array() ||
                value.as_array().size() != stored->as_array().size() ||
                !std::all_of(value.as_array().begin(), value.as_array().end(),
                             [](const json::Value& item) { return item.is_number(); }))
                return fail("Invalid shape adjustments");
            // 2. Within the bounds of the library shape.
            static const json::Value none;
            const json::Value* type = values.find(keys::values::autoshape_type);
            if (auto shape = library_shape_name(type != nullptr ? *type : none)) {
                const auto bounds = bounds_of_shape(*shape);
                // Adjustments beyond the known bounds only had to be numbers. For a wave, [0.3,
                // -0.2] fails at the second item, because -0.2 lies below -0.16; for a moon, 0.9
                // fails against 0.875.
                const std::size_t checked = std::min(bounds.size(), value.as_array().size());
                for (std::size_t i = 0; i < checked; ++i)
                    KESMO_TRY(
                        expect_number_between(value.as_array()[i], bounds[i].low, bounds[i].high));
            }
            // 3. The adjustments.
            set_if_changed(values.as_object()[keys::values::adjustments], value);
            return {};
        });
}

Result<void> store_freeform_path(json::Value& values, const json::Value& value) {
    // 1. At least two points.
    const json::Value* points = value.find(keys::bzpath::points);
    // The whole path is built and checked before it is stored, so a bad point or size leaves the
    // previous path in place.
    if (points == nullptr || !points->is_array() || points->as_array().size() < 2)
        return fail("A path needs at least two points");
    // 2. Every point with its handles and flags.
    static const json::Value none;
    json::Array stored_points;
    for (std::size_t i = 0; i < points->as_array().size(); ++i) {
        const json::Value& point = points->as_array()[i];
        // A handle that is not given falls back to the point itself: {x: 10, y: 20} is stored with
        // x1 and x2 at 10 and y1 and y2 at 20. The returned reference is to the point's own member
        // or to the static null value, so it outlives the lambda call.
        auto coordinate = [&](std::string_view key,
                              std::string_view fallback) -> const json::Value& {
            if (const json::Value* own = point.find(key))
                return *own;
            const json::Value* base = point.find(fallback);
            return base != nullptr ? *base : none;
        };
        json::Object stored;
        for (auto [key, fallback] : {std::pair{"x", "x"},
                                     {"y", "y"},
                                     {"x1", "x"},
                                     {"y1", "y"},
                                     {"x2", "x"},
                                     {"y2", "y"}}) {
            const json::Value& number = coordinate(key, fallback);
            KESMO_TRY(expect_number_between(number, lowest, largest));
            stored.set(key, number);
        }
        // An explicit flag wins over the default. Without flags only the first point starts a
        // path, and no point closes one.
        auto flag = [&](std::string_view key, bool absent) -> Result<bool> {
            const json::Value* given = point.find(key);
            return given != nullptr ? expect_boolean(*given) : Result<bool>(absent);
        };
        stored.set("startpoint", KESMO_TRY(flag("startpoint", i == 0)));
        stored.set("closepath", KESMO_TRY(flag("closepath", false)));
        stored_points.push_back(std::move(stored));
    }
    // 3. The path's size, by default the box's.
    auto size = [&](std::string_view key, std::string_view box) -> Result<json::Value> {
        // A path_width in the value comes first, then the width of the box in these values. If
        // neither exists, the null value goes to the range check. Negative sizes are out of range,
        // while 0 is allowed.
        const json::Value* given = value.find(key);
        if (given == nullptr)
            given = values.at_pointer(box);
        const json::Value& number = given != nullptr ? *given : none;
        KESMO_TRY(expect_number_between(number, 0, largest));
        return number;
    };
    json::Object path;
    path.set(keys::bzpath::points, std::move(stored_points));
    path.set(keys::bzpath::path_w, KESMO_TRY(size("path_width", "/path/w")));
    path.set(keys::bzpath::path_h, KESMO_TRY(size("path_height", "/path/h")));
    // 4. The path replaces the previous one.
    set_if_changed(values.as_object()[keys::values::bzpath], std::move(path));
    return {};
}

Result<void> write_freeform_path(json::Value& element, LayoutPair current,
                                 const json::Value& value) {
    // The path is built anew for each set of values, because a size taken from the box can differ
    // between layouts.
    return current_element_layout(element, current, channel::freeform_path,
                                  [&](json::Value& values, LayoutPair) -> Result<void> {
                                      return store_freeform_path(values, value);
                                  });
}

Result<void> write_text_html(json::Value& element, LayoutPair current, std::string_view html) {
    return current_element_layout(
        element, current, channel::rich_text, [&](json::Value& values, LayoutPair) -> Result<void> {
            // The text is stored exactly as given, under the html key of the text member.
            set_if_changed(object_member(values, keys::values::text)[keys::text::html],
                           json::Value(html));
            return {};
        });
}

} // namespace kesmo::project
