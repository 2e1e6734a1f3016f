// Registering a graduating class of 400 on SQLite: one "open_xs_byxx_insertedit" op-1 call as the
// page sends it after an initialisation in mode 4 (rights gate, the class checked as this year's
// graduating class in scope, every row's state and date, the run's numbers given and each looked
// up in the county for the stage, each student's state updated where it is still the one read, his
// graduation record and their change-log rows written, the class's flag set), in one transaction.
//
// The floor, BM_PlainSqlRegister400: the writes the rules require as plain prepared SQL in one
// transaction: per student the county look-up of his number, the XS_JBXX update with its WHERE on
// the stored state, the XS_BYXX row and their two log rows; the class's flag.
//
// The data: the demo county with one more graduating sixth-grade class of 400 pupils in the first
// school; each iteration starts from a fresh copy of that file (untimed).
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDate>

#include <memory>

namespace {

using namespace server;

constexpr int kStudents = 400;
const QString kClass = QStringLiteral("20191699");

// The demo county with a graduating class of kStudents in school.
void AddClass(Store& db)
{
    Transaction tx(db);
    const QString school = QLatin1String(demo::kSchool1);
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    db.Exec(QStringLiteral("INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, BJLXM, XSS, XZ, SFBYB, SFBY, SFFSB, SFZYB, XN, XQ, BS, "
                           "ISSEND) VALUES ('BENCH-CLASS', ?, ?, '六年级(99)班', '16', '01', 400, 6, '是', '否', '否', '否', ?, ?, "
                           "'0', '0')"),
            {school, kClass, year, term});
    QSqlQuery student = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, XBM, CSRQ, BNBH, XJFH, SXM, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, "
        "GUID_ID) VALUES (?, ?, '16', ?, '六年级(99)班', ?, ?, '0', ?, ?, ?, ?, '2019', ?, '01', '否', '0', '0', ?)"));
    for (int i = 0; i < kStudents; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        db.Run(student, {school + QStringLiteral("2019") + QStringLiteral("9") + n, school, kClass, QStringLiteral("BENCHSFZ") + n,
                         QStringLiteral("学生") + n, db.ToDb(ColumnType::Date, QDate(2013, 3, 1)), n, QStringLiteral("XB") + n,
                         QLatin1String(demo::kCounty), QLatin1String(demo::kCounty), QStringLiteral("BENCH-XS-") + n});
    }
    tx.Commit();
}

struct County : bench::DemoCounty {
    QStringList students; // in the grid's order
    County() : DemoCounty(AddClass, demo::kSchool1Admin)
    {
        for (const QVariantList& r : db->Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH"), {kClass}))
            students.append(r[0].toString());
    }
};

std::unique_ptr<County> FreshCounty() { return std::make_unique<County>(); }

bool Registered(County& county)
{
    return county.db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '98'"), {kClass}).toInt() == kStudents
           && county.db->Scalar(QStringLiteral("SELECT MAX(SFBY) FROM XX_BJ WHERE BJBH = ?"), {kClass}).toString() == QStringLiteral("是");
}

// The class registered by one op-1 call, as the page sends it.
void Register(County& county)
{
    QStringList names, states, dates, empty, offsets;
    for (int i = 0; i < county.students.size(); ++i) {
        names << QString();
        states << QStringLiteral("98");
        dates << QStringLiteral("2025/07/01");
        empty << QString();
        offsets << QString::number(i);
    }
    const SessionContext& s = county.session;
    const QVariantList params{1, s.UserKind, s.UserId, s.SXM, QLatin1String(demo::kSchool1), county.students, names,
                              QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), states, dates,
                              QStringLiteral("2025/07/01"), s.FullName, empty, empty, QStringLiteral("1"), QString(), QString(),
                              kClass, QStringLiteral("16"), QStringLiteral("2025000001"), offsets};
    benchmark::DoNotOptimize(county.registry.Call(*county.db, s, QStringLiteral("open_xs_byxx_insertedit"), params, CallKind::Exec));
}

// The floor: the writes the registration must make, as plain prepared SQL in one transaction.
void PlainRegister(County& county)
{
    Store& db = *county.db;
    const SessionContext& s = county.session;
    const QString year = QLatin1String(demo::kSchoolYear);
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const QVariant on = db.ToDb(ColumnType::Date, QDate(2025, 7, 1));
    Transaction tx(db);
    QSqlQuery holder = db.Prepare(QStringLiteral("SELECT XH FROM XS_BYXX WHERE BYZSH = ? AND XDM = ? AND NOT (XH = ? AND XN = ?)"));
    QSqlQuery student = db.Prepare(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98', XGR = ?, XGRQ = ? WHERE XH = ? AND XSZT = '01'"));
    QSqlQuery record = db.Prepare(QStringLiteral(
        "INSERT INTO XS_BYXX (XH, XDM, XSZTM, BYZSH, BYRQ, BZ, BYXXMC, BYBJMC, SFLQ, XN, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, "
        "LRXXMC) VALUES (?, '1', '98', ?, ?, '', ?, ?, '否', ?, '16', ?, ?, ?, '0', '0', ?, ?)"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                   .arg(QLatin1String(kChangeLogTable)));
    for (int i = 0; i < county.students.size(); ++i) {
        const QString& xh = county.students[i];
        const QString number = QStringLiteral("%1").arg(2025000001 + i);
        db.Run(holder, {number, QStringLiteral("1"), xh, year});
        holder.next();
        holder.finish();
        db.Run(student, {s.FullName, today, xh});
        db.Run(log, {QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"), QStringLiteral("XSZT"), QStringLiteral("01"),
                     QStringLiteral("98"), s.UserId, s.LoginName, now, s.PeerAddress});
        const QString guid = QStringLiteral("BENCH-BY-%1").arg(i);
        db.Run(record, {xh, number, on, QString::fromUtf8(demo::kSchool1Name), QStringLiteral("六年级(99)班"), year,
                        QLatin1String(demo::kCounty), s.FullName, today, guid, QString::fromUtf8(demo::kSchool1Name)});
        db.Run(log, {QStringLiteral("XS_BYXX"), guid, QStringLiteral("I"), QStringLiteral("BYZSH"), QVariant(), number, s.UserId,
                     s.LoginName, now, s.PeerAddress});
    }
    db.Exec(QStringLiteral("UPDATE XX_BJ SET SFBY = '是' WHERE XXDM = ? AND BJBH = ? AND XN = ?"),
            {QLatin1String(demo::kSchool1), kClass, year});
    tx.Commit();
}

void BM_RegisterClass400(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty, [](std::unique_ptr<County>& county) { Register(*county); },
        [&](std::unique_ptr<County>& county) {
            if (!Registered(*county))
                state.SkipWithError("the class was not registered");
        });
    state.counters["students"] = kStudents;
}

void BM_PlainSqlRegister400(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty, [](std::unique_ptr<County>& county) { PlainRegister(*county); },
        [&](std::unique_ptr<County>& county) {
            if (!Registered(*county))
                state.SkipWithError("the floor did not register the class");
        });
    state.counters["students"] = kStudents;
}

// The registration and its floor in the same iterations, each on a fresh copy of its own: the
// ratio is the figure.
void BM_RegisterAgainstFloorInTurn(benchmark::State& state)
{
    bench::RunInTurnOnFresh<County>(
        state, Register, [](County&, County&) {}, PlainRegister,
        [&](County& measured, County& floor) {
            if (!Registered(measured) || !Registered(floor))
                state.SkipWithError("the class was not registered");
        });
    state.counters["students"] = kStudents;
}

BENCHMARK(BM_RegisterClass400)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainSqlRegister400)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RegisterAgainstFloorInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
