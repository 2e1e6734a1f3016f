// Seating 3,000 make-up candidates as "考场编排" of "补考试场编排" does: "open_hk_bksc" op 16 for
// 历史, which reads the subject's sites and their schools' registrations, seats them in rooms of 30
// site by site and writes every seat with its change-log rows in one transaction, through the
// registry with its gate and rights.
//
// The floor, in turn in the same iterations (each on its own fresh copy): the writes the rules
// require as plain prepared SQL in one transaction: the old seats logged and cleared, then the
// same seats (those the procedure wrote, read untimed) written by UPDATEs whose WHERE holds the
// stored values, each with its two change-log rows.
//
// The data: the demo county whose first senior school holds 3,000 make-up registrations of 历史,
// the school being the subject's one site.
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>

namespace {

using namespace server;

constexpr int kCandidates = 3000;
const QString kSubject = QStringLiteral("XKM = '050' AND XN = '2024/2025' AND XQ = '上'");

int Registered(Store& db)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_BKXX WHERE %1").arg(kSubject)).toInt();
}

void GrowRegistrations(Store& db)
{
    Transaction tx(db);
    QSqlQuery reg = db.Prepare(QStringLiteral("INSERT INTO HK_KS_BKXX (XH, KH, XKM, XN, XQ, LRR, BS, ISSEND) VALUES (?, ?, '050', '2024/2025', "
                                              "'上', '系统', '1', '1')"));
    const int more = kCandidates - Registered(db);
    for (int i = 0; i < more; ++i)
        db.Run(reg, {QStringLiteral("B%1").arg(i, 17, 10, QLatin1Char('0')), QStringLiteral("21470123%1").arg(5000 + i, 4, 10, QLatin1Char('0'))});
    tx.Commit();
}

struct County : bench::DemoCounty {
    County() : DemoCounty(GrowRegistrations, demo::kBureauAdmin) {}
};

void Seat(County& c)
{
    const SessionContext& s = c.session;
    const QVariantList params{16, s.UserKind, s.UserId, s.SXM, QStringLiteral("050"), QString(), QString(), QString()};
    benchmark::DoNotOptimize(c.registry.Call(*c.db, s, QStringLiteral("open_hk_bksc"), params, CallKind::Open));
}

QList<QVariantList> Seats(County& c)
{
    return c.db->Rows(QStringLiteral("SELECT KH, SCBH, ZWH FROM HK_KS_BKXX WHERE %1 ORDER BY KH").arg(kSubject));
}

// The same seats written as plain SQL: the old ones logged and cleared, the new ones written where
// the stored row still has no seat, each logged with its number and seat.
void Floor(County& c, const QList<QVariantList>& seats)
{
    Store& db = *c.db;
    const SessionContext& s = c.session;
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    Transaction tx(db);
    db.Exec(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) SELECT 'HK_KS_BKXX', KH, 'U', 'SCBH', "
                           "SCBH, NULL, ?, ?, ?, ? FROM HK_KS_BKXX WHERE %1 AND SCBH IS NOT NULL")
                .arg(kSubject),
            {s.UserId, s.LoginName, now, s.PeerAddress});
    db.Exec(QStringLiteral("UPDATE HK_KS_BKXX SET SCBH = NULL, ZWH = NULL WHERE %1 AND SCBH IS NOT NULL").arg(kSubject));
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE HK_KS_BKXX SET SCBH = ?, ZWH = ?, XGR = ?, XGRQ = ? WHERE KH = ? AND XKM = '050' "
                                                 "AND XN = '2024/2025' AND XQ = '上' AND SCBH IS NULL AND ZWH IS NULL"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES "
                                              "('HK_KS_BKXX', ?, 'U', 'SCBH', NULL, ?, ?, ?, ?, ?), ('HK_KS_BKXX', ?, 'U', 'ZWH', NULL, ?, ?, ?, ?, ?)"));
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    for (const QVariantList& r : seats) {
        if (db.Run(update, {r[1], r[2], s.FullName, today, r[0]}) != 1)
            throw AppError(QStringLiteral("floor: seat not written"));
        const QVariant key = r[0].toString() + QStringLiteral("|050|2024/2025|上");
        db.Run(log, {key, r[1], s.UserId, s.LoginName, now, s.PeerAddress, key, r[2], s.UserId, s.LoginName, now, s.PeerAddress});
    }
    tx.Commit();
}

void BM_SeatMakeupSubjectOf3000(benchmark::State& state)
{
    int seated = 0;
    QList<QVariantList> written;
    bench::RunInTurnOnFresh<County>(
        state, Seat, [&](County& a, County&) { written = Seats(a); }, [&](County& b) { Floor(b, written); },
        [&](County& a, County& b) {
            seated = a.db->Scalar(QStringLiteral("SELECT COUNT(DISTINCT SCBH || ZWH) FROM HK_KS_BKXX WHERE %1").arg(kSubject)).toInt();
            if (seated != kCandidates || Seats(b) != written)
                state.SkipWithError("the procedure seated other candidates, or the floor wrote other seats");
        });
    state.counters["seated"] = seated;
}
BENCHMARK(BM_SeatMakeupSubjectOf3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
