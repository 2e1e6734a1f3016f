// Moving a class of 40 on SQLite as the class adjustment does: 40 calls of
// "open_xs_yd_bjtz_insert" (rights gate, the schools, grade, term, the student's present class and
// the receiving grade's maximum rechecked, a new auxiliary number in the other school, the record,
// the change log, the classes' counts and the history row), one transaction per student as the
// page's run makes them.
//
// The floor, BM_PlainSqlMoveClass40: the same record updates, counts and history rows as plain
// SQL in one transaction.
//
// The data: the demo county whose first school's 一年级(2)班 holds 40 pupils (ten taken over from
// 一年级(3)班), moved into the second primary school's first grade, which has no maximum here; each
// iteration starts from a fresh copy of that file (untimed).
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QUuid>

#include <memory>

namespace {

using namespace server;

constexpr int kPupils = 40;
const QString kFrom = QStringLiteral("20241102");
const QString kTo = QStringLiteral("20241111");

void GrowClass(Store& db)
{
    Transaction tx(db);
    const QString s1 = QLatin1String(demo::kSchool1);
    db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET BJBH = ?, BJMC = '一年级(2)班' WHERE XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ? "
                                "AND BJBH = '20241103' ORDER BY XH LIMIT 10)"),
                 {kFrom, s1});
    db.ExecCount(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ?"), {QLatin1String(demo::kSchool5)});
    tx.Commit();
}

struct County : bench::DemoCounty {
    QList<QVariantList> pupils; // the class to move, as the fresh copy holds it
    County()
        : DemoCounty(GrowClass, demo::kSchool1Admin),
          pupils(db->Rows(QStringLiteral("SELECT XH, XM, XJFH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY XH"),
                          {QLatin1String(demo::kSchool1), kFrom}))
    {
    }
};

std::unique_ptr<County> FreshCounty() { return std::make_unique<County>(); }

QString NewGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The 40 calls into toXxdm's class toBjbh.
void MoveClass(benchmark::State& state, const QString& toXxdm, const QString& toBjbh)
{
    int moved = 0;
    bench::RunOnFresh(
        state, FreshCounty,
        [&](std::unique_ptr<County>& county) {
            const SessionContext& s = county->session;
            for (const QVariantList& p : county->pupils) {
                const QVariantList params{0, s.UserKind, s.UserId, s.SXM, p[0], QLatin1String(demo::kSchool1), kFrom, QStringLiteral("一年级(2)班"),
                                          toXxdm, toBjbh, QStringLiteral("一年级"), QLatin1String(demo::kSchoolYear),
                                          QString::fromUtf8(demo::kTerm), QStringLiteral("11"), s.FullName, QStringLiteral("2024-10-08"), NewGuid()};
                benchmark::DoNotOptimize(county->registry.Call(*county->db, s, QStringLiteral("open_xs_yd_bjtz_insert"), params, CallKind::Exec));
            }
        },
        [&](std::unique_ptr<County>& county) {
            moved = county->db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND BJBH = ?"), {toXxdm, toBjbh}).toInt();
            if (county->pupils.size() != kPupils)
                state.SkipWithError("the class does not hold 40");
        });
    state.counters["in_target"] = moved;
}

void BM_MoveClass40(benchmark::State& state) { MoveClass(state, QLatin1String(demo::kSchool5), kTo); }

// The same inside the first school: no maximum asked, the auxiliary numbers kept.
void BM_MoveClass40InsideSchool(benchmark::State& state) { MoveClass(state, QLatin1String(demo::kSchool1), QStringLiteral("20241101")); }

void BM_PlainSqlMoveClass40(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) {
            Store& db = *county->db;
            const QString s1 = QLatin1String(demo::kSchool1), s5 = QLatin1String(demo::kSchool5);
            const QString xn = QLatin1String(demo::kSchoolYear), xq = QString::fromUtf8(demo::kTerm);
            Transaction tx(db);
            for (const QVariantList& p : county->pupils) {
                db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, BJBH = ?, BJMC = '一年级(1)班' WHERE XH = ?"), {s5, kTo, p[0]});
                db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS - 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ? AND XSS > 0"), {s1, kFrom, xn, xq});
                db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS + 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {s5, kTo, xn, xq});
                db.ExecCount(QStringLiteral("INSERT INTO XS_YD_BJTZ (XH, XM, XJFH, YXXDM, YBJBH, YBJ, XXXDM, XBJBH, XBJ, NJM, XN, XQ, LRR, GUID_ID) "
                                            "VALUES (?, ?, ?, ?, ?, '一年级(2)班', ?, ?, '一年级(1)班', '11', ?, ?, 'bench', ?)"),
                             {p[0], p[1], p[2], s1, kFrom, s5, kTo, xn, xq, NewGuid()});
            }
            tx.Commit();
        },
        [](std::unique_ptr<County>&) {});
    state.counters["pupils"] = kPupils;
}

BENCHMARK(BM_MoveClass40)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MoveClass40InsideSchool)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainSqlMoveClass40)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
