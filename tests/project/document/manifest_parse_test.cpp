/*
 * Feeds manifest texts to `parse_manifest` and checks the project that comes back: its stored
 * text, its scenes, the position and opacity indexes, the scene settings and the exact fault
 * messages. Small string builders wrap a fragment of JSON in a complete manifest, so that a row of
 * a table shows little more than the part under test. Several expectations look at spans, which
 * are places in the manifest text, so they are read against the same text that was parsed. The
 * last test leaves the project aside and calls the raw member readers directly.
 */
#include <limits>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::read_fixture;

// Two ways back to the text are compared: the copy the project keeps and what `manifest_text`
// gives for a project with no edits. Blanks, number spellings and escapes must all survive, so the
// comparison is on bytes and not on parsed values.
TEST(ParseManifest, HandMadeFixturesWriteBackByteForByte) {
    for (const char* name :
         {"basic.kesmo", "numbers.kesmo", "whitespace_escapes.kesmo", "deep.kesmo"}) {
        SCOPED_TRACE(name);
        std::string text = read_fixture(name);
        ASSERT_FALSE(text.empty());
        KESMO_PARSE_OK(project, text);
        EXPECT_EQ(project.text, text);
        EXPECT_EQ(manifest_text(project), text);
    }
}

TEST(ParseManifest, ReadsEscapedNamesAndTheOldVersionText) {
    KESMO_PARSE_OK(project, read_fixture("whitespace_escapes.kesmo"));
    ASSERT_EQ(project.scenes.size(), 1u);
    // The expected name is written in UTF-8 bytes, `\xc3\xa8` being one accented letter. The `n`
    // after it ends the hex escape; a letter from a to f there would be taken as part of the
    // escape.
    EXPECT_EQ(project.scenes[0].name, "Sc\xc3\xa8ne \"1\"\n\t//\\");
    EXPECT_EQ(project.scenes[0].id, 7);
    EXPECT_EQ(project.doc_version, 1u);
}

// Gives a manifest whose deepest point is exactly `levels` brackets down. `levels` must be 3 or
// more, since a negative count turned into a string length would be enormous.
std::string nested(int levels) {
    // The manifest object, the document and the scene list are three levels;
    // an unknown member makes up the rest.
    std::string inner = std::string(levels - 3, '[') + std::string(levels - 3, ']');
    // For 127 levels, 124 pairs of brackets go inside the array of `deep`, which is itself the
    // third level: 3 + 124 = 127.
    return R"({"document":{"docVersion":4,"scenes":[],"deep":[)" + inner + "]}}";
}

// Pins the limit from both sides: 127 levels pass and 128 are refused, so a change by one in
// either direction fails here.
TEST(ParseManifest, AcceptsNestingUpTo127Levels) {
    EXPECT_TRUE(parse_manifest(nested(127)));
    auto too_deep = parse_manifest(nested(128));
    ASSERT_FALSE(too_deep);
    // The message is compared whole: this fault carries no line and column, unlike those of the
    // table of bad input below.
    EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");

    // Brackets inside strings, also after an escaped quotation mark, do not count.
    std::string brackets = std::string(R"({"document":{"docVersion":4,"scenes":[],"s":"\"[{)") +
                           std::string(200, '[') + "\"}}";
    // The string holds an escaped quotation mark and 202 opening brackets, well past the limit. A
    // depth count that took the escaped mark for the end of the string would count them and refuse
    // the text.
    EXPECT_TRUE(parse_manifest(brackets)) << parse_manifest(brackets).error().message;
}

struct BadInput {
    const char* name;
    std::string text;
    // Just the beginning of the message; the position that follows it is checked by its form, not
    // its numbers.
    const char* message_start;
};

// `scenes` is the inside of the scene list, without its brackets. `extra` lands between
// `docVersion` and `scenes`, so it must bring its own leading comma, and its members are read
// before the scenes. That is why an extra `"scenes":[]` makes the list written here the repeated
// one.
std::string document_with(const std::string& scenes, const std::string& extra = "") {
    return R"({"document":{"docVersion":4)" + extra + R"(,"scenes":[)" + scenes + "]}}";
}

// One scene with id 1; `children` is the inside of the element list, without brackets. Tests that
// need two scenes write them out, as two of these would share an id.
std::string scene_with(const std::string& children) {
    return R"({"id":1,"name":"S","children":[)" + children + "]}";
}

// One row for each kind of refusal, from text that is no JSON, through members of the wrong type,
// to faults deep in an element. `ASSERT_FALSE` ends the test at the first text that is accepted,
// because there would be no error to read after it.
TEST(ParseManifest, RefusesBadInputWithTheReadersMessage) {
    const BadInput rows[] = {
        {"not JSON", "{\"document\":", "unexpected end of input"},
        {"not an object", "[]", "invalid type: sequence, expected a map"},
        {"trailing text", document_with("") + "{}", "trailing characters"},
        {"invalid UTF-8", document_with("", ",\"t\":\"\xff\""),
         "stream did not contain valid UTF-8"},
        {"huge number", document_with("", ",\"n\":1e400"), "number out of range"},
        {"duplicate member", document_with("", ",\"scenes\":[]"), "duplicate field `scenes`"},
        {"wrong member type", document_with("", ",\"autoKeyframeMode\":1"),
         "invalid type: integer `1`, expected a boolean"},
        {"scene name not a string", document_with(R"({"id":1,"name":5})"),
         "invalid type: integer `5`, expected a string"},
        {"element not an object", document_with(scene_with("5")),
         "invalid type: integer `5`, expected a map"},
        {"element without id", document_with(scene_with(R"({"name":"x"})")), "missing field `id`"},
        {"element id repeated", document_with(scene_with(R"({"id":1,"id":2})")),
         "duplicate field `id`"},
        {"layout without ids",
         document_with(scene_with(R"({"id":1,"respProps":[{"hLayoutId":0,"values":{}}]})")),
         "missing field `vLayoutId`"},
        {"box with fraction unit",
         document_with(scene_with(
             R"({"id":1,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"unitX":0.5,"unitY":0}}}]})")),
         "invalid type: floating point `0.5`, expected i32"},
        {"across scene name", document_with("", R"(,"acrossScenes":[{"id":1,"name":null}])"),
         "invalid type: null, expected a string"},
    };
    // `regex_match` must cover the whole message, so the position has to be its very end. The
    // numbers are left open here; the next tests fix them.
    const std::regex position(".* at line [0-9]+ column [0-9]+$");
    for (const BadInput& row : rows) {
        SCOPED_TRACE(row.name);
        auto project = parse_manifest(row.text);
        ASSERT_FALSE(project);
        EXPECT_TRUE(project.error().message.starts_with(row.message_start))
            << project.error().message;
        EXPECT_TRUE(std::regex_match(project.error().message, position)) << project.error().message;
    }
}

// Element trees and timelines are read while the text is checked; a fault
// found there must not hide one the reader reports first: a fault of the
// text anywhere, the across-scene layer's, an earlier scene's, or the
// element's own before its children's.
TEST(ParseManifest, ReportsTheFirstFaultWhereTreesAndTextBothFail) {
    // A scene whose element lacks its id. Alone it would be refused for that, so each row that
    // uses it shows another fault winning over this one, or this one losing to an earlier scene's.
    const std::string no_id = R"({"id":1,"name":"S","children":[{"name":"x"}]})";
    struct Row {
        const char* name;
        std::string text;
        const char* message;
    };
    // Columns count bytes from 1. `document_with(no_id)` is 86 bytes long, 38 before the scene, 45
    // for the scene and 3 closing brackets, so an `x` after it is at column 87. Changing a
    // helper's text or `no_id` moves the columns in these rows.
    const Row rows[] = {
        {"malformed text after a refused element",
         document_with(no_id + R"(,{"id":2,"name":"T","children":[{"id":3,]})"),
         "expected a member name at line 1 column 124"},
        {"malformed timelines after a refused element",
         document_with(R"({"id":1,"name":"S","children":[{"id":"x"}],"timelines":{"a":")"
                       "\xff\"}}"),
         "stream did not contain valid UTF-8 at line 1 column 100"},
        {"a later member of the document of the wrong form",
         R"({"document":{"docVersion":4,"scenes":[)" + no_id + R"(],"autoKeyframeMode":1}})",
         "invalid type: integer `1`, expected a boolean at line 1 column 105"},
        {"text after the manifest", document_with(no_id) + "x",
         "trailing characters at line 1 column 87"},
        {"the across-scene layer after the scenes",
         R"({"document":{"docVersion":4,"scenes":[)" + no_id +
             R"(],"acrossScenes":[{"id":1,"name":null}]}})",
         "invalid type: null, expected a string at line 1 column 117"},
        {"an earlier scene's element before a later scene's",
         document_with(R"({"id":1,"name":"S","children":[{"id":1,"type":"x","respProps":3}]},)" +
                       no_id),
         "invalid type: integer `3`, expected a sequence at line 1 column 101"},
        {"an element's own member before its child's",
         document_with(scene_with(R"({"id":1,"children":[{"name":"x"}],"id":2})")),
         "duplicate field `id` at line 1 column 109"},
        {"an element's missing id before its child's",
         document_with(scene_with(R"({"children":[{"id":"x"}]})")),
         "missing field `id` at line 1 column 95"},
        {"a refused element before a repeated scene id",
         document_with(R"({"id":1,"name":"S"},{"id":1,"name":"T","children":[5]})"),
         "invalid type: integer `5`, expected a map at line 1 column 90"},
        {"a refused element before the scene's name",
         document_with(R"({"id":1,"name":2,"children":[{"id":1,"respProps":[{}]}]})"),
         "missing field `hLayoutId` at line 1 column 91"},
        {"malformed timelines before the element",
         document_with(R"({"id":1,"name":"S","timelines":{"a":[1,]},"children":[{}]})"),
         "trailing comma at line 1 column 78"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto project = parse_manifest(row.text);
        ASSERT_FALSE(project);
        // The whole message is compared, column included, because the column is what tells two
        // faults of the same kind apart: a missing `id` of the parent and one of its child read
        // alike otherwise.
        EXPECT_EQ(project.error().message, row.message);
    }
}

TEST(ParseManifest, GivesTheLineAndColumnOfTheFault) {
    auto project =
        parse_manifest("{\n  \"document\": {\n    \"docVersion\": 4,\n    \"scenes\": 3\n  }\n}");
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error().message,
              "invalid type: integer `3`, expected a sequence at line 4 column 15");
}

// Two well-formed scenes clash here, so the message names no position. A malformed element in the
// second scene would be reported instead, as a row of the table above shows.
TEST(ParseManifest, RefusesTwoScenesWithOneId) {
    auto project = parse_manifest(document_with(R"({"id":3,"name":"A"},{"id":3,"name":"B"})"));
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error().message, "Duplicate scene ID");
    // The across-scene layer may have the id of a scene: the two are not held against each other.
    EXPECT_TRUE(parse_manifest(
        document_with(R"({"id":3,"name":"A"})", R"(,"acrossScenes":[{"id":3,"name":"L"}])")));
}

TEST(ParseManifest, BuildsTheIndexesOfAProject) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    ASSERT_EQ(project.scenes.size(), 2u);
    ASSERT_EQ(project.scene_name_spans.size(), 2u);
    // The span takes in the quotation marks, so it covers the whole JSON string as written,
    // escapes and all, and not the decoded name.
    EXPECT_EQ(project.scene_name_spans[1].of(text), "\"Outro\"");
    const SceneEntry& intro = project.scenes[0];
    EXPECT_EQ(intro.name, "Intro");
    EXPECT_EQ(intro.current_timeline, 1);
    EXPECT_EQ(intro.duration, 2000u);
    // The pane lists 1002 before 1001, so its order is not that of the ids. Code that looks up an
    // element must go by id and not by place.
    ASSERT_EQ(intro.pane_entries.size(), 2u);
    EXPECT_EQ(intro.pane_entries[0].id, 1002);
    EXPECT_EQ(*intro.element_name_map, (ElementNameMap{{1001, "Box"}, {1002, "Title"}}));
    ASSERT_TRUE(project.across_scene);
    EXPECT_EQ(project.across_scene->name, "Across");
    EXPECT_EQ(project.next_scene_id, 3);
    EXPECT_EQ(project.doc_version, 4u);
    EXPECT_TRUE(project.base_layout_current);
    EXPECT_FALSE(project.responsive_mode);
    // Each floor is held by a kind and an id. The one of scene 1 is 1003, one past 1002, the
    // higher of the two element ids seen above.
    EXPECT_EQ(project.counter_floors, (CounterFloors{{{CounterKind::Scene, 1}, 1003},
                                                     {{CounterKind::AcrossScene, 0}, 1000},
                                                     {{CounterKind::Breakpoints, 0}, 3}}));

    // Descendants first; the percent position of layout 2 follows the base
    // value as a fraction.
    ASSERT_EQ(project.positions.size(), 2u);
    // The first span of each axis is the base layout's number and the second that of layout 2. The
    // factor goes from the unit of the position to the unit of the text: 25 percent times 0.01 is
    // the `0.25` that stands there, while a factor of 1.0 leaves the number as it is.
    const PositionRecord& box = project.positions[0];
    EXPECT_EQ(box.element_id, 1001);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.parsed_y, 20);
    ASSERT_EQ(box.x_spans.size(), 2u);
    EXPECT_EQ(box.x_spans[1].span.of(text), "0.25");
    EXPECT_EQ(box.x_spans[1].factor, 0.01);
    ASSERT_EQ(box.y_spans.size(), 2u);
    EXPECT_EQ(box.y_spans[1].factor, 1.0);

    ASSERT_EQ(project.opacity_keys.size(), 2u);
    EXPECT_EQ(project.opacity_keys[1].element_id, 1002);
    EXPECT_EQ(project.opacity_keys[1].time, 1000u);
    EXPECT_EQ(project.opacity_keys[1].value, 0.5);
    // One key has two spans, its `value` and its `valueMinus`. Both have to be rewritten together
    // if the value is to stay the same on both sides.
    ASSERT_EQ(project.opacity_keys[1].spans.size(), 2u);
    EXPECT_EQ(project.opacity_keys[1].spans[0].of(text), "0.5");
}

TEST(ParseManifest, DescribesTheSceneSettingsOfTheCurrentLayout) {
    KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
    EXPECT_EQ(json::write_compact(project.scenes[0].properties),
              R"({"aspect_ratio_locked":false,"auto_advance":true,"background":)"
              R"({"color":"#ffffff","fill":"solid","gradient_stops":[],"gradient_type":"linear",)"
              R"("image_fill":"stretch","image_resource_id":0,"linear_angle":0.0,)"
              R"("radial_origin_x":50.0,"radial_origin_y":50.0,"radial_shape":"ellipse",)"
              R"("radial_size":"farthest_corner"},"class_name":null,"direction":0,"easing":0,)"
              R"("height":600.0,"overflow":0,"overrides":[],"perspective_x":50.0,)"
              R"("perspective_y":50.0,"perspective_z":1200.0,"transition":0,"transition_ms":0,)"
              R"("unit_h":0,"unit_w":0,"width":800.0})");
    EXPECT_EQ(json::write_compact(project.scenes[1].properties),
              R"({"aspect_ratio_locked":false,"auto_advance":true,"background":null,)"
              R"("class_name":null,"direction":0,"easing":0,"height":0.0,"overflow":0,)"
              R"("overrides":[],"perspective_x":50.0,"perspective_y":50.0,)"
              R"("perspective_z":1200.0,"transition":0,"transition_ms":0,"unit_h":null,)"
              R"("unit_w":null,"width":0.0})");
}

// The current layout is breakpoint 2, so its values win over those of layout 0: the width comes
// from `0.5` and not from `800`. `tsType` and `tsDuration` belong to the scene itself and are read
// whatever the layout.
TEST(ParseManifest, ReadsSceneSettingsOfABreakpointWithTheirOverrides) {
    std::string text = R"({"document":{"docVersion":4,
        "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":2,"vCurrentId":0},
        "scenes":[{"id":1,"name":"S","tsType":3,"tsDuration":400,"respProps":[
            {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":800,"h":600}}},
            {"hLayoutId":2,"vLayoutId":0,"values":{"inherit":[4,41],"overflow":2,"className":"wide",
             "perspectiveOrgX":0.25,"perspectiveOrgZ":1e308,"path":{"w":0.5,"unitW":1,"h":1e307,"unitH":1}}}]}]}})";
    KESMO_PARSE_OK(project, text);
    EXPECT_FALSE(project.base_layout_current);
    EXPECT_EQ(project.hCurrentId, 2);
    const json::Value& properties = project.scenes[0].properties;
    // The overrides come from the `inherit` list alone. `className` and the perspective are also
    // set at this breakpoint and are read from it below, yet they are not named here.
    EXPECT_EQ(json::write_compact(*properties.find("overrides")), R"(["width","overflow"])");
    // A size in the fraction unit is given as a percentage: 0.5 × 100 = 50.0. The height goes the
    // same way, and 1e307 × 100 = 1e309 is past the largest double.
    EXPECT_EQ(properties.find("width")->number_text(), "50.0");
    EXPECT_TRUE(properties.find("height")->is_null()); // too large once made a percentage
    EXPECT_EQ(properties.find("overflow")->number_text(), "2");
    EXPECT_EQ(properties.find("class_name")->as_string(), "wide");
    EXPECT_EQ(properties.find("perspective_x")->number_text(), "25.0");
    // This value is not made a percentage, so 1e308 still fits a double and is kept. Multiplied by
    // 100 like `perspective_x`, it would be lost as the height is.
    EXPECT_EQ(properties.find("perspective_z")->number_text(), "1e+308");
    EXPECT_EQ(properties.find("transition_ms")->number_text(), "400");
}

// One element with a position in layout 0 and in layout 2, and an opacity key in layout 0 alone.
// `breakpoints` is a whole JSON object, so a test picks the current layout without touching the
// rest.
std::string responsive_manifest(const std::string& breakpoints) {
    return R"({"document":{"docVersion":4,"layoutBreakpoints":)" + breakpoints + R"(,
        "scenes":[{"id":1,"name":"S","children":[
            {"id":10,"respProps":[
                {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":1,"t":2,"unitX":0,"unitY":0}}},
                {"hLayoutId":2,"vLayoutId":0,"values":{"inherit":[2],"path":{"l":3,"t":4,"unitX":0,"unitY":0}}}]}],
        "timelines":{"timelines":[{"id":1,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":10,"keyframes":[{"type":14,"keyValues":[{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}}]}]}]}]}]}}]}})";
}

// A breakpoint counts as selected when `responsiveMode` is the boolean true and a current id is
// not 0. The four texts each miss one of these; the string `"true"` is not the boolean and does
// not cause a refusal either.
TEST(ParseManifest, TakesTheBaseLayoutUnlessABreakpointIsSelected) {
    for (const char* breakpoints :
         {R"({"responsiveMode":true})", R"({"responsiveMode":true,"hCurrentId":0,"vCurrentId":0})",
          R"({"responsiveMode":false,"hCurrentId":2})",
          R"({"responsiveMode":"true","hCurrentId":2})"}) {
        SCOPED_TRACE(breakpoints);
        KESMO_PARSE_OK(project, responsive_manifest(breakpoints));
        EXPECT_TRUE(project.base_layout_current);
        // Two of the texts say `hCurrentId` 2, yet 0 is stored while the mode is off, so later
        // code need not look at the mode again.
        EXPECT_EQ(project.hCurrentId, 0);
        ASSERT_EQ(project.positions.size(), 1u);
        // Layout 2 has `l` 3 where the base has 1, and its x span is joined even so: for positions
        // the `inherit` list decides, not whether the numbers agree. Opacity keys differ in this,
        // as a later test shows.
        EXPECT_EQ(project.positions[0].x_spans.size(), 2u);
        EXPECT_EQ(project.positions[0].y_spans.size(), 1u); // layout 2 keeps its own y
        EXPECT_EQ(project.opacity_keys.size(), 1u);
    }

    // With the breakpoint current, the position is read from layout 2 (x is 3, not 1) and has just
    // that layout's own spans. The opacity index is empty because the only track stands in layout
    // 0.
    KESMO_PARSE_OK(breakpoint, responsive_manifest(R"({"responsiveMode":true,"hCurrentId":2})"));
    EXPECT_FALSE(breakpoint.base_layout_current);
    EXPECT_TRUE(breakpoint.opacity_keys.empty());
    ASSERT_EQ(breakpoint.positions.size(), 1u);
    EXPECT_EQ(breakpoint.positions[0].x, 3);
    EXPECT_EQ(breakpoint.positions[0].x_spans.size(), 1u);
    EXPECT_EQ(breakpoint.positions[0].y_spans.size(), 1u);
}

// `path` is any JSON value, null included, and `tracks` is the inside of the animation object. The
// position is in layout 0 and the animation in layout 4, so the tests also show that a track of
// another layout counts against a position.
std::string scene_with_element(const std::string& path, const std::string& tracks) {
    return R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S","children":[
        {"id":10,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           path + R"(}}]}],
        "timelines":{"timelines":[{"id":2,"respAnims":[{"hLayoutId":4,"vLayoutId":0,"animations":[
            {"element_id":10,)" +
           tracks + "}]}]}]}}]}}";
}

// A position is indexed when it is in pixels, not pinned, and no track moves the element. A track
// needs at least one key to count: `"keyValues":[]` moves nothing, while a key that is an empty
// object is enough.
TEST(ParseManifest, IndexesOnlyPositionsThatCanBeRewrittenInPlace) {
    struct Row {
        const char* name;
        std::string path;
        std::string tracks;
        bool indexed;
    };
    const std::string pixels = R"({"l":1,"t":2,"unitX":0,"unitY":0})";
    const Row rows[] = {
        {"pixels", pixels, R"("keyframes":[])", true},
        {"percent", R"({"l":1,"t":2,"unitX":1,"unitY":0})", R"("keyframes":[])", false},
        {"pinned", R"({"l":1,"t":2,"unitX":0,"unitY":0,"coordinateType":2})", R"("keyframes":[])",
         false},
        {"no box", "null", R"("keyframes":[])", false},
        {"moved on the top track", pixels, R"("keyframes":[{"type":2,"keyValues":[{}]}])", false},
        {"moved on a motion path", pixels, R"("keyframes":[{"type":6,"keyValues":[{}]}])", false},
        {"moved by an effect", pixels,
         R"("keyframes":[],"preset_anims":[{"keyframes":[{"type":0,"keyValues":[{}]}]}])", false},
        {"track without keys", pixels, R"("keyframes":[{"type":2,"keyValues":[]}])", true},
        {"other track", pixels, R"("keyframes":[{"type":14,"keyValues":[{}]}])", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, scene_with_element(row.path, row.tracks));
        EXPECT_EQ(project.positions.size(), row.indexed ? 1u : 0u);
    }
}

// The scene has timelines but no children. The opacity index is built from the tracks alone, so
// element 7 of the helpers below need not exist in the scene.
std::string opacity_manifest(const std::string& timelines) {
    return R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S","timelines":)" + timelines +
           "}]}}";
}

std::string opacity_timeline(const std::string& layouts) {
    return R"({"timelines":[{"id":1,"duration":5,"respAnims":[)" + layouts + "]}]}";
}

// `type_first`: the track names its type before its keys, as saved files
// do; the keys of a track that names it after them are read again.
std::string opacity_layout(int h, const std::string& keys, const std::string& inherit = "[]",
                           bool type_first = true) {
    // The same members in either order. Whether the keys are opacity keys is not known until
    // `type` has been read, which is why both orders need a test.
    const std::string track = type_first ? R"({"type":14,"keyValues":[)" + keys + "]}"
                                         : R"({"keyValues":[)" + keys + R"(],"type":14})";
    return R"({"hLayoutId":)" + std::to_string(h) +
           R"(,"vLayoutId":0,"animations":[{"element_id":7,"inherit":)" + inherit +
           R"(,"keyframes":[)" + track + "]}]}";
}

// `value` and `minus` go into the text as they are spelled, so that a test can write one number in
// two ways, such as `0.3` and `3e-1`. `minus_key` chooses between the two names the second side is
// found under.
std::string key(int time, const char* value, const char* minus,
                const char* minus_key = "valueMinus") {
    return R"({"time":)" + std::to_string(time) + R"(,"type":6,"value":{"val":)" + value +
           R"(},")" + minus_key + R"(":{"val":)" + minus + "}}";
}

// Five keys go in and two come out. The key at 100 has 0.5 against 0.25, the one at 300 is of type
// 10 and not 6, and the last has a time below 0. The key at 200 stays, as 0.3 and 3e-1 are equal
// as numbers, and its span still gives the spelling of the text.
TEST(ParseManifest, IndexesOpacityKeysWhoseValueIsTheSameOnBothSides) {
    for (const bool type_first : {true, false}) {
        SCOPED_TRACE(type_first ? "type first" : "type after the keys");
        std::string text = opacity_manifest(opacity_timeline(opacity_layout(
            0,
            key(0, "1", "1") + "," + key(100, "0.5", "0.25") + "," +
                key(200, "0.3", "3e-1", "value_minus") + "," +
                R"({"time":300,"type":10,"value":{"val":1},"valueMinus":{"val":1}})" + "," +
                key(-1, "1", "1"),
            "[]", type_first)));
        KESMO_PARSE_OK(project, text);
        ASSERT_EQ(project.opacity_keys.size(), 2u);
        EXPECT_EQ(project.opacity_keys[0].time, 0u);
        EXPECT_EQ(project.opacity_keys[1].time, 200u);
        EXPECT_EQ(project.opacity_keys[1].spans[1].of(text), "3e-1");
    }
}

TEST(ParseManifest, JoinsEqualOpacityKeysOfOtherLayouts) {
    std::string text = opacity_manifest(
        opacity_timeline(opacity_layout(0, key(0, "1", "1") + "," + key(50, "0.4", "0.4")) + "," +
                         opacity_layout(3, key(0, "1.0", "1") + "," + key(50, "0.9", "0.9")) + "," +
                         opacity_layout(4, key(0, "1", "1"), "[14]")));
    // At time 0 the base gives two spans and layout 3 two more, which makes four; with layout 4
    // there would be six. `1.0` joins `1` because values are compared as numbers.
    KESMO_PARSE_OK(project, text);
    ASSERT_EQ(project.opacity_keys.size(), 2u);
    // Layout 3 follows at time 0 (same value); at 50 it holds its own value,
    // and layout 4 keeps its own opacity.
    ASSERT_EQ(project.opacity_keys[0].spans.size(), 4u);
    EXPECT_EQ(project.opacity_keys[0].spans[2].of(text), "1.0");
    EXPECT_EQ(project.opacity_keys[1].spans.size(), 2u);
}

// Opacity keys are taken from the current timeline only: the key here is in timeline 1 while 2 is
// current, so the index is empty. Of the two timelines with id 2 the first gives the duration,
// which is also the largest 32-bit unsigned number.
TEST(ParseManifest, ReadsTheCurrentTimelineOfAScene) {
    std::string timelines =
        R"({"current_timeline":2,"timelines":[{"id":1,"duration":10,"respAnims":[)" +
        opacity_layout(0, key(0, "1", "1")) +
        R"(]},{"id":2,"duration":4294967295},{"id":2,"duration":7}]})";
    KESMO_PARSE_OK(project, opacity_manifest(timelines));
    EXPECT_TRUE(project.opacity_keys.empty());
    EXPECT_EQ(project.scenes[0].current_timeline, 2);
    EXPECT_EQ(project.scenes[0].duration, 4294967295u);

    // Without `current_timeline` the scene takes 1, the id of its one timeline, and a duration
    // below 0 becomes 0 instead of wrapping to a huge unsigned number.
    KESMO_PARSE_OK(negative, opacity_manifest(R"({"timelines":[{"id":1,"duration":-5}]})"));
    EXPECT_EQ(negative.scenes[0].current_timeline, 1);
    EXPECT_EQ(negative.scenes[0].duration, 0u);
}

TEST(ParseManifest, CountsARepeatedTimelineMemberByItsLastOccurrence) {
    // As the document tree keeps it: the earlier `keyframes` with a position
    // track is not what a reader of the text sees.
    KESMO_PARSE_OK(repeated, scene_with_element(
                                 R"({"l":1,"t":2,"unitX":0,"unitY":0})",
                                 R"("keyframes":[{"type":2,"keyValues":[{}]}],"keyframes":[])"));
    EXPECT_EQ(repeated.positions.size(), 1u);
    KESMO_PARSE_OK(last_moves, scene_with_element(
                                   R"({"l":1,"t":2,"unitX":0,"unitY":0})",
                                   R"("keyframes":[],"keyframes":[{"type":2,"keyValues":[{}]}])"));
    // The other order, so that neither "the first counts" nor "one that moves is enough" would
    // pass both halves.
    EXPECT_TRUE(last_moves.positions.empty());
}

// Three elements are unfit for the pane, each for its own reason: a name that is a number, an
// `isLocked` that is a string, and a name given twice. None of these refuses the manifest. Element
// 11 is well formed but is missing from the pane too, since its parent is left out.
TEST(ParseManifest, LeavesElementsThatAreNoPaneItemsOutOfThePaneOnly) {
    std::string text = document_with(scene_with(
        R"({"id":10,"name":5,"children":[{"id":11,"name":"inner"}],"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":1,"t":2,"unitX":0,"unitY":0}}}]},)"
        R"({"id":12,"name":"kept","isLocked":"yes"},{"id":13,"name":"shown","type":6,"name":"twice"},)"
        R"({"id":14,"name":"last"})"));
    KESMO_PARSE_OK(project, text);
    const SceneEntry& scene = project.scenes[0];
    ASSERT_EQ(scene.pane_entries.size(), 1u);
    EXPECT_EQ(scene.pane_entries[0].id, 14);
    EXPECT_EQ(*scene.element_name_map, (ElementNameMap{{14, "last"}}));
    // Its position is indexed all the same, and its children are read.
    ASSERT_EQ(project.positions.size(), 1u);
    EXPECT_EQ(project.positions[0].element_id, 10);
}

// The next id is one past the highest, starting from 1 for an empty document. At the largest
// 64-bit id it stays there, since adding one would overflow; an id below 0 is accepted.
TEST(ParseManifest, CountsSceneIds) {
    KESMO_PARSE_OK(empty, document_with(""));
    EXPECT_EQ(empty.next_scene_id, 1);
    KESMO_PARSE_OK(largest,
                   document_with(R"({"id":9223372036854775807,"name":"A"},{"id":-4,"name":"B"})"));
    EXPECT_EQ(largest.next_scene_id, std::numeric_limits<std::int64_t>::max());
}

// The raw member readers hand back spans of the stored text, and nothing
// (or no elements) for whatever is not the object or array they look for.
TEST(RawMembers, FindMembersAndArrayElementsAsSpans) {
    const std::string text = R"( {"a":[1, {"b":2}],"s":"x","a2":[],"d":1,"d":[3]} )";
    // The span takes in the blanks around the object, so the readers must skip them before they
    // look for the opening brace.
    const json::Span whole{0, text.size()};
    // Turns a span into a string of its own, so that a failure prints the text found instead of
    // two offsets, and a missing member stays apart from an empty one.
    auto span_of = [&](std::optional<json::Span> span) {
        return span ? std::optional<std::string>(span->of(text)) : std::nullopt;
    };
    EXPECT_EQ(span_of(raw_member(text, whole, "a")), "[1, {\"b\":2}]");
    EXPECT_EQ(span_of(raw_member(text, whole, "s")), "\"x\"");
    EXPECT_EQ(span_of(raw_member(text, whole, "d")), "[3]"); // the last of a repeated name
    EXPECT_EQ(span_of(raw_member(text, whole, "missing")), std::nullopt);

    auto elements = raw_array_member(text, whole, "a");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].of(text), "1");
    EXPECT_EQ(elements[1].of(text), "{\"b\":2}");
    // Spans of elements count from the start of `text`, not of the array, so one can be handed
    // straight back with the same text to go a level deeper.
    EXPECT_EQ(span_of(raw_member(text, elements[1], "b")), "2");

    // A member that is no array, an empty array and a missing member give the same empty list. A
    // caller that must tell them apart has to ask `raw_member` first.
    for (const char* name : {"s", "a2", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(raw_array_member(text, whole, name).empty());
    }
    // Not an object, or not JSON at all.
    EXPECT_EQ(raw_member(text, elements[0], "a"), std::nullopt);
    // Text cut off in the middle of the array: `a` has begun, but neither reader hands out the
    // part that was read.
    const std::string broken = R"({"a":[1,)";
    EXPECT_EQ(raw_member(broken, {0, broken.size()}, "a"), std::nullopt);
    EXPECT_TRUE(raw_array_member(broken, {0, broken.size()}, "a").empty());
}

} // namespace
} // namespace kesmo::project
