/*
 * Turns one stored layout entry of an element into the compact record [horizontal id, vertical id,
 * groups], or into nothing when the layout has nothing to write. export_layout_styles drives the
 * work: it reads the ids, asks a LayoutRule which groups this layout may write, and calls one
 * helper per group. Helpers returning a plain value write their group whenever asked, those
 * returning an optional drop it at its defaults, and those returning a Result can fail the whole
 * entry. A breakpoint layout also lists, under `or`, the groups it overrides with values that
 * write nothing. Group records are positional arrays, so the order of their entries is part of the
 * format.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/names/css_string.hpp>
#include <kesmo/export/player/layout_styles.hpp>
#include <kesmo/export/player/path_data.hpp>
#include <kesmo/export/player/style_values.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/text/unicode.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

using project::ElementType;

// The `inherit` slots that let a breakpoint layout write each group.
constexpr int geometry_slots[] = {0, 2, 4, 5, 40};
constexpr int transform_slots[] = {7, 8, 9, 10, 11, 12, 13, 83, 84, 85, 86, 87, 88, 89};
constexpr int fill_slots[] = {50};
// 102 is the highest slot in these tables. LayoutRule::slot_count must stay above it, as the slots
// index its bitsets directly.
constexpr int border_slots[] = {16, 17, 45, 97, 98, 99, 100, 101, 102};
constexpr int filter_slots[] = {75, 76, 77, 78, 79, 80, 81, 82};
constexpr int shadow_slots[] = {70, 71, 72, 73, 74};
constexpr int corner_slots[] = {35, 36, 37, 38};
constexpr int perspective_slots[] = {94, 95, 96};
constexpr int shape_slots[] = {58};
// Slot 58 is in shape_slots too. Both groups write the key `s`, but for different element types,
// so one element never gets both.
constexpr int freeform_slots[] = {46, 47, 48, 49, 58, 60};
constexpr int text_slots[] = {23, 24, 25, 26, 27, 28, 29, 51, 52, 53, 54, 55, 56, 57, 61};
constexpr int image_box_slots[] = {30, 31, 32, 33};
constexpr int opacity_slots[] = {14};
constexpr int display_slots[] = {15};
constexpr int overflow_slots[] = {41};
constexpr int cursor_slots[] = {42};
constexpr int clip_slots[] = {62, 63, 64, 65, 66, 67, 68, 69};
constexpr int class_slots[] = {59};
constexpr int title_slots[] = {43};
constexpr int tab_slots[] = {44};

// The groups a layout may set back to their defaults, in the order `or`
// lists them.
struct ResettableGroup {
    // Must be the very key export_layout_styles sets in the record, since the reset list is found
    // by looking for keys the record lacks.
    std::string_view key;
    std::span<const int> slots;
};
// Geometry, fill, border line and filters are not listed: once considered they write a value or
// fail, so they can't be considered and still absent.
constexpr ResettableGroup resettable_groups[] = {
    {"t", transform_slots}, {"sh", shadow_slots}, {"wc", clip_slots},  {"o", opacity_slots},
    {"of", overflow_slots}, {"d", display_slots}, {"cl", class_slots}, {"tb", tab_slots},
    {"c", cursor_slots},    {"tl", title_slots},
};

const json::Value& empty_object() {
    // Static, so that group_of and transform can hand out references to it that stay valid after
    // they return.
    static const json::Value empty = json::Object{};
    return empty;
}

// A group's object inside the values; an empty one when it is missing or
// of another kind, so its members read as missing.
const json::Value& group_of(const json::Value& values, std::string_view key) {
    const json::Value* group = values.find(key);
    return group != nullptr && group->is_object() ? *group : empty_object();
}

// The member when it is a string with at least one character, else nullptr. Callers thus treat
// missing, empty and wrongly typed text alike.
const json::Value* non_empty_text(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr && member->is_string() && !member->as_string().empty() ? member
                                                                                    : nullptr;
}

std::optional<std::uint64_t> unsigned_member(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (member == nullptr || !member->is_number())
        return std::nullopt;
    // Parsed from the number's own text rather than through a double. A text that gives no
    // unsigned value yields nullopt, which named_index turns into 0.
    return json::unsigned_value(member->number_text());
}

// A length with its unit member: unit 1 the percent text of the stored
// fraction, unit 2 (where sizes allow it) the auto text, else a copy.
enum class AutoSize : bool { No, Yes };
// With AutoSize::No a unit of 2 falls through to the plain copy. Only the width and height in
// geometry ask for the auto text; positions, corner radii, image boxes and clip sides do not.
json::Value length_value(const json::Value& object, std::string_view key, std::string_view unit_key,
                         AutoSize auto_size = AutoSize::No) {
    const std::optional<std::int64_t> unit = json::integer_at(object, unit_key);
    if (unit == 1)
        return percent_text(object.find(key));
    if (unit == 2 && auto_size == AutoSize::Yes)
        return auto_text(object.find(key));
    return copy_member(object, key);
}

// Decides whether a layout may write a group. The base layout may write all of them; a breakpoint
// layout may write a group when at least one of its slots is flagged in `inherit`. It keeps a
// reference to the values, which must outlive it.
class LayoutRule {
public:
    LayoutRule(const json::Value& values, bool base) : m_values(values), m_base(base) {}

    [[nodiscard]] bool considers(std::span<const int> slots) {
        if (m_base)
            return true;
        // One flagged slot is enough, and the whole group is then written. With only slot 8
        // flagged, `t` still carries the complete transform.
        return std::any_of(slots.begin(), slots.end(), [&](int slot) { return flagged(slot); });
    }

private:
    // Each slot is read from `inherit` once, however many groups ask.
    bool flagged(int slot) {
        const auto index = static_cast<std::size_t>(slot);
        // m_flagged means nothing for a slot until its m_read bit is set, so the two are updated
        // together.
        if (!m_read[index]) {
            m_read[index] = true;
            m_flagged[index] = project::has_inherit_flag(m_values, slot);
        }
        return m_flagged[index];
    }

    // One more than the highest slot in the tables above. std::bitset does not check the index in
    // operator[], so a table with a slot of 103 or more needs this raised first.
    static constexpr std::size_t slot_count = 103;
    const json::Value& m_values;
    bool m_base;
    std::bitset<slot_count> m_read;
    std::bitset<slot_count> m_flagged;
};

// Always five entries, even for a missing `path`, so the base layout always has an `r` and its
// record is never empty.
json::Value geometry(const json::Value& values) {
    const json::Value& path = group_of(values, "path");
    return array_of(length_value(path, "l", "unitX"), length_value(path, "t", "unitY"),
                    length_value(path, "w", "unitW", AutoSize::Yes),
                    length_value(path, "h", "unitH", AutoSize::Yes),
                    copy_member(path, "coordinateType"));
}

struct TransformMember {
    std::string_view key;
    int power; // 2: stored as a fraction, written as a percentage
    // In the unit that is written, not the one stored: a scale stored as 1 is written as 100, so
    // its fallback is 100.
    double fallback;
};

// One part of `t`: empty when every member has its default.
json::Array transform_part(const json::Value& source, std::span<const TransformMember> members) {
    json::Array part;
    bool moved = false;
    for (const TransformMember& member : members) {
        const json::Value* stored = source.find(member.key);
        // Power 0 takes the number as stored; power 2 turns a fraction into a percentage. A scaleX
        // of 0.5 becomes 50, and a missing one becomes the fallback 100.
        const double value = member.power == 0
                                 ? number_or(stored, member.fallback)
                                 : scaled_number(stored, member.power).value_or(member.fallback);
        // An exact comparison, so the smallest difference from the default keeps the part. One
        // moved member keeps all of them: scaleX 0.5 alone gives [50, 100, 100].
        moved = moved || value != member.fallback;
        part.push_back(json::Value::from_double(value));
    }
    if (!moved)
        part.clear();
    return part;
}

std::optional<json::Value> transform(const json::Value& values) {
    // Which member holds the transform depends on the values themselves, so the key is asked for
    // rather than fixed. When that member is missing, every part falls back to its defaults and no
    // `t` is written.
    const json::Value* found = values.find(project::transform_key(values));
    const json::Value& source = found != nullptr ? *found : empty_object();
    static constexpr TransformMember rotation[] = {
        {"rotateX", 0, 0}, {"rotateY", 0, 0}, {"rotate", 0, 0}};
    static constexpr TransformMember scale[] = {
        {"scaleX", 2, 100}, {"scaleY", 2, 100}, {"scaleZ", 2, 100}};
    static constexpr TransformMember skew[] = {{"skewX", 0, 0}, {"skewY", 0, 0}};
    static constexpr TransformMember translation[] = {
        {"translateX", 0, 0}, {"translateY", 0, 0}, {"translateZ", 0, 0}};
    static constexpr TransformMember origin[] = {
        {"originX", 2, 50}, {"originY", 2, 50}, {"originZ", 0, 0}};
    // The position tells the parts apart: rotation, scale, skew, translation, origin.
    json::Array parts = array_of(transform_part(source, rotation), transform_part(source, scale),
                                 transform_part(source, skew), transform_part(source, translation),
                                 transform_part(source, origin));
    // Only trailing empty parts can go; an empty part before a filled one keeps its place. With
    // skewX 10 and the rest at defaults, the result is [[], [], [10, 0]].
    while (!parts.empty() && parts.back().as_array().empty())
        parts.pop_back();
    if (parts.empty())
        return std::nullopt;
    return json::Value(std::move(parts));
}

// Factors compared in the total order of doubles (-0 before +0); they are
// finite here.
bool factor_before(double a, double b) {
    auto key = [](double x) {
        const auto bits = std::bit_cast<std::int64_t>(x);
        // The bits of a negative double grow with its magnitude, so they are inverted without the
        // sign bit to make larger magnitudes sort lower. For -0 the masked bits are 0 and the key
        // is -1, just before the key 0 of +0.
        return bits < 0 ? ~(bits & std::numeric_limits<std::int64_t>::max()) : bits;
    };
    return key(a) < key(b);
}

// Pairs factors and colours by index and returns the stops sorted by factor, each as its
// percentage followed by its colour components. Missing lists count as empty, so a gradient
// without stops is an empty array and not a failure.
Result<json::Value> gradient_stops(const json::Value& background) {
    static const json::Array none;
    const json::Value* factors = json::present_at(&background, "gradientStopFactors");
    if (factors != nullptr && !factors->is_array())
        return std::unexpected(export_error("Expected an array"));
    const json::Value* colours = json::present_at(&background, "gradientStopColors");
    if (colours != nullptr && !colours->is_array())
        return std::unexpected(export_error("Invalid color stop"));
    const json::Array& factor_list = factors != nullptr ? factors->as_array() : none;
    const json::Array& colour_list = colours != nullptr ? colours->as_array() : none;
    // The shorter list decides. With three factors and two colours the third factor is neither
    // written nor checked.
    const std::size_t count = std::min(factor_list.size(), colour_list.size());

    // The stored factor is kept beside the finished record so that sorting uses it and not the
    // percentage.
    struct Stop {
        double factor;
        json::Array record;
    };
    std::vector<Stop> stops;
    stops.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<double> factor = finite_number(&factor_list[i]);
        if (!factor)
            return std::unexpected(export_error("Invalid color stop"));
        json::Array record = array_of(json::Value::from_double(percent_or(&factor_list[i], 0)));
        append_color_components(record, &colour_list[i]);
        stops.push_back({*factor, std::move(record)});
    }
    // Stable, so stops with equal factors keep their stored order. Two colours at 0.5 make a hard
    // edge, and swapping them would change the picture.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return factor_before(a.factor, b.factor);
    });
    json::Array sorted;
    sorted.reserve(stops.size());
    for (Stop& stop : stops)
        sorted.push_back(std::move(stop.record));
    return json::Value(std::move(sorted));
}

// The first entry of the result is the fill style, and the length and meaning of the rest depend
// on it. A missing background or fillStyle reads as 0 and gives [0].
Result<json::Value> fill(const json::Value& values, const ImageSizeTable& image_sizes) {
    const json::Value& background = group_of(values, "background");
    const std::int64_t style = saturated_truncate(number_or(background.find("fillStyle"), 0));
    switch (style) {
    case 0:
        return json::Value(array_of(json::Value::integer(0)));
    case 1: {
        json::Array solid = array_of(json::Value::integer(1));
        append_color_components(solid, background.find("solidColor"));
        return json::Value(std::move(solid));
    }
    case 2: {
        // Required, unlike fillStyle: a gradient without an integer type fails the entry instead
        // of falling back to linear.
        const std::int64_t type = KESMO_TRY(require_integer(background, "gradientType"));
        if (type == 0) {
            json::Value stops = KESMO_TRY(gradient_stops(background));
            return json::Value(array_of(json::Value::integer(2), json::Value::integer(0),
                                        copy_member(background, "linearGradientAngle"),
                                        std::move(stops)));
        }
        if (type == 1) {
            json::Value stops = KESMO_TRY(gradient_stops(background));
            // The stops come fifth here but fourth in the linear record, so a reader has to look
            // at the second entry before it can find them.
            return json::Value(
                array_of(json::Value::integer(2), json::Value::integer(1),
                         json::Value::from_double(percent_or(background.find("radialOriginX"), 50)),
                         json::Value::from_double(percent_or(background.find("radialOriginY"), 50)),
                         std::move(stops), copy_member(background, "radialShape"),
                         copy_member(background, "radialSizeParam")));
        }
        return std::unexpected(export_error("Unknown gradient type"));
    }
    case 3: {
        const std::int64_t id = KESMO_TRY(require_integer(background, "imageResourceId"));
        // A negative id stands for no image: the record is [3] alone, and the size table is not
        // consulted.
        if (id < 0)
            return json::Value(array_of(json::Value::integer(3)));
        const auto size = image_sizes.find(id);
        // An id the table doesn't know is not a failure; the record then carries the sizes of a
        // default ImageSize.
        const ImageSize pixels = size != image_sizes.end() ? size->second : ImageSize{};
        return json::Value(array_of(json::Value::integer(3), json::Value::integer(id),
                                    copy_member(background, "imageFillType"),
                                    json::Value::integer(pixels.width),
                                    json::Value::integer(pixels.height)));
    }
    default:
        return std::unexpected(export_error("Unsupported fill style " + std::to_string(style)));
    }
}

// A name of a stored index (join, cap), 0 when missing or no unsigned
// integer; past the list it fails with the message.
Result<json::Value> named_index(const json::Value& border, std::string_view key,
                                std::span<const std::string_view> names, std::string_view message) {
    // A joinType of -1 is no unsigned integer and reads as 0, giving "miter"; 2 gives "bevel", and
    // 3 is past the list and fails.
    const std::uint64_t index = unsigned_member(border, key).value_or(0);
    if (index >= names.size())
        return std::unexpected(export_error(std::string(message)));
    return json::Value(names[index]);
}

// Writes [style, width, colour components, join, cap, mode], or ["none"] for no border. The mode
// is an array of its own, so its varying length doesn't disturb the entries around it.
Result<json::Value> border_line(const json::Value& values) {
    const json::Value& border = group_of(values, "border");
    const std::int64_t style = json::integer_at(border, "style").value_or(0);
    // Leaves before the join, cap and drawing mode are read, so bad values there don't fail an
    // element that has no border.
    if (style == 0)
        return json::Value(array_of(json::Value("none")));
    json::Value style_text;
    switch (style) {
    case 1:
        style_text = "solid";
        break;
    case 2:
        style_text = "dotted";
        break;
    case 3:
        style_text = "dashed";
        break;
    case 4: {
        const json::Value* dashes = border.find("dashArray");
        // For style 4 the dash pattern itself takes the place of the style name. Without a text
        // pattern the entry is an empty string, which keeps the later entries in position.
        style_text = dashes != nullptr && dashes->is_string() ? *dashes : json::Value("");
        break;
    }
    default:
        return std::unexpected(export_error("Invalid border style"));
    }
    static constexpr std::string_view joins[] = {"miter", "round", "bevel"};
    static constexpr std::string_view caps[] = {"butt", "round", "square"};
    json::Value join = KESMO_TRY(named_index(border, "joinType", joins, "Invalid border join"));
    json::Value cap = KESMO_TRY(named_index(border, "capType", caps, "Invalid border cap"));
    json::Array mode;
    switch (json::integer_at(border, "drawingMode").value_or(0)) {
    case 0:
        mode = {json::Value::integer(0)};
        break;
    case 1:
        mode = {json::Value::integer(1), copy_member(border, "lineLength")};
        break;
    case 2:
        mode = {json::Value::integer(2), copy_member(border, "dashOffset")};
        break;
    default:
        return std::unexpected(export_error("Invalid line drawing mode"));
    }
    json::Array line = array_of(std::move(style_text), copy_member(border, "width"));
    append_color_components(line, border.find("color"));
    line.push_back(std::move(join));
    line.push_back(std::move(cap));
    line.push_back(std::move(mode));
    return json::Value(std::move(line));
}

// Always eight numbers in the order of the table, with no check against the defaults. A missing
// `filter` gives [0, 0, 100, 100, 100, 0, 0, 0].
json::Value filters(const json::Value& values) {
    const json::Value& filter = group_of(values, "filter");
    struct FilterMember {
        std::string_view key;
        int power;
        double fallback;
    };
    static constexpr FilterMember members[] = {{"i", 2, 0},   {"h", 0, 0},   {"c", 2, 100},
                                               {"r", 2, 100}, {"s", 2, 100}, {"sp", 2, 0},
                                               {"g", 2, 0},   {"b", 0, 0}};
    json::Array numbers;
    for (const FilterMember& member : members) {
        const json::Value* stored = filter.find(member.key);
        numbers.push_back(json::Value::from_double(
            member.power == 0 ? number_or(stored, member.fallback)
                              : scaled_number(stored, member.power).value_or(member.fallback)));
    }
    return json::Value(std::move(numbers));
}

std::optional<json::Value> shadow(const json::Value& values) {
    const json::Value& shadow = group_of(values, "shadow");
    // `st` acts as the switch: when 0 or missing, the other members are ignored. In a breakpoint
    // layout that considers the group, `sh` then goes into the reset list.
    if (number_or(shadow.find("st"), 0) == 0)
        return std::nullopt;
    json::Array record =
        array_of(copy_member(shadow, "br"), copy_member(shadow, "ag"), copy_member(shadow, "dt"));
    append_color_components(record, shadow.find("cl"));
    return json::Value(std::move(record));
}

std::optional<json::Value> corners(const json::Value& values) {
    const json::Value& corner = group_of(values, "corner");
    // The bottom left radius comes before the bottom right one, unlike the order of the CSS
    // border-radius shorthand.
    json::Array radii =
        array_of(length_value(corner, "tl", "unitTL"), length_value(corner, "tr", "unitTR"),
                 length_value(corner, "bl", "unitBL"), length_value(corner, "br", "unitBR"));
    const bool rounded = std::any_of(radii.begin(), radii.end(), [](const json::Value& radius) {
        // Null and the number 0 both count as square. One other radius is enough to write all
        // four.
        return !radius.is_null() && !(radius.is_number() && radius.as_double() == 0.0);
    });
    if (!rounded)
        return std::nullopt;
    return json::Value(std::move(radii));
}

// The origin defaults to the middle, 50 and 50, and the third value to 1200. The last entry is a
// constant, not read from the values.
json::Value perspective(const json::Value& values) {
    return array_of(json::Value::from_double(percent_or(values.find("perspectiveOrgX"), 50)),
                    json::Value::from_double(percent_or(values.find("perspectiveOrgY"), 50)),
                    json::Value::from_double(number_or(values.find("perspectiveOrgZ"), 1200)),
                    json::Value::integer(1));
}

Result<json::Value> shape(const json::Value& values) {
    json::Array record = array_of(copy_member(values, "autoshapeType"));
    if (const json::Value* adjustments = json::present_at(&values, "adjustments")) {
        if (!adjustments->is_array())
            return std::unexpected(export_error("Expected an array"));
        // An empty list is left out, so the record has one entry or two.
        if (!adjustments->as_array().empty())
            record.push_back(*adjustments);
    }
    return json::Value(std::move(record));
}

Result<json::Value> freeform(const json::Value& values) {
    json::Array record = array_of(copy_member(values, "autoshapeType"));
    const json::Value* path = values.find("bzpath");
    // Without a path object the record is the type alone and arrows are skipped, since their
    // entries are told apart by coming after the path.
    if (path != nullptr && path->is_object()) {
        record.push_back(KESMO_TRY(export_path_data(*path)));
        const json::Value& arrow = group_of(values, "arrow");
        const std::int64_t start = json::integer_at(arrow, "start_arrow_type").value_or(0);
        const std::int64_t end = json::integer_at(arrow, "end_arrow_type").value_or(0);
        // The end pair comes first, so a start arrow alone still carries it.
        if (start != 0 || end != 0) {
            // A start type of 2 with no end arrow gives [type, path, 0, end size, 2, start size];
            // an end arrow alone stops after its own pair.
            record.push_back(json::Value::integer(end));
            record.push_back(copy_member(arrow, "end_arrow_size"));
            if (start != 0) {
                record.push_back(json::Value::integer(start));
                record.push_back(copy_member(arrow, "start_arrow_size"));
            }
        }
    }
    return json::Value(std::move(record));
}

// Each family of the list as a CSS string, its own blanks and quotes taken
// off first; empty parts stay as ''.
std::string font_list(const json::Value& text) {
    const json::Value* family = text.find("fontFamily");
    std::string_view list = family != nullptr && family->is_string()
                                ? std::string_view(family->as_string())
                                : std::string_view("Arial");
    std::string fonts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        // When no comma is left, comma is npos and the length is huge, but substr cuts it to the
        // rest of the list. Blanks go before quotes, so blanks inside quotes stay.
        std::string_view part = text::trim_white_space(list.substr(start, comma - start));
        while (!part.empty() && (part.front() == '\'' || part.front() == '"'))
            part.remove_prefix(1);
        while (!part.empty() && (part.back() == '\'' || part.back() == '"'))
            part.remove_suffix(1);
        // start is 0 only in the first round, since it is later set to one past a comma. The comma
        // thus goes between names and not before the first.
        if (start != 0)
            fonts.push_back(',');
        fonts += css_string(part);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return fonts;
}

// Fifteen entries in fixed positions. Here each colour is one entry of its own, while fill, border
// and shadow append the components to the record itself.
json::Value text_format(const json::Value& text) {
    auto flag = [&](std::string_view key) {
        return json::Value::integer(is_true_member(text, key) ? 1 : 0);
    };
    return array_of(copy_member(text, "html"), json::Value(font_list(text)),
                    copy_member(text, "fontSize"), color_components(text.find("color")),
                    color_components(text.find("highlightColor")),
                    json::Value(is_true_member(text, "bold") ? "bold" : "normal"), flag("italic"),
                    flag("underline"), flag("strikeout"), copy_member(text, "alignH"),
                    copy_member(text, "alignV"),
                    json::Value::from_double(percent_or(text.find("lineHeight"), 120)),
                    copy_member(text, "indent"), copy_member(text, "wordSpace"),
                    copy_member(text, "letterSpace"));
}

json::Value image_box(const json::Value& values) {
    return array_of(length_value(values, "bgImgX", "bgImgXUnit"),
                    length_value(values, "bgImgY", "bgImgYUnit"),
                    length_value(values, "bgImgWidth", "bgImgWUnit"),
                    length_value(values, "bgImgHeight", "bgImgHUnit"));
}

std::optional<json::Value> opacity(const json::Value& values) {
    const std::optional<double> percent = scaled_number(values.find("opacity"), 2);
    if (!percent || saturated_round(*percent) == 100)
        return std::nullopt;
    return json::Value::from_double(*percent);
}

Result<std::optional<json::Value>> clip(const json::Value& values) {
    const json::Value& clip = group_of(values, "clip");
    auto side = [&](std::string_view key) {
        // The unit key is the side's key with a `u` before it, so `rt` has its unit in `urt`. The
        // temporary string lives until length_value has returned, which is as long as the view of
        // it is needed.
        return length_value(clip, key, "u" + std::string(key));
    };
    switch (json::integer_at(clip, "s").value_or(0)) {
    case 0:
        // No clip, which export_layout_styles can turn into a reset of `wc`. An unknown style is a
        // failure instead.
        return std::nullopt;
    case 1:
        return json::Value(
            array_of(json::Value::integer(1), side("rt"), side("rr"), side("rb"), side("rl")));
    case 2:
        return json::Value(array_of(json::Value::integer(2), side("cc")));
    case 3:
        return json::Value(array_of(json::Value::integer(3), side("ov"), side("oc")));
    default:
        return std::unexpected(export_error("Invalid clip style"));
    }
}

bool takes_text(ElementType type) {
    return type == ElementType::Text || type == ElementType::Div || type == ElementType::Shape ||
           type == ElementType::Freeform;
}

} // namespace

// Returns the record, nullopt when there is nothing to write, or the first failure met. Groups
// that aren't considered are not converted, so bad values in them go unnoticed for a breakpoint
// layout.
Result<std::optional<json::Value>> export_layout_styles(const json::Value& entry, ElementType type,
                                                        const ImageSizeTable& image_sizes) {
    // 1-2. The layout and its values.
    const std::int64_t horizontal = KESMO_TRY(require_integer(entry, "hLayoutId"));
    const std::int64_t vertical = KESMO_TRY(require_integer(entry, "vLayoutId"));
    // Missing values read as an empty object, so a base layout without them still writes its
    // geometry, fill, border line and filters from defaults.
    const json::Value& values = group_of(entry, "values");
    const json::Value* inherit = json::present_at(&values, "inherit");
    if (inherit != nullptr && !inherit->is_array())
        return std::unexpected(export_error("Expected an array"));
    // Both ids must be 0. A layout with ids 0 and 2 is a breakpoint layout and needs `inherit`
    // flags to write anything.
    const bool base = horizontal == 0 && vertical == 0;
    if (!base && inherit == nullptr)
        return std::nullopt;
    LayoutRule rule(values, base);

    // 3-4. The groups the layout writes, in their fixed order.
    json::Object record;
    if (rule.considers(geometry_slots))
        record.set("r", geometry(values));
    if (rule.considers(transform_slots))
        if (auto written = transform(values))
            record.set("t", std::move(*written));
    if (rule.considers(fill_slots))
        record.set("f", KESMO_TRY(fill(values, image_sizes)));
    if (rule.considers(border_slots))
        record.set("l", KESMO_TRY(border_line(values)));
    if (rule.considers(filter_slots))
        record.set("fe", filters(values));
    if (rule.considers(shadow_slots))
        if (auto written = shadow(values))
            record.set("sh", std::move(*written));
    if (type == ElementType::Div && rule.considers(corner_slots))
        if (auto written = corners(values))
            record.set("lr", std::move(*written));
    if (type == ElementType::Scene && rule.considers(perspective_slots))
        record.set("pso", perspective(values));
    if (type == ElementType::Shape && rule.considers(shape_slots))
        record.set("s", KESMO_TRY(shape(values)));
    // Uses the same key `s` as the shape group; the element type keeps the two apart.
    if (type == ElementType::Freeform && rule.considers(freeform_slots))
        record.set("s", KESMO_TRY(freeform(values)));
    if (const json::Value* text = values.find("text");
        takes_text(type) && text != nullptr && text->is_object() && rule.considers(text_slots))
        record.set("txt", text_format(*text));
    if (type == ElementType::Image && rule.considers(image_box_slots))
        record.set("ir", image_box(values));
    if (rule.considers(opacity_slots))
        if (auto written = opacity(values))
            record.set("o", std::move(*written));
    // Only a stored 0 is written. A breakpoint layout that flags slot 15 with display 1 writes no
    // `d` here, and `or` lists `d` instead.
    if (rule.considers(display_slots) && json::integer_at(values, "display") == 0)
        record.set("d", json::Value::integer(0));
    if (rule.considers(overflow_slots) && number_or(values.find("overflow"), 0) != 0)
        record.set("of", copy_member(values, "overflow"));
    // "auto" counts as the default. It writes nothing, so a breakpoint layout going back to it
    // lists `c` in the reset.
    if (const json::Value* cursor = non_empty_text(values, "valueCursor");
        cursor != nullptr && cursor->as_string() != "auto" && rule.considers(cursor_slots))
        record.set("c", *cursor);
    if (rule.considers(clip_slots))
        if (auto written = KESMO_TRY(clip(values)))
            record.set("wc", std::move(*written));
    if (const json::Value* name = non_empty_text(values, "className");
        name != nullptr && rule.considers(class_slots))
        record.set("cl", *name);
    if (const json::Value* title = non_empty_text(values, "title");
        title != nullptr && rule.considers(title_slots))
        record.set("tl", *title);
    // -1 is accepted, since in HTML it takes an element out of the tab order; anything lower is
    // treated as not set. The stored value is copied as it is.
    if (const std::optional<std::int64_t> tab = json::integer_at(values, "tabIndex");
        tab && *tab >= -1 && rule.considers(tab_slots))
        record.set("tb", *values.find("tabIndex"));

    // The groups this layout overrides with values that write nothing.
    if (!base) {
        // Has to come after all the groups, because a key missing from the record is what marks a
        // reset. With slot 14 flagged and an opacity of 1, `o` was not written above, so the list
        // becomes ["o"].
        json::Array reset;
        for (const ResettableGroup& group : resettable_groups)
            if (!record.contains(group.key) && rule.considers(group.slots))
                reset.push_back(json::Value(group.key));
        if (!reset.empty())
            record.set("or", std::move(reset));
    }

    // 5.
    if (record.empty())
        return std::nullopt;
    // Reached with at least one group or a reset list. The ids go first, so the record can be
    // matched to its layout without looking into the groups.
    return json::Value(array_of(json::Value::integer(horizontal), json::Value::integer(vertical),
                                std::move(record)));
}

} // namespace kesmo::html_export
