#pragma once
// The benchmarks' shared measuring loops.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace bench {

// The calling thread's processor time in seconds: on a machine shared with builds the wall time
// of a pass holds the time it waited for a core, and in-process servers work on threads of their
// own.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A measured pass and its floor timed in turn within each iteration, so that a busy machine slows
// both alike: the benchmark's time is the measured pass's; the counters give the floor's time of
// the same iterations ("floor_ms") and the ratio of the two.
// `reset`, untimed after each of the two passes, takes out what the pass wrote, so that both write
// the same rows anew into the same store.
template <class Measured, class Floor, class Reset>
void RunInTurn(benchmark::State& state, Measured&& measured, Floor&& floor, Reset&& reset)
{
    double measuredSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        measured();
        const auto t1 = std::chrono::steady_clock::now();
        reset();
        const auto tFloor = std::chrono::steady_clock::now();
        floor();
        const auto t2 = std::chrono::steady_clock::now();
        reset();
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        measuredSeconds += pass;
        floorSeconds += std::chrono::duration<double>(t2 - tFloor).count();
        state.SetIterationTime(pass);
    }
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.counters["ratio"] = measuredSeconds / floorSeconds;
}

template <class Measured, class Floor>
void RunInTurn(benchmark::State& state, Measured&& measured, Floor&& floor)
{
    RunInTurn(state, measured, floor, [] {});
}

// A measured pass and its floor each on a fresh fixture of its own (copies of a county, made
// untimed), timed in turn within each iteration as RunInTurn does; the benchmark runs on manual
// time, the measured pass's. `handOver(measured, floor)`, untimed between the two, takes from the
// measured pass's fixture what the floor must write alike; `check(measured, floor)` compares the
// two afterwards.
template <class Fixture, class Measured, class HandOver, class Floor, class Check>
void RunInTurnOnFresh(benchmark::State& state, Measured&& measured, HandOver&& handOver, Floor&& floor, Check&& check)
{
    double measuredSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        auto a = std::make_unique<Fixture>();
        auto b = std::make_unique<Fixture>();
        const auto t0 = std::chrono::steady_clock::now();
        measured(*a);
        const auto t1 = std::chrono::steady_clock::now();
        handOver(*a, *b);
        const auto tFloor = std::chrono::steady_clock::now();
        floor(*b);
        const auto t2 = std::chrono::steady_clock::now();
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        measuredSeconds += pass;
        floorSeconds += std::chrono::duration<double>(t2 - tFloor).count();
        state.SetIterationTime(pass);
        check(*a, *b);
    }
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.counters["ratio"] = measuredSeconds / floorSeconds;
}

// Each iteration times `measured` alone on what `make` prepares for it (a fresh copy of a county,
// a renewed sheet); preparing, `check` afterwards and letting the prepared go are untimed, since
// copying a database would swamp what is measured.
template <class Make, class Measured, class Check>
void RunOnFresh(benchmark::State& state, Make&& make, Measured&& measured, Check&& check)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto fixture = make();
            state.ResumeTiming();
            measured(fixture);
            state.PauseTiming();
            check(fixture);
        }
        state.ResumeTiming();
    }
}

} // namespace bench
