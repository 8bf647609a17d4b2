#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include <kesmo/app/pages/native_services.hpp>
#include <kesmo/app/pages/screen_color.hpp>

#include "../support/app_harness.hpp"

namespace kesmo::app {
namespace {

using testing::AppHarness;
using testing::when;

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

std::string answer_text(bool resolved, const json::Value& value) {
    return (resolved ? "" : "refused: ") + json::write_compact(value);
}

constexpr const char* sample = R"({"cancel":false,"dialog":false})";
constexpr const char* cancel = R"({"cancel":true,"dialog":true})";

TEST(ScreenColor, OneSampleAtATimeAndOnlyItsWindowCancelsIt) {
    AppHarness harness;
    for (const char* label : {"editor-1", "shell"}) {
        WindowSpec spec;
        spec.label = label;
        ASSERT_TRUE(harness.platform.build_window(spec));
    }
    std::mutex mutex;
    std::vector<std::string> answers;
    const auto record = [&](std::string who) {
        return [&, who](bool resolved, const json::Value& value) {
            std::lock_guard lock(mutex);
            answers.push_back(who + " " + answer_text(resolved, value));
            if (who == "first")
                harness.platform.exit(0);
        };
    };
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return answers.size();
    };
    harness.run([&] {
        harness.platform.invoke("editor-1", "screen_color", sample, record("first"));
        when(
            harness, [&] { return harness.platform.screen_samplers_shown() == 1; },
            [&] {
                harness.platform.invoke("shell", "screen_color", sample, record("second"));
                harness.platform.invoke("shell", "screen_color", cancel, record("cancel"));
                when(
                    harness, [&] { return count() == 2; },
                    [&] {
                        harness.platform.answer_screen_color(
                            std::optional(ScreenColor{0.5, 0.5, 0.5}));
                    });
            });
    });
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers,
              (std::vector<std::string>{"cancel null", R"(first "#808080")",
                                        R"(second refused: "The eyedropper is already active")"}));
    EXPECT_EQ(harness.platform.screen_samplers_shown(), 1u);
}

TEST(ScreenColor, CancelsAndDismissalsAnswerNullAndALatePickIsDropped) {
    AppHarness harness;
    WindowSpec spec;
    spec.label = "editor-1";
    ASSERT_TRUE(harness.platform.build_window(spec));
    std::mutex mutex;
    std::map<std::string, std::string> answers;
    const auto record = [&](std::string who) {
        return [&, who](bool resolved, const json::Value& value) {
            std::lock_guard lock(mutex);
            answers[who] = answer_text(resolved, value);
            // The dismissed pick's answer may come after the last one's.
            if (answers.contains("dismissed") && answers.contains("last"))
                harness.platform.exit(0);
        };
    };
    const auto has = [&](const char* who) {
        std::lock_guard lock(mutex);
        return answers.contains(who);
    };
    const auto shown = [&](std::size_t count) {
        return [&harness, count] { return harness.platform.screen_samplers_shown() == count; };
    };
    harness.run([&] {
        harness.platform.invoke("editor-1", "screen_color", sample, record("cancelled"));
        when(harness, shown(1), [&] {
            harness.platform.invoke("editor-1", "screen_color", cancel, record("canceller"));
            when(
                harness, [&] { return has("cancelled") && has("canceller"); },
                [&] {
                    // The sampler stays on screen after a cancel; its pick finds
                    // no sample and is dropped before the next one starts.
                    harness.platform.answer_screen_color(std::optional(ScreenColor{1, 0, 0}));
                    harness.platform.invoke("editor-1", "screen_color", sample,
                                            record("dismissed"));
                    when(harness, shown(2), [&] {
                        harness.platform.answer_screen_color(std::optional<ScreenColor>());
                        harness.platform.invoke("editor-1", "screen_color", sample, record("last"));
                        when(harness, shown(3), [&] {
                            harness.platform.answer_screen_color(
                                std::optional(ScreenColor{1, 1, 1}));
                        });
                    });
                });
        });
    });
    EXPECT_EQ(answers, (std::map<std::string, std::string>{{"cancelled", "null"},
                                                           {"canceller", "null"},
                                                           {"dismissed", "null"},
                                                           {"last", R"("#ffffff")"}}));
}

TEST(ScreenColor, OtherWindowsMayNotSample) {
    AppHarness harness;
    for (const char* label : {"timeline-4", "toolbar-Edit-4", "welcome", "editor"}) {
        CommandCall call{harness.app, "screen_color", label, {{"cancel", std::any(false)}}};
        const auto answer = screen_color_body(call);
        ASSERT_FALSE(answer) << label;
        EXPECT_EQ(answer.error().message, "The eyedropper is unavailable in this window");
    }
    EXPECT_EQ(harness.platform.screen_samplers_shown(), 0u);
}

} // namespace
} // namespace kesmo::app
