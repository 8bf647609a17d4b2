/*
 * Runs property changes against small element records and checks the resulting JSON or the
 * refusal. The write helper parses a Write, calls create_element_properties on the element and
 * returns the modified record, so tests are independent of one another. The layout tests rest on
 * one rule: a write to the base layout also reaches the layouts that do not list the property
 * under inherit, and a write to another layout adds the property to that list. A playhead is
 * passed only where width and height are to be coupled. The later tests cover members outside the
 * layouts, refusals, and values adjusted along with a change.
 */
#include <gtest/gtest.h>

#include <kesmo/project/model/elements/property_writing.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// A Div with the base layout, layout (1, 0) following it and layout (2, 0)
// keeping its own width.
constexpr std::string_view div_in_three_layouts = R"({"id":7,"type":5,"name":"Box",
  "isAspectRatioLocked":true,
  "respProps":[
    {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":10,"t":20,"w":200,"h":100}}},
    {"hLayoutId":1,"vLayoutId":0,"values":{"path":{"l":10,"t":20,"w":200,"h":100},"inherit":[]}},
    {"hLayoutId":2,"vLayoutId":0,"values":{"path":{"l":10,"t":20,"w":50,"h":100},"inherit":[4]}}
  ]})";

// The container for percentages and pins: horizontal values are measured against 800, vertical
// ones against 600. Changing it changes the expected numbers below.
const ContainerSizes stage{{{0, 0}, {800, 600}}};

// The arguments of one property write. Element and change are views, so text built at run time
// must stay alive until write returns.
struct Write {
    std::string_view element;
    std::string_view change;
    LayoutPair current{};
    NamesInUse names{};
    // Not owned. Null means a write without a playhead, which leaves the other side of the box
    // alone even if the aspect ratio is locked.
    const Playhead* playhead = nullptr;
};

// Works on a parsed copy, so the same literal can be used for several writes. On a refusal only
// the error comes back, not the element.
Result<json::Value> write(const Write& w) {
    json::Value element = parse(w.element);
    KESMO_TRY(
        create_element_properties(element, parse(w.change), w.names, w.current, stage, w.playhead));
    return element;
}

// The layout argument is the position in the respProps array, not a layout id. The entry must
// exist, since the pointer is dereferenced unchecked.
std::string values_of(const json::Value& element, int layout) {
    return text_of(*element.at_pointer("/respProps/" + std::to_string(layout) + "/values"));
}

// In the records here, 4 in an inherit list marks a width of the layout's own.
TEST(PropertyWriting, WritesGeometryByTheLayoutRule) {
    // Layout (1, 0) has an empty list and follows to 300, while layout (2, 0) lists 4 and stays at
    // 50.
    auto base = write({div_in_three_layouts, R"({"width":300})"});
    ASSERT_TRUE(base) << base.error().message;
    EXPECT_EQ(text_of(*base->at_pointer("/respProps/0/values/path/w")), "300");
    EXPECT_EQ(text_of(*base->at_pointer("/respProps/1/values/path/w")), "300");
    EXPECT_EQ(text_of(*base->at_pointer("/respProps/2/values/path/w")), "50");
    EXPECT_EQ(text_of(*base->at_pointer("/respProps/1/values/inherit")), "[]");

    // Written in layout (1, 0), the 300 stays there: the base keeps 200 and the layout gains the
    // 4. The height remains 100 despite the locked aspect ratio, because no playhead is given.
    auto other = write({div_in_three_layouts, R"({"width":300})", {1, 0}});
    ASSERT_TRUE(other) << other.error().message;
    EXPECT_EQ(text_of(*other->at_pointer("/respProps/0/values/path/w")), "200");
    EXPECT_EQ(values_of(*other, 1), R"({"inherit":[4],"path":{"h":100,"l":10,"t":20,"w":300}})");

    // The layout already shows 200, so nothing is written. Adding 4 to its list would cut it off
    // from later changes of the base width.
    auto unchanged = write({div_in_three_layouts, R"({"width":200})", {1, 0}});
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(text_of(*unchanged), compact(div_in_three_layouts));
}

TEST(PropertyWriting, TurnsUnitsAndPinsIntoTheBox) {
    // The unit in the same change applies to the number beside it: 50 is read as percent and
    // stored as 50 / 100 = 0.5, with unitX set to 1.
    auto percent = write({div_in_three_layouts, R"({"units":{"x":"percent"},"x":50})"});
    ASSERT_TRUE(percent) << percent.error().message;
    EXPECT_EQ(text_of(*percent->at_pointer("/respProps/0/values/path")),
              R"({"h":100,"l":0.5,"t":20,"unitX":1,"w":200})");

    // 800 - 10 - 200 from the right edge, in every layout that follows the base.
    auto pinned = write({div_in_three_layouts, R"({"pin":"top_right"})"});
    ASSERT_TRUE(pinned) << pinned.error().message;
    EXPECT_EQ(text_of(*pinned->at_pointer("/respProps/1/values/path")),
              R"({"coordinateType":1,"h":100,"l":590.0,"t":20,"w":200})");
    // This layout has its own width, so its distance comes from its own box: 800 - 10 - 50 = 740.
    // Reusing the 590 of the base would move it.
    EXPECT_EQ(text_of(*pinned->at_pointer("/respProps/2/values/path")),
              R"({"coordinateType":1,"h":100,"l":740.0,"t":20,"w":50})");

    // A pin in another layout lists the pin and the moved axis there.
    auto own_pin = write({div_in_three_layouts, R"({"pin":"bottom_left"})", {1, 0}});
    ASSERT_TRUE(own_pin) << own_pin.error().message;
    // The box sits 600 - 20 - 100 = 480 above the bottom edge. The left distance is unaffected, so
    // it keeps its integer 10.
    EXPECT_EQ(values_of(*own_pin, 1),
              R"({"inherit":[2,40],"path":{"coordinateType":3,"h":100,"l":10,"t":480.0,"w":200}})");
}

// The first record is an image with a locked ratio in three layouts, the last of which has an
// automatic width and lists both sizes as its own.
TEST(PropertyWriting, CouplesSizesAtThePlayheadOnly) {
    constexpr std::string_view locked = R"({"id":7,"type":0,"isAspectRatioLocked":true,
      "respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":200,"h":100}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"path":{"w":200,"h":100},"inherit":[]}},
        {"hLayoutId":2,"vLayoutId":0,"values":{"path":{"w":2,"h":100,"unitW":2},
                                                "inherit":[4,5]}}]})";
    // No animations, so the sizes stored in the layouts are the ones that get measured.
    const json::Value timeline = parse(R"({"respAnims":[]})");
    const Playhead playhead{timeline, 0, ElementLayer::Main};

    // The width grows by 300 / 200 = 1.5, so the height becomes 100 * 1.5 = 150 in the base and in
    // the layout that follows it.
    auto coupled = write({locked, R"({"width":300})", {}, {}, &playhead});
    ASSERT_TRUE(coupled) << coupled.error().message;
    EXPECT_EQ(text_of(*coupled->at_pointer("/respProps/0/values/path")), R"({"h":150.0,"w":300})");
    EXPECT_EQ(text_of(*coupled->at_pointer("/respProps/1/values/path")), R"({"h":150.0,"w":300})");
    // The automatic width keeps its factor; its layout keeps its own sizes.
    EXPECT_EQ(text_of(*coupled->at_pointer("/respProps/2/values/path")),
              R"({"h":100,"unitW":2,"w":2})");

    // A layout that keeps its own width keeps its height as well.
    auto own_width = write({div_in_three_layouts, R"({"width":300})", {}, {}, &playhead});
    ASSERT_TRUE(own_width) << own_width.error().message;
    EXPECT_EQ(text_of(*own_width->at_pointer("/respProps/2/values/path")),
              R"({"h":100,"l":10,"t":20,"w":50})");

    // The same change without a playhead writes the width only and leaves the height at 100.
    auto alone = write({locked, R"({"width":300})"});
    ASSERT_TRUE(alone);
    EXPECT_EQ(text_of(*alone->at_pointer("/respProps/0/values/path")), R"({"h":100,"w":300})");
}

// The ratio has to come from the size shown at the playhead, not from the stored one. From 300 to
// 600 is a factor of 2, which gives a height of 200; measured from the stored 200 it would be 3
// and give 300.
TEST(PropertyWriting, CouplingMeasuresTheSizeAnimatedAtThePlayhead) {
    constexpr std::string_view element = R"({"id":7,"type":5,"isAspectRatioLocked":true,
      "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":200,"h":100}}}]})";
    // The width runs from 200 to 400 over one second: 300 at 500 ms.
    const json::Value timeline = parse(R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,
      "animations":[{"element_id":7,"keyframes":[{"type":4,
        "keyValues":[{"time":0,"value":{"val":200}},{"time":1000,"value":{"val":400}}],
        "keyframeSegments":[{"hasTransition":true,"easingCurve":0}]}]}]}]})");
    // The time is in milliseconds, here halfway between the two key values.
    const Playhead playhead{timeline, 500, ElementLayer::Main};
    auto coupled = write({element, R"({"width":600})", {}, {}, &playhead});
    ASSERT_TRUE(coupled) << coupled.error().message;
    EXPECT_EQ(text_of(*coupled->at_pointer("/respProps/0/values/path")), R"({"h":200.0,"w":600})");
}

// An automatic side stores a factor, width divided by height, instead of a length. It is adjusted
// so that the side keeps its pixel size when the other one is written, and this happens without a
// locked aspect ratio.
TEST(PropertyWriting, CouplingSetsTheFactorOfAnAutomaticSide) {
    struct Case {
        std::string_view name, path, change, expected;
    };
    // With the automatic width the box is 2 * 100 = 200 pixels wide, so a height of 50 needs the
    // factor 200 / 50 = 4. A width of 0 gives 0 / 100 = 0.
    const Case cases[] = {
        // The height stays 100 pixels: the factor becomes 300 / 100.
        {"automatic height", R"({"w":200,"h":2,"unitH":2})", R"({"width":300})",
         R"({"h":3.0,"unitH":2,"w":300})"},
        {"automatic width", R"({"w":2,"h":100,"unitW":2})", R"({"height":50})",
         R"({"h":50,"unitW":2,"w":4.0})"},
        {"zero size", R"({"w":200,"h":2,"unitH":2})", R"({"width":0})",
         R"({"h":0.0,"unitH":2,"w":0})"},
        // Unlocked sides in pixels are not coupled.
        {"pixels", R"({"w":200,"h":100})", R"({"width":300})", R"({"h":100,"w":300})"},
    };
    // A timeline without a respAnims member is accepted and counts as having no animations.
    const json::Value timeline = parse("{}");
    const Playhead playhead{timeline, 0, ElementLayer::Main};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A named string, because Write only views it; it lives until the end of this round of the
        // loop.
        const std::string element = R"({"id":7,"type":5,"respProps":[{"hLayoutId":0,
            "vLayoutId":0,"values":{"path":)" +
                                    std::string(c.path) + "}}]}";
        auto coupled = write({element, c.change, {}, {}, &playhead});
        ASSERT_TRUE(coupled) << coupled.error().message;
        EXPECT_EQ(text_of(*coupled->at_pointer("/respProps/0/values/path")), compact(c.expected));
    }
}

// A width of 0 offers no ratio to scale by. The new width is then carried over to the height as
// the same length, converted through pixels if the units differ.
TEST(PropertyWriting, CouplingAcrossUnitsOfAZeroSize) {
    struct Case {
        std::string_view name, path, change, expected;
    };
    // With equal units the height simply becomes 300. In the mixed cases the stored width keeps
    // its own unit, so 50 percent is stored as 0.5 while the height receives pixels.
    const Case cases[] = {
        {"equal units", R"({"w":0,"h":100})", R"({"width":300})", R"({"h":300.0,"w":300})"},
        // 50 % of the 800 pixel stage width.
        {"percent to pixels", R"({"w":0,"h":100,"unitW":1})", R"({"width":50})",
         R"({"h":400.0,"unitW":1,"w":0.5})"},
        // 300 pixels as a fraction of the 600 pixel stage height.
        {"pixels to percent", R"({"w":0,"h":0.25,"unitH":1})", R"({"width":300})",
         R"({"h":0.5,"unitH":1,"w":300})"},
    };
    const json::Value timeline = parse("{}");
    const Playhead playhead{timeline, 0, ElementLayer::Main};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The locked ratio is what makes both sides couple here, as neither of them is automatic.
        const std::string element = R"({"id":7,"type":5,"isAspectRatioLocked":true,
            "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
                                    std::string(c.path) + "}}]}";
        auto coupled = write({element, c.change, {}, {}, &playhead});
        ASSERT_TRUE(coupled) << coupled.error().message;
        EXPECT_EQ(text_of(*coupled->at_pointer("/respProps/0/values/path")), compact(c.expected));
    }
}

// These members belong to the element as a whole, so most of the records have no respProps at all.
TEST(PropertyWriting, WritesTheElementsOwnMembers) {
    struct Case {
        std::string_view name, element, change, pointer, expected;
    };
    // Three cases show more than a plain write. Tabs, runs of blanks and the no-break space in a
    // name shrink to single blanks. Setting url or srcdoc resets the other widget sources, so the
    // whole record is compared. Plain text is escaped and wrapped in a paragraph, with a line
    // break turned into a br element.
    const Case cases[] = {
        {"name in single blanks", div_in_three_layouts, "{\"name\":\"  Big \\t  red\\u00a0 box \"}",
         "/name", R"("Big red box")"},
        {"the element's own name", div_in_three_layouts, R"({"name":"Taken"})", "/name",
         R"("Taken")"},
        {"visible", div_in_three_layouts, R"({"visible":false})", "/isVisible", "false"},
        {"locked", div_in_three_layouts, R"({"locked":true})", "/isLocked", "true"},
        {"volume", R"({"type":1})", R"({"volume":0.25})", "/volume", "0.25"},
        {"loop", R"({"type":2})", R"({"loop":true})", "/loop", "true"},
        {"autoplay of a symbol", R"({"type":7})", R"({"autoplay":true})", "/autoplay", "true"},
        {"alt", R"({"type":0})", R"({"alt":"A cat"})", "/alt", R"("A cat")"},
        {"url", R"({"type":3,"HTMLWidgetType":1,"useresource":true,"HTMLSelected":"a.html",
                    "resourceId":4,"srcdoc":"<b>x</b>"})",
         R"({"url":"https://example.com/"})", "",
         R"({"HTMLSelected":"","HTMLWidgetType":0,"srcdoc":"","type":3,
             "url":"https://example.com/","useresource":false})"},
        {"srcdoc", R"({"type":3,"url":"https://example.com/"})", R"({"srcdoc":"<i>y</i>"})", "",
         R"({"HTMLSelected":"","HTMLWidgetType":2,"srcdoc":"<i>y</i>","type":3,"url":"",
             "useresource":false})"},
        {"outer tag of a custom element without its pair", R"({"type":12})",
         R"({"outer_tag":"my-card2"})", "/ch", R"(["my-card2",""])"},
        {"inner html", R"({"type":12,"ch":["section","a"]})", R"({"inner_html":"<b>b</b>"})", "/ch",
         R"(["section","<b>b</b>"])"},
        {"text escaped into a paragraph", R"({"type":4})", "{\"text\":\"a<b & \\\"c\\\"\\nd>\"}",
         "/html", R"("<p>a&lt;b &amp; &quot;c&quot;<br>d&gt;</p>")"},
        {"empty text", R"({"type":4,"text":{"html":"<p>x</p>"}})", R"({"text":""})", "/html",
         R"("")"},
        {"rich text", R"({"type":9})", R"({"text_html":"<p><b>x</b></p>"})", "/html",
         R"("<p><b>x</b></p>")"},
    };
    // Names by element id. The Div has id 7, so Taken is its own name and writing it again is no
    // conflict.
    const NamesInUse names{{7, "Taken"}, {8, "Other"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = write({c.element, c.change, {}, names});
        ASSERT_TRUE(written) << written.error().message;
        // Texts of elements without layouts are written into the record itself.
        const json::Value* html = written->at_pointer("/text/html");
        // The pointer /html is a shorthand of this table for /text/html; the others are used as
        // they stand.
        const json::Value* found = c.pointer == "/html" ? html : written->at_pointer(c.pointer);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(text_of(*found), compact(c.expected));
    }
}

// Most records here have no layouts, yet their messages concern the type or the value. Such
// problems are reported before a missing layout is.
TEST(PropertyWriting, RefusesChangesWithTheirMessages) {
    struct Case {
        std::string_view name, element, change, message;
    };
    // A type given as text counts as missing. A name is refused if it is blank or if another
    // element has it: Other belongs to id 8, while the element being renamed is 3.
    const Case cases[] = {
        {"a change that is no object", R"({"type":5})", "[]", "Expected a property object"},
        {"no element type", R"({"type":"5"})", R"({"visible":true})", "Missing element type"},
        {"two widget sources", R"({"type":3})", R"({"url":"a","srcdoc":"b"})",
         "Choose one HTML widget source"},
        {"text and rich text", R"({"type":4})", R"({"text":"a","text_html":"b"})",
         "Choose text or text_html"},
        {"units that are no object", R"({"type":5})", R"({"units":"px"})",
         "Expected a property object"},
        {"an automatic x", R"({"type":5})", R"({"units":{"x":"auto"}})",
         "Only width or height may be automatic"},
        {"a unit of no geometry", R"({"type":5})", R"({"units":{"opacity":"px"}})",
         "Unknown geometry unit"},
        {"an unknown unit", R"({"type":5})", R"({"units":{"width":"em"}})",
         "Expected one of px, percent, auto"},
        {"an unknown pin", R"({"type":5})", R"({"pin":"center"})",
         "Expected one of top_left, top_right, bottom_right, bottom_left"},
        {"url of a video", R"({"type":2})", R"({"url":"a"})", "This element does not take url"},
        {"corner of an image", R"({"type":0})", R"({"corner":{"top_left":{"value":1}}})",
         "This element does not take corner"},
        {"crop of a div", R"({"type":5})", R"({"crop":{}})", "This element does not take crop"},
        {"text format of an image", R"({"type":0})", R"({"text_format":{}})",
         "This element does not take text_format"},
        {"text of a group", R"({"type":6})", R"({"text":"a"})", "This element does not take text"},
        {"controls of a symbol", R"({"type":7})", R"({"controls":true})",
         "This element does not take controls"},
        {"adjustments of a freeform", R"({"type":11})", R"({"shape_adjustments":[]})",
         "This element does not take shape_adjustments"},
        {"path of a shape", R"({"type":9})", R"({"path":{}})", "This element does not take path"},
        {"outer tag of a div", R"({"type":5})", R"({"outer_tag":"a"})",
         "This element does not take outer_tag"},
        {"a group that is no object", R"({"type":5})", R"({"shadow":3})",
         "Expected a property object"},
        {"a background that is no object", R"({"type":5})", R"({"background":"red"})",
         "Expected a property object"},
        {"visible that is no boolean", R"({"type":5})", R"({"visible":1})", "Expected a boolean"},
        {"volume above 1", R"({"type":1})", R"({"volume":1.5})",
         "Expected a number between 0 and 1"},
        {"alt that is no text", R"({"type":0})", R"({"alt":3})", "Expected a string"},
        {"an empty name", R"({"type":5,"id":3})", R"({"name":"   "})",
         "Enter a unique, nonempty element name"},
        {"a name in use", R"({"type":5,"id":3})", R"({"name":"Other"})",
         "Enter a unique, nonempty element name"},
        {"a tag that starts with a digit", R"({"type":12})", R"({"outer_tag":"2x"})",
         "Invalid custom HTML tag"},
        {"a tag with a dot", R"({"type":12})", R"({"outer_tag":"a.b"})", "Invalid custom HTML tag"},
        {"an unknown property", R"({"type":5})", R"({"glow":1})", "Unknown property glow"},
        {"no current layout", div_in_three_layouts, R"({"opacity":0.5})",
         "Missing current element layout"},
    };
    // Id 3 is the element of the naming cases, and id 8 holds the name it must not take.
    const NamesInUse names{{3, "Mine"}, {8, "Other"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Div has no layout (4, 0), which provokes the missing layout message. The other cases
        // use the default pair.
        const LayoutPair current =
            c.element == div_in_three_layouts ? LayoutPair{4, 0} : LayoutPair{};
        auto written = write({c.element, c.change, current, names});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, c.message);
    }
}

// Switching a text to scrolling moves its vertical alignment to the top, here from 128 to 32.
TEST(PropertyWriting, AScrollingTextStartsAtTheTop) {
    constexpr std::string_view text = R"({"type":4,"respProps":[{"hLayoutId":0,"vLayoutId":0,
        "values":{"overflow":0,"text":{"alignV":128}}}]})";
    auto scrolled = write({text, R"({"overflow":"scroll"})"});
    ASSERT_TRUE(scrolled) << scrolled.error().message;
    EXPECT_EQ(values_of(*scrolled, 0), R"({"overflow":2,"text":{"alignV":32}})");

    // An alignment named in the same change wins over that adjustment, so the bottom value 64 is
    // stored instead of 32.
    auto aligned =
        write({text, R"({"overflow":"scroll","text_format":{"vertical_align":"bottom"}})"});
    ASSERT_TRUE(aligned);
    EXPECT_EQ(values_of(*aligned, 0), R"({"overflow":2,"text":{"alignV":64}})");

    // The same values on a Div: the overflow changes, but the alignment stays at 128, because the
    // adjustment is for texts.
    constexpr std::string_view div = R"({"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,
        "values":{"overflow":0,"text":{"alignV":128}}}]})";
    auto box = write({div, R"({"overflow":"scroll"})"});
    ASSERT_TRUE(box);
    EXPECT_EQ(values_of(*box, 0), R"({"overflow":2,"text":{"alignV":128}})");
}

// Line style and draw mode have to fit each other. If the change sets only the style, the mode is
// adjusted with it; if it names both, a mismatch is refused.
TEST(PropertyWriting, KeepsBordersConsistent) {
    constexpr std::string_view shape = R"({"type":9,"respProps":[{"hLayoutId":0,"vLayoutId":0,
        "values":{"border":{"style":3,"drawingMode":2,"width":1}}}]})";
    // The dash mode 2 cannot stay on a solid line and drops to 0, although the change does not
    // mention it. The width is left as it was.
    auto solid = write({shape, R"({"border":{"style":"solid"}})"});
    ASSERT_TRUE(solid) << solid.error().message;
    EXPECT_EQ(values_of(*solid, 0), R"({"border":{"drawingMode":0,"style":1,"width":1}})");

    // A dash mode kept by the change does not fit a solid line.
    auto kept = write({shape, R"({"border":{"style":"solid","line_mode":"dash"}})"});
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().message, "The draw mode needs a compatible visible line style");

    // Style and mode are untouched and still fit, so the offset is accepted and added as a new
    // member of the border.
    auto offset = write({shape, R"({"border":{"dash_offset":5}})"});
    ASSERT_TRUE(offset) << offset.error().message;
    EXPECT_EQ(text_of(*offset->at_pointer("/respProps/0/values/border/dashOffset")), "5");
}

// The stored background has nothing but fillStyle. Writing to it must leave a complete record,
// with defaults for the members the change does not name.
TEST(PropertyWriting, CompletesABackgroundFromTheImageTemplate) {
    constexpr std::string_view div = R"({"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,
        "values":{"background":{"fillStyle":0}}}]})";
    auto filled = write({div, R"({"background":{"fill":"solid","color":"#102030"}})"});
    ASSERT_TRUE(filled) << filled.error().message;
    // Refers into the written element, so it is usable only as long as that result is.
    const json::Value& background = *filled->at_pointer("/respProps/0/values/background");
    EXPECT_EQ(text_of(*background.find("fillStyle")), "1");
    // Colors are stored as signed 32-bit ARGB. With full alpha, #102030 is 0xFF102030 =
    // 4279246896, and subtracting 4294967296 gives -15720400.
    EXPECT_EQ(text_of(*background.find("solidColor")), "-15720400");
    // Taken from the template, not from the change: opaque black, 0xFF000000, and opaque white,
    // 0xFFFFFFFF.
    EXPECT_EQ(text_of(*background.find("gradientStopColors")), "[-16777216,-1]");
    // Counts all members, so the test notices when the completed background gains or loses one.
    EXPECT_EQ(background.as_object().size(), 12u);
}

} // namespace
} // namespace kesmo::project
