// The term rollover and the server's backup on SQLite, against floors measured in the same run.
//
// BM_Rollover: the demo county (1,620 students) moved from 2024/2025 上 to 下 as the page drives it:
// "open_sys_xqxx" op 3, the eleven steps of every school (each its own transaction with the rights
// gate, the held-writes guard, the run's checks, its progress row and change-log row) and op 31.
// Floor BM_PlainSqlRollover: the writes those steps require as plain SQL, one transaction per
// school and step: the grades and classes copied into the next term, the seven per-term copies
// (made once, the school's rows replaced; the school's record, grades and classes in one of them),
// a progress row and a log row each.
//
// BM_OnlineBackup: "open_sys_backup" op 6 of the demo county's database into the backup folder,
// against two floors timed in turn with it: the same database file copied whole (QFile::copy)
// while nothing writes, and that copy flushed to the disk (fsync), as the backup is before it
// replaces anything.
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/admin/Admin.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"
#include "protocol/Admin.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <memory>

#include <unistd.h>

namespace {

using namespace server;
namespace xq = protocol::open_sys_xqxx;
namespace bk = protocol::open_sys_backup;

const QString kFrom = QStringLiteral("2024/2025"), kFromTerm = QStringLiteral("上"), kToTerm = QStringLiteral("下");

// The demo county with its pending status changes decided, so that every school is ready.
void Ready(Store& db)
{
    db.Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = '33330000' WHERE SPLXM NOT LIKE '%2%'"));
}

struct County : bench::DemoCounty {
    QStringList schools;
    County() : DemoCounty(Ready, demo::kBureauAdmin)
    {
        for (const QVariantList& r : db->Rows(QStringLiteral("SELECT XXDM FROM XX_XX WHERE JYJSXM = ? ORDER BY XXDM"),
                                              {QLatin1String(demo::kCounty)}))
            schools << r[0].toString();
    }
    QVariantList Params(int op, const QString& school = QString()) const
    {
        return {op, session.UserKind, session.UserId, session.SXM, kFrom, kFromTerm, kFrom, kToTerm, school};
    }
};

std::unique_ptr<County> FreshCounty() { return std::make_unique<County>(); }

QString Term(Store& db)
{
    return db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'DQXQ'")).toString();
}

// The county moved on by "open_sys_xqxx" as the page runs it: prepare, every school's steps, save.
void Rollover(County& c)
{
    const QString proc = QLatin1String(xq::Proc.Name);
    c.registry.Call(*c.db, c.session, proc, c.Params(xq::Prepare));
    for (const QString& school : c.schools)
        for (int op = xq::FirstStep; op <= xq::LastStep; ++op)
            c.registry.Call(*c.db, c.session, proc, c.Params(op, school));
    c.registry.Call(*c.db, c.session, proc, c.Params(xq::Save));
}

// The floor: the steps' writes as plain SQL, one transaction per school and step.
void PlainRollover(County& c)
{
    // The seven backup steps, each its tables.
    static const QList<QStringList> kBackups{{QStringLiteral("XS_KCXX")},
                                             {QStringLiteral("XS_SZ")},
                                             {QStringLiteral("XS_CJ")},
                                             {QStringLiteral("SYS_RIGHT_CLASS")},
                                             {QStringLiteral("SYS_RIGHT_CJ")},
                                             {QStringLiteral("XX_XX"), QStringLiteral("XX_NJ"), QStringLiteral("XX_BJ")},
                                             {QStringLiteral("XS_JBXX")}};
    Store& db = *c.db;
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const auto done = [&](const QString& school, int step) {
        db.Exec(QStringLiteral("INSERT INTO SYS_XQXX_STEP (RUN_ID, XXDM, STEP, SL, WCSJ) VALUES (1, ?, ?, 0, ?)"), {school, step, now});
        db.Exec(QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES ('SYS_XQXX_STEP', ?, 'I', "
                               "'STEP', NULL, ?, ?, ?, ?, ?)")
                    .arg(QLatin1String(kChangeLogTable)),
                {school, step, c.session.UserId, c.session.LoginName, now, c.session.PeerAddress});
    };
    for (const QStringList& step : kBackups)
        for (const QString& t : step)
            db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1_20241 AS SELECT * FROM %1 WHERE 1 = 0").arg(t));
    for (const QString& school : c.schools) {
        const QString guid = QStringLiteral("lower(hex(randomblob(16)))");
        int step = 0;
        for (const char* table : {"XX_NJ", "XX_BJ"}) {
            Transaction tx(db);
            const QStringList columns = db.TableColumns(QLatin1String(table));
            QStringList select;
            for (const QString& col : columns)
                select << (col.compare(QLatin1String("GUID_ID"), Qt::CaseInsensitive) == 0 ? guid
                           : col.compare(QLatin1String("XQ"), Qt::CaseInsensitive) == 0    ? QStringLiteral("'下'")
                                                                                           : col);
            db.Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE XXDM = ? AND XN = ? AND XQ = ?")
                        .arg(QLatin1String(table), columns.join(QLatin1Char(',')), select.join(QLatin1Char(','))),
                    {school, kFrom, kFromTerm});
            done(school, ++step);
            tx.Commit();
        }
        for (const QStringList& tables : kBackups) {
            Transaction tx(db);
            for (const QString& t : tables) {
                const bool term = t == QLatin1String("XS_CJ") || t == QLatin1String("XS_SZ") || t == QLatin1String("XX_NJ")
                                  || t == QLatin1String("XX_BJ");
                const QString where =
                    t.startsWith(QLatin1String("SYS_RIGHT"))
                        ? QStringLiteral("BJBH IN (SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND XN = '2024/2025' AND XQ = '上')")
                    : t == QLatin1String("XS_SZ") ? QStringLiteral("XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ?)")
                                                  : QStringLiteral("XXDM = ?");
                const QString filter = where + (term ? QStringLiteral(" AND XN = '2024/2025' AND XQ = '上'") : QString());
                db.Exec(QStringLiteral("DELETE FROM %1_20241 WHERE %2").arg(t, filter), {school});
                db.Exec(QStringLiteral("INSERT INTO %1_20241 SELECT * FROM %1 WHERE %2").arg(t, filter), {school});
            }
            done(school, ++step);
            tx.Commit();
        }
        for (int rest = step + 1; rest <= 11; ++rest) {
            Transaction tx(db);
            done(school, rest);
            tx.Commit();
        }
    }
    Transaction tx(db);
    db.Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = '下' WHERE CONFIG_KEY = 'DQXQ'"));
    tx.Commit();
}

void BM_Rollover(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty, [](std::unique_ptr<County>& c) { Rollover(*c); },
        [&](std::unique_ptr<County>& c) {
            if (Term(*c->db) != kToTerm)
                state.SkipWithError("the county did not move");
        });
}

void BM_PlainSqlRollover(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty, [](std::unique_ptr<County>& c) { PlainRollover(*c); },
        [&](std::unique_ptr<County>& c) {
            if (Term(*c->db) != kToTerm)
                state.SkipWithError("the floor did not move the county");
        });
}

// The rollover and its floor in the same iterations, each on a fresh copy of its own: the ratio
// is the figure.
void BM_RolloverAgainstFloorInTurn(benchmark::State& state)
{
    bench::RunInTurnOnFresh<County>(
        state, Rollover, [](County&, County&) {}, PlainRollover,
        [&](County& measured, County& floor) {
            if (Term(*measured.db) != kToTerm || Term(*floor.db) != kToTerm)
                state.SkipWithError("the county did not move");
        });
}

void CopyFile(County& c, const QString& name, bool durable)
{
    const QString copy = c.dir.filePath(name);
    QFile::copy(c.db->Description(), copy);
    if (durable) {
        QFile written(copy);
        if (written.open(QIODevice::ReadWrite))
            ::fsync(written.handle());
    }
}

// The backup and its two floors timed in turn on the same fresh county, so that a busy machine
// slows all three alike; the time is the backup's, the counters the floors' and the ratios.
void BM_OnlineBackup(benchmark::State& state)
{
    double backup = 0, copy = 0, durable = 0;
    const auto seconds = [](auto&& pass) {
        const auto t0 = std::chrono::steady_clock::now();
        pass();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        const auto c = FreshCounty();
        const double pass = seconds([&] {
            c->registry.Call(*c->db, c->session, QLatin1String(bk::Proc.Name),
                             {int(bk::Backup), c->session.UserKind, c->session.UserId, c->session.SXM, QString(), QStringLiteral("bench.bak"),
                              QStringLiteral("jyjadmin"), QString()});
        });
        backup += pass;
        // The backup's history row goes into the file first, untimed: the copies take the whole
        // database from the file alone.
        c->db->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // The floors take turns going first: the one right after the backup meets its writeback.
        const bool plainFirst = state.iterations() % 2 == 0;
        for (const bool durableCopy : {!plainFirst, plainFirst}) {
            const double t = seconds([&] { CopyFile(*c, durableCopy ? QStringLiteral("durable.db") : QStringLiteral("copy.db"), durableCopy); });
            (durableCopy ? durable : copy) += t;
        }
        state.SetIterationTime(pass);
        const QFileInfo file(procs::admin::BackupFolder(*c->db) + QStringLiteral("/bench.bak"));
        state.counters["MB"] = double(file.size()) / 1048576.0;
        if (!file.exists() || !QFileInfo::exists(c->dir.filePath(QStringLiteral("durable.db"))))
            state.SkipWithError("no backup or copy");
    }
    const double n = double(state.iterations());
    state.counters["copy_ms"] = copy * 1000 / n;
    state.counters["durable_copy_ms"] = durable * 1000 / n;
    state.counters["ratio"] = backup / copy;
    state.counters["durable_ratio"] = backup / durable;
}

BENCHMARK(BM_Rollover)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSqlRollover)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RolloverAgainstFloorInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OnlineBackup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
