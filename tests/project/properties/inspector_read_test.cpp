// Reading an element's stored values in the inspector's vocabulary.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/properties/inspector_read.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// The 400 x 200 document handed to each inspector read here. It is static because callers get a
// reference to it.
const json::Value& stage() {
    static const json::Value document = parse(R"({"width":400,"height":200})");
    return document;
}

// Reads `element` placed at the top of a layer, or inside group 50.
json::Value read(const std::string& element_text, bool in_group = false, LayoutPair layout = {}) {
    // Builds a layer around the element, reads the element and returns its members as one JSON
    // value. The group is 100 x 50, unlike the stage, so a resolved length shows which of the two
    // served as container.
    json::Value element = parse(element_text);
    json::Value layer = parse(
        in_group
            ? R"({"type":8,"children":[{"id":50,"type":6,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":100,"h":50}}}],"children":[]}]})"
            : R"({"type":8,"children":[]})");
    json::Value& children =
        in_group ? *layer.at_pointer("/children/0/children") : *layer.find("children");
    // The element has to be in the layer before the read: one that is not there is refused with
    // "Unknown parent".
    children.as_array().push_back(element);
    const json::Value* values = element.at_pointer("/respProps/0/values");
    auto result = read_inspector_members(stage(), layer, element,
                                         values ? *values : json::Value(json::Object{}), layout);
    EXPECT_TRUE(result) << result.error().message;
    return result ? json::Value(std::move(*result).done()) : json::Value();
}

// `members` lands between the type and respProps, so a non-empty one must bring its own trailing
// comma, as in "imageType":5, while the empty default still gives valid JSON.
std::string element(int type, const std::string& values, const std::string& members = "") {
    return R"({"id":7,"type":)" + std::to_string(type) + "," + members +
           R"("respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)" + values + "}]}";
}

// Gives the member as text, so the number form counts in comparisons: 25.0 and 25 differ, strings
// keep their quotes, and a null that is present reads "null" while an absent member reads
// "(missing)".
std::string member(const json::Value& result, const char* pointer) {
    const json::Value* found = result.at_pointer(pointer);
    return found ? text_of(*found) : "(missing)";
}

TEST(InspectorRead, ConvertsStoredFieldsToTheirInterfaceForm) {
    struct Row {
        int type;
        const char* values;
        const char* pointer;
        const char* expected;
    };
    // Colours are stored as signed 32-bit numbers with the alpha in the top byte: -2147483648 is
    // 0x80000000 and keeps its alpha, -16777216 is 0xFF000000, fully opaque, and loses it. The
    // fraction 1.5 is no such number and reads as 0. Factors become percentages, 1.5 to 150.0, an
    // arrow size comes out one higher than stored, 4 to 5, and the unknown clip style 7 gives null
    // instead of an error.
    const Row rows[] = {
        {5, R"({"shadow":{"cl":-2147483648}})", "/shadow/color", R"("#80000000")"},
        {5, R"({"border":{"color":-16777216}})", "/border/color", R"("#000000")"},
        {5, R"({"border":{"color":1.5}})", "/border/color", R"("#00000000")"},
        {5, R"({"filter":{"c":1.0000004}})", "/filter/contrast_percent", "100.00004"},
        {4, R"({"text":{"lineHeight":1.5}})", "/text_format/line_height", "150.0"},
        {4, R"({"text":{"alignH":3}})", "/text_format/align", R"("left")"},
        {4, R"({"text":{"alignV":128}})", "/text_format/vertical_align", R"("middle")"},
        {11, R"({"arrow":{"end_arrow_size":4}})", "/border/end_arrow_size", "5"},
        {5, R"({"clip":{"s":7}})", "/clip/style", "null"},
        {5, R"({"clip":{"rt":0.25,"urt":1}})", "/clip/rect_top",
         R"({"unit":"percent","value":25.0})"},
        {5, R"({"clip":{"rt":0.25,"urt":0}})", "/clip/rect_top", R"({"unit":"px","value":0.25})"},
        {5, R"({"clip":{"rt":0.25}})", "/clip/rect_top", R"({"unit":"px","value":0.25})"},
        // Missing from the values: the template's default.
        {5, "{}", "/corner/top_left", R"({"unit":"px","value":0})"},
        // Never for a text element, whatever its values hold.
        {4, R"({"corner":{"tl":3}})", "/corner", "(missing)"},
        // The line fields only for shapes and freeforms, the dash list only
        // for a custom border.
        {9, R"({"border":{"style":2}})", "/border/dash_offset", "0"},
        {9, R"({"border":{"style":2}})", "/border/dash_array", "(missing)"},
        {9, R"({"border":{"style":4,"dashArray":"4 2"}})", "/border/dash_array", R"("4 2")"},
        {5, R"({"border":{"style":2}})", "/border/line_mode", "(missing)"},
        {5, "{}", "/border/start_arrow", "(missing)"},
        {5, R"({"display":false})", "/display", "0"},
        {5, "{}", "/display", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.values) + " " + row.pointer);
        EXPECT_EQ(member(read(element(row.type, row.values)), row.pointer), row.expected);
    }
}

TEST(InspectorRead, ReadsTheContentKeysOfEachType) {
    struct Row {
        std::string element;
        const char* pointer;
        const char* expected;
    };
    // A wrong value and an absent one can differ: image type 5 gives null, no image type gives
    // "background". An alt that is no string reads as empty, and resource 0 counts as none. Path
    // points lose their time, while the entry 3, which is no object, passes through. In the last
    // row the width is automatic and its 2 is a ratio to the height: 2 x 50 = 100.0.
    const Row rows[] = {
        {element(0, "{}", R"("imageType":5,)"), "/image_type", "null"},
        {element(0, "{}"), "/image_type", R"("background")"},
        {element(0, "{}", R"("alt":3,"resourceId":0,)"), "/alt", R"("")"},
        {element(0, "{}", R"("resourceId":0,)"), "/resource_id", "(missing)"},
        {element(1, "{}", R"("resourceId":4,)"), "/resource_id", "4"},
        {element(1, "{}"), "/duration_ms", "0"},
        {element(12, "{}", R"("ch":["section"],)"), "/outer_tag", R"("section")"},
        {element(12, "{}", R"("ch":["section"],)"), "/inner_html", R"("")"},
        {element(3, "{}", R"("HTMLWidgetType":2,)"), "/srcdoc", "null"},
        {element(3, "{}", R"("HTMLWidgetType":1,"HTMLSelected":"a.html",)"), "/entry_point",
         R"("a.html")"},
        {element(3, "{}", R"("url":"https://x",)"), "/url", R"("https://x")"},
        {element(4, R"({"text":{"html":"<b>x</b>"}})"), "/text_html", R"("<b>x</b>")"},
        {element(11, R"({"bzpath":{"points":[{"x":1,"time":5},3],"pathW":10}})"), "/path",
         R"({"path_width":10,"points":[{"x":1},3]})"},
        // No stored outline, nothing to take back.
        {element(11, "{}"), "/path", "(missing)"},
        {element(11, R"({"bzpath":{"pathW":10,"pathH":5}})"), "/path", "(missing)"},
        {element(9, R"({"autoshapeType":1,"adjustments":[0.5]})"), "/shape_adjustments", "[0.5]"},
        {element(9, R"({"autoshapeType":82})"), "/shape_name", R"("5_point_star")"},
        {element(9, R"({"autoshapeType":72})"), "/shape_name", R"("card")"},
        // The type's text must match: 82.0 is no library type, nor is none.
        {element(9, R"({"autoshapeType":82.0})"), "/shape_name", "(missing)"},
        {element(9, "{}"), "/shape_name", "(missing)"},
        {element(5, R"({"path":{"w":2,"h":50,"unitW":2}})"), "/width", "100.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element + " " + row.pointer);
        EXPECT_EQ(member(read(row.element), row.pointer), row.expected);
    }
    // Media switches fall back to the template's.
    const json::Value audio = read(element(1, "{}", R"("loop":true,)"));
    // loop comes from the element; volume is not stored there, so the test asks only that some
    // default is present, not which one.
    EXPECT_EQ(member(audio, "/loop"), "true");
    EXPECT_NE(member(audio, "/volume"), "(missing)");
    EXPECT_EQ(member(read(element(7, "{}")), "/controls"), "(missing)");
}

TEST(InspectorRead, NamesTheParentGroupAndRefusesAnElementOutsideTheLayer) {
    // 0 marks an element that sits directly in the layer; 50 is the id of the group that read()
    // builds.
    EXPECT_EQ(member(read(element(5, "{}")), "/parent_id"), "0");
    EXPECT_EQ(member(read(element(5, "{}"), true), "/parent_id"), "50");

    // This layer is empty, so no parent can be found for the element. The element without an id
    // meets the same empty layer further down yet is refused for its id, which shows that the id
    // is checked first.
    const json::Value layer = parse(R"({"children":[]})");
    const json::Value outside = parse(element(5, "{}"));
    auto unknown = read_inspector_members(stage(), layer, outside, json::Value(), {});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Unknown parent");
    auto no_id = read_inspector_members(stage(), layer, parse(R"({"type":5})"), json::Value(), {});
    ASSERT_FALSE(no_id);
    EXPECT_EQ(no_id.error().message, "Missing element ID");
}

TEST(InspectorRead, AnAutomaticSideResolvesInItsContainer) {
    // Half of a 100 x 50 group wide, and an aspect ratio of 2.
    const json::Value inside =
        read(element(5, R"({"path":{"w":0.5,"h":2,"unitW":1,"unitH":2}})"), true);
    // The width is 0.5 x 100 = 50 and the height 50 / 2 = 25. Measured on the 400 wide stage the
    // height would be 100, so the value also proves that the group is the container.
    EXPECT_EQ(member(inside, "/height"), "25.0");
    // Only the automatic side is given as a resolved number here; the width, a plain fraction of
    // the group, is left out.
    EXPECT_EQ(member(inside, "/width"), "(missing)");
}

} // namespace
} // namespace kesmo::project
