// Files dropped on a window wait for its page under a token, on the test
// clock: taken once, within 30 seconds, by the window they were dropped on.

#include <chrono>

#include <gtest/gtest.h>

#include <kesmo/app/documents/file_drops.hpp>
#include <kesmo/app/state/states.hpp>

#include "support/app_harness.hpp"

namespace kesmo::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;

// Follows a drop from the window to the page and back: dropping runs a script in the window,
// last_token cuts the token out of that script, and take hands it in as the page would. Two
// windows are built, so that drops on one can be seen to affect those on the other. Time moves
// only when a test advances the clock.
class FileDrops : public ::testing::Test {
protected:
    FileDrops() {
        for (const char* label : {"editor-1", "editor-2"}) {
            WindowSpec spec;
            spec.label = label;
            spec.page = "/editor/index.html";
            EXPECT_TRUE(harness.platform.build_window(spec));
        }
    }

    // The token of the window's last drop script.
    std::string last_token(const std::string& label) {
        const auto scripts = harness.platform.scripts(label);
        EXPECT_FALSE(scripts.empty());
        // EXPECT does not end the function, and back() on an empty list is undefined, so the empty
        // case must return here.
        if (scripts.empty())
            return {};
        const std::string& script = scripts.back();
        // The token stands between the script's first two single quotes. Without a quote, npos + 1
        // wraps to 0 and the whole script comes back.
        const auto start = script.find('\'') + 1;
        return script.substr(start, script.find('\'', start) - start);
    }

    Result<std::vector<std::string>> take(const std::string& label, const std::string& token) {
        return take_dropped_files(harness.app, label, token);
    }

    std::size_t parked() {
        return lock_shared(harness.app.states.get<DroppedFiles>().shared)->size();
    }

    // Must stay above the harness, which holds its address: members are destroyed in reverse
    // order, so the clock outlives its user.
    ManualClock clock;
    AppHarness harness{true, &clock};
};

TEST_F(FileDrops, ThePageIsToldTheNamesAndTakesThePathsOnceWithinThirtySeconds) {
    // "/" has no file name, so the page is told of "a b.png" alone, while taking gives back both
    // paths.
    drop_files_on_workspace(harness.app, "editor-1", {"/", "/tmp/in/a b.png"}, 12, 12.5);
    const std::string token = last_token("editor-1");
    EXPECT_EQ(token.size(), 36u);
    EXPECT_EQ(harness.platform.scripts("editor-1").back(),
              "window.kesmoDropFiles?.('" + token + "',12,12.5,[\"a b.png\"])");

    // Exactly 30 seconds is still in time; one millisecond more, as tried below, is late.
    clock.advance(30s);
    auto taken = take("editor-1", token);
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_EQ(*taken, (std::vector<std::string>{"/", "/tmp/in/a b.png"}));
    const auto again = take("editor-1", token);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "No files were dropped");

    drop_files_on_workspace(harness.app, "editor-1", {"/tmp/x.png"}, 0, 0);
    clock.advance(30s + 1ms);
    const auto late = take("editor-1", last_token("editor-1"));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "The file drop expired");
    // The late attempt also removed the drop, so the answer is no longer that it expired.
    EXPECT_EQ(take("editor-1", "x").error().message, "No files were dropped");
}

TEST_F(FileDrops, ANewerDropReplacesTheOlderAndAWrongTokenConsumesIt) {
    drop_files_on_workspace(harness.app, "editor-1", {"/tmp/first.png"}, 0, 0);
    const std::string first = last_token("editor-1");
    drop_files_on_workspace(harness.app, "editor-1", {"/tmp/second.png"}, 0, 0);
    // The replaced token fails and uses up the second drop as well, so the right token finds
    // nothing on the next line.
    EXPECT_EQ(take("editor-1", first).error().message, "The file drop expired");
    EXPECT_EQ(take("editor-1", last_token("editor-1")).error().message, "No files were dropped");
    // A window that does not exist is not told and parks nothing.
    drop_files_on_workspace(harness.app, "editor-9", {"/tmp/x.png"}, 0, 0);
    EXPECT_EQ(parked(), 0u);
}

TEST_F(FileDrops, ADropOnAnotherWindowSweepsOldDrops) {
    drop_files_on_workspace(harness.app, "editor-2", {"/tmp/old.png"}, 0, 0);
    clock.advance(29s);
    drop_files_on_workspace(harness.app, "editor-1", {"/tmp/young.png"}, 0, 0);
    EXPECT_EQ(parked(), 2u) << "a younger drop stays";
    // The old drop is now exactly 30 seconds old. Taking would still accept it at that age, but a
    // new drop sweeps it. The young one, 1 second old, is replaced because the newer drop is on
    // its own window, which leaves one.
    clock.advance(1s);
    drop_files_on_workspace(harness.app, "editor-1", {"/tmp/newer.png"}, 0, 0);
    EXPECT_EQ(parked(), 1u) << "the drop 30 s old is swept";
    EXPECT_EQ(take("editor-2", "x").error().message, "No files were dropped");
}

} // namespace
} // namespace kesmo::app
