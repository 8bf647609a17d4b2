#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include <kesmo/app/pages/native_services.hpp>

#include "../support/app_harness.hpp"

namespace kesmo::app {
namespace {

using testing::AppHarness;

std::string clipboard(AppHarness& harness, std::string_view action) {
    const auto answer = harness.call("editor-1", "read_text_clipboard",
                                     R"({"action":")" + std::string(action) + "\"}");
    return (answer.resolved ? "" : "refused: ") + json::write_compact(answer.value);
}

TEST(TextClipboard, ReadsHtmlForPasteAndTextForPlain) {
    AppHarness harness;
    EXPECT_EQ(clipboard(harness, "available"), "false");
    EXPECT_EQ(clipboard(harness, "paste"), R"({"html":false,"value":""})");
    EXPECT_EQ(clipboard(harness, "plain"), R"({"html":false,"value":""})");
    EXPECT_EQ(clipboard(harness, "cut"), R"(refused: "Unknown clipboard action")");

    harness.platform.pasteboard_write("public.html", "<b>bold</b>");
    EXPECT_EQ(clipboard(harness, "available"), "false");
    EXPECT_EQ(clipboard(harness, "paste"), R"({"html":true,"value":"<b>bold</b>"})");
    EXPECT_EQ(clipboard(harness, "plain"), R"({"html":false,"value":""})");

    harness.platform.pasteboard_write("public.utf8-plain-text", "words");
    EXPECT_EQ(clipboard(harness, "available"), "true");
    EXPECT_EQ(clipboard(harness, "paste"), R"({"html":false,"value":"words"})");
    EXPECT_EQ(clipboard(harness, "plain"), R"({"html":false,"value":"words"})");
}

TEST(ScreenColor, ComponentsRoundHalfAwayFromZeroAndClamp) {
    EXPECT_EQ(srgb_color_text(1, 1, 1), "#ffffff");
    EXPECT_EQ(srgb_color_text(0.5, 0, 0), "#800000");
    EXPECT_EQ(srgb_color_text(-0.2, 1.7, 0.25), "#00ff40");
    EXPECT_EQ(srgb_color_text(std::nan(""), 0.1, 1.0 / 255), "#001a01");
}

TEST(Snapshot, PremultipliedPixelsBecomeStraight) {
    std::array<std::uint8_t, 16> pixels = {
        64,  32, 0,   128, // half transparent
        7,   8,  9,   0,   // transparent: kept as stored
        10,  20, 30,  255, // opaque: kept
        200, 1,  255, 100, // colours above alpha saturate
    };
    unpremultiply_rgba(pixels);
    EXPECT_EQ(pixels, (std::array<std::uint8_t, 16>{128, 64, 0, 128, 7, 8, 9, 0, 10, 20, 30, 255,
                                                    255, 3, 255, 100}));
}

} // namespace
} // namespace kesmo::app
