// The runtime's stop watches: told once as stop begins, before the tasks
// are joined; a watch that ended is not told, one added later at once.

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <kesmo/app/state/app.hpp>

namespace {

using kesmo::app::Runtime;
using kesmo::app::StopWatch;

TEST(RuntimeStop, TellsTheLiveWatchesOnceBeforeItJoinsTheTasks) {
    Runtime runtime(1, 1);
    int ended_told = 0;
    {
        const StopWatch ended = runtime.watch_stop([&] { ++ended_told; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
    int told = 0;
    const StopWatch live = runtime.watch_stop([&] {
        std::lock_guard lock(mutex);
        woken = true;
        ++told;
        changed.notify_all();
    });
    bool task_woke = false;
    // The task waits for the watch alone: stop returns only if it is told
    // before the pools are joined.
    runtime.spawn_blocking([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return woken; });
        task_woke = true;
    });
    runtime.stop();
    EXPECT_TRUE(task_woke);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ended_told, 0);

    int late = 0;
    {
        const StopWatch after = runtime.watch_stop([&] { ++late; });
        EXPECT_EQ(late, 1);
    }
    runtime.stop();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(late, 1);
}

} // namespace
