/*
 * Builds the context for organizing elements from a document, a scene index, a layer, and a time,
 * and checks which timeline it points to. The second argument counts scenes from 0 and is not a
 * scene id. The timeline is a pointer into the document, so the document must outlive the context.
 */
#include <gtest/gtest.h>

#include <kesmo/project/organisation/organize_context.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(BuildOrganizeContext, SamplesTheCurrentTimelineOfTheScene) {
    const json::Value document = parse(R"({"width":800,"height":"600","scenes":[
        {"timelines":{"current_timeline":2,"timelines":[{"id":1},{"id":2}]}},
        {"timelines":{"current_timeline":5,"timelines":[{"id":1}]}},
        {"timelines":{"timelines":[]}}]})");
    const OrganizeContext first = build_organize_context(document, 0, LayerKind::Across, 250);
    EXPECT_EQ(first.current_timeline, document.at_pointer("/scenes/0/timelines/timelines/1"));
    // The height is stored as text, not a number, and reads as 0.
    EXPECT_EQ(first.stage, (PixelSize{800, 0}));
    EXPECT_EQ(first.layer, LayerKind::Across);
    EXPECT_EQ(first.time, 250u);
    // No timeline has id 5, so the first one is used.
    EXPECT_EQ(build_organize_context(document, 1, LayerKind::Main, 0).current_timeline,
              document.at_pointer("/scenes/1/timelines/timelines/0"));
    // An empty timeline list and a scene index past the end both give null.
    EXPECT_EQ(build_organize_context(document, 2, LayerKind::Main, 0).current_timeline, nullptr);
    EXPECT_EQ(build_organize_context(document, 7, LayerKind::Main, 0).current_timeline, nullptr);
}

} // namespace
} // namespace kesmo::project
