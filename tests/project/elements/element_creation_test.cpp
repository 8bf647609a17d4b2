/*
 * Checks how a request for a new element becomes a changed document, from templates, sizes and
 * names to ids, stacking and animation tracks. Most tests parse the same fixture text, build a
 * request and hand it to insert_element_edit, which returns the changed project as an edit and
 * leaves the open one as it was. The helpers then read the result back from the written manifest
 * and compare it as compact JSON. Only a commit moves the project on, so without one, several
 * insertions into the same project start from the same counters and names.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::read_fixture;

// The tests rely on these facts of the fixture: the stage is 800 by 600, scene 1 hands out 1003
// next, and its one top-level child is the hidden group 1001. Some tests replace parts of this
// text before parsing, so its exact spelling and spacing matter too.
std::string creation_text() {
    return read_fixture("elements/creation.kesmo");
}

using testing::parse;

// Both name and code are needed, because rectangle, ellipse and rounded rectangle share code 5 and
// differ by name only. Callers set layer, parent, index and resource themselves where a test needs
// them. The properties must be valid JSON.
ElementInsertRequest request(std::string type_name, std::int64_t type_code,
                             const char* properties = "{}") {
    ElementInsertRequest insert;
    insert.type_name = std::move(type_name);
    insert.type_code = type_code;
    insert.scene_id = 1;
    insert.properties = parse(properties);
    return insert;
}

// A creation that must succeed: the new document, the element and the result.
struct Created {
    json::Value document;
    json::Value element;
    json::Value result;
};

// Runs the insertion, writes the changed manifest and parses it again, so the checks see what
// would be saved. A failure is recorded without stopping the test, and the empty result then makes
// the later comparisons fail too. The request is taken by value, so a caller can use its own copy
// again.
Created create(Project& project, ElementInsertRequest insert, bool commit = false) {
    Created created;
    // Read before the request is moved into the insertion, as it is needed afterwards to find the
    // element.
    LayerKind layer = insert.layer;
    auto outcome = insert_element_edit(project, std::move(insert));
    EXPECT_TRUE(outcome) << outcome.error().message;
    if (!outcome || !outcome->changed)
        return created;
    created.result = outcome->result;
    // The member is copied out in the same statement, because the parsed manifest is a temporary
    // that is gone at its end.
    created.document = *parse(manifest_text(*outcome->changed)).find("document");
    // Ids are counted per layer, so the element has to be looked up in the layer it was inserted
    // into; the same number may exist in the other one.
    json::Value* root = find_layer_container(created.document, 1, layer);
    auto id = created.result.find("element_id")->as_integer();
    // Without a container or an integer id the element stays empty.
    if (const json::Value* element = root && id ? find_element_by_id(*root, *id) : nullptr)
        created.element = *element;
    // Committing makes the new id and name count for later insertions and gives undo_step
    // something to take back.
    if (commit)
        commit_undoable(project, *outcome, undo_record({}, "Insert Element"));
    return created;
}

// Strings come back with their JSON quotes, so a real string "missing" cannot be mistaken for the
// bare word that marks an absent member.
std::string at(const json::Value& value, const std::string& pointer) {
    const json::Value* member = value.at_pointer(pointer);
    return member ? json::write_compact(*member) : "missing";
}

// Success is turned into the word "accepted", so one comparison covers both outcomes. The project
// is const here, and nothing is committed.
std::string refusal(const Project& project, ElementInsertRequest insert) {
    auto outcome = insert_element_edit(project, std::move(insert));
    return outcome ? "accepted" : outcome.error().message;
}

TEST(ElementCreation, EachKindFollowsItsTemplateAndRules) {
    struct Row {
        const char* type_name;
        std::int64_t code;
        const char* resource; // nullptr: none
        const char* properties;
        std::vector<std::pair<const char*, const char*>> expected; // pointer, compact JSON
    };
    // Values are compared as text, which also pins the number type: a size computed from a
    // resource reads "800.0", while one taken from a template reads "200". The second entry of
    // respProps is the layout with the white background, hence the different text colour.
    const Row rows[] = {
        {"text",
         4,
         nullptr,
         "{}",
         {{"/name", R"("Text_1")"},
          {"/respProps/0/values/text/color", "-1"}, // on the black base layout
          {"/respProps/1/hLayoutId", "2"},
          {"/respProps/1/values/text/color", "-12369085"}, // on white
          {"/respProps/0/values/text/alignH", "1"},
          {"/respProps/0/values/path/w", "200"}}},
        {"rectangle",
         5,
         nullptr,
         "{}",
         {{"/name", R"("Div_2")"}, // Div_1 is inside the group
          {"/respProps/0/values/corner/tl", "0"},
          {"/respProps/0/values/background/fillStyle", "1"}}},
        {"ellipse",
         5,
         nullptr,
         "{}",
         {{"/respProps/0/values/corner/tl", "0.5"}, {"/respProps/1/values/corner/unitBR", "1"}}},
        {"rounded_rectangle",
         5,
         nullptr,
         "{}",
         {{"/respProps/0/values/corner/tr", "25"}, {"/respProps/0/values/corner/unitTR", "0"}}},
        {"image",
         0,
         R"({"resource_id":5,"name":"photo","width":1000,"height":500})",
         "{}",
         {{"/name", R"("photo")"},
          {"/resourceId", "5"},
          {"/respProps/0/values/path/w", "800.0"},
          {"/respProps/0/values/path/h", "400.0"},
          {"/respProps/0/values/bgImgWidth", "1"},
          {"/isAspectRatioLocked", "true"}}},
        {"symbol",
         7,
         R"({"resource_id":9,"name":"Logo","width":1000,"height":500})",
         "{}",
         {{"/respProps/0/values/path/w", "1000.0"}, {"/autoplay", "false"}}},
        {"audio",
         1,
         R"({"resource_id":7,"name":"tune","duration_ms":1500})",
         "{}",
         {{"/duration", "1500"}, {"/controls", "true"}, {"/respProps/0/values/path/w", "300"}}},
        {"video",
         2,
         R"({"resource_id":8,"name":"clip","width":400,"height":300})",
         "{}",
         {{"/controls", "false"},
          {"/respProps/0/values/path/w", "400.0"},
          {"/respProps/0/values/path/h", "300.0"}}},
        {"html_widget",
         3,
         nullptr,
         "{}",
         {{"/name", R"("HTML_Widget_1")"}, {"/HTMLWidgetType", "0"}, {"/url", R"("")"}}},
        {"shape",
         9,
         nullptr,
         R"({"shape_name":"5-Point Star"})",
         {{"/name", R"("Shape_1")"},
          {"/respProps/0/values/autoshapeType", "82"},
          {"/respProps/0/values/autoshapeName", R"("5-Point Star")"},
          {"/respProps/1/values/adjustments", "[0.5]"}}},
        {"freeform",
         11,
         nullptr,
         "{}",
         {{"/name", R"("Freeform_1")"},
          {"/respProps/0/values/autoshapeType", "593"},
          {"/respProps/0/values/background/fillStyle", "1"}}},
        {"custom", 12, nullptr, "{}", {{"/name", R"("Custom_1")"}, {"/ch", R"(["div",""])"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type_name);
        KESMO_PARSE_OK(project, creation_text());
        ElementInsertRequest insert = request(row.type_name, row.code, row.properties);
        // The resource stays unset for kinds that come without one, which is not the same as
        // passing an empty object.
        if (row.resource)
            insert.resource = parse(row.resource);
        Created created = create(project, std::move(insert));
        EXPECT_EQ(at(created.element, "/type"), std::to_string(row.code));
        // The fixture's counter gives 1003 to the new element and must then stand at 1004.
        EXPECT_EQ(at(created.element, "/id"), "1003");
        EXPECT_EQ(at(created.element, "/isLocked"), "false");
        EXPECT_EQ(at(created.element, "/respProps/0/values/transform/scaleX"), "1");
        for (const auto& [pointer, value] : row.expected)
            EXPECT_EQ(at(created.element, pointer), value) << pointer;
        // The type name is plain text in the row, so it is quoted to match the compact JSON.
        EXPECT_EQ(at(created.result, "/type"), json::quote(row.type_name));
        EXPECT_EQ(at(created.result, "/name"), at(created.element, "/name"));
        EXPECT_EQ(at(created.document, "/scenes/0/nextChildId"), "1004");
    }
}

// The scale is the smallest of stage width over width, stage height over height, and 1. For 1000
// by 500 on 800 by 600 that is 0.8, giving 800 by 400; for 400 by 1200 it is 0.5, giving 200 by
// 600. A symbol is not scaled. A resource with a zero side is treated as having no size, so the
// template's 256 by 128 stays.
TEST(ElementCreation, FitsResourcesToTheStageWithoutEnlargingThem) {
    struct Row {
        const char* name;
        const char* document_size; // replaces the stage size members
        const char* type_name;
        std::int64_t code;
        double width;
        double height;
        const char* w;
        const char* h;
    };
    const Row rows[] = {
        {"shrunk to the stage", nullptr, "image", 0, 1000, 500, "800.0", "400.0"},
        {"tall one", nullptr, "image", 0, 400, 1200, "200.0", "600.0"},
        {"small one kept", nullptr, "image", 0, 400, 300, "400.0", "300.0"},
        {"symbol at scale 1", nullptr, "symbol", 7, 1000, 500, "1000.0", "500.0"},
        {"default stage", R"("width": "wide",)", "image", 0, 1600, 1200, "800.0", "600.0"},
        {"zero size ignored", nullptr, "image", 0, 0, 300, "256", "128"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = creation_text();
        // This row makes the width a string and removes the height, so the stage has no usable
        // size and 800 by 600 is assumed: 1600 by 1200 is halved. Both searches must find the
        // stage's own members first. If the fixture spelled them differently, replace and erase
        // would throw std::out_of_range.
        if (row.document_size) {
            auto at_width = text.find(R"("width": 800,)");
            text.replace(at_width, std::string(R"("width": 800,)").size(), row.document_size);
            text.erase(text.find(R"("height": 600,)"), std::string(R"("height": 600,)").size());
        }
        KESMO_PARSE_OK(project, text);
        ElementInsertRequest insert = request(row.type_name, row.code);
        // The sides are passed as floating-point numbers, while the tests with literal JSON pass
        // integers.
        json::Object resource{{"resource_id", json::Value::integer(5)},
                              {"width", json::Value::from_double(row.width)},
                              {"height", json::Value::from_double(row.height)}};
        insert.resource = json::Value(std::move(resource));
        Created created = create(project, std::move(insert));
        EXPECT_EQ(at(created.element, "/respProps/0/values/path/w"), row.w);
        EXPECT_EQ(at(created.element, "/respProps/0/values/path/h"), row.h);
    }
}

// Colours are signed 32-bit ARGB values. The light result -1 is 0xFFFFFFFF; the dark one,
// -12369085, is 4282598211 when read as unsigned, or 0xFF434343.
TEST(ContrastTextColor, PicksWhiteOnlyOnDarkOpaqueSolidFills) {
    struct Row {
        const char* background;
        std::int32_t colour;
    };
    // Black and the blue are dark, opaque and solid, so they get white text. Each other row misses
    // one of these conditions: too light, a gradient, translucent, no colour, or no background at
    // all.
    const Row rows[] = {
        {R"({"fillStyle":1,"solidColor":-16777216})", -1},         // black
        {R"({"fillStyle":1,"solidColor":-1})", -12369085},         // white
        {R"({"fillStyle":1,"solidColor":-13668389})", -1},         // 0xFF2F6FDB blue
        {R"({"fillStyle":1,"solidColor":-3355444})", -12369085},   // 0xFFCCCCCC
        {R"({"fillStyle":2,"solidColor":-16777216})", -12369085},  // gradient
        {R"({"fillStyle":1,"solidColor":2130706432})", -12369085}, // 0x7F000000 translucent
        {R"({"fillStyle":1})", -12369085},                         // 0: transparent
        {"null", -12369085},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.background);
        // The last row passes a JSON null, which must be answered with the dark colour like any
        // other unsuitable background.
        EXPECT_EQ(contrast_text_color(parse(row.background)), row.colour);
    }
}

// Case and a trailing space do not matter, as "hexagon " shows. A name that is not a string is
// refused with the same message as a missing one.
TEST(ElementCreation, LooksUpLibraryShapesByNormalisedName) {
    struct Row {
        const char* properties;
        const char* result; // autoshapeType, or the message
    };
    const Row rows[] = {
        {R"({"shape_name":"5-Point Star"})", "82"},        {R"({"shape_name":"Ellipse"})", "21"},
        {R"({"shape_name":"Rounded Rectangle"})", "12"},   {R"({"shape_name":"hexagon "})", "42"},
        {R"({"shape_name":5})", "Choose a library shape"}, {R"({})", "Choose a library shape"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.properties);
        KESMO_PARSE_OK(project, creation_text());
        // Called directly, because create() would count the refusals expected in some rows as
        // failures.
        auto outcome = insert_element_edit(project, request("shape", 9, row.properties));
        if (!outcome) {
            EXPECT_EQ(outcome.error().message, row.result);
            continue;
        }
        json::Value document = *parse(manifest_text(*outcome->changed)).find("document");
        EXPECT_EQ(at(document, "/scenes/0/children/1/respProps/0/values/autoshapeType"),
                  row.result);
        // The name goes no further than creation.
        EXPECT_EQ(at(document, "/scenes/0/children/1/shape_name"), "missing");
    }
    // An unknown name is answered with the names the library has.
    KESMO_PARSE_OK(project, creation_text());
    // The list of names in the message gives the caller something to choose from, so its form is
    // checked as well.
    auto unknown = insert_element_edit(project, request("shape", 9, R"({"shape_name":"cloud"})"));
    ASSERT_FALSE(unknown);
    const std::string& message = unknown.error().message;
    // Only the start, one name in the middle and the end are compared, so shapes added between
    // them do not break the test. The commas around "oval" make it match as a whole name.
    EXPECT_TRUE(message.starts_with(
        R"(Unknown library shape "cloud"; the shapes are 12_point_star, 24_point_star, )"))
        << message;
    EXPECT_NE(message.find(", oval, "), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with(", wave")) << message;
}

// The tool decides the arrow heads: none for 593, both ends for 592, the end only for 591. The
// path decides fill and border: if its last point closes it, the fill stays on; if it is open, the
// fill goes off and a border is switched on so that the line can be seen.
TEST(ElementCreation, FreeformToolsAndOpenPaths) {
    struct Row {
        const char* properties;
        const char* tool;
        const char* arrow;
        const char* border_style;
        const char* fill;
    };
    const Row rows[] = {
        {"{}", "593",
         R"({"end_arrow_size":4,"end_arrow_type":0,"start_arrow_size":4,"start_arrow_type":0})",
         "0", "1"},
        {R"({"freeform_tool":592})", "592",
         R"({"end_arrow_size":8,"end_arrow_type":1,"start_arrow_size":8,"start_arrow_type":1})",
         "0", "1"},
        {R"({"freeform_tool":591})", "591",
         R"({"end_arrow_size":8,"end_arrow_type":1,"start_arrow_size":4,"start_arrow_type":0})",
         "0", "1"},
        {R"({"path":{"points":[{"x":0,"y":0},{"x":9,"y":9,"closepath":true}]}})", "593", nullptr,
         "0", "1"},
        {R"({"path":{"points":[{"x":0,"y":0},{"x":9,"y":9}]}})", "593", nullptr, "1", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.properties);
        KESMO_PARSE_OK(project, creation_text());
        auto outcome = insert_element_edit(project, request("freeform", 11, row.properties));
        ASSERT_TRUE(outcome) << outcome.error().message;
        json::Value document = *parse(manifest_text(*outcome->changed)).find("document");
        // The new element is child 1, behind the group that is child 0.
        json::Value values = *document.at_pointer("/scenes/0/children/1/respProps/0/values");
        EXPECT_EQ(at(values, "/autoshapeType"), row.tool);
        // The path rows leave the arrow null, which skips the comparison.
        if (row.arrow) {
            EXPECT_EQ(at(values, "/arrow"), row.arrow);
        }
        EXPECT_EQ(at(values, "/border/style"), row.border_style);
        EXPECT_EQ(at(values, "/background/fillStyle"), row.fill);
        // Wrapped in std::string because == on two const char pointers would compare addresses.
        // Colour and width are only checked where the border is on.
        if (std::string(row.border_style) == "1") {
            EXPECT_EQ(at(values, "/border/color"), "-13668389");
            EXPECT_EQ(at(values, "/border/width"), "2");
        }
    }
    KESMO_PARSE_OK(project, creation_text());
    // The first two numbers are not tools. The third equals a valid one but is written as 593.0,
    // and a floating-point number is not accepted in place of an integer.
    for (const char* tool :
         {R"({"freeform_tool":597})", R"({"freeform_tool":589})", R"({"freeform_tool":593.0})"})
        EXPECT_EQ(refusal(project, request("freeform", 11, tool)), "Invalid freeform tool");
}

TEST(ElementCreation, InsertsIntoGroupsAtTheAskedPosition) {
    KESMO_PARSE_OK(project, creation_text());
    // The group is hidden: the new element is too, unless asked to be visible.
    ElementInsertRequest hidden = request("rectangle", 5);
    // The parent is the hidden group, and the request says nothing about visibility.
    hidden.parent_id = 1001;
    Created in_group = create(project, std::move(hidden));
    // The group already has one child, so the new element is appended at position 1.
    EXPECT_EQ(at(in_group.document, "/scenes/0/children/0/children/1/id"), "1003");
    EXPECT_EQ(at(in_group.element, "/isVisible"), "false");
    // Percentages resolve in the group's box, so 50 % of its 400 px width is 200 px.
    ElementInsertRequest visible = request("rectangle", 5, R"({"visible":true,"x":10})");
    visible.parent_id = 1001;
    Created shown = create(project, std::move(visible));
    EXPECT_EQ(at(shown.element, "/isVisible"), "true");
    // The given x is stored unchanged as the left edge.
    EXPECT_EQ(at(shown.element, "/respProps/0/values/path/l"), "10");

    struct Row {
        const char* index;
        const char* outcome; // position of the new element, or the message
    };
    // The scene has one top-level child, so 0 puts the element before it, 1 puts it after, and 2
    // is past the end. A negative number, a fraction or a string counts as no position at all, and
    // the element is appended at 1. The last row is 2 to the power of 64: too large for a 64-bit
    // integer, it is refused and neither wraps round to 0 nor falls back to appending.
    const Row rows[] = {
        {"0", "0"},
        {"1", "1"},
        {"2", "Invalid stacking position"},
        {"-1", "1"},
        {"0.5", "1"},
        {"\"0\"", "1"},
        {"18446744073709551616", "Invalid stacking position"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        ElementInsertRequest insert = request("text", 4);
        insert.index = parse(row.index);
        auto outcome = insert_element_edit(project, std::move(insert));
        if (!outcome) {
            EXPECT_EQ(outcome.error().message, row.outcome);
            continue;
        }
        json::Value document = *parse(manifest_text(*outcome->changed)).find("document");
        // The outcome text doubles as the child index in the pointer.
        EXPECT_EQ(at(document, std::string("/scenes/0/children/") + row.outcome + "/id"), "1003");
    }

    // Element 1002 exists but cannot hold children, and 4040 does not exist. Both get the same
    // message.
    for (std::int64_t parent : {1002, 4040}) {
        ElementInsertRequest insert = request("text", 4);
        insert.parent_id = parent; // not a group, not there
        EXPECT_EQ(refusal(project, std::move(insert)), "Missing parent group");
    }
}

TEST(ElementCreation, IdsComeFromTheCountersAndAreNeverReused) {
    std::string text = creation_text();
    // The 19 is the length of the text being replaced, not of the new text, so the longer number
    // further down uses it too.
    text.replace(text.find(R"("nextChildId": 1003)"), 19, R"("nextChildId": 1005)");
    KESMO_PARSE_OK(project, text);
    // Committed, because the session only remembers ids of insertions that really took place.
    Created first = create(project, request("text", 4), true);
    EXPECT_EQ(at(first.result, "/element_id"), "1005");
    EXPECT_EQ(at(first.document, "/scenes/0/nextChildId"), "1006");

    // After an undo the counter is back at 1005, but the session's floor wins.
    undo_step(project);
    Created second = create(project, request("text", 4), true);
    // The document's counter says 1005 and the session has already given out 1005, so the next id
    // is 1006. Reusing 1005 would let one id stand for two different elements within the session.
    EXPECT_EQ(at(second.result, "/element_id"), "1006");

    // The across-scene layer counts on its own, also across an undo.
    ElementInsertRequest across = request("text", 4);
    across.layer = LayerKind::Across;
    // The request is copied into the call, as it is used again after the undo.
    Created on_layer = create(project, across, true);
    // Scene 1 already has a group 1001. The same number is fine here because the layers are
    // counted separately.
    EXPECT_EQ(at(on_layer.result, "/element_id"), "1001");
    undo_step(project);
    EXPECT_EQ(at(create(project, across).result, "/element_id"), "1002");

    // The last id there is; past it nothing is free.
    std::string full = creation_text();
    full.replace(full.find(R"("nextChildId": 1003)"), 19, R"("nextChildId": 2147483647)");
    // This is the largest signed 32-bit integer. It can still be given out once, and the commit
    // makes the next request find nothing left, which must be refused instead of overflowing.
    KESMO_PARSE_OK(last, full);
    Created highest = create(last, request("text", 4), true);
    EXPECT_EQ(at(highest.result, "/element_id"), "2147483647");
    EXPECT_EQ(refusal(last, request("text", 4)), "No available object IDs");
}

// A media element gets an animation record in the timelines where it can play. One on the scene is
// entered in that scene's timelines only; one on the across-scene layer is entered in the
// timelines of both scenes.
TEST(ElementCreation, MediaAndSymbolsGetPlaybackTracks) {
    KESMO_PARSE_OK(project, creation_text());
    ElementInsertRequest main = request("audio", 1);
    main.resource = parse(R"({"resource_id":7,"name":"tune","duration_ms":10})");
    Created on_scene = create(project, main);
    // The whole record is compared as text, so the order of the members counts, and any additional
    // member would be noticed.
    const char* record = R"({"auto_morph":true,"auto_orient":false,"element_id":1003,"inherit":[],)"
                         R"("keyframes":[],"next_layer_id":0,"playback":[],"preset_anims":[]})";
    EXPECT_EQ(at(on_scene.document, "/scenes/0/timelines/timelines/0/respAnims/0/animations"),
              std::string("[") + record + "]");
    // A timeline without layout entries gets one per layout of the layer.
    EXPECT_EQ(at(on_scene.document, "/scenes/0/timelines/timelines/1/respAnims/1/hLayoutId"), "2");
    // The second scene does not contain the element, so its timeline stays without entries.
    EXPECT_EQ(at(on_scene.document, "/scenes/1/timelines/timelines/0/respAnims"), "[]");

    // The first insertion worked on a copy and was not committed, so the request is still complete
    // and the project unchanged.
    ElementInsertRequest across = main;
    across.layer = LayerKind::Across;
    Created on_layer = create(project, across);
    // The across-scene layer has no layouts of its own: the base layout only.
    for (const char* pointer :
         {"/scenes/0/timelines/timelines/0/respAnims/0/animations/0/element_id",
          "/scenes/0/timelines/timelines/1/respAnims/0/animations/0/element_id",
          "/scenes/1/timelines/timelines/0/respAnims/0/animations/0/element_id"})
        EXPECT_EQ(at(on_layer.document, pointer), "[1001]") << pointer;
    // The scene version of this timeline got a second entry for layout 2; here there must be none.
    EXPECT_EQ(at(on_layer.document, "/scenes/0/timelines/timelines/1/respAnims/1"), "missing");

    // Text has nothing to play back, so its insertion leaves the animation list empty.
    Created text = create(project, request("text", 4));
    EXPECT_EQ(at(text.document, "/scenes/0/timelines/timelines/0/respAnims/0/animations"), "[]");
}

TEST(ElementCreation, HtmlWidgetsShowTheirResourceEntry) {
    KESMO_PARSE_OK(project, creation_text());
    struct Row {
        const char* resource;
        const char* properties;
        const char* selected; // or the message
    };
    // Without a choice the first entry point of the package is shown, and a chosen one must be in
    // its list. A plain HTML resource has no list, so the selection is an empty string. A resource
    // and a url together are refused, because the widget can show only one source.
    const Row rows[] = {
        {R"({"resource_id":4,"type":"html_package","entry_points":["index.html","b.html"]})", "{}",
         R"("index.html")"},
        {R"({"resource_id":4,"type":"html_package","entry_points":["index.html","b.html"]})",
         R"({"entry_point":"b.html"})", R"("b.html")"},
        {R"({"resource_id":4,"type":"html"})", "{}", R"("")"},
        {R"({"resource_id":4,"type":"html_package","entry_points":["a.html"]})",
         R"({"entry_point":"z.html"})", "Unknown HTML entry point"},
        {R"({"resource_id":4,"type":"html"})", R"({"url":"https://example.com"})",
         "Choose one HTML widget source"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.properties);
        ElementInsertRequest insert = request("html_widget", 3, row.properties);
        insert.resource = parse(row.resource);
        auto outcome = insert_element_edit(project, std::move(insert));
        if (!outcome) {
            EXPECT_EQ(outcome.error().message, row.selected);
            continue;
        }
        // The pointer starts at the manifest's root here, hence the leading /document. The element
        // is copied out before the temporary manifest goes away.
        json::Value element =
            *parse(manifest_text(*outcome->changed)).at_pointer("/document/scenes/0/children/1");
        EXPECT_EQ(at(element, "/HTMLSelected"), row.selected);
        // Widget type 1 goes with a resource; a widget created without one has type 0 and an empty
        // url instead of no url.
        EXPECT_EQ(at(element, "/HTMLWidgetType"), "1");
        EXPECT_EQ(at(element, "/useresource"), "true");
        EXPECT_EQ(at(element, "/resourceId"), "4");
        EXPECT_EQ(at(element, "/url"), "missing");
    }
}

// A taken name gets a number appended to the whole of it, so "Group_1" becomes "Group_1_1" and not
// "Group_2". A free name is kept as it is.
TEST(ElementCreation, NamesAreUniqueAcrossBothLayersOfTheScene) {
    KESMO_PARSE_OK(project, creation_text());
    struct Row {
        const char* layer;
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        {"main", "Badge", R"("Badge_1")"},   // an across-scene element
        {"main", "Across", R"("Across_1")"}, // the across-scene layer
        {"main", "Intro", R"("Intro_1")"},   // the scene itself
        {"main", "Group_1", R"("Group_1_1")"},
        {"across", "Div_1", R"("Div_1_1")"}, // an element of the scene
        {"across", "Badge", R"("Badge_1")"},
        {"across", "Fresh", R"("Fresh")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.layer) + " " + row.name);
        // An image takes its name from the resource, which lets each row choose the name freely.
        ElementInsertRequest insert = request("image", 0);
        insert.layer = *parse_layer_name(row.layer);
        // The name is put between the quotes without escaping, so the rows must use plain names.
        insert.resource = parse(std::string(R"({"resource_id":5,"name":")") + row.name + "\"}");
        // Nothing is committed, so each row meets only the fixture's names. That is why "Badge"
        // becomes "Badge_1" in both of its rows.
        EXPECT_EQ(at(create(project, std::move(insert)).result, "/name"), row.expected);
    }
}

TEST(ElementCreation, Refusals) {
    KESMO_PARSE_OK(project, creation_text());
    struct Row {
        const char* name;
        const char* layer;
        const char* properties;
        const char* message;
    };
    const Row rows[] = {
        {"layer text", "middle", "{}", "Expected one of main, across"},
        {"unknown background image", "main", R"({"background":{"image_resource_id":6}})",
         "Unknown background image resource"},
        {"property writer", "main", R"({"opacity":"full"})", "Expected a number between 0 and 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The layer comes in as text and is read before the insertion.
        Result<LayerKind> layer = parse_layer_name(row.layer);
        // The "middle" row ends here, since without a valid layer there is no request to build.
        if (!layer) {
            EXPECT_EQ(layer.error().message, row.message);
            continue;
        }
        ElementInsertRequest insert = request("text", 4, row.properties);
        insert.layer = *layer;
        EXPECT_EQ(refusal(project, std::move(insert)), row.message);
    }
    // The counterpart of the row with image 6: the same property with the existing image 5 goes
    // through, so that refusal is about the id and not about the property.
    EXPECT_EQ(refusal(project, request("text", 4, R"({"background":{"image_resource_id":5}})")),
              "accepted");
    // The type is checked as well, so a name and code that match no element kind are refused.
    EXPECT_EQ(refusal(project, request("scene", 8)), "Unknown element type");
}

} // namespace
} // namespace kesmo::project
