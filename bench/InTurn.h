#pragma once
// A measured pass and its floor timed in turn within each iteration, so that a busy machine slows
// both alike: the benchmark's time is the measured pass's; the counters give the floor's time of
// the same iterations ("floor_ms") and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

template <class Measured, class Floor>
void RunInTurn(benchmark::State& state, Measured&& measured, Floor&& floor)
{
    double measuredSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        measured();
        const auto t1 = std::chrono::steady_clock::now();
        floor();
        const auto t2 = std::chrono::steady_clock::now();
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        measuredSeconds += pass;
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(pass);
    }
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.counters["ratio"] = measuredSeconds / floorSeconds;
}

} // namespace bench
