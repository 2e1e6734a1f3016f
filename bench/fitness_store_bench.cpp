// Saving a class's fitness results: the 40 students of a junior class, every item filled, one
// "open_xs_stsz_edit" call per student through the registry as the records form sends it (upsert
// on student and year, stamps, change log, the server's scores). Floor: the same work as plain
// prepared SQL in one transaction per student: the stored record looked up, its fields and stamps
// updated, one change-log row per field, the applying items read, every item's and height for
// weight's standard looked up and the scores written. Targets: under 1 s and at most 3 x the floor.
//
// Each round sends other results than the last, so every call writes.
#include "protocol/Fitness.h"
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
namespace pf = protocol::fitness;

const QString kClass = QStringLiteral("20242104");
const QString kYear = QLatin1String(demo::kSchoolYear);

// Holds the county, the session and the class for both passes. The two work on the same database,
// so each finds the records as the other left them.
struct Fixture {
    Fixture() : county(file.Path())
    {
        session = bench::DemoSession(*county.db, demo::kSchool2Admin);
        for (const QVariantList& r : county.db->Rows(QStringLiteral("SELECT XH, XBM FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH"), {kClass}))
            students.append({r[0].toString(), r[1].toString()});
    }
    // Round's result of an item for the n-th student: inside the item's bounds, another each round.
    static QVariant Result(const pf::Item& item, int n, int round)
    {
        // The result starts a quarter of the span above Min and moves over half of it. With bounds
        // 0 and 100, student 0 gets 25 + 3 % 51 = 28 in round 1 and 31 in round 2. Consecutive
        // rounds differ unless span / 2 + 1 divides 3.
        const int span = item.Max - item.Min;
        const int v = item.Min + span / 4 + (n * 7 + round * 3) % (span / 2 + 1);
        // v counts seconds here: 245 becomes 4'05.
        if (item.Type == pf::MinSec) return QStringLiteral("%1'%2").arg(v / 60).arg(v % 60, 2, 10, QLatin1Char('0'));
        if (item.Type == pf::Decimal) return v + 0.5;
        return v;
    }
    // Builds the parameters in the order the procedure declares them. A name that is an item gets
    // its result and any other an empty string; the assignments after the loop then replace some
    // of those, so they must come last.
    QVariantList Store(int n, int round) const
    {
        const auto& decl = protocol::open_xs_stsz_edit::Proc;
        QVariantList p;
        for (const char* name : decl.Values) {
            const pf::Item* item = pf::FindItem(name);
            p << (item ? Result(*item, n, round) : QVariant(QString()));
        }
        // Set by index, so these ten lines hold only while the declaration keeps its first ten
        // values in this order. The two further down are found by name.
        p[0] = 1;
        p[1] = session.UserId;
        p[2] = session.UserKind;
        p[3] = session.SXM;
        p[4] = QLatin1String(demo::kSchool2);
        p[5] = 0;
        p[6] = students[n].first;
        p[7] = kYear;
        p[8] = QString::fromUtf8(demo::kTerm);
        p[9] = QStringLiteral("21");
        p[decl.Position("TYJS")] = QStringLiteral("赵老师");
        p[decl.Position("JJFFZ")] = 0;
        return p;
    }

    // Has to precede county, whose constructor needs the path of this file.
    bench::DemoCountyFile file;
    bench::DemoCounty county;
    SessionContext session;
    // Student number and XBM. The position in the list is the n that Result and Store take.
    QList<QPair<QString, QString>> students;
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void StoreClass(int round)
{
    Fixture& f = F();
    for (int n = 0; n < f.students.size(); ++n)
        f.county.registry.Call(*f.county.db, f.session, QStringLiteral("open_xs_stsz_edit"), f.Store(n, round));
}

// Prepares its statements once per pass and runs them again for each student. All values are bound
// by position, so the order in which the column lists are built is the order in which values must
// be appended.
void FloorClass(int round)
{
    Fixture& f = F();
    Store& db = *f.county.db;
    QStringList items;
    for (const pf::Item& i : pf::kItems) items << QLatin1String(i.Code);
    QStringList sets;
    for (const QString& i : items) sets << i + QStringLiteral(" = ?");
    QSqlQuery find = db.Prepare(QStringLiteral("SELECT ID, %1 FROM XS_STSZ WHERE XH = ? AND XN = ?").arg(items.join(QStringLiteral(", "))));
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE XS_STSZ SET %1, TYJS = ?, XGR = ?, XGRQ = ? WHERE ID = ?").arg(sets.join(QStringLiteral(", "))));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES ('XS_STSZ', ?, 'U', ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery applying = db.Prepare(QStringLiteral("SELECT CSXM FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = ? AND (XBM = ? OR XBM = '*')"));
    // Picks the highest standard not above the result: with standards 10, 20 and 30, a result of
    // 25 takes 20. The next statement serves items where lower is better and picks the lowest
    // standard not below it, here 30.
    QSqlQuery better = db.Prepare(QStringLiteral("SELECT DF, DJ FROM XS_STSZ_BZ WHERE NJD = ? AND XBM = ? AND CSXM = ? AND CJ <= ? ORDER BY CJ DESC LIMIT 1"));
    QSqlQuery faster = db.Prepare(QStringLiteral("SELECT DF, DJ FROM XS_STSZ_BZ WHERE NJD = ? AND XBM = ? AND CSXM = ? AND CJ >= ? ORDER BY CJ LIMIT 1"));
    // The lower bound is included and the upper is not, so a height on the border of two adjoining
    // ranges matches just one.
    QSqlQuery heightWeight = db.Prepare(QStringLiteral("SELECT YYBL, JDTZ, ZCTZ, CZ FROM XS_STSZ_SGBZ WHERE NJD = ? AND XBM = ? AND SGMIN <= ? AND SGMAX > ?"));
    QStringList scoreSets;
    // Two placeholders for each scored item, in the order of pf::kItems. The loop filling binds
    // skips the same items, which keeps each value on its column.
    for (const pf::Item& i : pf::kItems)
        if (i.Scored) scoreSets << QLatin1String(i.Code) + QStringLiteral("_FZ = ?") << QLatin1String(i.Code) + QStringLiteral("_DJ = ?");
    QSqlQuery scores = db.Prepare(QStringLiteral("UPDATE XS_STSZ SET %1, SGTZ_FZ = ?, SGTZ_DJ = ?, XNDF = ?, JFDJSM = ? WHERE ID = ?")
                                      .arg(scoreSets.join(QStringLiteral(", "))));
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    for (int n = 0; n < f.students.size(); ++n) {
        Transaction tx(db);
        const QString xh = f.students[n].first, sex = f.students[n].second;
        QVariantList values;
        for (const pf::Item& i : pf::kItems) values << Fixture::Result(i, n, round).toString();
        // Relies on the student having a record for the year, which the upsert in StoreClass
        // leaves behind. Its ID is value 0, so the items start at 1.
        db.Run(find, {xh, kYear});
        find.next();
        const QVariant id = find.value(0);
        QVariantList stored;
        for (int k = 0; k < items.size(); ++k) stored << find.value(k + 1);
        find.finish();
        db.Run(update, values + QVariantList{QStringLiteral("赵老师"), f.session.FullName, now, id});
        // One log row for each item with its old and new value, written without comparing the two.
        for (int k = 0; k < items.size(); ++k)
            db.Run(log, {xh + QLatin1Char(',') + kYear, items[k], stored[k], values[k], f.session.UserId, f.session.LoginName, now, QString()});
        db.Run(applying, {QLatin1String(demo::kSchool2), QStringLiteral("21"), sex});
        // Fetches the rows only for the cost of reading them; the scoring below goes by Scored
        // instead.
        while (applying.next()) {}
        QVariantList binds;
        for (int k = 0; k < int(std::size(pf::kItems)); ++k) {
            const pf::Item& i = pf::kItems[k];
            if (!i.Scored) continue;
            QSqlQuery& q = i.LowerIsBetter ? faster : better;
            db.Run(q, {QStringLiteral("21"), sex, QLatin1String(i.Code), values[k].toString().toDouble()});
            const bool found = q.next();
            // Without a matching standard two nulls are bound, so the later values keep their
            // positions.
            binds << (found ? q.value(0) : QVariant()) << (found ? q.value(1) : QVariant());
            q.finish();
        }
        db.Run(heightWeight, {QStringLiteral("21"), sex, 150.0, 150.0});
        heightWeight.next();
        heightWeight.finish();
        // The four fixed values fill SGTZ_FZ, SGTZ_DJ, XNDF and JFDJSM in that order, and id
        // closes the list for the WHERE clause.
        db.Run(scores, binds + QVariantList{QStringLiteral("100"), QStringLiteral("正常体重"), QStringLiteral("80"), QStringLiteral("良好"), id});
        tx.Commit();
    }
}

void BM_StoreClassFitness(benchmark::State& state)
{
    if (F().students.size() != 40) state.SkipWithError("the class has not 40 students");
    int round = 0;
    // Only the store pass advances the round. The floor takes the same number and so writes the
    // same results, which its plain UPDATE and INSERT do even when nothing differs; the next store
    // pass again brings new ones.
    bench::RunInTurn(state, [&] { StoreClass(++round); }, [&] { FloorClass(round); });
    state.counters["students"] = double(F().students.size());
}
BENCHMARK(BM_StoreClassFitness)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
