// Arranging 3,000 candidates into rooms as "考场编排" does: "open_hk_sc_zkxx" op 12 for 高三语文,
// which reads every exam school's candidates of the grade, arranges them into rooms of 30 and
// replaces the subject's rooms in one transaction with their log rows, through the registry with
// its gate and rights.
//
// The floor, in turn in the same iterations (each on its own fresh copy): the writes the rules
// require as plain prepared SQL in one transaction: the subject's old rooms' log rows and their
// deletion, then the same new room rows (those the procedure wrote, read untimed) inserted with
// their log rows.
//
// The data: the demo county whose first senior school's 高三 grows by enough candidates
// registered for 语文 that the county's exam schools hold 3,000 of them.
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>

namespace {

using namespace server;

constexpr int kCandidates = 3000;
const QString kPrefix = QStringLiteral("22470123");
const QString kRoomColumns = QStringLiteral("SCBH, XKM, NJM, ZXZHLB, HKXXDM, KSLB, QSH, JSH, SKS, KHS, KHLB, XN, XQ, LRR, LRRQ, BS, ISSEND, GUID_ID");
const QString kSubject = QStringLiteral("NJM = '33' AND XKM = '020' AND ZXZHLB = '*'");

int Registered(Store& db)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' AND KSCS_020 = 3")).toInt();
}

void GrowGrade(Store& db)
{
    Transaction tx(db);
    QSqlQuery candidate = db.Prepare(QStringLiteral(
        "INSERT INTO HK_KS_JBXX (XH, KH, XM, XXDM, SFKH, SFZR, SFZC, ZXZHLB, KSCS_020, BS, ISSEND, GUID_ID) VALUES (?, ?, ?, ?, '否', '否', "
        "'否', '', 3, '1', '0', ?)"));
    const int more = kCandidates - Registered(db);
    for (int i = 0; i < more; ++i)
        db.Run(candidate, {QStringLiteral("R%1").arg(i, 17, 10, QLatin1Char('0')), kPrefix + QStringLiteral("%1").arg(5000 + i, 4, 10, QLatin1Char('0')),
                           QStringLiteral("考生%1").arg(i), QLatin1String(demo::kSchool3), QStringLiteral("R%1").arg(i)});
    tx.Commit();
}

struct County : bench::DemoCounty {
    County() : DemoCounty(GrowGrade, demo::kBureauAdmin) {}
};

void Arrange(County& c)
{
    const SessionContext& s = c.session;
    const QVariantList params{12, s.UserKind, s.UserId, s.SXM, QStringLiteral("33020"), QStringLiteral("33"), QStringLiteral("020"),
                              QStringLiteral("*"), QStringLiteral("22"), QString()};
    benchmark::DoNotOptimize(c.registry.Call(*c.db, s, QStringLiteral("open_hk_sc_zkxx"), params, CallKind::Exec));
}

QList<QVariantList> Rooms(County& c)
{
    return c.db->Rows(QStringLiteral("SELECT %1 FROM HK_SC_ZKXX WHERE %2 ORDER BY SCBH").arg(kRoomColumns, kSubject));
}

// The same rooms written as plain SQL: the old ones logged and deleted, the new ones inserted and
// logged (number, school and list, as the procedure logs them).
void Floor(County& c, const QList<QVariantList>& rooms)
{
    Store& db = *c.db;
    const SessionContext& s = c.session;
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    Transaction tx(db);
    db.Exec(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) SELECT 'HK_SC_ZKXX', GUID_ID, 'D', "
                           "'SCBH', SCBH, NULL, ?, ?, ?, ? FROM HK_SC_ZKXX WHERE %1")
                .arg(kSubject),
            {s.UserId, s.LoginName, now, s.PeerAddress});
    db.Exec(QStringLiteral("DELETE FROM HK_SC_ZKXX WHERE %1").arg(kSubject));
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO HK_SC_ZKXX (%1) VALUES (%2)")
                                      .arg(kRoomColumns, QStringLiteral("?,").repeated(18).chopped(1)));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES "
                                              "('HK_SC_ZKXX', ?, 'I', 'SCBH', NULL, ?, ?, ?, ?, ?), ('HK_SC_ZKXX', ?, 'I', 'HKXXDM', NULL, ?, "
                                              "?, ?, ?, ?), ('HK_SC_ZKXX', ?, 'I', 'KSLB', NULL, ?, ?, ?, ?, ?)"));
    for (const QVariantList& r : rooms) {
        db.Run(insert, r);
        const QVariant guid = r[17];
        db.Run(log, {guid, r[0], s.UserId, s.LoginName, now, s.PeerAddress, guid, r[4], s.UserId, s.LoginName, now, s.PeerAddress, guid, r[5],
                     s.UserId, s.LoginName, now, s.PeerAddress});
    }
    tx.Commit();
}

int Seated(County& c)
{
    int n = 0;
    for (const QVariantList& r : c.db->Rows(QStringLiteral("SELECT SKS FROM HK_SC_ZKXX WHERE %1").arg(kSubject)))
        n += r[0].toInt();
    return n;
}

void BM_ArrangeSubjectOf3000(benchmark::State& state)
{
    int seated = 0, rooms = 0;
    QList<QVariantList> written;
    bench::RunInTurnOnFresh<County>(
        state, Arrange, [&](County& a, County&) { written = Rooms(a); }, [&](County& b) { Floor(b, written); },
        [&](County& a, County& b) {
            seated = Seated(a);
            rooms = int(written.size());
            if (seated != kCandidates || Rooms(b) != written)
                state.SkipWithError("the procedure seated other candidates, or the floor wrote other rooms");
        });
    state.counters["seated"] = seated;
    state.counters["rooms"] = rooms;
}
// 15 iterations: with 5, a run on a busy machine could not tell 3.0 from 4.0.
BENCHMARK(BM_ArrangeSubjectOf3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
