// Two of the bureau's administration jobs on SQLite, each timed in turn with its floor:
//   - BM_SaveTownships: 200 new townships saved as one change set of MB_XZ through the code
//     tables' guard (rights, the editors' row checks, the change log, the version moved once).
//     Floor: the same 200 INSERTs with their change-log rows (64 a statement, as the resolver
//     writes them) and one version bump as plain prepared SQL in one transaction.
//   - BM_BackupReport: one statistics report backed up for the county as the page does it:
//     the report's schools ("open_tj_index"), one "open_sys_jjfunc" backup call per school, the
//     closing call. Floor, for the schools, classes and students reports: the same backup rows
//     counted and written as plain SQL through sqlite3, prepared once, in one transaction (the
//     year's rows of the report deleted, one INSERT ... SELECT of every school's counts grouped
//     in one pass over the classes and one over the students, the report's date); both sides must
//     leave the same rows.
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
#include "bench/RawSqlite.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDebug>
#include <QSqlQuery>

namespace {

using namespace server;

// The codes run from 100 to 299, so a change here must also move the '100' to '299' range used by
// the check and the delete after each pass.
constexpr int kTownships = 200;
// This order is shared by position: TownValues, the types and sizes in TownshipsDelta and the
// eight placeholders of the INSERT must all follow it, and the floor relies on LRRQ being at index
// 7.
const QStringList kTownColumns{"XZM", "XZSM", "PY", "CANM", "BS", "ISSEND", "LRR", "LRRQ"};

// i = 0 gives code 100 and i = 199 gives 299, so every code fits the three characters declared for
// XZM.
QVariantList TownValues(int i, const QDateTime& now)
{
    return {QString::number(100 + i), QStringLiteral("新乡镇%1").arg(i), QStringLiteral("XXZ"), QStringLiteral("1"),
            QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("管理员"), now};
}

// Every row is appended to an empty data set and never edited afterwards, so the change set
// consists of 200 inserts.
QByteArray TownshipsDelta(const QDateTime& now)
{
    TClientDataSet cds;
    // Types and sizes are indexed with the positions of kTownColumns; a column added there needs
    // an entry in both lists or the loop reads past their end.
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
    // Being static, the file object is built on the first call and reused if the library calls
    // this function again, while the county below is constructed anew each time.
    static const bench::DemoCountyFile file;
    bench::DemoCounty county(file.Path());
    Store& db = *county.db;
    const SessionContext bureau = bench::DemoSession(db, demo::kBureauAdmin);
    // One moment serves both sides, and the packet is encoded once here, outside the timed work.
    // It can be applied again in every round because the rows are deleted after each pass.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray delta = TownshipsDelta(now);
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO MB_XZ (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(kTownColumns.join(u',')));
    // The change-log rows go kLogRows a statement, as the resolver writes them.
    constexpr int kLogRows = 64;
    // 200 townships with 8 columns give 1600 log rows, exactly 25 statements of 64. The floor has
    // no final flush for a partly filled statement, so a remainder would never be written.
    static_assert(kTownships * 8 % kLogRows == 0);
    // Seven values are bound per log row (JLZJ, ZDM, XZ, CZRID, CZR, CZSJ, CZIP); the table, the
    // 'I' and the NULL old value are literals. The floor must append its values in that order.
    QStringList logMarks(kLogRows, QStringLiteral("('MB_XZ', ?, 'I', ?, NULL, ?, ?, ?, ?, ?)"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES ")
                               + logMarks.join(u','));
    QSqlQuery bump = db.Prepare(QStringLiteral("UPDATE %1 SET Ver = Ver + 1 WHERE CODE = 'XZ'").arg(QLatin1String(core::kCodeTableList)));
    const QVariant stamp = db.ToDb(ColumnType::DateTime, now);
    bench::RunInTurn(
        state, [&] { benchmark::DoNotOptimize(county.resolver->Apply(bureau, QStringLiteral("MB_XZ"), delta, false)); },
        [&] {
            // One transaction spans all the inserts, the log and the version bump; without it
            // SQLite would commit after each statement and the floor would mostly time commits.
            Transaction tx(db);
            QVariantList logValues;
            for (int i = 0; i < kTownships; ++i) {
                QVariantList values = TownValues(i, now);
                // The value at index 7 is swapped for the converted stamp before both uses, so the
                // township row and its LRRQ log entry hold the same stored form.
                values[7] = stamp;
                db.Run(insert, values);
                for (int c = 0; c < kTownColumns.size(); ++c) {
                    logValues << values[0] << kTownColumns[c] << values[c] << bureau.UserId << bureau.FullName << stamp << bureau.PeerAddress;
                    // 64 rows of 7 values make 448. With 8 log rows per township the list first
                    // fills at i = 7 on its last column, then after every eighth township.
                    if (logValues.size() == kLogRows * 7) {
                        db.Run(log, logValues);
                        logValues.clear();
                    }
                }
            }
            db.Run(bump, QVariantList{});
            tx.Commit();
        },
        [&] {
            // Runs after the pass of either side. XZM is compared as text, which agrees with
            // number order here because all the codes have three digits.
            if (db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZM BETWEEN '100' AND '299'")).toInt() != kTownships)
                state.SkipWithError("the townships were not all written");
            // Without this delete the next pass would meet the same 200 codes already in the
            // table.
            db.Exec(QStringLiteral("DELETE FROM MB_XZ WHERE XZM BETWEEN '100' AND '299'"));
            // Clearing the log keeps it from growing from pass to pass, so later passes start from
            // the same state as earlier ones. The version bump is not undone.
            db.Exec(QStringLiteral("DELETE FROM SYS_XGRZ WHERE BM = 'MB_XZ'"));
        });
    state.counters["rows"] = kTownships;
}

// Manual time counts only what is reported for an iteration, which keeps the floor and the untimed
// checks out of the result.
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
    // Both procedures take their operation number first, then these three session fields; the
    // callers append the rest.
    const auto head = [&](int op) { return QVariantList{op, bureau.UserKind, bureau.UserId, bureau.SXM}; };
    const auto backup = [&](const QString& index, int position) {
        QVariantList params = head(2);
        params << report << index << position << QString() << QString() << QString() << QString() << QString();
        county.registry.Call(db, bureau, QStringLiteral("open_sys_jjfunc"), params, CallKind::Open);
    };
    // Integer division admits 10 to 19, less 15: report 11 gives 1 and goes on, 21 gives 2 and is
    // skipped. SkipWithError does not leave the function, hence the return.
    if (layout.Report / 10 != 1 || layout.Report == 15) {
        state.SkipWithError("the floor counts the schools, classes and students reports only");
        return;
    }
    // The report's columns: one school, its classes, its classes by grade, [combined classes,]
    // graduates of the last grade, new entrants of the first, students in school, by grade.
    const QStringList& g = layout.Grades;
    // Count columns are named by the grade's index (g0, g1), not its code. COALESCE turns the NULL
    // of a school without matching classes or students into 0.
    QStringList grades, classesByGrade, studentsByGrade;
    QVariantList gradeBinds;
    for (int i = 0; i < g.size(); ++i) {
        grades << QStringLiteral("'%1'").arg(g[i]);
        classesByGrade << QStringLiteral("COALESCE(k.g%1, 0)").arg(i);
        studentsByGrade << QStringLiteral("COALESCE(s.g%1, 0)").arg(i);
    }
    // A comparison yields 0 or 1 in SQLite, so each SUM counts the rows that match.
    QStringList classCounts, studentCounts;
    for (int i = 0; i < g.size(); ++i) {
        classCounts << QStringLiteral("SUM(NJM = '%1') AS g%2").arg(g[i]).arg(i);
        studentCounts << QStringLiteral("SUM(XSZT = '01' AND NJM = '%1') AS g%2").arg(g[i]).arg(i);
    }
    // The order of this list decides which X column receives which count. With six grades it has 2
    // + 6 + 3 + 6 = 17 entries, or 18 for report 11, whose combined classes shift everything after
    // them by one.
    QStringList xs{QStringLiteral("1"), QStringLiteral("COALESCE(k.n, 0)")};
    xs += classesByGrade;
    if (layout.Report == 11)
        xs << QStringLiteral("COALESCE(k.combined, 0)");
    xs << QStringLiteral("COALESCE(s.graduates, 0)") << QStringLiteral("COALESCE(s.entrants, 0)") << QStringLiteral("COALESCE(s.n, 0)");
    xs += studentsByGrade;
    QStringList xColumns;
    for (int i = 1; i <= xs.size(); ++i)
        xColumns << QStringLiteral("X%1").arg(i);
    // The first digit of the lowest listed grade picks the column that must be '是' for a school to
    // be in the report.
    const QString flag = g.first().startsWith(u'1') ? QStringLiteral("SFXXB") : g.first().startsWith(u'2') ? QStringLiteral("SFCZB")
                                                                                                          : QStringLiteral("SFGZB");
    // The first arg call fills %1 to %9 together, leaving %10 for the flag. The numbered
    // parameters ?1 to ?6 are year, term, first year, report, time and SXM, and some are used more
    // than once. The LEFT JOINs keep schools that have no classes or students, and BH starts at 2,
    // as the positions passed by the measured side do.
    const QByteArray backupSql =
        QStringLiteral("WITH x AS (SELECT XXDM, XXMC FROM %9 WHERE %10 = '是' AND JYJSXM = ?6), "
                       "k AS (SELECT XXDM, COUNT(*) AS n, %1, SUM(SFFSB = '是') AS combined FROM XX_BJ WHERE XXDM IN (SELECT XXDM FROM x) "
                       "AND XN = ?1 AND XQ = ?2 AND NJM IN (%2) GROUP BY XXDM), s AS (SELECT XXDM, SUM(XSZT = '98' AND NJM = '%3') AS "
                       "graduates, SUM(XSZT = '01' AND NJM = '%4' AND RXNF = ?3) AS entrants, SUM(XSZT = '01') AS n, %5 FROM XS_JBXX "
                       "WHERE XXDM IN (SELECT XXDM FROM x) AND NJM IN (%2) GROUP BY XXDM) "
                       "INSERT INTO %6 (XN, FuncBH, BH, BHDM, BHNAME, LRRQ, %7) SELECT ?1, ?4, 1 + ROW_NUMBER() OVER (ORDER BY x.XXDM), "
                       "x.XXDM, x.XXMC, ?5, %8 FROM x LEFT JOIN k ON k.XXDM = x.XXDM LEFT JOIN s ON s.XXDM = x.XXDM ORDER BY x.XXDM")
            .arg(classCounts.join(QStringLiteral(", ")), grades.join(QStringLiteral(", ")), g.last(), g.first(),
                 studentCounts.join(QStringLiteral(", ")), QLatin1String(procs::stats::kBackups), xColumns.join(QStringLiteral(", ")),
                 xs.join(QStringLiteral(", ")), QLatin1String(core::kSchoolTable))
            .arg(flag)
            .toUtf8();
    // Each pass finds the rows of the one before, so they must go first or the report would be
    // stored twice.
    const QByteArray clearSql = QStringLiteral("DELETE FROM %1 WHERE XN = ? AND FuncBH = ?").arg(QLatin1String(procs::stats::kBackups)).toUtf8();
    const QByteArray dateSql = QStringLiteral("UPDATE %1 SET LRRQ = ? WHERE FuncBH = ?").arg(QLatin1String(procs::stats::kReports)).toUtf8();
    const auto setting = [&](const char* key) {
        return db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(key)}).toString();
    };
    const QString year = setting(core::kCfgSchoolYear);
    const QString term = setting(core::kCfgTerm);
    // The first four characters of the school year, so a year written 2024-2025 gives 2024;
    // students count as entrants when RXNF equals it.
    const QString firstYear = QString::number(year.left(4).toInt());
    bench::RawSqlite raw(county.dir.filePath(QStringLiteral("run.db")));
    const auto floor = [&] {
        const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
        // IMMEDIATE takes the write lock at the start instead of at the first write.
        raw.Exec("BEGIN IMMEDIATE");
        raw.Run(clearSql.constData(), {year, report});
        raw.Run(backupSql.constData(), {year, term, firstYear, report, now, bureau.SXM});
        raw.Run(dateSql.constData(), {now, report});
        raw.Exec("COMMIT");
    };
    // LRRQ is left out because each pass stamps its own time. The fixed order lets two results be
    // compared row by row.
    const auto Backups = [&] {
        return db.Rows(QStringLiteral("SELECT XN, FuncBH, BH, BHDM, BHNAME, %1 FROM %2 WHERE XN = ? AND FuncBH = ? ORDER BY BH, BHDM")
                           .arg(xColumns.join(QStringLiteral(", ")), QLatin1String(procs::stats::kBackups)),
                       {year, report});
    };
    QList<QVariantList> written;
    // Flips after every pass, so it holds only while the measured side and the floor strictly
    // alternate, measured side first.
    bool measuredPass = true;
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
            // The increment comes before the call, so the first school gets position 2 and the
            // closing call below keeps 1.
            for (schoolsOfReport.First(); !schoolsOfReport.Eof(); schoolsOfReport.Next())
                backup(schoolsOfReport.Fields(0)->AsString(), ++position);
            backup(QStringLiteral("*"), 1);
        },
        floor, [&] {
            // Untimed after each pass: what it left, and the same for both.
            const QList<QVariantList> left = Backups();
            // The measured pass only stores its rows; the floor's pass compares against them and
            // against the number of schools, which covers both sides.
            if (measuredPass)
                written = left;
            else if (left != written || left.size() != schools) {
                // The loop runs to the longer length, so a missing or surplus row also counts as a
                // difference; only the first one is printed.
                for (qsizetype i = 0; i < qMax(left.size(), written.size()); ++i)
                    if (i >= left.size() || i >= written.size() || left[i] != written[i]) {
                        qWarning() << "first difference at" << i << (i < written.size() ? written[i] : QVariantList())
                                   << (i < left.size() ? left[i] : QVariantList());
                        break;
                    }
                state.SkipWithError("the floor wrote other backup rows than the procedure");
            }
            measuredPass = !measuredPass;
        });
    state.counters["schools"] = schools;
}

BENCHMARK(BM_BackupReport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
