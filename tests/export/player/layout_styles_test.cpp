#include <gtest/gtest.h>

#include <kesmo/export/player/layout_styles.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using project::ElementType;
using testing::json_of;
using testing::outcome;

struct Row {
    const char* name;
    ElementType type;
    const char* entry;
    const char* expected;
};

void check_rows(std::span<const Row> rows, const ImageSizeTable& image_sizes = {}) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(export_layout_styles(json_of(row.entry), row.type, image_sizes)),
                  row.expected);
    }
}

constexpr const char* empty_base = R"({"hLayoutId": 0, "vLayoutId": 0, "values": {}})";

TEST(LayoutStyles, TheBaseLayoutWritesTheDefaultsOfEveryGroupItConsiders) {
    const Row rows[] = {
        {"group", ElementType::Group, empty_base,
         R"([0,0,{"f":[0],"fe":[0.0,0.0,100.0,100.0,100.0,0.0,0.0,0.0],"l":["none"],)"
         R"("r":[null,null,null,null,null]}])"},
        {"scene", ElementType::Scene, empty_base,
         R"([0,0,{"f":[0],"fe":[0.0,0.0,100.0,100.0,100.0,0.0,0.0,0.0],"l":["none"],)"
         R"("pso":[50.0,50.0,1200.0,1],"r":[null,null,null,null,null]}])"},
        {"image", ElementType::Image, empty_base,
         R"([0,0,{"f":[0],"fe":[0.0,0.0,100.0,100.0,100.0,0.0,0.0,0.0],)"
         R"("ir":[null,null,null,null],"l":["none"],"r":[null,null,null,null,null]}])"},
        {"a box without corners", ElementType::Div, empty_base,
         R"([0,0,{"f":[0],"fe":[0.0,0.0,100.0,100.0,100.0,0.0,0.0,0.0],"l":["none"],)"
         R"("r":[null,null,null,null,null]}])"},
        {"missing values read as empty", ElementType::Group, R"({"hLayoutId": 0, "vLayoutId": 0})",
         R"([0,0,{"f":[0],"fe":[0.0,0.0,100.0,100.0,100.0,0.0,0.0,0.0],"l":["none"],)"
         R"("r":[null,null,null,null,null]}])"},
        {"a text member that is no object writes no text", ElementType::Text,
         R"({"hLayoutId": 0, "vLayoutId": 0, "values": {"text": "hello"}})",
         R"([0,0,{"f":[0],"fe":[0.0,0.0,100.0,100.0,100.0,0.0,0.0,0.0],"l":["none"],)"
         R"("r":[null,null,null,null,null]}])"},
    };
    check_rows(rows);
}

// One group of the record of a base layout with these values: its compact
// text, "absent", or the message of the failure.
std::string base_group(ElementType type, std::string_view values, std::string_view key,
                       const ImageSizeTable& image_sizes = {}) {
    const json::Value entry =
        json_of(R"({"hLayoutId": 0, "vLayoutId": 0, "values": )" + std::string(values) + "}");
    auto styles = export_layout_styles(entry, type, image_sizes);
    if (!styles)
        return styles.error().message;
    const json::Value* group = (*styles)->as_array()[2].find(key);
    return group != nullptr ? json::write_compact(*group) : "absent";
}

struct GroupRow {
    const char* name;
    ElementType type;
    const char* values;
    const char* key;
    const char* expected;
};

void check_groups(std::span<const GroupRow> rows, const ImageSizeTable& image_sizes = {}) {
    for (const GroupRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(base_group(row.type, row.values, row.key, image_sizes), row.expected);
    }
}

constexpr ElementType group = ElementType::Group;

TEST(LayoutStyles, BreakpointLayoutsWriteOnlyTheGroupsTheyInherit) {
    const Row rows[] = {
        {"no inherit list", group,
         R"({"hLayoutId": 1, "vLayoutId": 0, "values": {"opacity": 0.5}})", "nothing"},
        {"opacity back at its default is reset", group,
         R"({"hLayoutId": 1, "vLayoutId": 0, "values": {"inherit": [14], "opacity": 1}})",
         R"([1,0,{"or":["o"]}])"},
        {"opacity of its own", group,
         R"({"hLayoutId": 1, "vLayoutId": 0, "values": {"inherit": [14], "opacity": 0.5}})",
         R"([1,0,{"o":50.0}])"},
        // The location slot stands for both translations.
        {"the location slot keeps the translation", group,
         R"({"hLayoutId": 2, "vLayoutId": 0,
             "values": {"inherit": [6], "transform": {"translateX": 30}}})",
         R"([2,0,{"t":[[],[],[],[30.0,0.0,0.0]]}])"},
        {"slots that are no integers are passed over", group,
         R"({"hLayoutId": 1, "vLayoutId": 3,
             "values": {"inherit": ["14", 14.0, 40], "path": {"l": 5}}})",
         R"([1,3,{"r":[5,null,null,null,null]}])"},
        {"several groups reset in their order", group,
         R"({"hLayoutId": 1, "vLayoutId": 0,
             "values": {"inherit": [44, 42, 15, 14, 62, 70, 7, 59, 43, 41],
                        "tabIndex": -2, "valueCursor": "auto", "display": 1, "opacity": 1}})",
         R"([1,0,{"or":["t","sh","wc","o","of","d","cl","tb","c","tl"]}])"},
        {"an inherit that is no list", group,
         R"({"hLayoutId": 0, "vLayoutId": 0, "values": {"inherit": 14}})", "Expected an array"},
        {"layout ids must be integers", group,
         R"({"hLayoutId": 1.0, "vLayoutId": 0, "values": {}})", "Missing integer hLayoutId"},
        {"both of them", group, R"({"hLayoutId": 0, "values": {}})", "Missing integer vLayoutId"},
    };
    check_rows(rows);
}

TEST(LayoutStyles, GeometryTransformAndSingleValues) {
    const GroupRow rows[] = {
        {"percent and auto units", group,
         R"({"path": {"l": 0.333333333, "unitX": 1, "t": 12, "unitY": 0, "w": 1.5,
                      "unitW": 2, "h": 0.25, "unitH": 1, "coordinateType": 2}})",
         "r", R"(["33.3333%",12,"150a","25%",2])"},
        {"auto is a size unit only", group,
         R"({"path": {"l": 0.5, "unitX": 2, "w": 2, "unitW": 2.0}})", "r",
         R"([0.5,null,2,null,null])"},
        {"a lone x scale", group,
         R"({"transform": {"scaleX": 2, "scaleY": 1, "scaleZ": 1, "rotate": 0}})", "t",
         R"([[],[200.0,100.0,100.0]])"},
        {"a rotation alone", group, R"({"transform": {"rotate": 45}})", "t", R"([[0.0,0.0,45.0]])"},
        {"origins as percentages", group, R"({"transform": {"originX": 0.57, "originZ": 3}})", "t",
         R"([[],[],[],[],[57.0,50.0,3.0]])"},
        {"members all missing", group, R"({"transform": {}})", "t", "absent"},
        {"a missing transform uses transform2d", group, R"({"transform2d": {"skewY": 12.5}})", "t",
         R"([[],[],[0.0,12.5]])"},
        {"opacity taken exactly", group, R"({"opacity": 0.57})", "o", "57.0"},
        {"opacity that rounds to 100 is left out", group, R"({"opacity": 0.996})", "o", "absent"},
        {"just below that is written", group, R"({"opacity": 0.994})", "o", "99.4"},
        {"opacity that is no number", group, R"({"opacity": "0.5"})", "o", "absent"},
        {"hidden", group, R"({"display": 0})", "d", "0"},
        {"shown", group, R"({"display": 1})", "d", "absent"},
        {"overflow", group, R"({"overflow": 2})", "of", "2"},
        {"tab index -1", group, R"({"tabIndex": -1})", "tb", "-1"},
        {"tab index -2", group, R"({"tabIndex": -2})", "tb", "absent"},
        {"cursor", group, R"({"valueCursor": "pointer"})", "c", R"("pointer")"},
        {"the auto cursor", group, R"({"valueCursor": "auto"})", "c", "absent"},
        {"class", group, R"({"className": "hero"})", "cl", R"("hero")"},
        {"an empty title", group, R"({"title": ""})", "tl", "absent"},
        {"filters", group, R"({"filter": {"i": 0.5, "h": 90, "c": 1.2, "b": 3}})", "fe",
         "[50.0,90.0,120.0,100.0,100.0,0.0,0.0,3.0]"},
        {"a shadow that is off", group, R"({"shadow": {"st": 0, "br": 5}})", "sh", "absent"},
        {"a shadow", group,
         R"({"shadow": {"st": 1, "br": 5, "ag": 45, "dt": 2.5, "cl": -2147483648}})", "sh",
         "[5,45,2.5,0,0,0,128]"},
    };
    check_groups(rows);
}

TEST(LayoutStyles, FillsByStyle) {
    const ImageSizeTable sizes{{7, {640, 480}}};
    const GroupRow rows[] = {
        {"none", group, R"({"background": {"fillStyle": 0}})", "f", "[0]"},
        {"solid", group, R"({"background": {"fillStyle": 1, "solidColor": -65536}})", "f",
         "[1,255,0,0,255]"},
        {"a fractional style is cut to its whole part", group,
         R"({"background": {"fillStyle": 2.7, "gradientType": 0, "linearGradientAngle": 90}})", "f",
         "[2,0,90,[]]"},
        {"stops by factor, as many as both lists hold", group,
         R"({"background": {"fillStyle": 2, "gradientType": 0, "linearGradientAngle": 45,
             "gradientStopFactors": [0.8, 0.2, 0.5], "gradientStopColors": [-1, -16777216]}})",
         "f", "[2,0,45,[[20.0,0,0,0,255],[80.0,255,255,255,255]]]"},
        {"equal factors keep their order", group,
         R"({"background": {"fillStyle": 2, "gradientType": 0,
             "gradientStopFactors": [0.5, 0, 0.5], "gradientStopColors": [1, 2, 3]}})",
         "f", "[2,0,null,[[0.0,0,0,2,0],[50.0,0,0,1,0],[50.0,0,0,3,0]]]"},
        {"radial", group,
         R"({"background": {"fillStyle": 2, "gradientType": 1, "radialOriginX": 0.25,
             "radialShape": 1, "radialSizeParam": 3}})",
         "f", "[2,1,25.0,50.0,[],1,3]"},
        {"image with a known size", group,
         R"({"background": {"fillStyle": 3, "imageResourceId": 7, "imageFillType": 4}})", "f",
         "[3,7,4,640,480]"},
        {"image of unknown size", group,
         R"({"background": {"fillStyle": 3, "imageResourceId": 8}})", "f", "[3,8,null,0,0]"},
        {"no image", group, R"({"background": {"fillStyle": 3, "imageResourceId": -1}})", "f",
         "[3]"},
        {"style 4", group, R"({"background": {"fillStyle": 4}})", "f", "Unsupported fill style 4"},
        {"style -1", group, R"({"background": {"fillStyle": -1}})", "f",
         "Unsupported fill style -1"},
        {"a gradient needs its type", group, R"({"background": {"fillStyle": 2}})", "f",
         "Missing integer gradientType"},
        {"type 2 is no gradient, whatever its stops", group,
         R"({"background": {"fillStyle": 2, "gradientType": 2, "gradientStopColors": 5}})", "f",
         "Unknown gradient type"},
        {"factors that are no list", group,
         R"({"background": {"fillStyle": 2, "gradientType": 0, "gradientStopFactors": 5}})", "f",
         "Expected an array"},
        {"colours that are no list", group,
         R"({"background": {"fillStyle": 2, "gradientType": 1, "gradientStopColors": {}}})", "f",
         "Invalid color stop"},
        {"a factor that is no number", group,
         R"({"background": {"fillStyle": 2, "gradientType": 0,
             "gradientStopFactors": [0, "1"], "gradientStopColors": [1, 2]}})",
         "f", "Invalid color stop"},
        {"an image needs its id", group, R"({"background": {"fillStyle": 3}})", "f",
         "Missing integer imageResourceId"},
    };
    check_groups(rows, sizes);
}

TEST(LayoutStyles, BorderLines) {
    const GroupRow rows[] = {
        {"no style", group, R"({"border": {"width": 3}})", "l", R"(["none"])"},
        {"solid, full", group,
         R"({"border": {"style": 1, "width": 2, "color": -16777216, "joinType": 1,
                        "capType": 2}})",
         "l", R"(["solid",2,0,0,0,255,"round","square",[0]])"},
        {"custom dashes drawn partly", group,
         R"({"border": {"style": 4, "dashArray": "4 2", "drawingMode": 1,
                        "lineLength": 40}})",
         "l", R"(["4 2",null,0,0,0,0,"miter","butt",[1,40]])"},
        {"custom without dashes, offset", group,
         R"({"border": {"style": 4, "drawingMode": 2, "dashOffset": 3}})", "l",
         R"(["",null,0,0,0,0,"miter","butt",[2,3]])"},
        {"a negative join reads as none given", group,
         R"({"border": {"style": 3, "joinType": -1}})", "l",
         R"(["dashed",null,0,0,0,0,"miter","butt",[0]])"},
        {"style 5", group, R"({"border": {"style": 5}})", "l", "Invalid border style"},
        {"join 3", group, R"({"border": {"style": 2, "joinType": 3, "capType": 3}})", "l",
         "Invalid border join"},
        {"cap 3", group, R"({"border": {"style": 2, "capType": 3, "drawingMode": 9}})", "l",
         "Invalid border cap"},
        {"mode 3", group, R"({"border": {"style": 2, "drawingMode": 3}})", "l",
         "Invalid line drawing mode"},
    };
    check_groups(rows);
}

TEST(LayoutStyles, KindGroups) {
    const GroupRow rows[] = {
        {"corners of a box", ElementType::Div,
         R"({"corner": {"tl": 0.1, "unitTL": 1, "tr": 4, "bl": 0, "br": null}})", "lr",
         R"(["10%",4,0,null])"},
        {"corners all zero", ElementType::Div, R"({"corner": {"tl": 0, "tr": 0.0}})", "lr",
         "absent"},
        {"a percent text always rounds", ElementType::Div, R"({"corner": {"tl": 0, "unitTL": 1}})",
         "lr", R"(["0%",null,null,null])"},
        {"corners only on boxes", group, R"({"corner": {"tl": 4}})", "lr", "absent"},
        {"perspective", ElementType::Scene, R"({"perspectiveOrgX": 0.25, "perspectiveOrgZ": 800})",
         "pso", "[25.0,50.0,800.0,1]"},
        {"a shape", ElementType::Shape, R"({"autoshapeType": 12, "adjustments": [0.25]})", "s",
         "[12,[0.25]]"},
        {"no adjustments", ElementType::Shape, R"({"autoshapeType": 12, "adjustments": []})", "s",
         "[12]"},
        {"adjustments that are no list", ElementType::Shape, R"({"adjustments": 1})", "s",
         "Expected an array"},
        {"a freeform with a start arrow alone", ElementType::Freeform,
         R"({"autoshapeType": 590, "bzpath": {"points": [], "pathW": 4, "pathH": 5},
             "arrow": {"start_arrow_type": 2, "start_arrow_size": 3, "end_arrow_size": 6}})",
         "s", "[590,[[],4,5],0,6,2,3]"},
        {"a freeform with an end arrow", ElementType::Freeform,
         R"({"autoshapeType": 590, "bzpath": {}, "arrow": {"end_arrow_type": 1,
             "end_arrow_size": 2, "start_arrow_size": 7}})",
         "s", "[590,[[],null,null],1,2]"},
        {"a freeform without arrows", ElementType::Freeform,
         R"({"autoshapeType": 590, "bzpath": {}})", "s", "[590,[[],null,null]]"},
        {"a freeform without a path", ElementType::Freeform,
         R"({"autoshapeType": 590, "arrow": {"end_arrow_type": 1}})", "s", "[590]"},
        {"path points that are no list", ElementType::Freeform, R"({"bzpath": {"points": 3}})", "s",
         "Expected an array"},
        {"the image box", ElementType::Image,
         R"({"bgImgX": 0.5, "bgImgXUnit": 1, "bgImgY": 4, "bgImgWidth": 2, "bgImgWUnit": 1,
             "bgImgHeight": 30})",
         "ir", R"(["50%",4,"200%",30])"},
        {"a rectangle clip", group,
         R"({"clip": {"s": 1, "rt": 0.1, "urt": 1, "rr": 5, "rb": 0, "rl": 2}})", "wc",
         R"([1,"10%",5,0,2])"},
        {"a circle clip", group, R"({"clip": {"s": 2, "cc": 0.5, "ucc": 1}})", "wc",
         R"([2,"50%"])"},
        {"an oval clip", group, R"({"clip": {"s": 3, "ov": 0.25, "uov": 1, "oc": 8}})", "wc",
         R"([3,"25%",8])"},
        {"no clip", group, R"({"clip": {"s": 0, "rt": 5}})", "wc", "absent"},
        {"clip style 4", group, R"({"clip": {"s": 4}})", "wc", "Invalid clip style"},
        {"clip style -1", group, R"({"clip": {"s": -1}})", "wc", "Invalid clip style"},
    };
    check_groups(rows);
}

TEST(LayoutStyles, TextFormat) {
    const GroupRow rows[] = {
        {"every member", ElementType::Text,
         R"({"text": {"html": "<p>Hi</p>", "fontFamily": "Open Sans, 'Segoe UI' ,serif",
                      "fontSize": 24, "color": -16777216, "highlightColor": 0, "bold": true,
                      "italic": true, "underline": false, "strikeout": true, "alignH": 4,
                      "alignV": 128, "lineHeight": 1.57, "indent": 2, "wordSpace": 1,
                      "letterSpace": 0.5}})",
         "txt",
         R"(["<p>Hi</p>","'Open Sans','Segoe UI','serif'",24,[0,0,0,255],[0,0,0,0],"bold",)"
         R"(1,0,1,4,128,157.0,2,1,0.5])"},
        {"defaults", ElementType::Div, R"({"text": {}})", "txt",
         R"([null,"'Arial'",null,[0,0,0,0],[0,0,0,0],"normal",0,0,0,null,null,120.0,null,)"
         R"(null,null])"},
        {"a trailing comma leaves an empty family", ElementType::Shape,
         R"({"text": {"fontFamily": "Georgia,"}})", "txt", "'Georgia',''"},
        {"quotes and backslashes inside a family are escaped", ElementType::Freeform,
         R"({"text": {"fontFamily": "\"O'Neil\\Sans\""}})", "txt", R"('O\'Neil\\Sans')"},
        {"no text on groups", group, R"({"text": {"html": "x"}})", "txt", "absent"},
    };
    for (const GroupRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = base_group(row.type, row.values, row.key);
        const std::string expected = row.expected;
        if (expected.front() == '[' || expected == "absent") {
            EXPECT_EQ(text, expected);
        } else {
            // The font list alone, as JSON writes it.
            const json::Value parsed = json_of(text);
            EXPECT_EQ(json::write_compact(parsed.as_array()[1]), json::quote(expected));
        }
    }
}

} // namespace
} // namespace kesmo::html_export
