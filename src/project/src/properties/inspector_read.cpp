/*
 * Builds the list of members that describes one element in one layout. read_inspector_members
 * first reads the style groups through the property catalogue, taking what the element lacks from
 * its type's template. It then adds the parent, sizes, visibility and the content that belongs to
 * the type. Group fields with nothing stored are left out, while many content members get a
 * default or null instead. The group table and its catalogue entries are set up once and shared by
 * later reads, matched by index.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/inspector_read.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/shape_library.hpp>

namespace kesmo::project {

namespace {

// type_count says how many codes in `types` count. It is needed because unused places hold 0,
// which is itself a type code: crop applies to type 0 alone.
struct InspectorGroup {
    std::string_view name;
    std::string_view fields;
    // Type codes the group applies to; none for every element.
    std::array<std::int64_t, 4> types{};
    std::size_t type_count = 0;
};

// Read in this order; the field lists are split at spaces.
const std::array<InspectorGroup, 7>& inspector_groups() {
    // group_fields uses the positions in this array as its own index, so both must keep the same
    // order.
    static const std::array<InspectorGroup, 7> groups{{
        {"text_format",
         "font_family font_size bold italic underline strikeout color highlight_color word_space "
         "letter_space line_height text_indent align vertical_align",
         {4, 5, 9, 11},
         4},
        {"clip",
         "style rect_top rect_right rect_bottom rect_left oval_vertex oval_co_vertex "
         "circle_radius",
         {},
         0},
        {"crop", "x y width height", {0}, 1},
        {"corner", "top_left top_right bottom_left bottom_right", {5}, 1},
        {"border",
         "style width color line_mode join cap dash_array dash_offset line_length start_arrow "
         "start_arrow_size end_arrow end_arrow_size",
         {},
         0},
        {"shadow", "style angle distance blur color", {}, 0},
        {"filter",
         "invert_percent hue_degrees contrast_percent brightness_percent saturate_percent "
         "sepia_percent grayscale_percent blur_px",
         {},
         0},
    }};
    return groups;
}

// An element without an integer type matches no listed code, so it gets just the groups meant for
// every element.
bool applies(const InspectorGroup& group, std::optional<std::int64_t> type) {
    if (group.type_count == 0)
        return true;
    for (std::size_t i = 0; i < group.type_count; ++i)
        if (type == group.types[i])
            return true;
    return false;
}

// Border fields that read_groups reports for types 9 and 11 and skips for other elements, even
// when a value is stored.
bool is_line_field(std::string_view field) {
    return field == "line_mode" || field == "join" || field == "cap" || field == "dash_array" ||
           field == "dash_offset" || field == "line_length";
}

// Stored `transform` records may be named `transform2d`.
const json::Value* record_in(const json::Value& values, std::string_view container) {
    // An empty container name means that the member sits directly on the values.
    if (container.empty())
        return &values;
    const json::Value* record = values.find(container);
    if (!record && container == "transform")
        record = values.find("transform2d");
    return record;
}

// Number x factor, rounded to six decimals (halves away from zero) unless
// the factor is 1: 1.0000004 x 100 reads 100.00004, not 100.00004000000001.
json::Value read_number(const json::Value& stored, double factor) {
    // A stored value of another kind reads as 0, so the field stays a number for the reader.
    if (!stored.is_number())
        return json::Value::integer(0);
    // Handed back as stored, with no trip through a double that could alter its digits.
    if (factor == 1)
        return stored;
    return json::Value::from_double(std::round(*stored.as_double() * factor * 1e6) / 1e6);
}

// Plain numbers are scaled here and other kinds go to interface_form. A length with a unit also
// needs its companion flag, and a null flag is passed on as a null pointer to say there is none.
json::Value convert(const PropertySpec& spec, const json::Value& stored,
                    const json::Value& unit_flag) {
    if (spec.kind == ValueKind::Number)
        return read_number(stored, spec.factor);
    if (spec.kind == ValueKind::UnitLength)
        return interface_form(spec, stored, unit_flag.is_null() ? nullptr : &unit_flag);
    return interface_form(spec, stored);
}

// Gives a string whatever is stored: null, a number or a missing member all turn into the
// fallback.
json::Value text_or(const json::Value* value, std::string_view fallback) {
    return value && value->is_string() ? *value : json::Value(fallback);
}

// Presence decides, not the value: a null stored on the element is returned and hides the
// template's value. The result is null when neither side has the member.
json::Value member_or_template(const json::Value& element, const json::Value& element_template,
                               std::string_view key) {
    if (const json::Value* own = element.find(key))
        return *own;
    if (const json::Value* fallback = element_template.find(key))
        return *fallback;
    return nullptr;
}

// A group's fields with their catalogue entries, by name, so that a group's
// object is made without sorting: looked up once, as the catalogue never
// changes. The entries are copied in, so a read walks them in a row.
struct GroupField {
    // Views into the literals of the static group table, so they stay valid for the whole run.
    std::string_view field;
    PropertySpec spec;
};
// Filled by the first call, and the language makes that initialization happen once even with
// several threads. The index must be a position in inspector_groups.
const std::vector<GroupField>& group_fields(std::size_t group) {
    static const auto fields = [] {
        std::vector<std::vector<GroupField>> all(inspector_groups().size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            const InspectorGroup& own = inspector_groups()[i];
            std::string_view rest = own.fields;
            // Takes one name a turn. From "x y width height" the first space is at 1, giving "x"
            // and leaving "y width height". At the last name no space is found, so the rest
            // becomes empty and the loop ends.
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                const std::string_view field = rest.substr(0, space);
                rest =
                    space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
                // A name the catalogue doesn't know is dropped without an error, so a misspelt
                // field in the table just never shows up.
                if (const PropertySpec* spec = property_document_key(own.name, field))
                    all[i].push_back({field, *spec});
            }
            // read_groups appends fields in this order, so the sorting here is what keeps each
            // group's object in name order.
            std::ranges::sort(all[i], {}, &GroupField::field);
        }
        return all;
    }();
    return fields[group];
}

// A field's stored value: the member of the values' container record (of
// the values themselves without a container), else the same place in the
// template's values. The two records are looked up once for each container
// in turn.
class GroupValues {
public:
    // Keeps pointers, so both values must outlive this object. The element's own side comes first
    // and therefore wins.
    GroupValues(const json::Value& values, const json::Value& template_values)
        : m_sides{&values, &template_values} {}

    const json::Value* find(std::string_view container, std::string_view key) {
        // Fields that follow each other in the same container share one lookup. Asking for another
        // container in between, as the dash_array test may, just refills the records.
        if (m_container != container) {
            m_container = container;
            for (std::size_t i = 0; i < m_sides.size(); ++i)
                m_records[i] = record_in(*m_sides[i], container);
        }
        // The fallback works member by member: a border record that stores only a width still
        // takes its color from the template. A stored null counts as found, so the template isn't
        // asked.
        for (const json::Value* record : m_records)
            if (record)
                if (const json::Value* found = record->find(key))
                    return found;
        return nullptr;
    }

private:
    std::array<const json::Value*, 2> m_sides;
    std::array<const json::Value*, 2> m_records{};
    // Optional so that the first call fills the records even for an empty container name. A plain
    // view would start out equal to that name and leave both records null.
    std::optional<std::string_view> m_container; // of m_records
};

// Adds one object for each group that applies and has at least one stored field.
void read_groups(json::MemberList& result, std::optional<std::int64_t> type,
                 const json::Value& values, const json::Value& template_values) {
    const bool line_type = type == 9 || type == 11;
    GroupValues stored_values(values, template_values);
    const json::Value no_unit;
    for (std::size_t i = 0; i < inspector_groups().size(); ++i) {
        const InspectorGroup& group = inspector_groups()[i];
        if (!applies(group, type))
            continue;
        json::Object fields;
        fields.reserve(group_fields(i).size());
        for (const auto& [field, spec] : group_fields(i)) {
            if (group.name == "border") {
                if (is_line_field(field) && !line_type)
                    continue;
                if (field == "dash_array") {
                    // Dashes are reported just for border style 4. The style is read with the same
                    // fallback, so one that comes from the template counts as well.
                    const json::Value* style = stored_values.find("border", "style");
                    if (!style || style->as_integer() != 4)
                        continue;
                }
                // Arrow fields are kept for type 11. They are told by their catalogue container,
                // not by their names.
                if (spec.container == "arrow" && type != 11)
                    continue;
            }
            const json::Value* stored = stored_values.find(spec.container, spec.key);
            // A null is treated like a missing value, so the field is left out instead of being
            // converted.
            if (!stored || stored->is_null())
                continue;
            const json::Value* unit_flag =
                spec.unit_key.empty() ? nullptr : stored_values.find(spec.container, spec.unit_key);
            fields.append(field, convert(spec, *stored, unit_flag ? *unit_flag : no_unit));
        }
        // A group with no fields left is omitted, so a reader must expect whole groups to be
        // absent.
        if (!fields.empty())
            result.set(group.name, json::Value(std::move(fields)));
    }
}

// Adds what depends on the type. Most of it sits on the element itself and is the same in every
// layout, while text, shape and outline come from the layout's values.
void read_content(json::MemberList& result, std::int64_t type, const json::Value& element,
                  const json::Value& element_template, const json::Value& values) {
    // A missing, non-integer, zero or negative ID adds no member at all.
    auto resource_id = [&] {
        const json::Value* id = element.find("resourceId");
        if (id && id->as_integer().value_or(0) > 0)
            result.set("resource_id", *id);
    };
    switch (type) {
    case 0: {
        result.set("alt", text_or(element.find("alt"), ""));
        const json::Value* kind = element.find("imageType");
        // The stored code is the index: 1 gives "img". A missing or non-numeric code reads as
        // "background", while a number outside 0 to 2 gives null.
        static constexpr std::array<std::string_view, 3> kinds{"background", "img", "inline_svg"};
        if (!kind || !kind->is_number()) {
            result.set("image_type", json::Value(kinds[0]));
        } else {
            auto code = kind->as_integer();
            result.set("image_type", code && *code >= 0 && *code < 3
                                         ? json::Value(kinds[static_cast<std::size_t>(*code)])
                                         : json::Value());
        }
        resource_id();
        break;
    }
    case 1:
    case 2:
    case 7:
        resource_id();
        // Type 7 shares the resource with types 1 and 2 but reports no duration.
        if (type != 7) {
            const json::Value* duration = element.find("duration");
            result.set("duration_ms",
                       json::Value::integer(duration ? duration->as_integer().value_or(0) : 0));
        }
        break;
    case 3: {
        const json::Value* widget = element.find("HTMLWidgetType");
        // Kind 1 reports a resource and its entry point, and kind 2 its inline source. Any other
        // kind, and a missing one, falls to the URL, which is null when none is stored.
        const auto kind = widget ? widget->as_integer() : std::nullopt;
        if (kind == 1) {
            resource_id();
            result.set("entry_point", text_or(element.find("HTMLSelected"), ""));
        } else if (kind == 2) {
            const json::Value* source = element.find("srcdoc");
            result.set("srcdoc", source ? *source : json::Value());
        } else {
            const json::Value* url = element.find("url");
            result.set("url", url ? *url : json::Value());
        }
        break;
    }
    case 12: {
        const json::Value* content = element.find("ch");
        // The first part is the outer tag and the second the markup inside it: ["span", "Hi"]
        // gives "span" and "Hi". Each falls back by itself, so an empty list gives "div" and an
        // empty string.
        const json::Array* parts = content && content->is_array() ? &content->as_array() : nullptr;
        result.set("outer_tag", parts && !parts->empty() && (*parts)[0].is_string()
                                    ? (*parts)[0]
                                    : json::Value("div"));
        result.set("inner_html", parts && parts->size() >= 2 && (*parts)[1].is_string()
                                     ? (*parts)[1]
                                     : json::Value(""));
        break;
    }
    default:
        break;
    }
    // The same four types that have the text_format group. The member is present even without
    // text, as an empty string.
    if (type == 4 || type == 5 || type == 9 || type == 11) {
        const json::Value* html = values.at_pointer("/text/html");
        result.set("text_html", text_or(html, ""));
    }
    if (type == 9) {
        if (auto shape = builtin_shape_by_type(values))
            result.set("shape_name", json::Value(shape->name));
        // An empty list is left out, like a missing one.
        const json::Value* adjustments = values.find("adjustments");
        if (adjustments && adjustments->is_array() && !adjustments->as_array().empty())
            result.set("shape_adjustments", *adjustments);
    }
    // A freeform reports the outline it stores, and only what it stores: a
    // member it lacks has no value update_element could take back.
    const json::Value* outline = type == 11 ? values.find("bzpath") : nullptr;
    // Without a points array there is no path member, even if the outline stores a size.
    if (const json::Value* points = outline ? outline->find("points") : nullptr;
        points && points->is_array()) {
        json::Object path{{"points", copy_points_without_time(*points)}};
        for (auto [stored, key] : {std::pair{"pathH", "path_height"}, {"pathW", "path_width"}})
            if (const json::Value* size = outline->find(stored); size && size->is_number())
                path.set(key, *size);
        result.set("path", json::Value(std::move(path)));
    }
    // These keys are set for both types whether stored or not; one found neither on the element
    // nor in its template reads null.
    if (type == 1 || type == 2) {
        for (std::string_view key : {"autoplay", "controls", "preload", "loop", "volume"})
            result.set(key, member_or_template(element, element_template, key));
    } else if (type == 7) {
        result.set("autoplay", member_or_template(element, element_template, "autoplay"));
    }
}

} // namespace

// Works on its own copy, so the stored points keep their time. Anything that isn't an array comes
// back as it is.
json::Value copy_points_without_time(const json::Value& points) {
    json::Value copy = points;
    if (copy.is_array())
        for (json::Value& point : copy.as_array())
            if (point.is_object())
                point.as_object().erase("time");
    return copy;
}

// `values` and `layout` must belong together: the path is read from the first, and the parent's
// size is looked up by the second. `layer_root` must be the layer that holds the element, or no
// parent is found.
Result<json::MemberList> read_inspector_members(const json::Value& document,
                                                const json::Value& layer_root,
                                                const json::Value& element,
                                                const json::Value& values, LayoutPair layout) {
    const json::Value* type_member = element.find("type");
    const std::optional<std::int64_t> type = type_member ? type_member->as_integer() : std::nullopt;
    const json::Value element_template = type ? project::element_template(*type) : json::Value();
    // The template's first layout supplies the fallback values. They are copied to a local that
    // lives through read_groups, which keeps a pointer to them.
    const json::Value* first_values = element_template.at_pointer("/respProps/0/values");
    const json::Value template_values = first_values ? *first_values : json::Value();

    json::MemberList result;
    result.reserve(12); // what most types give
    read_groups(result, type, values, template_values);

    // The parent search needs the ID, so an element without one fails here instead of giving a
    // partial result.
    const auto id = integer_id(element);
    if (!id)
        return fail("Missing element ID");
    const auto parent = find_parent_group(layer_root, *id);
    if (!parent)
        return fail("Unknown parent");
    result.set("parent_id", json::Value::integer(*parent));

    // A document without a numeric width or height gives a stage side of 0, not an error.
    auto number_or_zero = [&](std::string_view key) {
        const json::Value* member = document.find(key);
        return member ? member->as_double().value_or(0) : 0.0;
    };
    const PixelSize stage{number_or_zero("width"), number_or_zero("height")};
    const ContainerSizes sizes = KESMO_TRY(element_rect_in_container(layer_root, *parent, stage));
    const auto size = sizes.find(layout);
    const json::Value* path = values.find("path");
    const json::Value no_path;
    // If the parent has no size for this layout, a default PixelSize is used. A missing path is
    // passed as null.
    const PixelRect rect = element_rect_pixels(path ? *path : no_path,
                                               size != sizes.end() ? size->second : PixelSize{});
    // A computed size is reported for a side whose unit code is 2, each side by itself. With
    // another code, that side is left out.
    auto automatic = [&](std::string_view unit) {
        const json::Value* code = path ? path->find(unit) : nullptr;
        return code && code->as_integer() == 2;
    };
    if (automatic("unitW"))
        result.set("width", json::Value::from_double(rect.width));
    if (automatic("unitH"))
        result.set("height", json::Value::from_double(rect.height));

    // Hidden may be stored as false or as 0, and both give 0. A missing member means shown and
    // gives 1.
    const json::Value* display = values.find("display");
    const bool hidden =
        display && ((display->is_bool() && !display->as_bool()) || display->as_integer() == 0);
    result.set("display", json::Value::integer(hidden ? 0 : 1));

    // Without an integer type there is no content to choose, and the members gathered so far are
    // the result.
    if (type)
        read_content(result, *type, element, element_template, values);
    return result;
}

} // namespace kesmo::project
