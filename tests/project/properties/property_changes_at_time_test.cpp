/*
 * Checks how a property change made at a point in time moves the durations of the timelines it
 * touches. The duration cases parse a two-scene document that holds only timelines with keyframe
 * channels; the element's own state is passed separately, as its values before and after the
 * change. apply() edits the document in place, and duration_of() then reads the outcome for each
 * scene. In these cases a duration equal to the old content end follows it, a longer one changes
 * only when the content passes it, and a refused change leaves it alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/properties/property_changes_at_time.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// Element 5 (a shape) as the property services see it.
json::Value shape(std::string_view values) {
    return parse(R"({"id":5,"type":9,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)" +
                 std::string(values) + "}]}");
}

// States before and after a change, used in pairs: dashed with unbordered, opaque with half. The
// rows of the duration test hold them by reference, so they have to outlive that table.
const json::Value dashed = shape(R"({"opacity":1,"border":{"style":3,"width":2}})");
const json::Value unbordered = shape(R"({"opacity":1,"border":{"style":0,"width":2}})");
const json::Value opaque = shape(R"({"opacity":1})");
const json::Value half = shape(R"({"opacity":0.5})");

// An opacity channel keyed from 0 to `opacity_end`, and a border width
// channel keyed up to `border_end` (none for 0).
std::string channels(int opacity_end, int border_end) {
    // Type 14 is the opacity and 16 the border width. The latest key over all channels is the
    // content end, so channels(1500, 2000) ends at 2000, and at 1500 once the border channel is
    // gone.
    std::string text = R"([{"type":14,"unit":"%","keyValues":[{"time":0,"value":{"val":1}},
        {"time":)" + std::to_string(opacity_end) +
                       R"(,"value":{"val":0.8}}],"keyframeSegments":[{}]})";
    if (border_end)
        text += R"(,{"type":16,"unit":"px","keyValues":[{"time":0,"value":{"val":1}},
            {"time":)" +
                std::to_string(border_end) + R"(,"value":{"val":3}}],"keyframeSegments":[{}]})";
    return text + "]";
}

// Scenes 1 and 2, each with one timeline that animates `owner` (5, or [5]
// for the across-scene element) with the channels.
std::string document_text(std::string_view duration, std::string_view keyframes,
                          std::string_view owner = "5") {
    // The duration is passed as a whole member with its trailing comma, or empty to leave it out.
    // The keyframes go in as raw text, which lets a test pass something that is no list.
    auto scene = [&](int id) {
        return R"({"id":)" + std::to_string(id) + R"(,"timelines":{"timelines":[{"id":1,)" +
               std::string(duration) +
               R"("respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":)" +
               std::string(owner) + R"(,"inherit":[],"keyframes":)" + std::string(keyframes) +
               "}]}]}]}}";
    };
    return R"({"scenes":[)" + scene(1) + "," + scene(2) + "]}";
}

struct At {
    std::uint32_t time = 0;
    bool auto_keyframes = false;
    ElementLayer layer = ElementLayer::Main;
};

Result<void> apply(json::Value& document, std::string_view change, const json::Value& before,
                   const json::Value& after, At at) {
    const TimelineEasings easings;
    const ContainerSizes sizes{{{0, 0}, {800, 600}}};
    const json::Value change_value = parse(change);
    // The members are given by position, so their order here has to match the struct's.
    return apply_property_changes_at_time(document, PropertyChangeAtTime{easings,
                                                                         1,
                                                                         at.layer,
                                                                         1,
                                                                         at.time,
                                                                         at.auto_keyframes,
                                                                         false,
                                                                         {},
                                                                         change_value,
                                                                         std::nullopt,
                                                                         before,
                                                                         after,
                                                                         sizes});
}

std::string duration_of(const json::Value& document, int scene) {
    // The index counts from 0, so the scene with id 1 is at 0.
    const json::Value* duration =
        document.at_pointer("/scenes/" + std::to_string(scene) + "/timelines/timelines/0/duration");
    return duration ? text_of(*duration) : "none";
}

TEST(ApplyPropertyChangesAtTime, LetsDurationsFollowTheContentEnd) {
    // Removing the border takes its width channel away and can shorten the content. The opacity
    // change, with auto keyframes on, writes a key at the given time and can lengthen it.
    constexpr const char* no_border = R"({"border":{"style":"none"}})";
    constexpr const char* fainter = R"({"opacity":50})";
    struct Row {
        const char* name;
        std::string document;
        const char* change;
        const json::Value& before;
        const json::Value& after;
        At at;
        // Both scenes start out with the same timeline, so the second value shows whether the
        // change stayed in scene 1; only for the across-scene element do both durations move.
        const char* scene_1; // the durations afterwards
        const char* scene_2;
    };
    // A key at 3000 passes the content end, 2000, but not the duration, 5000, which stays; a key
    // at 6000 passes both, and the duration becomes 6000. A key at 1000 leaves the end at 2000, so
    // even a duration of 100, shorter than its content, is not corrected.
    const Row rows[] = {
        {"a duration at the content end follows it down",
         document_text(R"("duration":2000,)", channels(1500, 2000)),
         no_border,
         dashed,
         unbordered,
         {},
         "1500",
         "2000"},
        {"a longer duration stays when the content grows within it",
         document_text(R"("duration":5000,)", channels(2000, 0)),
         fainter,
         opaque,
         half,
         {3000, true},
         "5000",
         "5000"},
        {"and grows when the content passes it",
         document_text(R"("duration":5000,)", channels(2000, 0)),
         fainter,
         opaque,
         half,
         {6000, true},
         "6000",
         "5000"},
        {"a missing duration takes the new end",
         document_text("", "[]"),
         fainter,
         opaque,
         half,
         {800, true},
         "800",
         "none"},
        {"an unchanged end leaves a shorter duration",
         document_text(R"("duration":100,)", channels(2000, 0)),
         fainter,
         opaque,
         half,
         {1000, true},
         "100",
         "100"},
        {"an across-scene element in every scene",
         document_text(R"("duration":2000,)", channels(1500, 2000), "[5]"),
         no_border,
         dashed,
         unbordered,
         {0, false, ElementLayer::Across},
         "1500",
         "1500"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value document = parse(row.document);
        auto applied = apply(document, row.change, row.before, row.after, row.at);
        ASSERT_TRUE(applied) << applied.error().message;
        EXPECT_EQ(duration_of(document, 0), row.scene_1);
        EXPECT_EQ(duration_of(document, 1), row.scene_2);
    }
}

TEST(ApplyPropertyChangesAtTime, ARefusalChangesNoDuration) {
    // The channels are no list: the keyframe writer refuses.
    json::Value document = parse(document_text(R"("duration":2000,)", "{}"));
    const json::Value before = document;
    // A key at 3000 would have raised the duration of 2000, so finding 2000 afterwards shows that
    // the refusal came before any duration was written.
    auto applied = apply(document, R"({"opacity":50})", opaque, half, {3000, true});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message, "Invalid property channels");
    EXPECT_EQ(duration_of(document, 0), "2000");

    // Scenes given as an object instead of a list count as missing.
    json::Value without_scenes = parse(R"({"scenes":{}})");
    EXPECT_EQ(apply(without_scenes, R"({"opacity":50})", opaque, half, {}).error().message,
              "Missing scenes");
}

} // namespace
} // namespace kesmo::project
