// Bringing a grade of 3,000 into the exam's registration as the first step does: "open_hk_ks_jbxx"
// op 2 (the grade's students who are not candidates yet, each numbered by its auxiliary number and
// logged) then op 1 (every candidate takes his student's name and class again; a candidate whose
// student left becomes an empty number, logged), through the registry with its gate, scope and
// period checks.
//
// The floor, in turn in the same iterations (each on its own fresh copy): the writes the rules
// require as plain SQL in one transaction: the INSERT ... SELECT of the same rows (KH := XJFH,
// only numbers that serve, flags, states, stamps) with their log rows, the update of names and
// classes, and the left students' marks with their log rows.
//
// The data: the demo county whose first senior school's 高一 grows by 2,882 students in one
// general class, 30 of whom were candidates and have left: 2,970 to import and 3,000 candidates.
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>
#include <QDebug>

namespace {

using namespace server;

constexpr int kAdded = 2882;
constexpr int kLeft = 30;
const QString kSchool = QLatin1String(demo::kSchool3);
const QString kCode = QStringLiteral("470123");
const QString kEntry = QStringLiteral("24");
const QString kPrefix = kEntry + kCode;

void GrowGrade(Store& db)
{
    Transaction tx(db);
    const QList<QVariantList> model = db.Rows(
        QStringLiteral("SELECT s.XH, s.BJBH FROM XS_JBXX s JOIN XX_BJ c ON c.XXDM = s.XXDM AND c.BJBH = s.BJBH WHERE s.XXDM = ? AND "
                       "s.NJM = '31' AND s.XSZT = '01' AND c.BJLXM = '01' ORDER BY s.XH LIMIT 1"),
        {kSchool});
    QStringList columns;
    for (const QVariantList& c : db.Rows(QStringLiteral("SELECT name FROM pragma_table_info('XS_JBXX')")))
        if (c[0].toString().compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
            columns << c[0].toString();
    QStringList picked = columns;
    const QStringList replaced{QStringLiteral("XH"), QStringLiteral("XJFH"), QStringLiteral("XM"), QStringLiteral("SFZ")};
    for (QString& c : picked)
        if (replaced.contains(c.toUpper()))
            c = QStringLiteral("? AS ") + c;
    // The replaced columns in the order they stand.
    QList<int> order;
    for (int i = 0; i < columns.size(); ++i)
        if (replaced.contains(columns[i].toUpper()))
            order << replaced.indexOf(columns[i].toUpper());
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO XS_JBXX (%1) SELECT %2 FROM XS_JBXX WHERE XH = ?")
                                      .arg(columns.join(QStringLiteral(", ")), picked.join(QStringLiteral(", "))));
    QSqlQuery candidate = db.Prepare(QStringLiteral("INSERT INTO HK_KS_JBXX (XH, KH, XM, XXDM, SFKH, SFZR, SFZC, ZXZHLB, BS, ISSEND, "
                                                    "GUID_ID) VALUES (?, ?, ?, ?, '否', '否', '否', '', '1', '0', ?)"));
    for (int i = 0; i < kAdded; ++i) {
        const QString xh = QStringLiteral("B%1").arg(i, 17, 10, QLatin1Char('0'));
        const QString xjfh = kPrefix + QStringLiteral("%1").arg(5000 + i, 4, 10, QLatin1Char('0'));
        const QString xm = QStringLiteral("考生%1").arg(i);
        const QVariantList values{xh, xjfh, xm, QStringLiteral("B%1").arg(i, 17, 10, QLatin1Char('0'))};
        QVariantList binds;
        for (int k : order)
            binds << values[k];
        db.Run(insert, binds + QVariantList{model[0][0]});
        if (i < kLeft) {
            db.Run(candidate, {xh, xjfh, xm, kSchool, QStringLiteral("G%1").arg(i)});
            db.Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '02' WHERE XH = ?"), {xh});
        }
    }
    tx.Commit();
}

struct County : bench::DemoCounty {
    County() : DemoCounty(GrowGrade, demo::kSchool3Admin) {}
};

void Import(County& c)
{
    const SessionContext& s = c.session;
    for (int op : {2, 1}) {
        const QVariantList params{op,          s.UserKind,   s.UserId,   s.SXM,       kSchool,   kCode,
                                  kEntry,      QStringLiteral("31"), QString(), s.FullName, QDate::currentDate().toString(QStringLiteral("yyyy/M/d"))};
        benchmark::DoNotOptimize(c.registry.Call(*c.db, s, QStringLiteral("open_hk_ks_jbxx"), params, CallKind::Exec));
    }
}

void Floor(County& c)
{
    Store& db = *c.db;
    const SessionContext& s = c.session;
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    const QVariantList who{s.UserId, s.LoginName, now, s.PeerAddress};
    Transaction tx(db);
    const QString states = QStringLiteral("KSCS_014, KSCS_020, KSCS_030, KSCS_041, KSCS_050, KSCS_060, KSCS_073, KSCS_074, KSCS_075, "
                                          "KSCS_101, KSCS_103, KSCS_999");
    const QString fresh = QStringLiteral(
        "FROM XS_JBXX s JOIN XX_BJ c ON c.XXDM = s.XXDM AND c.BJBH = s.BJBH AND c.XN = ? AND c.XQ = ? WHERE s.XXDM = ? AND s.NJM = '31' "
        "AND s.XSZT = '01' AND c.BJLXM IN ('01', '02', '03') AND s.XJFH GLOB '%1[0-9][0-9][0-9][0-9]' AND NOT EXISTS (SELECT 1 FROM "
        "HK_KS_JBXX k WHERE k.XH = s.XH) AND NOT EXISTS (SELECT 1 FROM HK_KS_JBXX k WHERE k.KH = s.XJFH)")
                              .arg(kPrefix);
    const QVariantList term{QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), kSchool};
    db.Exec(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) SELECT 'HK_KS_JBXX', s.XJFH, 'I', "
                           "'XH', NULL, s.XH, ?, ?, ?, ? %1")
                .arg(fresh),
            who + term);
    db.Exec(QStringLiteral("INSERT INTO HK_KS_JBXX (XH, KH, XM, XXDM, XXMC, BJMC, SFKH, SFZR, SFZC, ZXZHLB, %1, LRR, LRRQ, BS, ISSEND, "
                           "GUID_ID) SELECT s.XH, s.XJFH, s.XM, s.XXDM, ?, s.BJMC, '否', '否', '否', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, "
                           "?, '1', '0', upper(hex(randomblob(16))) %2")
                .arg(states, fresh),
            QVariantList{QString::fromUtf8(demo::kSchool3Name), s.FullName, today} + term);
    db.Exec(QStringLiteral("UPDATE HK_KS_JBXX SET XM = (SELECT s.XM FROM XS_JBXX s WHERE s.XH = HK_KS_JBXX.XH), BJMC = (SELECT s.BJMC FROM "
                           "XS_JBXX s WHERE s.XH = HK_KS_JBXX.XH), XGR = ?, XGRQ = ?, BS = '2' WHERE SUBSTR(KH, 1, 8) = ? AND EXISTS "
                           "(SELECT 1 FROM XS_JBXX s WHERE s.XH = HK_KS_JBXX.XH AND s.XXDM = ? AND s.XSZT = '01')"),
            {s.FullName, today, kPrefix, kSchool});
    const QString left = QStringLiteral("FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ? AND COALESCE(SFKH, '') <> '是' AND NOT EXISTS (SELECT 1 "
                                        "FROM XS_JBXX s WHERE s.XH = HK_KS_JBXX.XH AND s.XXDM = ? AND s.XSZT = '01')");
    db.Exec(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) SELECT 'HK_KS_JBXX', KH, 'U', "
                           "'SFKH', '否', '是', ?, ?, ?, ? %1")
                .arg(left),
            who + QVariantList{kPrefix, kSchool});
    db.Exec(QStringLiteral("UPDATE HK_KS_JBXX SET SFKH = '是', XGR = ?, XGRQ = ? WHERE ID IN (SELECT ID %1)").arg(left),
            {s.FullName, today, kPrefix, kSchool});
    tx.Commit();
}

// What an import left: the grade's candidates and the log of the candidates' table, without
// identities and the random GUIDs.
QList<QVariantList> Written(County& c)
{
    return c.db->Rows(QStringLiteral("SELECT XH, KH, XM, XXDM, XXMC, BJMC, SFKH, SFZR, SFZC, ZXZHLB, LRR, LRRQ, XGR, XGRQ, BS, ISSEND "
                                     "FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ? ORDER BY KH, XH"),
                      {kPrefix})
        + c.db->Rows(QStringLiteral("SELECT BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZIP FROM SYS_XGRZ WHERE BM = 'HK_KS_JBXX' "
                                    "ORDER BY JLZJ, CZLX, ZDM, XZ"));
}

void BM_ImportGradeOf3000(benchmark::State& state)
{
    int candidates = 0;
    bench::RunInTurnOnFresh<County>(
        state, Import, [](County&, County&) {}, Floor,
        [&](County& a, County& b) {
            const QList<QVariantList> measured = Written(a), floor = Written(b);
            candidates = int(a.db->Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ?"), {kPrefix}).toInt());
            if (measured != floor) {
                for (qsizetype i = 0; i < qMax(measured.size(), floor.size()); ++i)
                    if (i >= measured.size() || i >= floor.size() || measured[i] != floor[i]) {
                        qWarning() << "first difference at" << i << (i < measured.size() ? measured[i] : QVariantList())
                                   << (i < floor.size() ? floor[i] : QVariantList());
                        break;
                    }
                state.SkipWithError("the floor wrote other rows than the procedure");
            }
        });
    state.counters["candidates"] = candidates;
}
BENCHMARK(BM_ImportGradeOf3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
