/*
 * Checks the two JSON resources built into the program: the element data, with a template per
 * element type and the shape library, and the manifest of a new project. The embedded streams are
 * Brotli-compressed; read_embedded_json unpacks them and the tests parse the result, while
 * element_data() hands out the element data already parsed. Expected values are written as tables
 * of JSON text and looked up by JSON pointer, so a failure names the member that differs. Counts
 * and whole-object comparisons catch members that the tables leave out.
 */
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/built_in_data.hpp>
#include <kesmo/project/records/element_data.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// Keeps the order in which the object yields its members, so comparing the result with a list
// checks the order as well as the names.
std::vector<std::string> member_names(const json::Value& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.as_object())
        names.push_back(name);
    return names;
}

// Looks up a JSON pointer and gives a marker string when nothing is there, so that a missing
// member shows up as a failed comparison instead of a null dereference. The result refers into the
// object passed in, which must therefore outlive it.
const json::Value& member(const json::Value& object, std::string_view pointer) {
    const json::Value* found = object.at_pointer(pointer);
    // Static, because the function returns a reference to it that has to stay valid after the
    // call.
    static const json::Value missing = json::Value("<missing>");
    return found != nullptr ? *found : missing;
}

TEST(EmbeddedData, EveryDataSetIsJsonWithItsTopLevelMembers) {
    const json::Value elements = parse(json::read_embedded_json(embedded::element_data_stream()));
    // The names stand in text order, not number order, so 11 and 12 come before 2.
    EXPECT_EQ(member_names(elements),
              (std::vector<std::string>{"0", "1", "11", "12", "2", "3", "4", "5", "6", "7", "9",
                                        "customCurve", "shapes"}));
    const json::Value manifest =
        parse(json::read_embedded_json(embedded::new_document_data_stream()));
    EXPECT_EQ(member_names(manifest),
              (std::vector<std::string>{"appName", "document", "locations", "videoConfig"}));
    // The parsed element data is the same document.
    EXPECT_EQ(element_data(), elements);
    // Two calls must give the same object, not equal copies. The tests below rely on this when
    // they keep references into the element data.
    EXPECT_EQ(&element_data(), &element_data());
}

TEST(EmbeddedData, ACorruptStreamOrTextThatIsNotUtf8StopsTheProcess) {
    const unsigned char garbage[] = {0x1b, 0xff, 0xff, 0x00, 0x12};
    // The statement runs in a child process, which lets the test go on after the expected death.
    // The second argument is matched against what the child writes to stderr.
    EXPECT_DEATH((void)json::read_embedded_json(garbage), "embedded JSON resource");

    // 0xc3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The text is compressed
    // properly below, so unpacking succeeds and the failure has to come from the check of the
    // text.
    const std::string bad_text = "{\"name\": \"\xc3\x28\"}";
    std::vector<unsigned char> stream(BrotliEncoderMaxCompressedSize(bad_text.size()));
    // Carries the capacity of the buffer into the encoder and the compressed length out of it.
    std::size_t size = stream.size();
    ASSERT_TRUE(BrotliEncoderCompress(
        5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bad_text.size(),
        reinterpret_cast<const std::uint8_t*>(bad_text.data()), &size, stream.data()));
    // The buffer was sized for the worst case. Without this cut the reader would get the unused
    // bytes after the stream as well, and could die for that reason instead of the bad text.
    stream.resize(size);
    EXPECT_DEATH((void)json::read_embedded_json(stream), "embedded JSON resource");
    // The same stream cut short is corrupt too.
    stream.resize(size - 1);
    EXPECT_DEATH((void)json::read_embedded_json(stream), "embedded JSON resource");
}

// The members every template shares, transcribed from the description of
// the built-in element data.
TEST(ElementTemplates, ShareTheCommonMembers) {
    const json::Value& data = element_data();
    // Members found in the values of each template. Their objects, such as border or clip, are
    // compared whole, so an extra member inside one of them fails too. The colours are signed
    // 32-bit integers: -16777216 is 0xff000000, opaque black, and the shadow's -2147483648 is
    // 0x80000000, black at about half alpha.
    const json::Value common_values = parse(R"({
        "border": {"capType": 0, "color": -16777216, "dashArray": "", "dashOffset": 0,
                   "drawingMode": 0, "joinType": 0, "lineLength": 100, "style": 0, "width": 1},
        "className": "", "display": 1, "inherit": [], "opacity": 1, "overflow": 0,
        "tabIndex": -2, "title": "", "valueCursor": "auto",
        "clip": {"cc": 0.5, "oc": 0.5, "ov": 0.25, "rb": 0, "rl": 0, "rr": 0, "rt": 0, "s": 0,
                 "ucc": 1, "uoc": 1, "uov": 1, "urb": 0, "url": 0, "urr": 0, "urt": 0},
        "filter": {"b": 0, "c": 1, "g": 0, "h": 0, "i": 0, "r": 1, "s": 1, "sp": 0},
        "shadow": {"ag": 45, "br": 5, "cl": -2147483648, "dt": 5, "st": 0},
        "transform": {"originX": 0.5, "originY": 0.5, "originZ": 0, "rotate": 0, "rotateX": 0,
                      "rotateY": 0, "scaleX": 1, "scaleY": 1, "scaleZ": 1, "skewX": 0,
                      "skewY": 0, "translateX": 0, "translateY": 0, "translateZ": 0}})");
    // Background and path are kept apart from the common values because they are compared member
    // by member. A template's background also has a fillStyle, and its path a w and h, which
    // depend on the type and are checked in the next test.
    const json::Value background = parse(R"({"gradientStopColors": [-16777216, -1],
        "gradientStopFactors": [0, 1], "gradientType": 0, "imageFillType": 0,
        "imageResourceId": -1, "linearGradientAngle": 0, "radialOriginX": 0.5,
        "radialOriginY": 0.5, "radialShape": 1, "radialSizeParam": 3, "solidColor": -13668389})");
    const json::Value path = parse(R"({"coordinateType": 0, "l": 0, "t": 0, "unitH": 0,
        "unitW": 0, "unitX": 0, "unitY": 0})");
    // The codes have gaps at 8 and 10, which are checked after the loop.
    for (std::string_view code : {"0", "1", "2", "3", "4", "5", "6", "7", "9", "11", "12"}) {
        SCOPED_TRACE(code);
        const json::Value& element = member(data, std::string("/") + std::string(code));
        // An assertion, because the checks below make sense only for an object. It ends the whole
        // test, so later codes are not looked at after a failure here.
        ASSERT_TRUE(element.is_object());
        // The key of a template and its type are the same number: the template under "11" has type
        // 11.
        EXPECT_EQ(member(element, "/type"), json::Value::integer(std::stoi(std::string(code))));
        EXPECT_EQ(member(element, "/id"), json::Value::integer(-1));
        EXPECT_EQ(member(element, "/name"), json::Value(""));
        for (std::string_view flag :
             {"/expanded_elementpane", "/expanded_keyframe", "/expanded_timeline", "/isVisible"})
            EXPECT_EQ(member(element, flag), json::Value(true)) << flag;
        EXPECT_EQ(member(element, "/isLocked"), json::Value(false));
        EXPECT_EQ(member(element, "/children"), json::Value(json::Array{}));
        EXPECT_EQ(member(element, "/events"), json::Value(json::Array{}));
        // A template has a single layout record, for the layout pair 0 and 0. The size is asserted
        // first because the pointers below read index 0.
        ASSERT_EQ(member(element, "/respProps").as_array().size(), 1u);
        EXPECT_EQ(member(element, "/respProps/0/hLayoutId"), json::Value::integer(0));
        EXPECT_EQ(member(element, "/respProps/0/vLayoutId"), json::Value::integer(0));
        const json::Value& values = member(element, "/respProps/0/values");
        // Names are appended to the pointer as they are. That works while none of them contains a
        // slash or a tilde, which JSON pointers would need escaped.
        for (const auto& [name, value] : common_values.as_object())
            EXPECT_EQ(member(values, "/" + name), value) << name;
        for (const auto& [name, value] : background.as_object())
            EXPECT_EQ(member(values, "/background/" + name), value) << name;
        for (const auto& [name, value] : path.as_object())
            EXPECT_EQ(member(values, "/path/" + name), value) << name;
    }
    // No template exists for these two codes. Type 8 does occur in the manifest, as the type of a
    // scene.
    EXPECT_EQ(data.find("8"), nullptr);
    EXPECT_EQ(data.find("10"), nullptr);
    EXPECT_EQ(member(data, "/customCurve"), json::Value::integer(593));
}

// Covers what differs between the types: box size, fill style, aspect lock, extra members and the
// text block. A new element type needs a row here and its code in the list of the previous test.
TEST(ElementTemplates, CarryTheMembersOfTheirType) {
    struct Row {
        std::string_view code;
        int width, height, fill_style;
        bool aspect_locked;
        std::string_view element_members; // further members of the element
        std::string_view values_members;  // further members of `values`
        // text block: alignH and colour, or no text block
        int align_h = 0;
        long colour = 0;
    };
    // Rows without a text block leave out the last two fields, whose defaults of 0 then apply.
    // Type 4 has dark grey text: -12369085 is 0xff434343. Types 5, 9 and 11 share fill style 1,
    // alignH 4 and white text, stored as -1.
    const Row rows[] = {
        {"0", 256, 128, 0, true, R"({"imageType": 0, "resourceId": -1})",
         R"({"bgImgHUnit": 1, "bgImgHeight": 1, "bgImgWUnit": 1, "bgImgWidth": 1, "bgImgX": 0,
             "bgImgXUnit": 0, "bgImgY": 0, "bgImgYUnit": 0})"},
        {"1", 300, 30, 0, false,
         R"({"autoplay": false, "controls": true, "duration": 0, "loop": false,
             "mediaInfoLoaded": false, "preload": true, "resourceId": -1, "volume": 1})",
         "{}"},
        {"2", 460, 250, 0, true,
         R"({"autoplay": false, "controls": false, "duration": 0, "loop": false,
             "mediaInfoLoaded": false, "preload": true, "resourceId": -1, "volume": 1})",
         "{}"},
        {"3", 256, 128, 0, false,
         R"({"HTMLSelected": "", "HTMLWidgetType": 0, "srcdoc": "", "url": "",
             "useresource": false})",
         "{}"},
        {"4", 200, 50, 0, false, "{}", "{}", 1, -12369085},
        {"5", 256, 128, 1, false, "{}",
         R"({"corner": {"bl": 0, "br": 0, "tl": 0, "tr": 0, "unitBL": 0, "unitBR": 0,
                        "unitTL": 0, "unitTR": 0}})",
         4, -1},
        {"6", 256, 128, 0, false, "{}", "{}"},
        {"7", 256, 128, 0, false, R"({"autoplay": false, "resourceId": -1})", "{}"},
        {"9", 256, 128, 1, false, "{}",
         R"({"adjustmentCount": 0, "adjustments": [], "autoshapeType": 0})", 4, -1},
        {"11", 256, 128, 1, false, "{}",
         R"({"adjustmentCount": 0, "adjustments": [], "autoshapeType": 0,
             "arrow": {"end_arrow_size": 4, "end_arrow_type": 0, "start_arrow_size": 4,
                       "start_arrow_type": 0},
             "bzpath": {"pathH": 0, "pathW": 0, "points": []}})",
         4, -1},
        {"12", 256, 128, 0, false, R"({"ch": ["div", ""]})", "{}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const json::Value& element = member(element_data(), "/" + std::string(row.code));
        const json::Value& values = member(element, "/respProps/0/values");
        EXPECT_EQ(member(values, "/path/w"), json::Value::integer(row.width));
        EXPECT_EQ(member(values, "/path/h"), json::Value::integer(row.height));
        EXPECT_EQ(member(values, "/background/fillStyle"), json::Value::integer(row.fill_style));
        EXPECT_EQ(member(element, "/isAspectRatioLocked"), json::Value(row.aspect_locked));
        // Held in a variable so that the parsed object lives as long as the loop that walks it.
        // For "{}" the loop has nothing to do and the row makes no claim about further members.
        const json::Value element_members = parse(row.element_members);
        for (const auto& [name, value] : element_members.as_object())
            EXPECT_EQ(member(element, "/" + name), value) << name;
        const json::Value values_members = parse(row.values_members);
        for (const auto& [name, value] : values_members.as_object())
            EXPECT_EQ(member(values, "/" + name), value) << name;
        // An alignH of 0 marks a row without text. Such a template must have no text member at
        // all, not merely an empty one, and the remaining checks do not apply to it.
        if (row.align_h == 0) {
            EXPECT_EQ(values.find("text"), nullptr);
            continue;
        }
        // The part of the text block that the types with text have in common. Alignment and colour
        // come from the row.
        const json::Value text = parse(R"({"alignV": 128, "bold": false, "fontFamily": "Arial",
            "fontSize": 18, "highlightColor": 0, "html": "", "indent": 0, "italic": false,
            "letterSpace": 0, "lineHeight": 1.2, "strikeout": false, "underline": false,
            "wordSpace": 0})");
        for (const auto& [name, value] : text.as_object())
            EXPECT_EQ(member(values, "/text/" + name), value) << name;
        EXPECT_EQ(member(values, "/text/alignH"), json::Value::integer(row.align_h));
        EXPECT_EQ(member(values, "/text/color"), json::Value::integer(row.colour));
    }
}

// Turns a copy of the audio template into the video template by changing the type and the members
// named in the title, then compares the two whole. A difference in a member that no table lists
// would show up here.
TEST(ElementTemplates, VideoDiffersFromAudioInControlsSizeAndAspectRatioOnly) {
    // A copy, not a reference, since the lines below change it and the element data is shared by
    // the other tests.
    json::Value audio = member(element_data(), "/1");
    const json::Value& video = member(element_data(), "/2");
    audio.as_object().set("type", json::Value::integer(2));
    audio.as_object().set("controls", false);
    audio.as_object().set("isAspectRatioLocked", true);
    // The pointer is dereferenced without a check, so the audio template must have a path. The box
    // grows from 300 by 30 to 460 by 250.
    json::Value& path = *audio.at_pointer("/respProps/0/values/path");
    path.as_object().set("w", json::Value::integer(460));
    path.as_object().set("h", json::Value::integer(250));
    EXPECT_EQ(audio, video);
}

TEST(ShapeLibrary, HoldsTheFortyTwoShapes) {
    struct Row {
        std::string_view name;
        int type, group;
        std::string_view display;
        // JSON text, because the number of adjustments varies from none to four.
        std::string_view adjustments;
    };
    // The display name is spelled out since it cannot be derived from the key: rounded_rect shows
    // as "Rounded Rectangle", while off_page_connector keeps a hyphen and a small p.
    const Row rows[] = {
        {"12_point_star", 89, 4, "12-Point Star", "[0.5]"},
        {"24_point_star", 101, 4, "24-Point Star", "[0.5]"},
        {"4_point_star", 81, 4, "4-Point Star", "[0.5]"},
        {"5_point_star", 82, 4, "5-Point Star", "[0.5]"},
        {"6_point_star", 83, 4, "6-Point Star", "[0.5]"},
        {"8_point_star", 85, 4, "8-Point Star", "[0.5]"},
        {"card", 72, 0, "Card", "[]"},
        {"chevron", 32, 3, "Chevron", "[0.25]"},
        {"cross", 20, 0, "Cross", "[0.5]"},
        {"data", 35, 0, "Data", "[]"},
        {"diamond", 22, 0, "Diamond", "[]"},
        {"display", 71, 0, "Display", "[]"},
        {"down_arrow", 18, 3, "Down Arrow", "[0.5, 0.5]"},
        {"down_arrow_callout", 28, 3, "Down Arrow Callout", "[0.4, 0.3, 0.75, 0.55]"},
        {"heart", 56, 0, "Heart", "[]"},
        {"hexagon", 42, 0, "Hexagon", "[]"},
        {"left_arrow", 16, 3, "Left Arrow", "[0.5, 0.5]"},
        {"left_arrow_callout", 29, 3, "Left Arrow Callout", "[0.2, 0.25, 0.4, 0.35]"},
        {"left_right_arrow", 25, 3, "Left Right Arrow", "[0.5, 0.5]"},
        {"moon", 57, 0, "Moon", "[0.3]"},
        {"notched_right_arrow", 31, 3, "Notched Right Arrow", "[0.25, 0.5]"},
        {"octagon", 44, 0, "Octagon", "[]"},
        {"off_page_connector", 69, 0, "Off-page Connector", "[]"},
        {"oval", 21, 0, "Oval", "[]"},
        {"oval_callout", 19, 1, "Oval Callout", "[-1, 1.5]"},
        {"pentagon", 73, 3, "Pentagon", "[0.25]"},
        {"plaque", 53, 0, "Plaque", "[0.5]"},
        {"rectangle", 11, 0, "Rectangle", "[]"},
        {"rectangle_callout", 13, 1, "Rectangle Callout", "[-1, 2]"},
        {"regular_pentagon", 41, 0, "Regular Pentagon", "[]"},
        {"right_arrow", 15, 3, "Right Arrow", "[0.5, 0.5]"},
        {"right_arrow_callout", 27, 3, "Right Arrow Callout", "[0.75, 0.25, 0.6, 0.35]"},
        {"right_triangle", 34, 0, "Right Triangle", "[]"},
        {"rounded_rect", 12, 0, "Rounded Rectangle", "[0.5]"},
        {"rounded_rectangle_callout", 14, 1, "Rounded Rectangle Callout", "[-1, 2]"},
        {"stored_data", 74, 0, "Stored Data", "[]"},
        {"trapezoid", 61, 0, "Trapezoid", "[0.5]"},
        {"triangle", 33, 0, "Triangle", "[0.5]"},
        {"up_arrow", 17, 3, "Up Arrow", "[0.5, 0.5]"},
        {"up_arrow_callout", 30, 3, "Up Arrow Callout", "[0.4, 0.3, 0.25, 0.45]"},
        {"up_down_arrow", 26, 3, "Up Down Arrow", "[0.5, 0.5]"},
        {"wave", 75, 0, "Wave", "[0.2, 0]"},
    };
    const json::Value& shapes = member(element_data(), "/shapes");
    ASSERT_TRUE(shapes.is_object());
    // The names in the rows are distinct, so equal counts together with a match for each row mean
    // that the library holds no further shape.
    EXPECT_EQ(shapes.as_object().size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built as a complete object, so a shape with an additional member fails as well as one
        // with a wrong value.
        const json::Value expected = json::Object{
            {"adjustments", parse(row.adjustments)},
            {"autoshapeGroup", json::Value::integer(row.group)},
            {"autoshapeName", json::Value(row.display)},
            {"autoshapeType", json::Value::integer(row.type)},
        };
        EXPECT_EQ(member(shapes, "/" + std::string(row.name)), expected);
    }
}

TEST(NewDocumentData, IsTheManifestOfANewProject) {
    const json::Value manifest =
        parse(json::read_embedded_json(embedded::new_document_data_stream()));
    // The value is JSON text, which is why strings keep their own quotes inside the raw literals.
    struct Row {
        std::string_view pointer;
        std::string_view value;
    };
    // A selection of members, not the whole manifest. The scene's path repeats the document's size
    // of 800 by 600, so a change of the default size has to reach both places.
    const Row rows[] = {
        {"/appName", R"("Kesmo Studio")"},
        {"/videoConfig", "{}"},
        {"/locations/1000", R"("")"},
        {"/locations/1020", R"("")"},
        {"/document/align", "4"},
        {"/document/autoplay", "true"},
        {"/document/defaultLoadingIndicatorProps",
         R"({"color": -14642970, "density": 9, "diameter": 60, "range": 1, "shape": 0,
             "speed": 1})"},
        {"/document/docVersion", "4"},
        {"/document/embedSytemFont", "false"},
        {"/document/height", "600"},
        {"/document/width", "800"},
        {"/document/layoutBreakpoints",
         R"({"hCurrentId": 0, "nextId": 1, "responsiveMode": false, "vCurrentId": 0})"},
        {"/document/preResFolderHtml5Output", R"("preloader_resources")"},
        {"/document/resFolderHtml5Output", R"("resources")"},
        {"/document/scripts", R"({"current_id": 0, "functions": []})"},
        {"/document/viewportHMeta", "-3"},
        {"/document/viewportWMeta", "-3"},
        {"/document/scenes/0/name", R"("Scene_1")"},
        {"/document/scenes/0/id", "1"},
        {"/document/scenes/0/nextChildId", "1"},
        {"/document/scenes/0/tsDuration", "500"},
        {"/document/scenes/0/type", "8"},
        {"/document/scenes/0/isSelected", "true"},
        {"/document/scenes/0/timelines/current_timeline", "1"},
        {"/document/scenes/0/respProps/0/values/background/fillStyle", "1"},
        {"/document/scenes/0/respProps/0/values/background/solidColor", "-1"},
        {"/document/scenes/0/respProps/0/values/path",
         R"({"coordinateType": 0, "h": 600, "l": 0, "t": 0, "unitH": 0, "unitW": 0, "unitX": 0,
             "unitY": 0, "w": 800})"},
        {"/document/scenes/0/respProps/0/values/perspectiveOrgZ", "1200"},
        {"/document/scenes/0/timelines/timelines/0",
         R"({"auto_keyframe_time": 0, "current_time": 0, "duration": 0, "events": [],
             "explicit_duration": 0, "grid_size": 1, "id": 1, "loop_timeline": false,
             "map_label_to_ts": [], "name": "Timeline", "next_preset_id": 2000,
             "only_show_anim_element": false, "pixel_per_second": 50, "respAnims": [],
             "show_effect_name": true, "show_grid": false, "show_snapping": true,
             "snap_to_grid": true, "snap_to_keyframes": true, "snap_to_playhead": true,
             "triggers": []})"},
        {"/document/acrossScenes/0/name", R"("Across-Scene Layer")"},
        {"/document/acrossScenes/0/respProps/0/values/background/fillStyle", "0"},
        {"/document/acrossScenes/0/respProps/0/values/path",
         R"({"coordinateType": 0, "h": 1, "l": 0, "t": 0, "unitH": 1, "unitW": 1, "unitX": 0,
             "unitY": 0, "w": 1})"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(member(manifest, row.pointer), parse(row.value)) << row.pointer;
    // The counts cover what the rows leave out: two of the 21 locations are named above, and a
    // member added to or dropped from the document changes the 33.
    EXPECT_EQ(member(manifest, "/locations").as_object().size(), 21u);
    EXPECT_EQ(member(manifest, "/document").as_object().size(), 33u);
    // The across-scene record is the scene record but for its name, fill and box.
    json::Value across = member(manifest, "/document/acrossScenes/0");
    // Both records are copies, so that members can be erased from them before the comparison.
    json::Value scene = member(manifest, "/document/scenes/0");
    // Loops over pointers, because a list of the values themselves would hold copies and the
    // erasures would be lost.
    for (json::Value* record : {&across, &scene}) {
        record->as_object().erase("name");
        json::Value& values = *record->at_pointer("/respProps/0/values");
        values.at_pointer("/background")->as_object().erase("fillStyle");
        // The whole path goes, since the two records differ in w, h and their units: 800 by 600
        // against 1 by 1 with unit 1. The fill style went before it for the same reason, 1 against
        // 0.
        values.as_object().erase("path");
    }
    EXPECT_EQ(across, scene);
}

} // namespace
} // namespace kesmo::project
