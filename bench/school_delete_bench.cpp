// Deleting a school with everything recorded about it: "open_xx_xx" op 11 through the procedure
// registry as the bureau's administrator calls it (rights gate, scope, one transaction over every
// table of the schema that can hold the school's rows), against the floor: plain SQL deletes of
// the same rows, table by table, in one transaction. Target: at most 2 x the floor.
//
// The school: the demo county's primary school grown to 600 students (six grades, twenty classes),
// each with a learning-history row and a photo of 20 KB. Every iteration works on a fresh copy of
// the county's file (copying untimed).
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"

#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace server;

const QString kSchool = QLatin1String(demo::kSchool1);
constexpr int kStudents = 600;

struct Template {
    // The floor's statements: each table's rows of the school, as the school's tables name them.
    QStringList deletes;
    bench::DemoCountyFile county{[this](Store& db) {
        Grow(db);
        Floor(db);
    }};

    // Two more classes of 30 in the first two grades (copies of the first class's pupils), a
    // history row for every pupil who lacks one and a photo for each.
    static void Grow(Store& db)
    {
        Transaction tx(db);
        const int have = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ?"), {kSchool}).toInt();
        const int perClass = (kStudents - have) / 2;
        for (const char* grade : {"11", "12"}) {
            const QString source = db.Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = ?"),
                                             {kSchool, QLatin1String(grade)})
                                       .toString();
            const QString bjbh = source.left(6) + QStringLiteral("09");
            db.Exec(QStringLiteral("INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, BJLXM, XSS, XZ, SFBYB, SFBY, SFFSB, SFZYB, XN, XQ, "
                                   "BS, LRR, LRRQ) SELECT GUID_ID || 'x', XXDM, ?, BJMC || 'x', NJM, BJLXM, XSS, XZ, SFBYB, SFBY, "
                                   "SFFSB, SFZYB, XN, XQ, BS, LRR, LRRQ FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"),
                    {bjbh, kSchool, source});
            db.Exec(QStringLiteral(
                        "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, HKSXM, GATQM, BNBH, "
                        "XJFH, RXNF, JYJSXM, XSZT, BS, GUID_ID, LRR, LRRQ) "
                        "SELECT XH || 'x', XXDM, NJM, ?, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, HKSXM, GATQM, BNBH, XJFH, RXNF, "
                        "JYJSXM, XSZT, BS, GUID_ID || 'x', LRR, LRRQ FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? ORDER BY XH LIMIT ?"),
                    {bjbh, kSchool, source, perClass});
        }
        db.Exec(QStringLiteral("INSERT INTO XS_GRJL (XH, QSRQ, SZXX, XN, NJM, BS, GUID_ID) "
                               "SELECT s.XH, '2018-09-01', '示范县幼儿园', '2018/2019', s.NJM, '1', s.XH || '-grjl' FROM XS_JBXX s "
                               "WHERE s.XXDM = ? AND NOT EXISTS (SELECT 1 FROM XS_GRJL g WHERE g.XH = s.XH)"),
                {kSchool});
        db.Exec(QStringLiteral("INSERT OR REPLACE INTO XS_JBXX_ZP (XH, ZP, BS, NJM, GUID_ID) "
                               "SELECT XH, randomblob(20000), '1', NJM, XH || '-zp' FROM XS_JBXX WHERE XXDM = ?"),
                {kSchool});
        tx.Commit();
        db.Exec(QStringLiteral("ANALYZE"));
    }

    // The tables that hold rows of the school, and the plain statement that deletes them.
    void Floor(Store& db)
    {
        const QString pupils = QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ?");
        const QString accounts = QStringLiteral("SELECT USER_ID FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kUserTable));
        for (const TableDef& t : db.GetSchema().Tables()) {
            if (t.Name == QLatin1String(core::kSchoolTable))
                continue;
            QString where;
            if (t.Column(QStringLiteral("XXDM")))
                where = QStringLiteral("XXDM = ?");
            else if (t.Column(QStringLiteral("XH")))
                where = QStringLiteral("XH IN (%1)").arg(pupils);
            else if (t.Column(QStringLiteral("USER_ID")))
                where = QStringLiteral("USER_ID IN (%1)").arg(accounts);
            if (where.isEmpty()
                || db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(t.Name, where), {kSchool}).toInt() == 0)
                continue;
            // The pupils' own rows go last: the others find them by their numbers.
            const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(t.Name, where);
            if (t.Name == QLatin1String("XS_JBXX") || t.Name == QLatin1String(core::kUserTable))
                deletes.append(sql);
            else
                deletes.prepend(sql);
        }
        deletes.append(QStringLiteral("DELETE FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)));
    }
};

Template& TheTemplate()
{
    static Template t;
    return t;
}

struct County : bench::DemoCounty {
    QVariantList deleteSchool; // "open_xx_xx" op 11 on the school, as the bureau's page sends it
    County()
        : DemoCounty(TheTemplate().county.Path(), demo::kBureauAdmin),
          deleteSchool{11, session.UserKind, session.UserId, session.SXM, kSchool, QString(), QString()}
    {
    }

    int Left() { return db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ?"), {kSchool}).toInt(); }
};

std::unique_ptr<County> FreshCounty() { return std::make_unique<County>(); }

// Every student of the school is gone.
void CheckGone(benchmark::State& state, County& county)
{
    if (county.Left() != 0)
        state.SkipWithError("the school's students are still there");
}

void BM_DeleteSchoolOp11(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) {
            county->registry.Call(*county->db, county->session, QStringLiteral("open_xx_xx"), county->deleteSchool);
        },
        [&](std::unique_ptr<County>& county) { CheckGone(state, *county); });
    state.counters["students"] = kStudents;
}
BENCHMARK(BM_DeleteSchoolOp11)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FloorPlainDeletes(benchmark::State& state)
{
    const QStringList deletes = TheTemplate().deletes;
    bench::RunOnFresh(
        state, FreshCounty,
        [&](std::unique_ptr<County>& county) {
            Transaction tx(*county->db);
            for (const QString& sql : deletes)
                county->db->Exec(sql, {kSchool});
            tx.Commit();
        },
        [&](std::unique_ptr<County>& county) { CheckGone(state, *county); });
    state.counters["tables"] = double(deletes.size());
}
BENCHMARK(BM_FloorPlainDeletes)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
