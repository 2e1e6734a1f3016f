// Grading 3,000 proofread totals of an exempt school as "划等" does: "open_hk_mkcjhd" op 1 for
// 高三数学 at the exempt school, which checks the stored bands and writes every candidate's
// letter and sat state in one transaction with the log rows of the letters it changes, through
// the registry with its gate and rights.
//
// The floor, in turn in the same iterations (each on its own fresh copy): the same UPDATE … CASE
// as plain SQL on the same store in one transaction, with the log rows of the changed letters
// written by one INSERT … SELECT beforehand.
//
// The data: the demo county whose exempt school's 高三 grows to 3,000 candidates registered for
// 数学, each with a proofread first-entry total (a spread of 0 to 100 with halves, "-1" and "-2"
// among them), and the bands 85, 70 and 60 stored.
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace {

using namespace server;

constexpr int kCandidates = 3000;
const QString kPrefix = QStringLiteral("22470124");

QString Total(int i)
{
    if (i % 97 == 0)
        return QStringLiteral("-1");
    if (i % 101 == 0)
        return QStringLiteral("-2");
    const int half = i * 37 % 201; // 0 to 100 in halves
    return QString::number(half / 2.0, 'g', 15);
}

void GrowGrade(Store& db)
{
    Transaction tx(db);
    QSqlQuery candidate = db.Prepare(QStringLiteral(
        "INSERT INTO HK_KS_JBXX (XH, KH, XM, XXDM, SFKH, SFZR, SFZC, ZXZHLB, KSCS_030, BS, ISSEND, GUID_ID) VALUES (?, ?, ?, ?, '否', '否', "
        "'否', '', 3, '1', '0', ?)"));
    QSqlQuery score = db.Prepare(QStringLiteral("INSERT INTO HK_MK_FS1 (KH, XKM, ZXZHLB, ZF, ISJD) VALUES (?, '030', '*', ?, '1')"));
    for (int i = 0; i < kCandidates; ++i) {
        const QString kh = kPrefix + QStringLiteral("%1").arg(1000 + i, 4, 10, QLatin1Char('0'));
        db.Run(candidate, {QStringLiteral("M%1").arg(i, 17, 10, QLatin1Char('0')), kh, QStringLiteral("考生%1").arg(i),
                           QLatin1String(demo::kSchool7), QStringLiteral("M%1").arg(i)});
        db.Run(score, {kh, Total(i)});
    }
    for (const QVariantList& b : QList<QVariantList>{{"A", 100, 85}, {"B", 84, 70}, {"C", 69, 60}, {"E", 59, 0}})
        db.Exec(QStringLiteral("INSERT INTO HK_MK_DDFSD (HKXXDM, XKM, ZXZHLB, DDM, ZGF, ZDF) VALUES ('470124', '030', '*', ?, ?, ?)"), b);
    tx.Commit();
}

struct County : bench::DemoCounty {
    County() : DemoCounty(GrowGrade, demo::kSchool7Admin) {}
};

void Grade(County& c)
{
    const QVariantList params{1, QStringLiteral("030"), QStringLiteral("*"), QLatin1String(demo::kSchool7), -1};
    benchmark::DoNotOptimize(c.registry.Call(*c.db, c.session, QStringLiteral("open_hk_mkcjhd"), params, CallKind::Open));
}

const QString kProofread = QStringLiteral("SUBSTR(f.KH, 3, 6) = '470124' AND f.XKM = '030' AND f.ZXZHLB = '*' AND f.ISJD = '1'");
const QString kLetter = QStringLiteral("CASE WHEN f.ZF IN ('-1', '-2') THEN '' WHEN CAST(f.ZF AS REAL) >= 85 THEN 'A' WHEN CAST(f.ZF AS REAL) "
                                       ">= 70 THEN 'B' WHEN CAST(f.ZF AS REAL) >= 60 THEN 'C' ELSE 'E' END");

void Floor(County& c)
{
    Store& db = *c.db;
    const SessionContext& s = c.session;
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    Transaction tx(db);
    db.Exec(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) SELECT 'HK_KS_JBXX', c.KH, 'U', "
                           "'DD_030', c.DD_030, %1, ?, ?, ?, ? FROM HK_MK_FS1 f JOIN HK_KS_JBXX c ON c.KH = f.KH WHERE %2 AND "
                           "COALESCE(c.DD_030, '') <> %1")
                .arg(kLetter, kProofread),
            {s.UserId, s.LoginName, now, s.PeerAddress});
    db.Exec(QStringLiteral("UPDATE HK_KS_JBXX SET DD_030 = (SELECT %1 FROM HK_MK_FS1 f WHERE f.KH = HK_KS_JBXX.KH AND f.XKM = '030' AND "
                           "f.ZXZHLB = '*'), KSCS_030 = CASE WHEN (SELECT f.ZF FROM HK_MK_FS1 f WHERE f.KH = HK_KS_JBXX.KH AND f.XKM = '030' "
                           "AND f.ZXZHLB = '*') IN ('-1', '-2') THEN KSCS_030 ELSE 1 END WHERE KH IN (SELECT f.KH FROM HK_MK_FS1 f WHERE %2)")
                .arg(kLetter, kProofread));
    tx.Commit();
}

QList<QVariantList> Letters(County& c)
{
    return c.db->Rows(QStringLiteral("SELECT KH, DD_030, KSCS_030 FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ? ORDER BY KH"), {kPrefix});
}

void BM_GradeTotalsOf3000(benchmark::State& state)
{
    int graded = 0;
    bench::RunInTurnOnFresh<County>(
        state, Grade, [](County&, County&) {}, Floor,
        [&](County& a, County& b) {
            const QList<QVariantList> letters = Letters(a);
            graded = 0;
            for (const QVariantList& r : letters)
                graded += !r[1].toString().isEmpty();
            if (letters != Letters(b) || graded < kCandidates * 9 / 10)
                state.SkipWithError("the procedure graded otherwise than the plain SQL");
        });
    state.counters["graded"] = graded;
}
BENCHMARK(BM_GradeTotalsOf3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
