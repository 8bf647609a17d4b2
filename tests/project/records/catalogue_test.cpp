/*
 * Checks the table of element properties and the conversions that rely on it. A row ties the name
 * used by the interface to a place in the document, a channel type and a kind of value, and the
 * lookups return pointers to the rows themselves. The kind then selects how a stored value is
 * shown and how an interface value is written back. Further tests cover element type codes, the
 * keys each type takes, media playback, and the override names built from the same rows.
 * Whole-table loops guard the general rules, and the hand-written rows pin the exceptions.
 */
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// The commas go between labels, so an empty list gives an empty string; the rows without labels
// below rely on that.
std::string joined(LabelList labels) {
    std::string text;
    for (auto label : labels) {
        if (!text.empty())
            text += ',';
        text += label;
    }
    return text;
}

// Builds the dotted name that override_property_keys also accepts, such as "border.style". An
// ungrouped property has no leading dot.
std::string path_of(const PropertySpec& spec) {
    return spec.group.empty() ? std::string(spec.name)
                              : std::string(spec.group) + "." + std::string(spec.name);
}

// Every row is found again from each of the three ways callers name it.
TEST(PropertyCatalogue, EveryRowIsFoundFromItsNamesItsDocumentKeyAndItsChannel) {
    // Both sets hold views, not copies, so they depend on the catalogue's strings outliving the
    // loop.
    std::set<std::pair<std::string_view, std::string_view>> names;
    std::set<std::pair<std::string_view, std::string_view>> keys;
    for (const PropertySpec& spec : property_catalogue()) {
        SCOPED_TRACE(path_of(spec));
        // emplace reports false for a pair already present. Duplicate names or keys would make the
        // lookups below ambiguous, as only one of the rows could be returned.
        EXPECT_TRUE(names.emplace(spec.group, spec.name).second) << "interface name twice";
        EXPECT_TRUE(keys.emplace(spec.container, spec.key).second) << "document key twice";
        // The comparison is by address: the lookup must return this very row, not an equal copy.
        EXPECT_EQ(property_document_key(spec.group, spec.name), &spec);
        EXPECT_EQ(property_at_document_key(spec.container, spec.key), &spec);
        // The background members share the whole background's channel type;
        // the animated ones are found by their own keyframe channel instead.
        if (spec.group == "background") {
            EXPECT_EQ(spec.channel_type, 50);
            if (spec.animated()) {
                EXPECT_EQ(property_of_channel(spec.keyframe_channel), &spec);
            }
        } else {
            EXPECT_EQ(property_of_channel(spec.channel_type), &spec);
        }
        // A stored index is turned into text through the labels, so an enumeration without them
        // could show nothing.
        if (spec.kind == ValueKind::Enumeration) {
            EXPECT_FALSE(spec.labels.empty());
        }
        if (spec.kind == ValueKind::Number || spec.kind == ValueKind::Integer) {
            EXPECT_LT(spec.minimum, spec.maximum);
        }
    }
    // Channel type 50 stands for the whole background and is shared by its members, so it leads to
    // no single row.
    EXPECT_EQ(property_of_channel(50), nullptr);
}

// The rows whose behaviour differs from the plain rule of their kind.
TEST(PropertyCatalogue, SpecialRows) {
    struct Row {
        std::string_view group;
        std::string_view name;
        std::string_view container;
        std::string_view key;
        int channel_type;
        double factor;           // Number rows; 1 elsewhere
        std::string_view labels; // Enumeration rows, joined by commas
        int keyframe_channel;
    };
    // translate_x and translate_y have channel types 84 and 85 of their own but share keyframe
    // channel 6. For that reason 84 leads to one row, while 6 is among the channels that lead to
    // none in the test below.
    const Row rows[] = {
        // Percent values are stored as fractions: the interface shows 100 times the number.
        {"", "scale_x", "transform", "scaleX", 7, 100, "", 7},
        {"", "origin_x", "transform", "originX", 12, 100, "", 12},
        {"background", "radial_origin_x", "background", "radialOriginX", 50, 100, "", 20},
        {"text_format", "line_height", "text", "lineHeight", 28, 100, "", 28},
        // Degrees and depths keep their stored numbers.
        {"", "rotation", "transform", "rotate", 11, 1, "", 11},
        {"", "origin_z", "transform", "originZ", 83, 1, "", 83},
        // The two 2D translations move together on the location channel.
        {"", "translate_x", "transform", "translateX", 84, 1, "", 6},
        {"", "translate_y", "transform", "translateY", 85, 1, "", 6},
        // Background members: one channel type, own keyframe channels where animated.
        {"background", "color", "background", "solidColor", 50, 1, "", 18},
        {"background", "fill", "background", "fillStyle", 50, 1, "none,solid,gradient,image",
         no_keyframe_channel},
        // Label lists by stored index.
        {"", "overflow", "", "overflow", 41, 1, "visible,hidden,scroll,auto", no_keyframe_channel},
        {"border", "style", "border", "style", 45, 1, "none,solid,dotted,dashed,custom",
         no_keyframe_channel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.group) + "." + std::string(row.name));
        const PropertySpec* spec = property_document_key(row.group, row.name);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->container, row.container);
        EXPECT_EQ(spec->key, row.key);
        EXPECT_EQ(spec->channel_type, row.channel_type);
        // Only number rows define a meaningful factor here, so the 1 written for the other kinds
        // in the table is a filler and is not compared.
        if (spec->kind == ValueKind::Number) {
            EXPECT_EQ(spec->factor, row.factor);
        }
        EXPECT_EQ(joined(spec->labels), row.labels);
        EXPECT_EQ(spec->keyframe_channel, row.keyframe_channel);
    }
    // Alignments carry their axis instead of labels.
    EXPECT_EQ(property_document_key("text_format", "align")->axis, Axis::Horizontal);
    // Both alignments have the same kind, so the axis is what decides which codes and names are
    // valid: "middle" is a vertical name only.
    EXPECT_EQ(property_document_key("text_format", "vertical_align")->axis, Axis::Vertical);
    EXPECT_EQ(property_document_key("text_format", "align")->kind, ValueKind::Alignment);
}

TEST(PropertyCatalogue, AnswersNothingOutsideTheTable) {
    const std::pair<std::string_view, std::string_view> unknown[] = {
        {"transform", "rotation"},        // ungrouped properties have the empty group
        {"background", "gradient_stops"}, // handled outside the catalogue
        {"text_format", "Bold"},          // names are case-sensitive
        {"", "x"},                        // box members are not catalogue properties
        {"", "volume"},
        {"border", ""},
        {"", ""},
    };
    for (auto [group, name] : unknown)
        EXPECT_EQ(property_document_key(group, name), nullptr) << group << "." << name;

    // The catalogue knows the transform container by one name. Records that use transform2d are
    // handled by find_property_container, not by this lookup.
    EXPECT_EQ(property_at_document_key("transform2d", "rotate"), nullptr);
    EXPECT_EQ(property_at_document_key("", "rotate"), nullptr);
    for (int type : {-1, 0, 1, 2, 3, 4, 5, 6, 22, 34, 39, 40, 50, 58, 60, 61, 90, 94, 103, 1000})
        EXPECT_EQ(property_of_channel(type), nullptr) << type;
}

// transform wins if both containers are present, and a null one counts as absent, so the search
// goes on to transform2d. A container that is no object, or a record that is an array, gives a
// null pointer.
TEST(PropertyCatalogue, FindsTheTransformContainerItsRecordUses) {
    const PropertySpec& rotation = *property_document_key("", "rotation");
    struct Case {
        std::string_view values;
        std::string_view container; // compact text of the container found, "" for none
    };
    const Case cases[] = {
        {R"({"transform":{"rotate":1}})", R"({"rotate":1})"},
        {R"({"transform2d":{"rotate":2}})", R"({"rotate":2})"},
        {R"({"transform":null,"transform2d":{"rotate":2}})", R"({"rotate":2})"},
        {R"({"transform":{"rotate":1},"transform2d":{"rotate":2}})", R"({"rotate":1})"},
        {R"({"transform2d":5})", ""},
        {R"({})", ""},
        {R"([])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        json::Value values = parse(c.values);
        const json::Value* container = find_property_container(values, rotation);
        EXPECT_EQ(container != nullptr ? text_of(*container) : "", c.container);
    }

    // Top-level properties live in the record itself.
    json::Value values = parse(R"({"bgImgX":3})");
    // The crop group exists only in the interface: in the document x is stored as bgImgX at the
    // top level. The result is therefore the address of the record itself.
    EXPECT_EQ(find_property_container(values, *property_document_key("crop", "x")), &values);
}

TEST(EnumerationLabel, ReadsUnsignedIndexesAndFallsBackToTheDefault) {
    struct Case {
        std::string_view object;
        std::optional<std::string_view> label;
    };
    // Two failures are kept apart. A value that is not written as a plain unsigned integer, such
    // as -1, -0, 2.0 or "2", falls back to the default index. An integer without a label, such as
    // 7 or one too large for 64 bits, gives no label at all.
    const Case cases[] = {
        {R"({"fillStyle":2})", "gradient"},
        {R"({})", "solid"}, // default index 1
        {R"({"fillStyle":null})", "solid"},
        {R"({"fillStyle":-1})", "solid"},
        {R"({"fillStyle":-0})", "solid"},
        {R"({"fillStyle":2.0})", "solid"},
        {R"({"fillStyle":2e0})", "solid"},
        {R"({"fillStyle":"2"})", "solid"},
        {R"({"fillStyle":7})", std::nullopt},
        {R"({"fillStyle":99999999999999999999999})", std::nullopt},
        {R"(null)", "solid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(enumeration_label(parse(c.object), "fillStyle", fill_labels, 1), c.label);
    }
    // The default index gets the same range check: fill_labels has four entries, so index 4 is one
    // past the end and gives nothing.
    EXPECT_EQ(enumeration_label(parse("{}"), "fillStyle", fill_labels, 4), std::nullopt);
}

TEST(InterfaceForm, ConvertsStoredValuesByKind) {
    struct Case {
        std::string_view group;
        std::string_view name;
        std::string_view stored;
        std::string_view unit_code; // "" when no unit member is given
        std::string_view interface_value;
    };
    // Colours are read as 32-bit patterns: -16777216 is 0xFF000000, and full alpha is dropped to
    // give "#000000", while -2147483648 is 0x80000000 and keeps its alpha in front. An alignment
    // code of the other axis falls back to that axis's default, so 32 is "left" horizontally.
    // Arrow sizes are shown one higher than stored, and 2.5 is shown like a stored 0. A unit code
    // of 1 means percent and scales 0.5 to 50.0; 1.0 is no integer and falls back to px.
    const Case cases[] = {
        {"", "title", R"("Hello")", "", R"("Hello")"},
        {"text_format", "bold", "true", "", "true"},
        {"", "display", "1", "", "1"},
        {"", "tab_index", "-2", "", "-2"},
        {"", "origin_x", "0.5", "", "50.0"},
        {"", "scale_x", "1", "", "100.0"},
        {"", "rotation", "45", "", "45"}, // factor 1 keeps the stored number
        {"", "opacity", R"("x")", "", "0"},
        {"border", "color", "-16777216", "", R"("#000000")"},
        {"shadow", "color", "-2147483648", "", R"("#80000000")"},
        {"", "overflow", "3", "", R"("auto")"},
        {"", "overflow", "4", "", "null"},
        {"border", "style", R"("x")", "", R"("none")"},
        {"text_format", "align", "2", "", R"("right")"},
        {"text_format", "align", "4", "", R"("center")"},
        {"text_format", "align", "8", "", R"("justify")"},
        {"text_format", "align", "1", "", R"("left")"},
        {"text_format", "align", "32", "", R"("left")"},
        {"text_format", "vertical_align", "32", "", R"("top")"},
        {"text_format", "vertical_align", "64", "", R"("bottom")"},
        {"text_format", "vertical_align", "128", "", R"("middle")"},
        {"text_format", "vertical_align", "4", "", R"("middle")"},
        {"text_format", "vertical_align", "null", "", R"("middle")"},
        {"border", "start_arrow_size", "4", "", "5"},
        {"border", "end_arrow_size", "0", "", "1"},
        {"border", "end_arrow_size", "2.5", "", "1"},
        {"corner", "top_left", "0.5", "1", R"({"unit":"percent","value":50.0})"},
        {"corner", "top_left", "8", "0", R"({"unit":"px","value":8})"},
        {"corner", "top_left", "8", "", R"({"unit":"px","value":8})"},
        {"clip", "rect_top", "0.25", "1.0", R"({"unit":"px","value":0.25})"},
        {"crop", "x", "null", "1", R"({"unit":"percent","value":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "." + std::string(c.name) + " " +
                     std::string(c.stored));
        const PropertySpec* spec = property_document_key(c.group, c.name);
        ASSERT_NE(spec, nullptr);
        // An empty unit code passes a null pointer, the case of a record without a unit member,
        // and not a JSON null.
        json::Value unit = c.unit_code.empty() ? json::Value() : parse(c.unit_code);
        EXPECT_EQ(
            text_of(interface_form(*spec, parse(c.stored), c.unit_code.empty() ? nullptr : &unit)),
            c.interface_value);
    }
}

TEST(InterfaceForm, WritesInterfaceNumbersBackInDocumentForm) {
    // A factor divides, so that percentages come back as the fractions read.
    const PropertySpec& origin_x = *property_document_key("", "origin_x");
    EXPECT_EQ(text_of(stored_number(origin_x, parse("50"))), "0.5");
    // Dividing matters for the exact text: 57 / 100 gives 0.57 in double arithmetic, whereas 57 *
    // 0.01 gives 0.5700000000000001.
    EXPECT_EQ(text_of(stored_number(origin_x, parse("57"))), "0.57");
    EXPECT_EQ(text_of(stored_number(*property_document_key("", "rotation"), parse("12"))), "12");

    EXPECT_EQ(text_of(stored_length(parse("50"), LengthUnit::Percent)), "0.5");
    EXPECT_EQ(text_of(stored_length(parse("8"), LengthUnit::Px)), "8");
    // This undoes the shift seen when reading, where a stored 4 is shown as 5.
    EXPECT_EQ(stored_arrow_size(5), 4);

    // Vertically "center" and "middle" are two names for code 128, so reading the code back gives
    // "middle" for both. Horizontally only "center" exists, with code 4.
    EXPECT_EQ(alignment_code(Axis::Vertical, "center"), 128);
    EXPECT_EQ(alignment_code(Axis::Vertical, "middle"), 128);
    EXPECT_EQ(alignment_code(Axis::Horizontal, "center"), 4);
    EXPECT_EQ(alignment_code(Axis::Horizontal, "justify"), 8);
    EXPECT_EQ(alignment_code(Axis::Horizontal, "middle"), std::nullopt);
    EXPECT_EQ(alignment_code(Axis::Vertical, "left"), std::nullopt);

    // Labels match by exact case, and an unknown one gives no index, so a caller can refuse it
    // instead of storing a wrong number.
    EXPECT_EQ(label_index(border_style_labels, "dashed"), 3u);
    EXPECT_EQ(label_index(border_style_labels, "Dashed"), std::nullopt);
}

TEST(ElementRecord, ReadsTypeCodes) {
    EXPECT_EQ(element_type_of(parse(R"({"type":8})")), ElementType::Scene);
    EXPECT_EQ(element_type_of(parse(R"({"type":3})")), ElementType::HtmlWidget);
    EXPECT_EQ(element_type_name(ElementType::HtmlWidget), "HTML_Widget");
    EXPECT_EQ(element_type_name(ElementType::Custom), "Custom");
    // Valid codes end at 12. A string, a number written as 4.0, a missing member and a record that
    // is no object all give no type, with no attempt to convert them.
    for (std::string_view record : {R"({"type":13})", R"({"type":-1})", R"({"type":"4"})",
                                    R"({"type":4.0})", R"({})", R"(4)"})
        EXPECT_EQ(element_type_of(parse(record)), std::nullopt) << record;
}

TEST(ElementKeys, TypesTakeTheirOwnKeysAndNoOthers) {
    struct Row {
        std::int64_t code;
        std::string_view key;
        bool taken;
    };
    // The codes -1 and 13 belong to no type and take no key, so an unchecked code can be passed
    // in. Similar types still differ: 7 takes autoplay but not volume, and 2 takes volume.
    constexpr Row rows[] = {
        {4, "text", true},          {5, "corner", true},       {4, "corner", false},
        {9, "shape_name", true},    {11, "path", true},        {9, "path", false},
        {7, "autoplay", true},      {7, "volume", false},      {2, "volume", true},
        {3, "entry_point", true},   {12, "outer_tag", true},   {6, "text", false},
        {10, "resource_id", false}, {8, "text_format", false}, {-1, "text", false},
        {13, "text", false},        {4, "name", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.code) + " " + std::string(row.key));
        EXPECT_EQ(takes_own_key(row.code, row.key), row.taken);
    }
    // A key every element takes is no type's own: a message lists it once.
    for (std::int64_t code = 0; code <= 12; ++code)
        for (std::string_view key : own_element_keys(*element_type_of_code(code)))
            EXPECT_EQ(std::ranges::count(common_element_keys(), key), 0) << key;
}

TEST(ElementRecord, AudioVideoAndSymbolsPlayMedia) {
    for (std::int64_t code = 0; code <= 12; ++code)
        EXPECT_EQ(plays_media(element_type_of_code(code)), code == 1 || code == 2 || code == 7)
            << code;
    // An element whose type cannot be read counts as one without playback. The record with type
    // "2" shows it: as the integer 2 it would play media, as a string it does not.
    EXPECT_FALSE(plays_media(std::nullopt));
    EXPECT_EQ(media_playback_of(parse(R"({"type":7})")), MediaPlayback::With);
    EXPECT_EQ(media_playback_of(parse(R"({"type":"2"})")), MediaPlayback::Without);
    EXPECT_EQ(media_playback_of(parse(R"({"type":4})")), MediaPlayback::Without);
}

// Override names resolve every catalogue property outside the background.
TEST(PropertyCatalogue, EveryRowOutsideTheBackgroundIsAnOverride) {
    for (const PropertySpec& spec : property_catalogue()) {
        SCOPED_TRACE(path_of(spec));
        // The name goes through path_of, so the test covers the parsing of the dotted form as well
        // as the lookup behind it.
        auto target = override_property_keys(path_of(spec));
        if (spec.group == "background") {
            // The background is overridden as a whole, and of its members only "background.fill"
            // resolves. The rest of the loop body is skipped because the target of that name does
            // not follow the pattern checked below.
            EXPECT_EQ(target.has_value(), spec.name == "fill");
            continue;
        }
        ASSERT_TRUE(target);
        // The target repeats the row's container, key and unit key, so an override leads to the
        // same place in the document as the property itself. Its inherit slot is the channel type,
        // not the keyframe channel: for translate_x that is 84, not 6.
        EXPECT_EQ(*target, OverrideTarget(OverrideProperty{spec.channel_type, spec.container,
                                                           spec.key, spec.unit_key}));
        EXPECT_EQ(override_inherit_slot(*target), spec.channel_type);
    }
}

} // namespace
} // namespace kesmo::project
