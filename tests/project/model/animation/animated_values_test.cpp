/*
 * Checks the sampling of animated values at one moment, first from a single parsed animation entry
 * and then through a whole scene. Both tests sample the same font-size track at 500 ms, so both
 * expect 20 for channel 25. The second test reaches the entry by layer, timeline, layout pair and
 * element number, and separates a lookup that finds nothing from a call that has no scene to look
 * in.
 */
#include <gtest/gtest.h>

#include <kesmo/project/model/animation/animated_values.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// A font-size track from 10 at 0 ms to 30 at 1000 ms, linear.
constexpr std::string_view font_size_track = R"({"type": 25, "unit": "px",
  "keyValues": [{"time": 0, "value": {"val": 10}}, {"time": 1000, "value": {"val": 30}}],
  "keyframeSegments": [{"easingCurve": 0, "hasTransition": true}]})";

// The pieces are pasted in as raw JSON, so an `element_id` of "7" becomes an integer and "[7]" an
// array. `tracks` and `presets` must each be a complete array.
std::string animation(std::string_view element_id, std::string_view tracks,
                      std::string_view presets = "[]") {
    return R"({"element_id": )" + std::string(element_id) + R"(, "keyframes": )" +
           std::string(tracks) + R"(, "preset_anims": )" + std::string(presets) + "}";
}

TEST(SampleAnimatedValues, SamplesEachGoverningTrackAtTheTime) {
    // The preset's opacity counts beside the entry's own font size; the
    // motion path gives no `val` and is left out.
    const json::Value entry = parse(animation(
        "7", "[" + std::string(font_size_track) + R"(,
          {"type": 6, "keyValues": [{"time": 0, "value": {"x": 0, "y": 0}},
                                    {"time": 1000, "value": {"x": 10, "y": 0}}],
           "keyframeSegments": [{"easingCurve": 0, "hasTransition": true}]}])",
        R"([{"keyframes": [{"type": 14, "keyValues": [{"time": 400, "value": {"val": 0.5}}]}]}])"));
    // 500 ms is halfway between the font-size keys: 10 + (30 - 10) * 0.5 = 20. The opacity has a
    // single key at 400 ms, already passed, so its 0.5 holds.
    const AnimatedValues values = sample_animated_values(entry, 500);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at(14).as_double(), 0.5);
    EXPECT_EQ(values.at(25).as_double(), 20.0);
    EXPECT_TRUE(sample_animated_values(parse(R"({"keyframes": []})"), 500).empty());
}

TEST(AnimatedValuesOfElement, FindsTheEntryOfTheLayerTimelineAndLayout) {
    // Scene element 7 and across-scene element 7 both animate; their
    // entries differ only in the form of `element_id`.
    const std::string scene_text = R"({"id": 1, "timelines": {"timelines": [{"id": 3,
      "respAnims": [{"hLayoutId": 1, "vLayoutId": 0, "animations": []},
                    {"hLayoutId": 0, "vLayoutId": 0, "animations": [)" +
                                   animation("7", "[" + std::string(font_size_track) + "]") + ", " +
                                   animation("[7]", R"([{"type": 14, "keyValues":
                                       [{"time": 0, "value": {"val": 1}}]}])") +
                                   "]}]}]}}";
    const json::Value scene = parse(scene_text);
    const LayoutPair base{};

    auto main_values = animated_values_of_element(&scene, ElementLayer::Main, 7, 3, base, 500);
    ASSERT_TRUE(main_values);
    ASSERT_EQ(main_values->size(), 1u);
    EXPECT_EQ(main_values->at(25).as_double(), 20.0);

    auto across_values = animated_values_of_element(&scene, ElementLayer::Across, 7, 3, base, 500);
    ASSERT_TRUE(across_values);
    ASSERT_EQ(across_values->size(), 1u);
    // Compared as text, so the stored integer 1 must not come back as 1.0.
    EXPECT_EQ(text_of(across_values->at(14)), "1");

    struct Row {
        const char* name;
        std::optional<std::int64_t> timeline;
        LayoutPair layout;
        std::int64_t element;
    };
    // Layout (1, 0) exists with an empty animation list, while (2, 0) has no entry at all; both
    // count as nothing animated.
    const Row rows[] = {
        {"unknown timeline", 4, base, 7},
        {"no timeline", std::nullopt, base, 7},
        {"layout without the element", 3, {1, 0}, 7},
        {"layout nobody has", 3, {2, 0}, 7},
        {"other element", 3, base, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto values = animated_values_of_element(&scene, ElementLayer::Main, row.element,
                                                 row.timeline, row.layout, 500);
        // A lookup that finds nothing still gives a result, an empty one; no result at all is what
        // the null scene below gives.
        ASSERT_TRUE(values);
        EXPECT_TRUE(values->empty());
    }
    EXPECT_FALSE(animated_values_of_element(nullptr, ElementLayer::Main, 7, 3, base, 500));
}

} // namespace
} // namespace kesmo::project
