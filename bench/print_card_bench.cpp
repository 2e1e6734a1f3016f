// Printing the information card of 1,000 students: the print routine asks the server for the
// template, then "pub_open_print" once per student through the server data module and the record
// server's library in-process over the demo county (SQLite, no sockets), appends the answers and
// prepares the report. The floor prepares the same pages from a ready packet of the same rows
// with the bare engine. The target: the whole run under 2 s; the ratio to the floor is recorded.
#include "bench/BenchMain.h"
#include "bench/InTurn.h"
#include "bench/WireServer.h"
#include "shell/tests/pick_fixture.h"

#include "core/MBDM.h"
#include "core/forms/ProgressFrm.h"
#include "exchange/PrintData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/PrintReportFrm.h"
#include "server/core/Store.h"
#include "server/host/DemoTemplates.h"

#include <QApplication>

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kStudents = 1000;
constexpr int kKind = 1; // 学生基本信息

int Prepare(const QList<TClientDataSet*>& sets, const QString& file);

class Printing : public PickTest {
public:
    TClientDataSet selection;
    QByteArray readyPacket;   // the rows the print collects, for the floor
    QString templateFile;
    int pages = 0;         // pages of the first print
    double firstPrintMs = 0; // the first print, the template not yet in the client's cache
    std::unique_ptr<bench::WireServer> wire;

    server::Store& Db() { return wire ? wire->Db() : gateway->Db(); }
    void TestBody() override {}
    void Start()
    {
        SetUp();
        server::WriteDemoTemplates(dir.filePath(QStringLiteral("server_files")));
        CreateProgressForms();
        SignIn(server::demo::kBureauAdmin);
        wire = bench::MoveToWireIfAsked(*RemoteServerDataModule, dir.filePath(QStringLiteral("server.db")),
                                        QLatin1String(server::demo::kBureauAdmin), PickDemoPassword());
        if (wire)
            gateway = nullptr;
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
        selection.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
        selection.FieldDefs().Add(QStringLiteral("XH"), ftString, 20);
        selection.FieldDefs().Add(QStringLiteral("XM"), ftString, 30);
        selection.CreateDataSet();
        const QList<QVariantList> rows = Db().Rows(
            QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE XSZT = '01' ORDER BY XXDM, BJBH, BNBH LIMIT %1").arg(kStudents));
        for (const QVariantList& r : rows) {
            selection.Append();
            selection.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
            selection.FieldByName(QStringLiteral("XH"))->SetAsString(r.value(0).toString());
            selection.FieldByName(QStringLiteral("XM"))->SetAsString(r.value(1).toString());
            selection.Post();
        }
        selection.MergeChangeLog();
        // The first print, timed whole (the template comes from the server into the empty cache),
        // also records what the floor needs: the template file and the collected rows.
        SetPrintReportHook([this](const TPrintRun& run) {
            templateFile = FetchReportTemplate(run.TemplateName);
            readyPacket = run.DataSets.value(0)->Data();
            pages = Prepare(run.DataSets, templateFile);
        });
        QElapsedTimer clock;
        clock.start();
        Print();
        firstPrintMs = double(clock.nsecsElapsed()) / 1e6;
    }
    void Print()
    {
        PrintStudentCard(selection, kKind, QStringLiteral("%"), QStringLiteral("否"), QString(), QString(), QString(),
                         SysInfo.XN, SysInfo.XQ, QStringLiteral("否"), QStringLiteral("否"), QStringLiteral("否"));
    }
};

Printing& Fixture() { return bench::Started<Printing>(); }

// Prepares the report as the preview would, without showing it.
int Prepare(const QList<TClientDataSet*>& sets, const QString& file)
{
    TPrintReportForm form;
    form.DataSets().Assign(sets);
    form.SetupLinks(sets, kKind, {});
    form.LoadTemplate(file);
    form.PrepareReport();
    return form.Prepared().PageCount();
}

// The whole print: template request, 1,000 calls, appends, the template from the cache, preparing.
int PrintPass(Printing& p)
{
    int pages = 0;
    SetPrintReportHook([&](const TPrintRun& run) { pages = Prepare(run.DataSets, FetchReportTemplate(run.TemplateName)); });
    p.Print();
    return pages;
}

int FloorPass(Printing& p)
{
    TClientDataSet rows;
    rows.SetData(p.readyPacket);
    return Prepare({&rows}, p.templateFile);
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
