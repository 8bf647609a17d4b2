// Fitting a copied layer to the scene it is pasted into.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/clipboard/paste_placement.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// A 1000 x 500 stage; scene 1 with the given layouts and timelines 1 and 2.
json::Value document() {
    return parse(R"({"width":1000,"height":500,
        "acrossScenes":[{"id":900,"children":[{"id":901,"type":5}]}]})");
}

json::Value scene(const char* layouts = R"([{"hLayoutId":0,"vLayoutId":0}])") {
    return parse(std::string(R"({"id":1,"respProps":)") + layouts +
                 R"(,"children":[{"id":5,"type":5}],
        "timelines":{"current_timeline":1,"timelines":[{"id":1},{"id":2}]}})");
}

json::Value box(double l, double t, const char* extra = "") {
    return parse(std::string(R"({"id":10,"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,
        "values":{"inherit":[3],"path":{"l":)") +
                 std::to_string(static_cast<int>(l)) + R"(,"t":)" +
                 std::to_string(static_cast<int>(t)) + R"(,"w":20,"h":20}}}])" + extra + "}");
}

// Numbers compared by value to ten digits, members in stored order.
json::Value canonical(const json::Value& value) {
    if (value.is_number()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", *value.as_double());
        return json::Value::number(text);
    }
    if (value.is_array()) {
        json::Array items;
        for (const json::Value& item : value.as_array())
            items.push_back(canonical(item));
        return items;
    }
    if (value.is_object()) {
        json::Object members;
        for (const auto& [name, member] : value.as_object())
            members.set(name, canonical(member));
        return members;
    }
    return value;
}

std::string same(const json::Value& value) {
    return text_of(canonical(value));
}
std::string same(const char* text) {
    return text_of(canonical(parse(text)));
}

CopiedElements copy_of(std::vector<json::Value> elements) {
    CopiedElements copy;
    for (json::Value& element : elements) {
        copy.layer.elements.push_back(std::move(element));
        copy.layer.origins.push_back(CopiedOrigin{});
    }
    copy.layer.source_scene_id = 1;
    return copy;
}

PasteOptions options(std::optional<StagePoint> point, std::optional<VisibleRect> visible,
                     double offset = 0) {
    PasteOptions result;
    result.paste_point = point;
    result.visible = visible;
    result.offset = offset;
    return result;
}

PasteOptions with_animation() {
    PasteOptions result;
    result.with_animation = true;
    return result;
}

PasteOptions on_timeline(std::int64_t id) {
    PasteOptions result;
    result.timeline = id;
    return result;
}

const json::Value& path_of(const CopiedLayer& layer, std::size_t element = 0,
                           std::size_t entry = 0) {
    return *layer.elements[element].find("respProps")->as_array()[entry].at_pointer("/values/path");
}

double number(const json::Value& object, const char* key) {
    return object.find(key)->as_double().value();
}

TEST(PlacePastedElements, TheTargetPointFollowsPointOffsetAndVisibleArea) {
    struct Case {
        const char* name;
        PasteOptions options;
        double l, t;
    };
    const VisibleRect around{0, 0, 800, 400};
    const Case cases[] = {
        {"kept in place", options({}, around), 100, 50},
        {"offset", options({}, around, 10), 110, 60},
        {"point beats offset and area",
         options(StagePoint{300, 200}, VisibleRect{400, 0, 600, 100}, 10), 300, 200},
        {"outside the area", options({}, VisibleRect{400, 0, 600, 100}), 500, 50},
        {"outside the area with offset", options({}, VisibleRect{400, 0, 600, 100}, 10), 510, 60},
    };
    const json::Value doc = document();
    const json::Value destination = scene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CopiedElements copy = copy_of({box(100, 50)});
        const PasteContext context{destination, doc, {}, 0, true, c.options};
        auto placed = place_pasted_elements(copy, context);
        ASSERT_TRUE(placed) << placed.error().message;
        EXPECT_DOUBLE_EQ(number(path_of(*placed), "l"), c.l);
        EXPECT_DOUBLE_EQ(number(path_of(*placed), "t"), c.t);
    }
}

TEST(PlacePastedElements, LayoutsAreRebuiltForTheDestinationScene) {
    const json::Value doc = document();
    {
        // No layouts of its own: one base entry.
        const json::Value destination = parse(R"({"id":1,"children":[],
            "timelines":{"timelines":[{"id":1}]}})");
        const PasteContext context{destination, doc, {}, 0, true, {}};
        auto placed = place_pasted_elements(copy_of({box(100, 50)}), context);
        ASSERT_TRUE(placed) << placed.error().message;
        EXPECT_EQ(
            same(*placed->elements[0].find("respProps")),
            same(
                R"([{"hLayoutId":0,"vLayoutId":0,"values":{"inherit":[3],"path":{"l":100,"t":50,"w":20,"h":20}}}])"));
    }
    {
        // Another document: the source layout's entry goes into every layout with no
        // inherited slots.
        const json::Value destination =
            scene(R"([{"hLayoutId":0,"vLayoutId":0},{"hLayoutId":3,"vLayoutId":0}])");
        CopiedElements copy = copy_of({box(100, 50)});
        copy.source_layout = LayoutPair{7, 0};
        const PasteContext context{destination, doc, {}, 0, false, {}};
        auto placed = place_pasted_elements(copy, context);
        ASSERT_TRUE(placed) << placed.error().message;
        const json::Array& entries = placed->elements[0].find("respProps")->as_array();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(
            same(entries[1]),
            same(
                R"({"hLayoutId":3,"vLayoutId":0,"values":{"inherit":[],"path":{"l":100,"t":50,"w":20,"h":20}}})"));
        EXPECT_TRUE(placed->foreign);
    }
    {
        const json::Value destination = scene();
        const PasteContext context{destination, doc, {}, 0, false, {}};
        const CopiedElements copy =
            copy_of({parse(R"({"id":10,"type":5,"respProps":[{"hLayoutId":2,"vLayoutId":0}]})")});
        auto placed = place_pasted_elements(copy, context);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message, "Missing copied layout");
    }
}

TEST(PlacePastedElements, RefusalsNameTheirCause) {
    const json::Value doc = document();
    const json::Value destination = scene();
    {
        const PasteContext context{destination, doc, {}, 0, true, on_timeline(9)};
        auto placed = place_pasted_elements(copy_of({box(1, 1)}), context);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message, "Missing destination timeline");
    }
    {
        const PasteContext context{destination, doc, {}, 0, true, {}};
        auto placed = place_pasted_elements(
            copy_of({parse(R"({"id":10,"children":[{"id":"x"}]})")}), context);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message, "Missing id in clipboard data");
    }
    {
        // No entry in the current layout: nowhere to put the group.
        const PasteContext context{destination, doc, LayoutPair{4, 0}, 0, true, {}};
        auto placed = place_pasted_elements(copy_of({box(1, 1)}), context);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message, "Invalid canvas paste coordinates");
    }
}

TEST(MoveLayoutPosition, FollowsThePinAndTheUnits) {
    struct Case {
        const char* path;
        PixelSize parent;
        const char* moved; // or the message
    };
    const Case cases[] = {
        {R"({"l":50,"t":5,"coordinateType":1})",
         {200, 100},
         R"({"l":40,"t":15,"coordinateType":1})"},
        {R"({"l":50,"t":5,"coordinateType":2})",
         {200, 100},
         R"({"l":40,"t":-5,"coordinateType":2})"},
        {R"({"l":50,"t":5,"coordinateType":3})",
         {200, 100},
         R"({"l":60,"t":-5,"coordinateType":3})"},
        {R"({"l":0.1,"unitX":1,"t":0.5,"unitY":1})",
         {200, 100},
         R"({"l":0.15,"unitX":1,"t":0.6,"unitY":1})"},
        {R"({"l":0.1,"unitX":1})",
         {0, 100},
         "Cannot move a percentage coordinate in a zero-sized parent"},
        {R"({"l":1e308})", {200, 100}, "Invalid canvas paste coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        json::Value values = parse(std::string(R"({"path":)") + c.path + "}");
        const double dy = std::string(c.path).find("1e308") != std::string::npos ? 0 : 10;
        const double dx = dy == 0 ? 1.7e308 : 10;
        auto moved = move_layout_position(values, c.parent, dx, dy);
        if (c.moved[0] == '{') {
            ASSERT_TRUE(moved) << moved.error().message;
            EXPECT_EQ(same(*values.find("path")), same(c.moved));
        } else {
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().message, c.moved);
        }
    }
}

TEST(PlacePastedElements, PasteWithAnimationStartsAtThePlayhead) {
    const json::Value doc = document();
    const json::Value destination = scene();
    CopiedElements copy = copy_of({box(100, 50)});
    copy.layer.animations.push_back(CopiedAnimation{
        1,
        {},
        parse(R"({"element_id":10,"keyframes":[{"type":32,"keyValues":[{"time":500},{"time":900}]}],
            "preset_anims":[{"keyframes":[{"keyValues":[{"time":700}]}]}],"inherit":[]})")});
    // Another timeline's records stay behind.
    copy.layer.animations.push_back(CopiedAnimation{
        2, {}, parse(R"({"element_id":10,"keyframes":[{"keyValues":[{"time":1}]}]})")});
    const PasteContext context{destination, doc, {}, 2000, true, with_animation()};
    auto placed = place_pasted_elements(copy, context);
    ASSERT_TRUE(placed) << placed.error().message;
    ASSERT_EQ(placed->animations.size(), 1u);
    EXPECT_EQ(placed->animations[0].timeline_id, 1);
    EXPECT_EQ(
        same(placed->animations[0].entry),
        same(
            R"({"element_id":10,"keyframes":[{"type":32,"keyValues":[{"time":2000},{"time":2400}]}],"preset_anims":[{"keyframes":[{"keyValues":[{"time":2200}]}]}],"inherit":[]})"));

    // Without the flag the copied animations do not come along.
    const PasteContext plain{destination, doc, {}, 2000, true, {}};
    auto without = place_pasted_elements(copy, plain);
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->animations.empty());
}

TEST(AnimationTimes, ShiftsStayInsideTheTimeline) {
    json::Value animation = parse(
        R"({"keyframes":[{"keyValues":[{"time":500}]}],"playback":[{"event_value":{"action_time":800}}]})");
    auto earliest = earliest_animation_time(animation);
    ASSERT_TRUE(earliest);
    EXPECT_EQ(*earliest, 500);
    for (const std::int64_t delta : {std::int64_t{-501}, std::int64_t{2147483647 - 700}}) {
        json::Value moved = animation;
        auto shifted = shift_animation_times(moved, delta);
        ASSERT_FALSE(shifted) << delta;
        EXPECT_EQ(shifted.error().message, "Animation time exceeds the timeline range");
    }
    auto bad = earliest_animation_time(parse(R"({"keyframes":[{"keyValues":[{"time":1.5}]}]})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "Invalid animation time");
}

TEST(PlacePastedElements, PlayableElementsGetEmptyPlaybackEverywhere) {
    const json::Value doc = document();
    const json::Value destination =
        scene(R"([{"hLayoutId":0,"vLayoutId":0},{"hLayoutId":1,"vLayoutId":0}])");
    json::Value audio = box(0, 0);
    audio.as_object().set("type", json::Value::integer(1));
    const PasteContext context{destination, doc, {}, 0, true, {}};
    auto placed = place_pasted_elements(copy_of({std::move(audio), box(0, 0)}), context);
    ASSERT_TRUE(placed) << placed.error().message;
    std::vector<std::string> records;
    for (const CopiedAnimation& record : placed->animations)
        records.push_back(std::to_string(record.timeline_id) + "/" +
                          std::to_string(record.layout.horizontal) + " " + same(record.entry));
    const std::string track =
        " " +
        same(R"({"element_id":10,"keyframes":[],"preset_anims":[],"playback":[],"inherit":[]})");
    EXPECT_EQ(records, (std::vector<std::string>{"1/0" + track, "1/1" + track, "2/0" + track,
                                                 "2/1" + track}));
}

TEST(PlacePastedElements, ReferencesToElementsLeftBehindAreCut) {
    const json::Value doc = document();
    const json::Value destination = scene();
    const char* actions = R"(,"actions":[{"element_id":10},{"element_id":5},{"element_id":77},
        {"element_id":[901]},{"element_id":-3}],"speechSource":{"element_id":77})";
    const char* same =
        R"([{"element_id":10},{"element_id":5},{"element_id":-20},{"element_id":[901]},{"element_id":-3}])";
    const char* other =
        R"([{"element_id":10},{"element_id":-20},{"element_id":-20},{"element_id":-20},{"element_id":-3}])";
    for (const bool same_document : {true, false}) {
        SCOPED_TRACE(same_document);
        const PasteContext context{destination, doc, {}, 0, same_document, {}};
        auto placed = place_pasted_elements(copy_of({box(0, 0, actions)}), context);
        ASSERT_TRUE(placed) << placed.error().message;
        EXPECT_EQ(text_of(*placed->elements[0].find("actions")), same_document ? same : other);
        EXPECT_EQ(placed->elements[0].find("speechSource"), nullptr);
    }
}

TEST(PlacePastedElements, AKeepMaskLeavesOutElementsAndTheirAnimations) {
    const json::Value doc = document();
    const json::Value destination = scene();
    json::Value video = box(0, 0);
    video.as_object().set("type", json::Value::integer(2));
    video.as_object().set("id", json::Value::integer(11));
    const CopiedElements copy = copy_of({box(0, 0), std::move(video)});
    const PasteContext context{destination, doc, {}, 0, true, {}};
    auto first = place_pasted_elements(copy, context);
    ASSERT_TRUE(first);
    const std::vector<std::uint8_t> ones{1, 1};
    auto same = place_pasted_elements(copy, context, ones);
    ASSERT_TRUE(same);
    EXPECT_EQ(json::Value(same->elements), json::Value(first->elements));
    EXPECT_EQ(same->animations.size(), first->animations.size());
    EXPECT_EQ(first->animations.size(), 2u);

    const std::vector<std::uint8_t> drop_video{1, 0};
    auto kept = place_pasted_elements(copy, context, drop_video);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->elements.size(), 1u);
    EXPECT_EQ(kept->origins.size(), 1u);
    EXPECT_TRUE(kept->animations.empty());
}

TEST(PlacePastedElements, ANestedElementKeepsItsStagePosition) {
    const json::Value doc = document();
    const json::Value destination =
        scene(R"([{"hLayoutId":0,"vLayoutId":0},{"hLayoutId":1,"vLayoutId":0}])");
    // Relative to its group at (200, 100) in the base layout and (0, 0) in layout 1.
    json::Value nested = parse(R"({"id":10,"type":5,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":10,"t":20,"w":20,"h":20}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[],"path":{"l":10,"t":20,"w":20,"h":20}}}]})");
    CopiedElements copy = copy_of({std::move(nested)});
    copy.layer.origins[0] = CopiedOrigin{true, 3};
    copy.nested_positions[{10, LayoutPair{0, 0}}] = StagePoint{210, 120};
    copy.nested_positions[{10, LayoutPair{1, 0}}] = StagePoint{10, 120};
    const PasteContext context{destination, doc, {}, 0, true, {}};
    auto placed = place_pasted_elements(copy, context);
    ASSERT_TRUE(placed) << placed.error().message;
    EXPECT_FALSE(placed->origins[0].nested);
    EXPECT_EQ(
        same(*placed->elements[0].find("respProps")),
        same(
            R"([{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":210,"t":120,"w":20,"h":20}}},{"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[0],"path":{"l":10,"t":120,"w":20,"h":20}}}])"));
}

TEST(AcrossLayerIds, CollectsEveryDepthAndThePlayableOnes) {
    const AcrossLayerIds ids = across_layer_ids(parse(R"({"acrossScenes":[{"children":[
        {"id":1,"type":1,"children":[{"id":2,"type":7}]},{"type":6,"children":[{"id":3,"type":5}]}]}]})"));
    EXPECT_EQ(ids.all, (std::set<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ids.playable, (std::set<std::int64_t>{1, 2}));
}

} // namespace
} // namespace kesmo::project
