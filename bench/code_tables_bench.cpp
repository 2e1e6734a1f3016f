// Two of the bureau's administration jobs on SQLite, each timed in turn with its floor:
//   - BM_SaveTownships: 200 new townships saved as one change set of MB_XZ through the code
//     tables' guard (rights, the editors' row checks, the change log, the version moved once).
//     Floor: the same 200 INSERTs with their change-log rows (64 a statement, as the resolver
//     writes them) and one version bump as plain prepared SQL in one transaction.
//   - BM_BackupReport: one statistics report backed up for the county as the page does it:
//     the report's schools ("open_tj_index"), one "open_sys_jjfunc" backup call per school, the
//     closing call. Floor: the report's own counting once per school (stats::CountRow) and the
//     backup rows replaced by plain SQL.
#include "platform/dataset/ClientDataSet.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"
#include "server/procedures/statistics/Statistics.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlQuery>

namespace {

using namespace server;

constexpr int kTownships = 200;
const QStringList kTownColumns{"XZM", "XZSM", "PY", "CANM", "BS", "ISSEND", "LRR", "LRRQ"};

QVariantList TownValues(int i, const QDateTime& now)
{
    return {QString::number(100 + i), QStringLiteral("新乡镇%1").arg(i), QStringLiteral("XXZ"), QStringLiteral("1"),
            QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("管理员"), now};
}

QByteArray TownshipsDelta(const QDateTime& now)
{
    TClientDataSet cds;
    const QList<TFieldType> types{ftString, ftString, ftString, ftString, ftString, ftString, ftString, ftDateTime};
    const QList<int> sizes{3, 20, 6, 1, 1, 1, 30, 0};
    for (int c = 0; c < kTownColumns.size(); ++c)
        cds.FieldDefs().Add(kTownColumns[c], types[c], sizes[c]);
    cds.CreateDataSet();
    for (int i = 0; i < kTownships; ++i) {
        cds.Append();
        const QVariantList values = TownValues(i, now);
        for (int c = 0; c < kTownColumns.size(); ++c)
            cds.Fields(c)->SetValue(values[c]);
        cds.Post();
    }
    return cds.Delta();
}

void BM_SaveTownships(benchmark::State& state)
{
    static const bench::DemoCountyFile file;
    bench::DemoCounty county(file.Path());
    Store& db = *county.db;
    const SessionContext bureau = bench::DemoSession(db, demo::kBureauAdmin);
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray delta = TownshipsDelta(now);
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO MB_XZ (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(kTownColumns.join(u',')));
    // The change-log rows go kLogRows a statement, as the resolver writes them.
    constexpr int kLogRows = 64;
    static_assert(kTownships * 8 % kLogRows == 0);
    QStringList logMarks(kLogRows, QStringLiteral("('MB_XZ', ?, 'I', ?, NULL, ?, ?, ?, ?, ?)"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES ")
                               + logMarks.join(u','));
    QSqlQuery bump = db.Prepare(QStringLiteral("UPDATE %1 SET Ver = Ver + 1 WHERE CODE = 'XZ'").arg(QLatin1String(core::kCodeTableList)));
    const QVariant stamp = db.ToDb(ColumnType::DateTime, now);
    bench::RunInTurn(
        state, [&] { benchmark::DoNotOptimize(county.resolver->Apply(bureau, QStringLiteral("MB_XZ"), delta, false)); },
        [&] {
            Transaction tx(db);
            QVariantList logValues;
            for (int i = 0; i < kTownships; ++i) {
                QVariantList values = TownValues(i, now);
                values[7] = stamp;
                db.Run(insert, values);
                for (int c = 0; c < kTownColumns.size(); ++c) {
                    logValues << values[0] << kTownColumns[c] << values[c] << bureau.UserId << bureau.FullName << stamp << bureau.PeerAddress;
                    if (logValues.size() == kLogRows * 7) {
                        db.Run(log, logValues);
                        logValues.clear();
                    }
                }
            }
            db.Run(bump, {});
            tx.Commit();
        },
        [&] {
            if (db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZM BETWEEN '100' AND '299'")).toInt() != kTownships)
                state.SkipWithError("the townships were not all written");
            db.Exec(QStringLiteral("DELETE FROM MB_XZ WHERE XZM BETWEEN '100' AND '299'"));
            db.Exec(QStringLiteral("DELETE FROM SYS_XGRZ WHERE BM = 'MB_XZ'"));
        });
    state.counters["rows"] = kTownships;
}

BENCHMARK(BM_SaveTownships)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_BackupReport(benchmark::State& state)
{
    static const bench::DemoCountyFile file;
    bench::DemoCounty county(file.Path());
    Store& db = *county.db;
    const SessionContext bureau = bench::DemoSession(db, demo::kBureauAdmin);
    const procs::stats::Layout& layout = *procs::stats::FindLayout(
        db.Scalar(QStringLiteral("SELECT MIN(FuncBH) FROM %1").arg(QLatin1String(procs::stats::kReports))).toInt());
    const QString report = QString::number(layout.Report);
    const auto head = [&](int op) { return QVariantList{op, bureau.UserKind, bureau.UserId, bureau.SXM}; };
    const auto backup = [&](const QString& index, int position) {
        QVariantList params = head(2);
        params << report << index << position << QString() << QString() << QString() << QString() << QString();
        county.registry.Call(db, bureau, QStringLiteral("open_sys_jjfunc"), params, CallKind::Open);
    };
    int schools = 0;
    bench::RunInTurn(
        state,
        [&] {
            QVariantList index = head(1);
            index << report;
            TClientDataSet schoolsOfReport;
            schoolsOfReport.SetData(county.registry.Call(db, bureau, QStringLiteral("open_tj_index"), index, CallKind::Open).Data);
            schools = schoolsOfReport.RecordCount();
            int position = 1;
            for (schoolsOfReport.First(); !schoolsOfReport.Eof(); schoolsOfReport.Next())
                backup(schoolsOfReport.Fields(0)->AsString(), ++position);
            backup(QStringLiteral("*"), 1);
        },
        [&] {
            const QString year = db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"),
                                           {QLatin1String(core::kCfgSchoolYear)})
                                     .toString();
            const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
            int position = 1;
            for (const procs::stats::IndexRow& r : procs::stats::ReportIndex(db, bureau, layout)) {
                Transaction tx(db);
                const QList<int> counts = procs::stats::CountRow(db, layout, r.Code, QString());
                QStringList columns{QStringLiteral("XN"), QStringLiteral("FuncBH"), QStringLiteral("BH"), QStringLiteral("BHDM"),
                                    QStringLiteral("BHNAME"), QStringLiteral("LRRQ")};
                QVariantList values{year, report, ++position, r.Code, r.Name, now};
                QStringList marks(columns.size(), QStringLiteral("?"));
                for (int i = 0; i < counts.size(); ++i) {
                    columns.append(QStringLiteral("X%1").arg(i + 1));
                    values.append(counts[i]);
                    marks.append(QStringLiteral("?"));
                }
                db.Exec(QStringLiteral("DELETE FROM %1 WHERE XN = ? AND FuncBH = ? AND BHDM = ?").arg(QLatin1String(procs::stats::kBackups)),
                        {year, report, r.Code});
                db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(QLatin1String(procs::stats::kBackups), columns.join(u','), marks.join(u',')),
                        values);
                tx.Commit();
            }
        });
    state.counters["schools"] = schools;
}

BENCHMARK(BM_BackupReport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
