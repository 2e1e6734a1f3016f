// The paged query of the query engine on SQLite: "pub_open_query_page" for pages of 100 rows
// over 100,000 students with a two-condition WHERE, through the procedure registry as a client
// call runs it (rights gate, view and column checks, condition grammar, the caller's scope,
// query, answer packet). Target: any page under 20 ms and at most 1.5 x page 1.
//
// The data: the demo county (1,500 students in four schools) grown to 100,000 students by copies
// of its students with new student numbers, in the county's schools; the indexes the view needs
// are those of the schema.
//   - BM_QueryPageSchoolUser: a school administrator (scope: his school, 36,000 students),
//     "XBM = '1' AND XM like '王%'";
//   - BM_QueryPageBureau: the bureau administrator (the whole county), "NJM = '13' AND XBM = '0'";
// each for page 1, the query's last page and the page past the end, asked as the client asks
// them (the count first, then each page after the one before it). The floor, BM_Direct*: the
// same page as the same plain SQL run directly on the store. BM_EveryPage*: every page of the
// query in order, the worst page. BM_Jump*: the last page and the page past the end asked first,
// with nothing of the query remembered (the client never jumps; for information).
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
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

    SessionContext Session(const char* loginName) { return bench::DemoSession(*db, loginName); }
};

County& TheCounty()
{
    static County county;
    return county;
}

struct PageCase {
    const char* Login;
    QString Where;     // as the client sends it
    QString DirectSql; // the same rows as plain SQL on the store
    QVariantList DirectBinds;
};

const PageCase& SchoolUser()
{
    static const PageCase c{demo::kSchool1Admin, QStringLiteral("XBM = '1' AND XM like '王%'"),
                            QStringLiteral("A.XXDM IN (?) AND A.XBM = ? AND A.XM LIKE ?"),
                            {QLatin1String(demo::kSchool1), QStringLiteral("1"), QStringLiteral("王%")}};
    return c;
}

const PageCase& Bureau()
{
    static const PageCase c{demo::kBureauAdmin, QStringLiteral("NJM = '13' AND XBM = '0'"), QStringLiteral("A.NJM = ? AND A.XBM = ?"),
                            {QStringLiteral("13"), QStringLiteral("0")}};
    return c;
}

constexpr int kPageSize = 100;

enum class Depth { First, Last, PastEnd };

QVariantList PageParams(const PageCase& c, int page)
{
    return {QStringLiteral("VQ_XS_JBXX"), QStringLiteral("*"), QStringLiteral("XH2"), kPageSize, page, 0, c.Where};
}

// The page of that depth: 1, the query's last page, or the one after it.
int PageAt(const PageCase& c, Depth depth)
{
    County& county = TheCounty();
    const int rows = county.db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX A WHERE ") + c.DirectSql, c.DirectBinds).toInt();
    const int last = (rows + kPageSize - 1) / kPageSize;
    return depth == Depth::First ? 1 : depth == Depth::Last ? last : last + 1;
}

// The query's count, as the client asks it before page 1 (untimed).
void Count(const PageCase& c, const SessionContext& s)
{
    County& county = TheCounty();
    county.registry.Call(*county.db, s, QStringLiteral("pub_open_query_page_count"), {QStringLiteral("VQ_XS_JBXX"), c.Where});
}

// As the client asks: the count, then every page after the one before it (the count and pages
// 1 .. page - 1 once, untimed, before the measured calls of page).
void RunPage(benchmark::State& state, const PageCase& c, Depth depth)
{
    County& county = TheCounty();
    const SessionContext s = county.Session(c.Login);
    const int page = PageAt(c, depth);
    Count(c, s);
    for (int before = 1; before < page; ++before)
        county.registry.Call(*county.db, s, QStringLiteral("pub_open_query_page"), PageParams(c, before));
    const QVariantList params = PageParams(c, page);
    qint64 bytes = 0;
    for (auto _ : state) {
        const ProcResult r = county.registry.Call(*county.db, s, QStringLiteral("pub_open_query_page"), params);
        bytes = r.Data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["page"] = page;
    state.counters["packet_bytes"] = double(bytes);
}

// The count and every page of the query in order, from page 1 to the page past the end, each
// page timed: the worst page and the mean (iteration time: the pages of the whole pass).
void RunSweep(benchmark::State& state, const PageCase& c)
{
    County& county = TheCounty();
    const SessionContext s = county.Session(c.Login);
    const int pastEnd = PageAt(c, Depth::PastEnd);
    double worst = 0, total = 0;
    int worstPage = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Count(c, s);
        state.ResumeTiming();
        for (int page = 1; page <= pastEnd; ++page) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(county.registry.Call(*county.db, s, QStringLiteral("pub_open_query_page"), PageParams(c, page)).Data.size());
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            total += ms;
            if (ms > worst) {
                worst = ms;
                worstPage = page;
            }
        }
    }
    state.counters["pages"] = pastEnd;
    state.counters["page_mean_ms"] = total / double(state.iterations() * pastEnd);
    state.counters["page_worst_ms"] = worst;
    state.counters["worst_page"] = worstPage;
}

// A jump: the page asked first, with nothing of its query remembered, not even its count (each
// call on a new registry).
void RunJump(benchmark::State& state, const PageCase& c, Depth depth)
{
    County& county = TheCounty();
    const SessionContext s = county.Session(c.Login);
    const QVariantList params = PageParams(c, PageAt(c, depth));
    for (auto _ : state) {
        state.PauseTiming();
        ProcedureRegistry registry;
        RegisterAllProcedures(registry);
        rights::InstallRights(*county.db, registry, *county.resolver);
        state.ResumeTiming();
        benchmark::DoNotOptimize(registry.Call(*county.db, s, QStringLiteral("pub_open_query_page"), params).Data.size());
    }
}

// The floor: the same page as the same plain SQL run directly on the store (no grammar, rights
// or packet): the rows of the page's keys, as the server reads a page after the count.
void RunDirect(benchmark::State& state, const PageCase& c, Depth depth)
{
    County& county = TheCounty();
    const int page = PageAt(c, depth);
    QVariantList binds = c.DirectBinds;
    QStringList marks;
    for (const QVariantList& row :
         county.db->Rows(QStringLiteral("SELECT A.XH FROM XS_JBXX A WHERE %1 ORDER BY A.XH LIMIT ? OFFSET ?").arg(c.DirectSql),
                         c.DirectBinds + QVariantList{kPageSize, (page - 1) * kPageSize})) {
        binds << row.value(0);
        marks << QStringLiteral("?");
    }
    if (marks.isEmpty())
        marks << QStringLiteral("NULL"); // past the end: no key
    const QString sql = QStringLiteral("SELECT A.*, X.XXMC, X.XXLXM FROM XS_JBXX A LEFT JOIN XX_XX X ON X.XXDM = A.XXDM "
                                       "WHERE %1 AND A.XH IN (%2) ORDER BY A.XH")
                            .arg(c.DirectSql, marks.join(QStringLiteral(", ")));
    for (auto _ : state) {
        const QList<QVariantList> rows = county.db->Rows(sql, binds);
        benchmark::DoNotOptimize(rows.size());
    }
}

void BM_QueryPageSchoolUser(benchmark::State& state) { RunPage(state, SchoolUser(), Depth(state.range(0))); }
void BM_QueryPageBureau(benchmark::State& state) { RunPage(state, Bureau(), Depth(state.range(0))); }
void BM_EveryPageSchoolUser(benchmark::State& state) { RunSweep(state, SchoolUser()); }
void BM_EveryPageBureau(benchmark::State& state) { RunSweep(state, Bureau()); }
void BM_JumpSchoolUser(benchmark::State& state) { RunJump(state, SchoolUser(), Depth(state.range(0))); }
void BM_JumpBureau(benchmark::State& state) { RunJump(state, Bureau(), Depth(state.range(0))); }
void BM_DirectSchoolUser(benchmark::State& state) { RunDirect(state, SchoolUser(), Depth(state.range(0))); }
void BM_DirectBureau(benchmark::State& state) { RunDirect(state, Bureau(), Depth(state.range(0))); }

// Argument: 0 page 1, 1 the last page, 2 the page past the end.
BENCHMARK(BM_QueryPageSchoolUser)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DirectSchoolUser)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QueryPageBureau)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DirectBureau)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EveryPageSchoolUser)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EveryPageBureau)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JumpSchoolUser)->DenseRange(1, 2)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_JumpBureau)->DenseRange(1, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
