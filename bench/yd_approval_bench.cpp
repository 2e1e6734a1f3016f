// Approving status changes on SQLite: one agree run over 500 pending suspensions, each decided
// through "open_xs_yd_sp_tmp_upate_local" as the approval page sends it (rights gate, the caller
// checked as the next approver on the state he saw, the register and the registration advanced,
// the decision logged, and, the bureau being the last level, the student's state, the completed
// change and the change log written), one transaction per decision as the page's run makes them.
//
// The floor, BM_PlainSqlApprove500: the same state and student updates as plain SQL in one
// transaction (the register's and the registration's state, the student's state).
//
// The data: the demo county with 500 suspensions of primary and junior pupils waiting for the
// bureau; each iteration starts from a fresh copy of that file (untimed).
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace server;

constexpr int kChanges = 500;

// The demo county with kChanges suspensions registered and waiting for the bureau.
void AddPending(Store& db)
{
    Transaction tx(db);
    SessionContext school;
    school.FullName = QStringLiteral("bench");
    school.SXM = QLatin1String(demo::kCounty);
    const auto students = db.Rows(QStringLiteral("SELECT XH, XXDM FROM XS_JBXX s WHERE XSZT = '01' AND NOT EXISTS "
                                                  "(SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) AND XXDM IN (?, ?, ?) ORDER BY XH LIMIT ?"),
                                   {QLatin1String(demo::kSchool1), QLatin1String(demo::kSchool2), QLatin1String(demo::kSchool5), kChanges});
    const procs::yd::Kind& kind = *procs::yd::KindOf(QStringLiteral("01"));
    for (int i = 0; i < students.size(); ++i) {
        procs::yd::NewRegistration r;
        r.Xh = students[i][0].toString();
        r.Xxdm = students[i][1].toString();
        r.Guid = QStringLiteral("BENCH-%1").arg(i, 6, 10, QLatin1Char('0'));
        r.State = QStringLiteral("33130000");
        r.Year = QLatin1String(demo::kSchoolYear);
        r.Term = QString::fromUtf8(demo::kTerm);
        r.Reason = QStringLiteral("患病");
        r.Columns = {QStringLiteral("XXYYSM")};
        r.Values = {r.Reason};
        procs::yd::WriteRegistration(db, school, kind, r);
    }
    tx.Commit();
}

struct County : bench::DemoCounty {
    QStringList guids; // the pending changes, as the fresh copy holds them
    County() : DemoCounty(AddPending, demo::kBureauAdmin)
    {
        for (const QVariantList& r : db->Rows(QStringLiteral("SELECT GUID_ID FROM XS_YD_SP_TMP WHERE GUID_ID LIKE 'BENCH-%' ORDER BY GUID_ID")))
            guids.append(r[0].toString());
    }
};

std::unique_ptr<County> FreshCounty() { return std::make_unique<County>(); }

void BM_AgreeRun500(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) {
            for (const QString& guid : county->guids) {
                const QVariantList params{3, county->session.UserKind, county->session.UserId, county->session.SXM, guid, QStringLiteral("01"),
                                          QStringLiteral("33130000"), QString(), QString(), QString(), QString(), QString(), QString(), QString()};
                benchmark::DoNotOptimize(county->registry.Call(*county->db, county->session, QStringLiteral("open_xs_yd_sp_tmp_upate_local"),
                                                              params, CallKind::Exec));
            }
        },
        [&](std::unique_ptr<County>& county) {
            if (county->db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID LIKE 'BENCH-%' AND SPLXM = '33330000'")).toInt()
                != county->guids.size())
                state.SkipWithError("not every change was approved");
        });
    state.counters["changes"] = kChanges;
}

void BM_PlainSqlApprove500(benchmark::State& state)
{
    bench::RunOnFresh(
        state, FreshCounty,
        [](std::unique_ptr<County>& county) {
            Store& db = *county->db;
            Transaction tx(db);
            for (const QString& guid : county->guids) {
                db.ExecCount(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = '33330000' WHERE GUID_ID = ?"), {guid});
                db.ExecCount(QStringLiteral("UPDATE XS_YD_XX_TMP SET SPLXM = '33330000' WHERE GUID_ID = ?"), {guid});
                db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET XSZT = '02' WHERE XH = (SELECT XH FROM XS_YD_SP_TMP WHERE GUID_ID = ?)"), {guid});
            }
            tx.Commit();
        },
        [](std::unique_ptr<County>&) {});
    state.counters["changes"] = kChanges;
}

BENCHMARK(BM_AgreeRun500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSqlApprove500)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
