/*
 * Runs wait_until on a manually driven clock and compares its result, the clock's final reading
 * and the number of condition calls with a table of cases.
 */
#include <chrono>

#include <gtest/gtest.h>

#include <kesmo/app/state/wait_until.hpp>

namespace {

using namespace std::chrono_literals;
using kesmo::app::Clock;
using kesmo::app::ManualClock;
using kesmo::app::wait_until;

TEST(WaitUntil, ChecksFirstThenEveryStepUntilTheLimitHasPassed) {
    struct Row {
        const char* name;
        int ready_at_check; // 0: never
        bool held;
        // One step less than the checks: three checks, 20 ms apart, take 40 ms.
        Clock::Duration waited;
        int checks;
    };
    const Row rows[] = {
        {"ready at once", 1, true, 0ms, 1},
        {"ready at the third check", 3, true, 40ms, 3},
        // 100 ms is not more than the limit: one more check at 120 ms.
        {"never ready", 0, false, 120ms, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new clock for each row, since now() is compared directly with that row's total wait.
        ManualClock clock;
        int checks = 0;
        const bool held = wait_until(clock, 100ms, 20ms, [&] {
            // Counted before the comparison, so the first check is 1 and a row with 0 never
            // matches.
            ++checks;
            return checks == row.ready_at_check;
        });
        EXPECT_EQ(held, row.held);
        EXPECT_EQ(clock.now(), row.waited);
        EXPECT_EQ(checks, row.checks);
    }
}

} // namespace
