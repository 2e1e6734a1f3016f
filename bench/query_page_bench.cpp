// The paged query of the query engine on SQLite: "pub_open_query_page" for page 1 of 100 rows
// over 100,000 students with a two-condition WHERE, through the procedure registry as a client
// call runs it (rights gate, view and column checks, condition grammar, the caller's scope,
// query, answer packet). Target: under 20 ms.
//
// The data: the demo county (1,500 students in four schools) grown to 100,000 students by copies
// of its students with new student numbers, in the county's schools; the indexes the view needs
// are those of the schema.
//   - BM_QueryPageSchoolUser: a school administrator (scope: his school, 36,000 students),
//     "XBM = '1' AND XM like '王%'";
//   - BM_QueryPageBureau: the bureau administrator (the whole county), "NJM = '13' AND XBM = '0'";
//   - BM_DirectQuery: for comparison, the school administrator's page as the same SQL run
//     directly on the store (no grammar, rights or packet).
#include <ChangeSetResolver.h>
#include <CoreTables.h>
#include <DemoData.h>
#include <ProcedureRegistry.h>
#include <Procedures.h>
#include <Rights.h>
#include <Store.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace server;

constexpr int kStudents = 100000;

struct County {
    QTemporaryDir dir;
    std::unique_ptr<Store> db;
    ProcedureRegistry registry;
    std::unique_ptr<ChangeSetResolver> resolver;

    County()
    {
        db = Store::Open(dir.filePath(QStringLiteral("bench.db")), ServerSchema());
        BuildServerDemo(*db, QStringLiteral("bench-pass"));
        const int demo = db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt();
        Transaction tx(*db);
        db->Exec(QStringLiteral(
                     "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 70) "
                     "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, ZZMMM, HKLBM, HKSXM, XZSM, "
                     "HKSZDSM, SXM, GATQM, TJM, RXFSSM, FQ, MQ, JHR, JHRGXSM, JHRSJ, JTDZ, JTYM, SFZS, SFXQJY, BNBH, XJFH, "
                     "XNBH, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, GUID_ID, LRR, LRRQ) "
                     "SELECT XH || printf('%02d', I), XXDM, NJM, BJBH, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, ZZMMM, HKLBM, HKSXM, "
                     "XZSM, HKSZDSM, SXM, GATQM, TJM, RXFSSM, FQ, MQ, JHR, JHRGXSM, JHRSJ, JTDZ, JTYM, SFZS, SFXQJY, BNBH, "
                     "XJFH, XNBH, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, GUID_ID, LRR, LRRQ FROM XS_JBXX, N ORDER BY I, XH LIMIT ?"),
                 {kStudents - demo});
        tx.Commit();
        db->Exec(QStringLiteral("ANALYZE"));
        RegisterAllProcedures(registry);
        resolver = std::make_unique<ChangeSetResolver>(*db);
        rights::InstallRights(*db, registry, *resolver);
    }

    SessionContext Session(const char* loginName)
    {
        const QList<QVariantList> r = db->Rows(
            QStringLiteral("SELECT USER_ID, USER_FULL_NM, USERLXM, XXDM, SXM FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
            {QLatin1String(loginName)});
        SessionContext s;
        s.UserId = r.value(0).value(0).toString();
        s.LoginName = QLatin1String(loginName);
        s.FullName = r.value(0).value(1).toString();
        s.UserKind = r.value(0).value(2).toString();
        s.XXDM = r.value(0).value(3).toString();
        s.SXM = r.value(0).value(4).toString();
        s.PeerAddress = QStringLiteral("127.0.0.1");
        return s;
    }
};

County& TheCounty()
{
    static County county;
    return county;
}

void RunPage(benchmark::State& state, const char* loginName, const QString& where)
{
    County& c = TheCounty();
    const SessionContext s = c.Session(loginName);
    const QVariantList params{QStringLiteral("VQ_XS_JBXX"), QStringLiteral("*"), QStringLiteral("XH2"), 100, 1, 0, where};
    qint64 bytes = 0;
    for (auto _ : state) {
        const ProcResult r = c.registry.Call(*c.db, s, QStringLiteral("pub_open_query_page"), params);
        bytes = r.Data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["packet_bytes"] = double(bytes);
}

void BM_QueryPageSchoolUser(benchmark::State& state)
{
    RunPage(state, demo::kSchool1Admin, QStringLiteral("XBM = '1' AND XM like '王%'"));
}
BENCHMARK(BM_QueryPageSchoolUser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QueryPageBureau(benchmark::State& state)
{
    RunPage(state, demo::kBureauAdmin, QStringLiteral("NJM = '13' AND XBM = '0'"));
}
BENCHMARK(BM_QueryPageBureau)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DirectQuery(benchmark::State& state)
{
    County& c = TheCounty();
    const QString sql = QStringLiteral(
        "SELECT A.*, X.XXMC, X.XXLXM FROM XS_JBXX A LEFT JOIN XX_JBXX X ON X.XXDM = A.XXDM "
        "WHERE (A.XXDM IN (?)) AND (A.XBM = ? AND A.XM LIKE ?) ORDER BY A.XH LIMIT ? OFFSET ?");
    const QVariantList binds{QLatin1String(demo::kSchool1), QStringLiteral("1"), QStringLiteral("王%"), 100, 0};
    for (auto _ : state) {
        const QList<QVariantList> rows = c.db->Rows(sql, binds);
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_DirectQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
