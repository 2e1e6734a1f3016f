// Printing the information card of 1,000 students: the print routine asks the server for the
// template, then "pub_open_print" for each group of students through the server data module and the
// record server's library in-process over the demo county (SQLite, no sockets), appends the answers and
// prepares the report. The floor prepares the same pages from a ready packet of the same rows
// with the bare engine. The target: the whole run under 2 s; the ratio to the floor is recorded.
#include "bench/InTurn.h"
#include "bench/PrintCards.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kStudents = 1000;

bench::PrintCards::Run Cards()
{
    bench::PrintCards::Run run;
    run.Kind = 1; // 学生基本信息
    run.Students = QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE XSZT = '01' ORDER BY XXDM, BJBH, BNBH LIMIT %1").arg(kStudents);
    return run;
}

struct Printing : bench::PrintCards {
    Printing() : PrintCards(Cards()) {}
};

Printing& Fixture() { return bench::Started<Printing>(); }

int PrintPass(Printing& p) { return p.PrintPass(); }

// The floor: the same pages from a ready packet of the same rows.
int FloorPass(Printing& p)
{
    TClientDataSet rows;
    rows.SetData(p.readyPacket);
    return p.Prepare({&rows}, p.templateFile);
}

void BM_InformationCards1000(benchmark::State& state)
{
    Printing& p = Fixture();
    int pages = 0;
    for (auto _ : state)
        pages = PrintPass(p);
    state.counters["pages"] = pages;
    state.counters["students"] = p.selection.RecordCount();
}
BENCHMARK(BM_InformationCards1000)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_PrepareReadyPacket(benchmark::State& state)
{
    Printing& p = Fixture();
    int pages = 0;
    for (auto _ : state)
        pages = FloorPass(p);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrepareReadyPacket)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The print and its floor in turn.
void BM_PrintAgainstFloorInTurn(benchmark::State& state)
{
    Printing& p = Fixture();
    bool whole = true;
    bench::RunInTurn(
        state, [&] { whole = PrintPass(p) == p.pages && whole; }, [&] { whole = FloorPass(p) == p.pages && whole; });
    state.counters["target_s"] = 2.0;
    state.counters["first_print_ms"] = p.firstPrintMs;
    state.SetLabel(bench::RoadLabel());
    if (!whole || p.pages < kStudents)
        state.SkipWithError("a pass did not prepare a page for every student");
}
BENCHMARK(BM_PrintAgainstFloorInTurn)->Unit(benchmark::kMillisecond)->MinTime(6.0)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
