// Saving the status-change page of the general settings on SQLite: its 19 keys, one
// "pub_save_sys_Config" call each as the dialog sends them (rights gate, the key and its value's
// form checked, the old value read, the value written and its change-log row, one transaction a
// call), every value changed so that every call writes.
//
// The floor, in turn with it: per key in its own transaction, as plain prepared SQL, the old
// value read, the upsert and its change-log row.
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>

#include <ctime>

namespace {

using namespace server;

// The page's keys: the fifteen kinds, the three sick-leave fields and the approval switch.
const QStringList& PageKeys()
{
    static const QStringList keys{
        QStringLiteral("休学"), QStringLiteral("退学"), QStringLiteral("死亡"), QStringLiteral("其它减少"), QStringLiteral("转往县区内"),
        QStringLiteral("转往省内"), QStringLiteral("转往省外"), QStringLiteral("复学"), QStringLiteral("其它增加"),
        QStringLiteral("县区内转入"), QStringLiteral("省内转入"), QStringLiteral("省外转入"), QStringLiteral("换班(文理分班)"),
        QStringLiteral("留级"), QStringLiteral("跳级"), QStringLiteral("SF_INPUT_XX_BXBZ"), QStringLiteral("SF_INPUT_XX_BXJYYY"),
        QStringLiteral("SF_INPUT_XX_BXBS"), QStringLiteral("YD_RIGHT_JYJ_SP_ZXX")};
    return keys;
}

void BM_SaveStatusChangePage(benchmark::State& state)
{
    double measuredCpu = 0, floorCpu = 0;
    static const bench::DemoCountyFile file;
    bench::DemoCounty county(file.Path());
    Store& db = *county.db;
    const SessionContext bureau = bench::DemoSession(db, demo::kBureauAdmin);
    const QString yes = QStringLiteral("是"), no = QStringLiteral("否");
    bool flip = false;
    QSqlQuery read = db.Prepare(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"));
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?"));
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES ('SYS_CONFIG', ?, 'U', 'CONFIG_VALUE', ?, ?, ?, ?, ?, ?)"));
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    bench::RunInTurn(
        state,
        [&] {
            const double t0 = bench::ThreadCpuSeconds();
            flip = !flip;
            for (const QString& key : PageKeys())
                county.registry.Call(db, bureau, QStringLiteral("pub_save_sys_Config"), {key, flip ? no : yes}, CallKind::Exec);
            measuredCpu += bench::ThreadCpuSeconds() - t0;
        },
        [&] {
            const double t0 = bench::ThreadCpuSeconds();
            flip = !flip;
            for (const QString& key : PageKeys()) {
                Transaction tx(db);
                db.Run(read, {key});
                const QVariant old = read.next() ? read.value(0) : QVariant();
                read.finish();
                const QString value = flip ? no : yes;
                if (old.isValid())
                    db.Run(update, {value, key});
                else
                    db.Run(insert, {key, value});
                db.Run(log, {key, old, value, bureau.UserId, bureau.FullName, now, bureau.PeerAddress});
                tx.Commit();
            }
            floorCpu += bench::ThreadCpuSeconds() - t0;
        });
    state.counters["keys"] = double(PageKeys().size());
    state.counters["cpu_ms"] = measuredCpu * 1000 / double(state.iterations());
    state.counters["floor_cpu_ms"] = floorCpu * 1000 / double(state.iterations());
    state.counters["cpu_ratio"] = measuredCpu / floorCpu;
}

BENCHMARK(BM_SaveStatusChangePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
