#include <gtest/gtest.h>

#include <kesmo/export/usage/usage_scan.hpp>

#include "image_fixtures.hpp"
#include "memory_reader.hpp"

namespace kesmo::html_export {
namespace {

using testing::MemoryReader;

std::string png(std::uint32_t width, std::uint32_t height) {
    testing::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixel = [](std::uint32_t, std::uint32_t) { return testing::Sample{1, 2, 3, 0}; };
    const testing::Bytes bytes = testing::make_png(spec);
    return std::string(bytes.begin(), bytes.end());
}

class ImageMeasurement : public ::testing::Test {
protected:
    ImageMeasurement() {
        reader.files["photo.png"] = png(1000, 800);
        reader.files["square.png"] = png(400, 400);
    }

    // The sizes for a document of one scene holding `children`, with the
    // scene's `timelines`, and more members of the document.
    ImageSizeTable measure(const std::string& children, const std::string& timelines = "{}",
                           const std::string& more = "", std::set<std::int64_t> named = {}) {
        const std::string text = R"({"resources": [
                {"id": 1, "type": 0, "name": "photo", "fileName": "photo.png"},
                {"id": 2, "type": 0, "name": "square", "fileName": "square.png"}],
            "scenes": [{"id": 1, "respProps": [{"values": {}}], "timelines": )" +
                                 timelines + R"(, "children": [)" + children + "]}]" + more + "}";
        auto document = json::parse(text);
        EXPECT_TRUE(document) << document.error().message;
        auto sizes = measure_image_sizes(*document, reader, named);
        EXPECT_TRUE(sizes) << sizes.error().message;
        return sizes ? *sizes : ImageSizeTable{};
    }

    MemoryReader reader;
};

// An element's layout: a pixel box, and transform members.
std::string layout(int w, int h, const std::string& transform = "{}",
                   const std::string& extra = "") {
    return R"({"hLayoutId": 0, "vLayoutId": 0, "values": {"path": {"unitW": 0, "unitH": 0, "w": )" +
           std::to_string(w) + R"(, "h": )" + std::to_string(h) + R"(}, "transform": )" +
           transform + extra + "}}";
}

std::string image(int id, const std::string& layouts, int image_type = 1) {
    return R"({"id": )" + std::to_string(id) + R"(, "type": 0, "resourceId": 1, "imageType": )" +
           std::to_string(image_type) + R"(, "respProps": [)" + layouts + "]}";
}

std::string track_timeline(int element, const std::string& track) {
    return R"({"timelines": [{"id": 1, "respAnims": [{"hLayoutId": 0, "vLayoutId": 0, "animations": [
        {"element_id": )" +
           std::to_string(element) + R"(, "keyframes": [)" + track + "]}]}]}]}";
}

TEST_F(ImageMeasurement, AnImageShownSmallIsReducedToTwiceItsShownSize) {
    EXPECT_EQ(measure(image(5, layout(100, 100))), (ImageSizeTable{{1, {250, 200}}}));
    // Half its size or more: kept.
    EXPECT_TRUE(measure(image(5, layout(500, 100))).empty());
    // The larger of two layouts decides.
    EXPECT_EQ(measure(image(5, layout(100, 100) + "," + layout(300, 100))),
              (ImageSizeTable{{1, {600, 480}}}));
    // Named in a text: never smaller.
    EXPECT_TRUE(measure(image(5, layout(100, 100)), "{}", "", {1}).empty());
    // A scale of the element or of a group above it counts.
    EXPECT_EQ(measure(R"({"id": 9, "type": 6, "respProps": [)" +
                      layout(10, 10, R"({"scaleX": 2, "scaleY": -1.5})") + R"(], "children": [)" +
                      image(5, layout(100, 100)) + "]}"),
              (ImageSizeTable{{1, {500, 400}}}));
}

TEST_F(ImageMeasurement, EasingThatOvershootsWidensTheTrack) {
    // Elastic out between 0 and 100 reaches 0.38 x 100 + 100 = 138 pixels.
    const std::string width = R"({"type": 4, "unit": "px",
        "keyValues": [{"time": 0, "value": {"val": 0}}, {"time": 1000, "value": {"val": 100}}],
        "keyframeSegments": [{"hasTransition": true, "easingCurve": 30}]})";
    EXPECT_EQ(measure(image(5, layout(100, 100)), track_timeline(5, width)),
              (ImageSizeTable{{1, {276, 221}}}));
}

TEST_F(ImageMeasurement, AFillImageIsMeasuredByItsFillType) {
    const std::string fill =
        R"(, "background": {"fillStyle": 3, "imageResourceId": 2, "imageFillType": 2})";
    const std::string element =
        R"({"id": 6, "type": 5, "respProps": [)" + layout(200, 100, "{}", fill) + "]}";
    EXPECT_EQ(measure(element), (ImageSizeTable{{2, {200, 200}}}));
}

TEST_F(ImageMeasurement, WhatCannotBeMeasuredForSureKeepsItsSize) {
    struct Row {
        const char* name;
        std::string children;
        std::string timelines = "{}";
        std::string more = "";
    };
    const std::string scale_track =
        R"({"type": 7, "unit": "px", "keyValues": [{"value": {"val": 1}}]})";
    const std::string text_id =
        R"({"timelines": [{"respAnims": [{"animations": [{"element_id": "5"}]}]}]})";
    const Row rows[] = {
        {"set by an action", image(5, layout(100, 100)), "{}",
         R"(, "events": [{"action": 104, "action_data": {"element_id": 5, "resourceId": 1}}])"},
        {"turned in 3D", image(5, layout(100, 100, R"({"rotateX": 10})"))},
        {"scale track in pixels", image(5, layout(100, 100)), track_timeline(5, scale_track)},
        {"a parent without layouts",
         R"({"id": 9, "type": 6, "children": [)" + image(5, layout(100, 100)) + "]}"},
        {"size in percent",
         R"({"id": 5, "type": 0, "resourceId": 1, "imageType": 1, "respProps": [{"values": {"path": {"unitW": 1, "unitH": 0, "w": 0.1, "h": 100}}}]})"},
        {"an animation named by text", image(5, layout(100, 100)), text_id},
        {"fits the window", image(5, layout(100, 100)), "{}", R"(, "autofit": true)"},
        {"a background that moves", image(5, layout(100, 100), 0),
         track_timeline(5, R"({"type": 31, "keyValues": []})")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(measure(row.children, row.timelines, row.more).empty());
    }
}

TEST_F(ImageMeasurement, ASymbolWithoutItsDocumentStopsTheMeasurement) {
    auto document = json::parse(R"({"resources": [
            {"id": 1, "type": 0, "fileName": "photo.png"},
            {"id": 3, "type": 3, "fileName": "s.kesmosym"}],
        "scenes": [{"respProps": [{"values": {}}], "children": [)" +
                                image(5, layout(100, 100)) + "]}]}");
    ASSERT_TRUE(document);
    auto sizes = measure_image_sizes(*document, reader, {});
    ASSERT_TRUE(sizes);
    EXPECT_TRUE(sizes->empty());
    // A reader failure is the measurement's.
    reader.files.erase("photo.png");
    auto failed = measure_image_sizes(*document, reader, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Missing package entry photo.png");
}

TEST_F(ImageMeasurement, ABackgroundImageIsMeasuredByItsOwnSize) {
    // imageType 0: the background's size, in pixels or as a share of the box.
    const std::string pixels =
        R"(, "bgImgWidth": 50, "bgImgWUnit": 0, "bgImgHeight": 0.5, "bgImgHUnit": 1)";
    EXPECT_EQ(measure(image(5, layout(100, 100, "{}", pixels), 0)),
              (ImageSizeTable{{1, {125, 100}}}));
    EXPECT_EQ(measure(image(5, layout(100, 100), 0)), (ImageSizeTable{{1, {250, 200}}}));
}

} // namespace
} // namespace kesmo::html_export
