#pragma once

// A baseline timed beside every iteration of a benchmark: one run of it
// follows each iteration, outside the benchmark's own time. A ratio to a
// baseline timed once per process swings with the machine's load; one timed
// in turn with the measured work holds while the load changes.
//
//   bench::AlternatingBaseline parse = bench::full_parse_baseline(text);
//   for (auto _ : parse.around(state)) { ... }
//   state.counters["vs_full_parse"] = measured_mean / parse.mean_seconds();

#include <chrono>
#include <ctime>
#include <functional>
#include <utility>

#include <benchmark/benchmark.h>

namespace kesmo::bench {

class AlternatingBaseline {
public:
    explicit AlternatingBaseline(std::function<void()> run) : m_run(std::move(run)) {}

    // Runs the baseline once, outside the benchmark's time.
    void run(benchmark::State& state) {
        state.PauseTiming();
        measure();
        state.ResumeTiming();
    }

    // The state's iterations, each followed by one run of the baseline.
    class Loop {
    public:
        class Iterator {
        public:
            Iterator(benchmark::State::StateIterator inner, AlternatingBaseline* owner,
                     benchmark::State* state)
                : m_inner(inner), m_owner(owner), m_state(state) {}
            auto operator*() const { return *m_inner; }
            Iterator& operator++() {
                m_owner->run(*m_state);
                ++m_inner;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_inner != other.m_inner; }

        private:
            benchmark::State::StateIterator m_inner;
            AlternatingBaseline* m_owner;
            benchmark::State* m_state;
        };

        Iterator begin() { return {m_state->begin(), m_owner, m_state}; }
        Iterator end() { return {m_state->end(), m_owner, m_state}; }

    private:
        friend class AlternatingBaseline;
        Loop(AlternatingBaseline* owner, benchmark::State* state)
            : m_owner(owner), m_state(state) {}
        AlternatingBaseline* m_owner;
        benchmark::State* m_state;
    };

    [[nodiscard]] Loop around(benchmark::State& state) { return Loop(this, &state); }

    // The mean of the runs so far; one run is made first when there was none.
    [[nodiscard]] double mean_seconds() {
        if (m_runs == 0)
            measure();
        return m_spent.count() / static_cast<double>(m_runs);
    }
    // The same in processor seconds of this thread, which other work on a
    // busy machine disturbs far less than the wall clock.
    [[nodiscard]] double mean_thread_seconds() {
        if (m_runs == 0)
            measure();
        return m_thread_spent / static_cast<double>(m_runs);
    }

    [[nodiscard]] static double thread_seconds() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

private:
    void measure() {
        const double thread_start = thread_seconds();
        const auto start = std::chrono::steady_clock::now();
        m_run();
        m_spent += std::chrono::steady_clock::now() - start;
        m_thread_spent += thread_seconds() - thread_start;
        ++m_runs;
    }

    std::function<void()> m_run;
    std::chrono::duration<double> m_spent{};
    double m_thread_spent = 0;
    long m_runs = 0;
};

} // namespace kesmo::bench
