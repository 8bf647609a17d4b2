// The document windows taking turns in one frame, on the headless platform
// with a clock that holds the fade's sleeper until the test lets it go.

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <kesmo/app/documents/active_frame.hpp>
#include <kesmo/app/state/states.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

// A window of that label, with everything else as built by default.
WindowSpec labelled(const std::string& label) {
    WindowSpec spec;
    spec.label = label;
    return spec;
}

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

// Sleepers wait until released; the time moves by what they slept.
class GateClock final : public Clock {
public:
    // Reads the time without taking the mutex, which is why the time is atomic.
    [[nodiscard]] Duration now() const override { return Duration(m_now.load()); }
    void sleep_for(Duration duration) override {
        std::unique_lock lock(m_mutex);
        // The sleeper is counted and announced before it waits, so a test blocked in has_sleeper
        // wakes up.
        ++m_sleeping;
        m_changed.notify_all();
        // A release is counted, not just signalled, so one given before the sleeper arrives is not
        // lost.
        m_changed.wait(lock, [&] { return m_open || m_released > 0; });
        // A release lets one sleeper through and is used up by it; an open gate uses up none.
        if (!m_open)
            --m_released;
        --m_sleeping;
        // Time moves only once the sleeper has passed, by the whole duration at once.
        m_now += duration.count();
    }
    [[nodiscard]] bool has_sleeper() {
        std::unique_lock lock(m_mutex);
        // Gives false after 20 seconds, so a fade that never starts fails the test instead of
        // hanging it.
        return m_changed.wait_for(lock, 20s, [&] { return m_sleeping > 0; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        ++m_released;
        // Sleepers and has_sleeper wait on the same condition, so waking only one thread could
        // pick the wrong one.
        m_changed.notify_all();
    }
    // Every sleeper from now on passes.
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::atomic<Duration::rep> m_now{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_sleeping = 0;
    int m_released = 0;
    bool m_open = false;
};

class Frames : public ::testing::Test {
protected:
    // A fade still waiting ends before the application goes.
    ~Frames() override {
        // The gate has to open first: stopping the runtime waits for the fade's thread, which
        // could still be held in the clock.
        clock.open();
        harness.runtime.stop();
    }

    // Only labels beginning with "editor-" are registered as document windows, so "shell" exists
    // on the platform without being a document.
    void window(const std::string& label, bool visible, PhysicalBounds bounds = {}) {
        WindowSpec spec;
        spec.label = label;
        spec.visible = visible;
        ASSERT_TRUE(platform.build_window(spec));
        platform.set_window_geometry(label, bounds, 1);
        if (label.starts_with("editor-"))
            register_document_window(app, label);
    }
    // Writes the active label directly, without showing or hiding a window, starting a fade or
    // recording an activation.
    void active(const std::string& label) {
        *lock_shared(app.states.get<ActiveFrame>().shared) = label;
    }
    // A copy of the state at this moment; later changes need another call.
    HeadlessPlatform::WindowState state(const std::string& label) {
        return *platform.window(label);
    }

    // The clock is declared before the harness that points to it, so it is destroyed after it. The
    // two references below look into the harness and must follow it.
    GateClock clock;
    AppHarness harness{true, &clock};
    HeadlessPlatform& platform = harness.platform;
    App& app = harness.app;
};

TEST_F(Frames, TheFirstDocumentTakesTheWelcomeWindowsPlaceAndFadesIn) {
    window("shell", true, {100, 80, 1100, 720});
    platform.set_window_frame("shell", 30, 0);
    window("editor-1", false, {0, 0, 1280, 800});
    platform.set_window_frame("editor-1", 30, 0);
    ASSERT_TRUE(set_active_frame(app, "editor-1"));

    // The fade is held by the clock, so this halfway state stays put while it is checked. The new
    // window has given up its own 1280 by 800 at 0, 0 for the shell's 1100 by 720 at 100, 80.
    const auto shown = state("editor-1");
    EXPECT_TRUE(shown.visible);
    EXPECT_TRUE(shown.focused);
    EXPECT_EQ(shown.opacity, 0.0);
    EXPECT_EQ(shown.bounds.x, 100);
    EXPECT_EQ(shown.bounds.y, 80);
    EXPECT_EQ(shown.bounds.width, 1100u);
    EXPECT_EQ(shown.bounds.height, 720u);
    EXPECT_TRUE(state("shell").visible) << "hidden only once the new frame is opaque";
    EXPECT_EQ(*lock_shared(app.states.get<DocumentOrder>().activation),
              std::vector<std::string>{"editor-1"});

    ASSERT_TRUE(clock.has_sleeper());
    clock.release();
    // The fade ends on another thread, so the result is polled for. Once the shell is hidden the
    // opacity must already be 1, which fixes the order of the two steps.
    EXPECT_TRUE(eventually([&] { return !state("shell").visible; }));
    EXPECT_EQ(state("editor-1").opacity, 1.0);
    // A single release was enough for the full time, so the fade sleeps once, for 120 ms.
    EXPECT_EQ(clock.now(), Clock::Duration(120ms));
}

TEST_F(Frames, ASwitchBackBeforeTheFadeEndsKeepsTheFirstWindow) {
    window("editor-1", true, {10, 10, 800, 600});
    window("editor-2", false);
    active("editor-1");
    ASSERT_TRUE(set_active_frame(app, "editor-2"));
    ASSERT_TRUE(clock.has_sleeper());
    // Back at once: the second window was shown already, so it goes now.
    ASSERT_TRUE(set_active_frame(app, "editor-1"));
    EXPECT_FALSE(state("editor-2").visible);
    // The first switch's fade wakes only now, when its task of hiding the first window is out of
    // date. Stopping the runtime lets it finish, so a wrong hide would show in the checks.
    clock.release();
    harness.runtime.stop(); // the fade's thread has ended
    EXPECT_TRUE(state("editor-1").visible);
    EXPECT_TRUE(state("editor-1").focused);
    // The window activated last stands first.
    EXPECT_EQ(*lock_shared(app.states.get<DocumentOrder>().activation),
              (std::vector<std::string>{"editor-1", "editor-2"}));
}

TEST_F(Frames, FullScreenIsHandedOverWithNothingCopied) {
    window("editor-1", true, {0, 0, 1920, 1080});
    ASSERT_TRUE(platform.set_fullscreen("editor-1", true));
    window("editor-2", false, {10, 20, 500, 400});
    active("editor-1");
    ASSERT_TRUE(set_active_frame(app, "editor-2"));
    const auto shown = state("editor-2");
    EXPECT_TRUE(shown.fullscreen);
    EXPECT_TRUE(shown.visible);
    // The window keeps its own place and size, not the 1920 by 1080 of the one before.
    EXPECT_EQ(shown.bounds.x, 10);
    EXPECT_EQ(shown.bounds.width, 500u);
    // No opacity was ever set, which is different from the 0.0 a fade begins with.
    EXPECT_FALSE(shown.opacity) << "no fade";
    EXPECT_FALSE(state("editor-1").fullscreen);
    EXPECT_FALSE(state("editor-1").visible);
}

TEST_F(Frames, ActivatingTheActiveFrameOnlyShowsAndFocusesIt) {
    window("editor-1", true, {10, 10, 800, 600});
    active("editor-1");
    ASSERT_TRUE(platform.minimize("editor-1"));
    ASSERT_TRUE(set_active_frame(app, "editor-1"));
    const auto shown = state("editor-1");
    EXPECT_FALSE(shown.minimized);
    EXPECT_TRUE(shown.focused);
    EXPECT_FALSE(shown.opacity);
    EXPECT_EQ(shown.bounds.width, 800u);
}

TEST_F(Frames, APreviousWindowThatIsMinimisedOrCannotBeAskedLeavesTheWindowAlone) {
    window("editor-1", true, {10, 20, 800, 600});
    window("editor-2", true, {300, 200, 640, 480});
    ASSERT_TRUE(platform.minimize("editor-1"));
    // A minimised window has no place worth taking, and leaving the other where it was still
    // counts as success.
    ASSERT_TRUE(match_window_frame(app, "editor-1", "editor-2"));
    EXPECT_EQ(state("editor-2").bounds.x, 300);
    EXPECT_EQ(state("editor-2").bounds.width, 640u);

    ASSERT_TRUE(platform.unminimize("editor-1"));
    platform.fail_window_calls("no display");
    EXPECT_TRUE(match_window_frame(app, "editor-1", "editor-2"));
    // The calls work again before the last match, which shows that the failure alone had kept the
    // window in place.
    platform.fail_window_calls(std::nullopt);
    EXPECT_EQ(state("editor-2").bounds.x, 300);
    EXPECT_EQ(state("editor-2").bounds.width, 640u);

    // Asked, it takes the previous window's place.
    ASSERT_TRUE(match_window_frame(app, "editor-1", "editor-2"));
    EXPECT_EQ(state("editor-2").bounds.x, 10);
    EXPECT_EQ(state("editor-2").bounds.width, 800u);
}

TEST_F(Frames, TheFrameAfterACloseAndTheLatestWindowOfADocument) {
    window("shell", false);
    window("editor-1", true);
    window("editor-2", false); // a symbol of editor-1
    lock_shared(app.states.get<Relations>().shared)
        ->emplace("editor-2", RelationEntry{1, 5, "editor-1"});
    ASSERT_TRUE(set_active_frame(app, "editor-1"));
    ASSERT_TRUE(set_active_frame(app, "editor-2"));
    // The window activated last is a symbol of this document and so counts as its latest. A label
    // with no such entry comes back unchanged.
    EXPECT_EQ(latest_document_window(app, "editor-1"), "editor-2");
    EXPECT_EQ(latest_document_window(app, "editor-9"), "editor-9");
    // Only a symbol's window is left: the shell.
    EXPECT_EQ(frame_after_document_close(app, "editor-1"), "shell");

    window("editor-3", true);
    // The symbol may be chosen here, since it belongs to another document than the closing one.
    // The next line picks "editor-3" although it was never activated.
    EXPECT_EQ(frame_after_document_close(app, "editor-3"), "editor-2");
    EXPECT_EQ(frame_after_document_close(app, "editor-1"), "editor-3");
    // A tab whose window is gone is passed over.
    ASSERT_TRUE(platform.destroy("editor-3"));
    EXPECT_EQ(frame_after_document_close(app, "editor-9"), "editor-2");
    ASSERT_TRUE(platform.destroy("shell"));
    // The symbol goes with its document, and both the other document and the shell are gone, so
    // nothing is left to show.
    EXPECT_EQ(frame_after_document_close(app, "editor-1"), std::nullopt);
}

TEST_F(Frames, TheFrontWindowSkipsOpenDialogsAndHiddenWindows) {
    window("shell", false);
    window("editor-1", true);
    window("editor-2", true);
    window("editor-3", false);
    ASSERT_TRUE(platform.focus("editor-1"));
    active("editor-1");
    EXPECT_EQ(front_frame_window(app), "editor-1");
    platform.set_dialog_open("editor-1", true);
    EXPECT_EQ(front_frame_window(app), "editor-2") << "the last tab shown";
    ASSERT_TRUE(platform.hide("editor-2"));
    // The first window has a dialog open and all the others are hidden, the shell included.
    EXPECT_EQ(front_frame_window(app), std::nullopt);
    ASSERT_TRUE(platform.show("shell"));
    active("shell");
    EXPECT_EQ(front_frame_window(app), "shell");
}

TEST_F(Frames, TouchingAnUnregisteredWindowChangesNothing) {
    window("editor-1", true);
    ASSERT_TRUE(set_active_frame(app, "editor-1"));
    // Built on the platform directly, because the fixture's helper would register it. Activating
    // it still succeeds but leaves no trace in the order.
    ASSERT_TRUE(platform.build_window(labelled("editor-7")));
    ASSERT_TRUE(set_active_frame(app, "editor-7"));
    EXPECT_EQ(*lock_shared(app.states.get<DocumentOrder>().activation),
              std::vector<std::string>{"editor-1"});
}

} // namespace
} // namespace kesmo::app
