#pragma once
// What every benchmark program shares: its main, and the fixture started once per process.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <functional>
#include <type_traits>

namespace bench {

// Runs the benchmarks the command line names inside a Qt application of type App; one with
// widgets draws offscreen unless a platform was chosen, so that no display is needed. atEnd, when
// given, lets go of what the benchmarks kept while the application still stands.
template <class App = QCoreApplication>
int RunBenchmarks(int argc, char** argv, const std::function<void()>& atEnd = {})
{
    if (!std::is_same_v<App, QCoreApplication> && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

// The fixture T started (T::Start) on first use and kept until the process ends: its in-process
// servers and pages serve every benchmark of the program.
template <class T>
T& Started()
{
    static T* fixture = [] {
        auto* f = new T;
        f->Start();
        return f;
    }();
    return *fixture;
}

} // namespace bench
