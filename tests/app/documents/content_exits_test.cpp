// Pages whose process ended, on the headless platform and the test clock:
// reloads up to three times a minute per window, the question the page was
// asked answered "Cancel".

#include <chrono>

#include <gtest/gtest.h>

#include <kesmo/app/documents/file_prompts.hpp>

#include "../support/app_harness.hpp"

namespace kesmo::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;

const std::string keeps_exiting = ": the renderer keeps exiting; not reloading it again\n";

void build(AppHarness& harness, const std::string& label) {
    WindowSpec spec;
    spec.label = label;
    spec.page = "/editor/index.html";
    ASSERT_TRUE(harness.platform.build_window(spec));
}

std::size_t reloads(AppHarness& harness, const std::string& label) {
    return harness.platform.window(label)->page_reloads;
}

// Each ending at its time after the start, in order, on the loop.
void end_at(AppHarness& harness, ManualClock& clock,
            const std::vector<std::pair<std::chrono::seconds, std::string>>& endings,
            std::function<void()> between = {}) {
    harness.run([&] {
        for (const auto& [at, label] : endings) {
            harness.platform.post(
                [&clock, at = at] { clock.advance(Clock::Duration(at) - clock.now()); });
            harness.platform.end_web_process(label);
        }
        if (between)
            harness.platform.post(between);
        harness.platform.post([&] { harness.platform.exit(0); });
    });
}

TEST(ContentExits, AWindowIsReloadedThreeTimesAMinute) {
    ManualClock clock;
    AppHarness harness(true, &clock);
    build(harness, "editor-1");
    build(harness, "shell");
    ::testing::internal::CaptureStderr();
    std::vector<std::size_t> seen;
    harness.run([&] {
        for (const auto at : {0s, 10s, 20s, 30s, 61s}) {
            harness.platform.post([&, at] { clock.advance(Clock::Duration(at) - clock.now()); });
            harness.platform.end_web_process("editor-1");
            harness.platform.post([&] { seen.push_back(reloads(harness, "editor-1")); });
        }
        // Another window's endings count on their own.
        harness.platform.end_web_process("shell");
        harness.platform.post([&] { harness.platform.exit(0); });
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    // 0, 10 and 20 s reload; 30 s does not; at 61 s the ending at 0 s is
    // older than a minute.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 3, 4}));
    EXPECT_EQ(reloads(harness, "shell"), 1u);
    EXPECT_EQ(err, "editor-1" + keeps_exiting);
    EXPECT_TRUE(harness.platform.has_window("editor-1"));
}

TEST(ContentExits, AnEndingAMinuteLaterCountsNoMore) {
    ManualClock clock;
    AppHarness harness(true, &clock);
    build(harness, "editor-1");
    ::testing::internal::CaptureStderr();
    // 59.9 s is less than a minute in whole seconds; 60 s is not.
    end_at(harness, clock, {{0s, "editor-1"}, {1s, "editor-1"}, {2s, "editor-1"}});
    harness.run([&] {
        harness.platform.post([&] { clock.advance(57999ms); }); // 59.999 s after the first
        harness.platform.end_web_process("editor-1");
        harness.platform.post([&] { clock.advance(1ms); }); // 60 s
        harness.platform.end_web_process("editor-1");
        harness.platform.post([&] { harness.platform.exit(0); });
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "editor-1" + keeps_exiting);
    EXPECT_EQ(reloads(harness, "editor-1"), 4u);
}

TEST(ContentExits, AWindowBuiltAgainUnderItsLabelStartsAfresh) {
    ManualClock clock;
    AppHarness harness(true, &clock);
    build(harness, "editor-1");
    end_at(harness, clock, {{0s, "editor-1"}, {1s, "editor-1"}, {2s, "editor-1"}}, [&] {
        ASSERT_TRUE(harness.platform.destroy("editor-1"));
        build(harness, "editor-1");
    });
    ::testing::internal::CaptureStderr();
    end_at(harness, clock, {{3s, "editor-1"}});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reloads(harness, "editor-1"), 1u);
}

TEST(ContentExits, TheQuestionOfAnEndedPageIsAnsweredCancel) {
    AppHarness harness;
    build(harness, "editor-1");
    std::optional<std::string> choice;
    harness.run([&] {
        harness.app.runtime.spawn_blocking([&] {
            auto answer = ask_file_question(harness.app, "editor-1", "close", "A.kesmo");
            const std::string chosen = answer ? *answer : answer.error().message;
            harness.platform.post([&, chosen] {
                choice = chosen;
                harness.platform.exit(0);
            });
        });
        testing::when(
            harness,
            [&] { return !lock_shared(harness.app.states.get<Prompts>().pending)->empty(); },
            [&] { harness.platform.end_web_process("editor-1"); });
    });
    EXPECT_EQ(choice, "Cancel");
    EXPECT_TRUE(harness.platform.has_window("editor-1"));
    EXPECT_EQ(reloads(harness, "editor-1"), 1u);
}

} // namespace
} // namespace kesmo::app
