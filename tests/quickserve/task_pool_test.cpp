// The worker pool: it grows when no thread is free and shrinks back to its
// resident threads when idle.

#include <latch>
#include <semaphore>

#include <gtest/gtest.h>

#include "support.hpp"
#include "task_pool.hpp"

namespace quickserve::test {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, GrowsForBlockedTasksAndShrinksWhenIdle) {
    auto threads_before = thread_count();
    {
        detail::TaskPool pool(4, 100ms);
        EXPECT_EQ(pool.thread_count(), 4u);
        // Six tasks that each hold their thread: two more threads start.
        std::counting_semaphore<> release(0);
        std::latch running(6);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(pool.spawn([&] {
                running.count_down();
                release.acquire();
            }));
        }
        running.wait();
        EXPECT_EQ(pool.thread_count(), 6u);
        release.release(6);
        // The two beyond the resident four end after their idle time-out.
        EXPECT_TRUE(eventually([&] { return pool.thread_count() == 4; }));
        EXPECT_TRUE(eventually([&] { return thread_count() == threads_before + 4; }));

        // Tasks given in a burst each get a thread of their own.
        std::latch burst(8);
        std::counting_semaphore<> hold(0);
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(pool.spawn([&] {
                burst.count_down();
                hold.acquire();
            }));
        }
        burst.wait(); // would hang if two tasks waited for one thread
        hold.release(8);
        pool.close();
        EXPECT_EQ(pool.thread_count(), 0u);
        EXPECT_FALSE(pool.spawn([] {}));
    }
    EXPECT_EQ(thread_count(), threads_before);
}

} // namespace
} // namespace quickserve::test
