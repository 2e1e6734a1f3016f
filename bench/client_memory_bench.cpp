// The client's memory over a working day: the same 20 functions (the status change register's 17
// pages among them) opened one after another as the navigator opens them, each open a step of its
// own from the main loop (a zero timer), so the deletions a closed function's pages were given
// run before the next step, as they do between two clicks. It reports the process's resident
// memory (/proc/self/statm) and the heap the allocator holds for live objects after 1, 5 and 20
// rounds, and the pages and client datasets alive at the end. The target: growth after the first
// round under 2 MB.
#include "app/tests/function_rounds.h"
#include "bench/BenchMain.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

double ResidentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Of the resident memory, what is no file's: a file mapped (the in-process server maps its
// database, the program its libraries) counts in the resident size as it is read.
double AnonymousMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// What the allocator holds for live objects, against what the process keeps resident: growth of
// the second is the allocator's kept free memory when the first stays flat.
double HeapInUseMB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

class Client : public functionrounds::FunctionRounds {
public:
    QList<int> functions;

    void TestBody() override {}
    void Start()
    {
        SetUp();
        // The school's own functions, in the function tree's order.
        for (int id : FunctionRowIds())
            if (id < 600 && functions.size() < 20)
                functions << id;
    }
    // Each open is one step of the main loop.
    void Rounds(int rounds)
    {
        QEventLoop loop;
        QTimer step;
        int done = 0;
        const int total = rounds * int(functions.size());
        QObject::connect(&step, &QTimer::timeout, [&] {
            if (done == total) {
                loop.quit();
                return;
            }
            Open(functions[done % functions.size()]);
            ++done;
        });
        step.start(0);
        loop.exec();
        ReturnToLoop();
    }
    int Alive() { return LivePages(); }
};

void BM_ClientMemoryOverRounds(benchmark::State& state)
{
    Client& client = bench::Started<Client>();
    for (auto _ : state) {
        state.counters["rss_MB_start"] = ResidentMB();
        client.Rounds(1);
        const double first = ResidentMB();
        const double heapFirst = HeapInUseMB();
        const double anonFirst = AnonymousMB();
        client.Rounds(4);
        const double fifth = ResidentMB();
        const double heapFifth = HeapInUseMB();
        client.Rounds(15);
        const double twentieth = ResidentMB();
        state.counters["heap_MB_1"] = heapFirst;
        state.counters["heap_MB_5"] = heapFifth;
        state.counters["heap_MB_20"] = HeapInUseMB();
        state.counters["anon_MB_1"] = anonFirst;
        state.counters["anon_MB_20"] = AnonymousMB();
        state.counters["rss_MB_1"] = first;
        state.counters["rss_MB_5"] = fifth;
        state.counters["rss_MB_20"] = twentieth;
        state.counters["growth_MB_after_1"] = twentieth - first;
        state.counters["pages_alive"] = client.Alive();
        state.counters["datasets_alive"] = LiveClientDataSets();
        state.counters["functions"] = double(client.functions.size());
    }
}
BENCHMARK(BM_ClientMemoryOverRounds)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
