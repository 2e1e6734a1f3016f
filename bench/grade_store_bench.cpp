// Saving a class's grades: the 40 students of 初一(1)班, each with the class's six whole courses
// and the three sub-items of English (9 rows), one "open_xs_cj_save" call per row through the
// registry as the entry page sends it (the student's school and the grant checked, the course's
// name and place read, the upsert on the row's key, the session's stamps, the change log). Floor:
// the same writes as plain prepared SQL, one transaction per row: the stored row looked up by its
// key, its values and stamps updated, one change-log row per changed value. Targets: under 2 s and
// at most 3 x the floor.
//
// Each round sends other scores than the last, so every call writes.
#include "protocol/Grades.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlQuery>

namespace {

using namespace server;
namespace save = protocol::open_xs_cj_save;

const QString kClass = QStringLiteral("20242101");
const QString kYear = QLatin1String(demo::kSchoolYear);
const QString kTerm = QString::fromUtf8(demo::kTerm);
const QString kExam = QStringLiteral("10");

struct Row {
    QString Xh, Xkm, Fxm;
};

struct Fixture {
    Fixture() : county(file.Path())
    {
        session = bench::DemoSession(*county.db, demo::kSchool2Admin);
        server::Store& db = *county.db;
        QList<QPair<QString, QString>> items; // course and sub-item
        for (const QVariantList& c : db.Rows(QStringLiteral("SELECT XKM FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? ORDER BY XKPXH"),
                                             {kClass, kYear, kTerm})) {
            const QString xkm = c[0].toString();
            const QList<QVariantList> parts = db.Rows(
                QStringLiteral("SELECT DISTINCT FXM FROM XX_KC_FX WHERE XKM = ? AND NJM = '21' AND XN = ? AND XQ = ? ORDER BY FXM"),
                {xkm, kYear, kTerm});
            if (parts.isEmpty())
                items.append({xkm, QStringLiteral("*")});
            for (const QVariantList& p : parts)
                items.append({xkm, p[0].toString()});
        }
        for (const QVariantList& s : db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH"), {kClass}))
            for (const auto& [xkm, fxm] : items)
                rows.append({s[0].toString(), xkm, fxm});
    }
    // The round's score of the n-th row: another each round.
    static QString Score(int n, int round) { return QString::number(60 + (n * 7 + round * 3) % 40); }
    QVariantList Store(int n, int round) const
    {
        const Row& r = rows[n];
        QVariantList p{int(save::Store), session.UserKind, session.UserId, session.SXM};
        for (const char* name : save::Proc.Values) {
            const QString v = QLatin1String(name);
            p << (v == QLatin1String("ID") ? QStringLiteral("-1")
                  : v == QLatin1String("XN") ? kYear
                  : v == QLatin1String("XQ") ? kTerm
                  : v == QLatin1String("XH") ? r.Xh
                  : v == QLatin1String("KSLXM") ? kExam
                  : v == QLatin1String("XKM") ? r.Xkm
                  : v == QLatin1String("FXM") ? r.Fxm
                  : v == QLatin1String("NJM") ? QStringLiteral("21")
                  : v == QLatin1String("CJLXM") ? QStringLiteral("0")
                  : v == QLatin1String(r.Fxm == QLatin1String("*") ? "FS" : "ZHPJ") ? Score(n, round)
                  : QString());
        }
        return p;
    }

    bench::DemoCountyFile file;
    bench::DemoCounty county;
    SessionContext session;
    QList<Row> rows;
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void StoreClass(int round)
{
    Fixture& f = F();
    for (int n = 0; n < f.rows.size(); ++n)
        f.county.registry.Call(*f.county.db, f.session, QStringLiteral("open_xs_cj_save"), f.Store(n, round));
}

void FloorClass(int round)
{
    Fixture& f = F();
    server::Store& db = *f.county.db;
    QSqlQuery find = db.Prepare(QStringLiteral("SELECT ID, FS, ZHPJ FROM XS_CJ WHERE XH = ? AND KSLXM = ? AND XN = ? AND XQ = ? AND XKM = ? "
                                               "AND FXM = ?"));
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE XS_CJ SET CJLXM = ?, FS = ?, QTPJ = ?, ZHPJ = ?, KSXH = ?, BZ = ?, XGR = ?, XGRQ = ?, "
                                                 "BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END, ISSEND = '1' WHERE ID = ?"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES ('XS_CJ', ?, 'U', ?, ?, ?, ?, ?, ?, ?)"));
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    for (int n = 0; n < f.rows.size(); ++n) {
        const Row& r = f.rows[n];
        Transaction tx(db);
        db.Run(find, {r.Xh, kExam, kYear, kTerm, r.Xkm, r.Fxm});
        find.next();
        const QVariant id = find.value(0);
        const bool whole = r.Fxm == QLatin1String("*");
        const QString old = find.value(whole ? 1 : 2).toString();
        find.finish();
        // Not the score the call just stored: the floor writes its change-log row too.
        const QString score = Fixture::Score(n, round) + QStringLiteral(".5");
        db.Run(update, {QStringLiteral("0"), whole ? score : QString(), QString(), whole ? QString() : score, QString(), QString(),
                        f.session.FullName, now, id});
        if (old != score)
            db.Run(log, {id, whole ? QStringLiteral("FS") : QStringLiteral("ZHPJ"), old, score, f.session.UserId, f.session.LoginName, now,
                         QString()});
        tx.Commit();
    }
}

void BM_StoreClassGrades(benchmark::State& state)
{
    if (F().rows.size() != 360) state.SkipWithError("the class has not 40 students of 9 grades");
    int round = 0;
    bench::RunInTurn(state, [&] { StoreClass(++round); }, [&] { FloorClass(round); });
    state.counters["rows"] = double(F().rows.size());
}
BENCHMARK(BM_StoreClassGrades)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
