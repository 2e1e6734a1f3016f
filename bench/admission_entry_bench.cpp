// Entering a class of 40 admitted graduates of the county into the junior school's roll: one
// "open_xs_byxx_zs_rk" op-12 call per student as the entry page sends them (rights gate, the
// admission in scope, approved and in its class, the class's limit, the re-enrolment where the
// stored state is still the graduate's, the class's count, the admission's marks and the
// change-log rows), each in its own transaction.
//
// The floor, BM_PlainSqlEnter40: the writes the rules require as plain prepared SQL, one
// transaction per student: the re-enrolment UPDATE with its WHERE on the stored state, its log
// row, the class's count, the admission's marks and their log row.
//
// The data: the demo county with 40 more graduates of last year's first primary school, admitted
// and approved into a new empty class of the first junior school's 初一; each iteration starts
// from a fresh copy of that file (untimed).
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
#include <QDateTime>

#include <memory>

namespace {

using namespace server;

constexpr int kStudents = 40;
const QString kClass = QStringLiteral("20242199");
const QString kClassName = QStringLiteral("初一(99)班");

void AddAdmittedClass(Store& db)
{
    Transaction tx(db);
    const QString county = QLatin1String(demo::kCounty), year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    db.Exec(QStringLiteral("INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, BJLXM, XSS, XZ, SFBYB, SFBY, SFFSB, SFZYB, XN, XQ, BS, "
                           "ISSEND) VALUES ('BENCH-ZS-CLASS', ?, ?, ?, '21', '01', 0, 3, '否', '否', '否', '否', ?, ?, '0', '0')"),
            {QLatin1String(demo::kSchool2), kClass, kClassName, year, term});
    QSqlQuery student = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, XBM, CSRQ, BNBH, XJFH, SXM, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, "
        "GUID_ID) VALUES (?, ?, '16', '20181699', '六年级(99)班', ?, ?, '0', ?, ?, ?, ?, '2018', ?, '98', '否', '0', '0', ?)"));
    QSqlQuery record = db.Prepare(QStringLiteral(
        "INSERT INTO XS_BYXX (XH, XDM, XSZTM, XN, NJM, SXM, SFLQ, BYSXM, LQXXDM, LQXXMC, LQNJM, LQXN, LQSXM, LQR, ZSSPM, SFRK, LQBJBH, "
        "LQBJMC, BYXXMC, BYBJMC, BS, ISSEND, GUID_ID) VALUES (?, '1', '98', '2023/2024', '16', ?, '是', ?, ?, ?, '21', ?, ?, '系统', "
        "'3311', '否', ?, ?, ?, '六年级(99)班', '0', '0', ?)"));
    for (int i = 0; i < kStudents; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString xh = QLatin1String(demo::kSchool1) + QStringLiteral("20189") + n;
        db.Run(student, {xh, QLatin1String(demo::kSchool1), QStringLiteral("BENCHZS") + n, QStringLiteral("新生") + n,
                         db.ToDb(ColumnType::Date, QDate(2012, 3, 1)), n, QStringLiteral("ZS") + n, county, county,
                         QStringLiteral("BENCH-ZS-XS-") + n});
        db.Run(record, {xh, county, county, QLatin1String(demo::kSchool2), QString::fromUtf8(demo::kSchool2Name), year, county, kClass,
                        kClassName, QString::fromUtf8(demo::kSchool1Name), QStringLiteral("BENCH-ZS-BY-") + n});
    }
    tx.Commit();
}

struct County : bench::DemoCounty {
    QList<QVariantList> admissions; // XH, XM, ID in the list's order
    County() : DemoCounty(AddAdmittedClass, demo::kSchool2Admin)
    {
        admissions = db->Rows(QStringLiteral("SELECT b.XH, s.XM, b.ID FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.LQBJBH = ? ORDER BY b.XH"),
                              {kClass});
    }
};

std::unique_ptr<County> FreshCounty() { return std::make_unique<County>(); }

bool Entered(County& county)
{
    return county.db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kClass}).toInt() == kStudents
           && county.db->Scalar(QStringLiteral("SELECT XSS FROM XX_BJ WHERE BJBH = ?"), {kClass}).toInt() == kStudents
           && county.db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQBJBH = ? AND SFRK = '是'"), {kClass}).toInt() == kStudents;
}

// The class entered by one op-12 call per student, as the page sends them.
void Enter(County& county)
{
    const SessionContext& s = county.session;
    for (const QVariantList& a : county.admissions) {
        const QVariantList params{12, s.UserKind, s.UserId, s.SXM, a[0], a[1], s.SXM, QLatin1String(demo::kSchool2),
                                  QString::fromUtf8(demo::kSchool2Name), kClass, kClassName, QStringLiteral("21"),
                                  QStringLiteral("01"), QString(), QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm),
                                  s.FullName, QStringLiteral("2024/09/01"), 0, a[2]};
        benchmark::DoNotOptimize(county.registry.Call(*county.db, s, QStringLiteral("open_xs_byxx_zs_rk"), params));
    }
}

// The floor: the writes each entry must make, as plain prepared SQL, one transaction a student.
void PlainEnter(County& county)
{
    Store& db = *county.db;
    const SessionContext& s = county.session;
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    QSqlQuery student = db.Prepare(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, NJM = '21', BJBH = ?, BJMC = ?, XSZT = '01', XGR = ?, "
                                                  "XGRQ = ? WHERE XH = ? AND XSZT = '98'"));
    QSqlQuery count = db.Prepare(QStringLiteral("UPDATE XX_BJ SET XSS = COALESCE(XSS, 0) + 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"));
    QSqlQuery marks = db.Prepare(QStringLiteral("UPDATE XS_BYXX SET SFRK = '是', RKRQ = ?, YXXDM = ?, YNJM = '16', YBJBH = '20181699', "
                                                "YBJMC = '六年级(99)班', XGR = ?, XGRQ = ? WHERE ID = ?"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                   .arg(QLatin1String(kChangeLogTable)));
    for (const QVariantList& a : county.admissions) {
        Transaction tx(db);
        db.Run(student, {QLatin1String(demo::kSchool2), kClass, kClassName, s.FullName, today, a[0]});
        db.Run(log, {QStringLiteral("XS_JBXX"), a[0], QStringLiteral("U"), QStringLiteral("XSZT"), QStringLiteral("98"),
                     QStringLiteral("01"), s.UserId, s.LoginName, now, s.PeerAddress});
        db.Run(count, {QLatin1String(demo::kSchool2), kClass, year, term});
        db.Run(marks, {today, QLatin1String(demo::kSchool1), s.FullName, today, a[2]});
        db.Run(log, {QStringLiteral("XS_BYXX"), a[0], QStringLiteral("U"), QStringLiteral("SFRK"), QStringLiteral("否"),
                     QStringLiteral("是"), s.UserId, s.LoginName, now, s.PeerAddress});
        tx.Commit();
    }
}

void BM_EnterClass40(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty, [](std::unique_ptr<County>& county) { Enter(*county); },
        [&](std::unique_ptr<County>& county) {
            if (!Entered(*county))
                state.SkipWithError("the class was not entered");
        });
    state.counters["students"] = kStudents;
}

void BM_PlainSqlEnter40(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty, [](std::unique_ptr<County>& county) { PlainEnter(*county); },
        [&](std::unique_ptr<County>& county) {
            if (!Entered(*county))
                state.SkipWithError("the floor did not enter the class");
        });
    state.counters["students"] = kStudents;
}

// The entry and its floor in the same iterations, each on a fresh copy of its own: the ratio is
// the figure.
void BM_EnterAgainstFloorInTurn(benchmark::State& state)
{
    bench::RunInTurnOnFresh<County>(
        state, Enter, [](County&, County&) {}, PlainEnter,
        [&](County& measured, County& floor) {
            if (!Entered(measured) || !Entered(floor))
                state.SkipWithError("the class was not entered");
        });
    state.counters["students"] = kStudents;
}

BENCHMARK(BM_EnterClass40)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainSqlEnter40)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EnterAgainstFloorInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
