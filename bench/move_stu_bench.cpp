// Migrating one student's whole record between two county servers with the archive-migration
// dialog, against copying the same rows within one database, timed in turn. Two ServerRuntimes
// in-process with the demo counties, 470102 on 127.0.0.1 and 470103 on 127.0.0.2 (trusting
// 470102's tickets); the client is the server data module signed in at 470102 as its bureau
// administrator, over TLS channels. The student is the demo's fifth grader whose move to 470103
// both sides approved and whose archive has not moved: each pass moves every table of his in
// key-ordered batches of 10 (the target clears his rows first, so every pass moves them all).
// The floor copies the same rows of the same tables with INSERT ... SELECT in 470102's database.
#include "bench/BenchMain.h"
#include "bench/InTurn.h"

#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remoting/RemoteChannel.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "exchange/MoveStuFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace server;

namespace {

const QString kPassword = QStringLiteral("bench-Pass-7");
constexpr int kApprovalFunction = 40; // the approval of status changes, which completes the move

struct Migration {
    QTemporaryDir dir;
    std::unique_ptr<ServerRuntime> home, other;
    remoting::ClientContext context;
    std::unique_ptr<TRemoteServerDataModule> module;
    QString xh;
    QStringList tables; // the tables that hold rows of his
    int listed = 0;     // the tables the source lists, each announced and counted on every pass
    int rows = 0;

    std::unique_ptr<ServerRuntime> start(const char* county, const char* address, int port)
    {
        auto runtime = std::make_unique<ServerRuntime>(
            demoCountyOptions(dir.filePath(QLatin1String(county)), QLatin1String(county), QLatin1String(address), port, kPassword),
            [](const QString&) {});
        runtime->start();
        return runtime;
    }

    Migration()
    {
        home = start(demo::kCounty, "127.0.0.1", 0);
        other = start(demo::kNeighbourCounty, "127.0.0.2", home->port());
        TrustCounty(other->db(), QLatin1String(demo::kCounty), home->ticketKey());
        xh = home->db()
                 .Scalar(QStringLiteral("SELECT XH FROM XS_YD_ZX_TMP WHERE ZXLXM IN ('72', '73') AND SPLXM = '33333333' "
                                        "AND COALESCE(SFQY, '') <> '是'"))
                 .toString();
        if (xh.isEmpty())
            throw AppError(QStringLiteral("the demo has no approved, unmoved move"));

        qputenv("TEQA_CLIENT_DIR", dir.filePath(QStringLiteral("client")).toUtf8());
        module = std::make_unique<TRemoteServerDataModule>();
        RemoteServerDataModule = module.get();
        module->ChannelConfig().DirectPort = home->port();
        module->SetGateway(module->MakeRemoteGateway(&context));
        module->OnConfirmCertificate = [](const QString&, const QString&) { return true; };
        const QString user = QLatin1String(demo::kBureauAdmin);
        module->ServerLogin(user, LoginDigest(user, kPassword), int(home->port()), QStringLiteral("127.0.0.1"));
        module->NoteRemoteCounty(QStringLiteral("127.0.0.2"), QLatin1String(demo::kNeighbourCounty), QStringLiteral("南湖区"));

        // A first pass learns his tables; each gets an empty twin for the floor.
        TMoveStuForm form;
        Run(form);
        for (form.cdsTable->First(); !form.cdsTable->Eof(); form.cdsTable->Next()) {
            ++listed;
            const int count = form.cdsTable->FieldByName(QStringLiteral("TotalCount"))->AsInteger();
            if (count == 0)
                continue;
            const QString table = form.cdsTable->FieldByName(QStringLiteral("TableName"))->AsString();
            tables << table;
            rows += count;
            home->db().Exec(QStringLiteral("CREATE TABLE MV_%1 AS SELECT * FROM %1 WHERE 0").arg(table));
        }
    }

    void Run(TMoveStuForm& form)
    {
        // The approval page's function, as the navigator opens it: only its ticket reaches the
        // move at 470103.
        const TRemoteServerDataModule::TFunctionScope function(*RemoteServerDataModule, kApprovalFunction);
        form.StudentNo = xh;
        form.SourceSxm = QLatin1String(demo::kCounty);
        form.TargetSxm = QLatin1String(demo::kNeighbourCounty);
        form.TargetAddress = QStringLiteral("127.0.0.2");
        form.Started = true;
        form.RunMigration();
        if (!form.Complete())
            throw AppError(QStringLiteral("the migration did not end whole"));
    }
    void Migrate()
    {
        TMoveStuForm form;
        Run(form);
    }
    // The floor: the same rows copied within one database, in one transaction.
    void Copy()
    {
        Store& db = home->db();
        Transaction tx(db);
        for (const QString& table : tables) {
            db.Exec(QStringLiteral("DELETE FROM MV_%1 WHERE XH = ?").arg(table), {xh});
            db.Exec(QStringLiteral("INSERT INTO MV_%1 SELECT * FROM %1 WHERE XH = ?").arg(table), {xh});
        }
        tx.Commit();
    }
};

Migration& Shared()
{
    static Migration m;
    return m;
}

void BM_MigrateOneStudent(benchmark::State& state)
{
    Migration& m = Shared();
    for (auto _ : state)
        m.Migrate();
    state.counters["listed"] = m.listed;
    state.counters["tables"] = m.tables.size();
    state.counters["rows"] = m.rows;
}
BENCHMARK(BM_MigrateOneStudent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyRowsLocally(benchmark::State& state)
{
    Migration& m = Shared();
    for (auto _ : state)
        m.Copy();
}
BENCHMARK(BM_CopyRowsLocally)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MigrateAgainstCopyInTurn(benchmark::State& state)
{
    Migration& m = Shared();
    bench::RunInTurn(state, [&] { m.Migrate(); }, [&] { m.Copy(); });
}
BENCHMARK(BM_MigrateAgainstCopyInTurn)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
