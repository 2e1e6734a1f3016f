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
// BM_CountAndFirstPage*: what the user waits for after "查询": the count, then page 1, over
// 100,000 and over 400,000 students, in turn with its floor: a plain sqlite3 read of the same rows
// on a connection of its own (the count of the matching rows and page 1's rows with the school's
// name and type, every value read), without the condition grammar, the rights, the kept keys and
// the answer packet.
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

#include "bench/InTurn.h"
#include "platform/dataset/ClientDataSet.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

using namespace server;

constexpr int kStudents = 100000;

struct County {
    QTemporaryDir dir;
    std::unique_ptr<Store> db;
    ProcedureRegistry registry;
    std::unique_ptr<ChangeSetResolver> resolver;

    explicit County(int students = kStudents)
    {
        db = Store::Open(dir.filePath(QStringLiteral("bench.db")), ServerSchema());
        BuildServerDemo(*db, QStringLiteral("bench-pass"));
        const int demo = db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt();
        Transaction tx(*db);
        db->Exec(QStringLiteral(
                     "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300) "
                     "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, ZZMMM, HKLBM, HKSXM, XZSM, "
                     "HKSZDSM, SXM, GATQM, TJM, RXFSSM, FQ, MQ, JHR, JHRGXSM, JHRSJ, JTDZ, JTYM, SFZS, SFXQJY, BNBH, XJFH, "
                     "XNBH, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, GUID_ID, LRR, LRRQ) "
                     "SELECT XH || printf('%03d', I), XXDM, NJM, BJBH, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, ZZMMM, HKLBM, HKSXM, "
                     "XZSM, HKSZDSM, SXM, GATQM, TJM, RXFSSM, FQ, MQ, JHR, JHRGXSM, JHRSJ, JTDZ, JTYM, SFZS, SFXQJY, BNBH, "
                     "XJFH, XNBH, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, GUID_ID, LRR, LRRQ FROM XS_JBXX, N ORDER BY I, XH LIMIT ?"),
                 {students - demo});
        tx.Commit();
        db->Exec(QStringLiteral("ANALYZE"));
        RegisterAllProcedures(registry);
        resolver = std::make_unique<ChangeSetResolver>(*db);
        rights::InstallRights(*db, registry, *resolver);
    }

    SessionContext Session(const char* loginName) { return bench::DemoSession(*db, loginName); }
};

County& TheCounty(int students = kStudents)
{
    static std::map<int, std::unique_ptr<County>> counties;
    std::unique_ptr<County>& county = counties[students];
    if (!county)
        county = std::make_unique<County>(students);
    return *county;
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

// The floor of the count and page 1: plain sqlite3 on a connection of its own, mapped as the
// store's are.
class PlainReader {
public:
    explicit PlainReader(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    }
    ~PlainReader() { sqlite3_close(m_db); }

    // Every value of every row read; the number of rows.
    qint64 Read(const QString& sql, const QVariantList& binds, qint64* first = nullptr)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr);
        for (int i = 0; i < binds.size(); ++i) {
            const QByteArray text = binds[i].toString().toUtf8();
            if (binds[i].typeId() == QMetaType::Int)
                sqlite3_bind_int(st, i + 1, binds[i].toInt());
            else
                sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        qint64 rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (rows == 0 && first)
                *first = sqlite3_column_int64(st, 0);
            ++rows;
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                sqlite3_column_text(st, c);
                bytes += size_t(sqlite3_column_bytes(st, c));
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

// "查询" as the client sends it: the count, then page 1; checked against the floor's own count
// and page.
void RunCountAndFirstPage(benchmark::State& state, const PageCase& c)
{
    County& county = TheCounty(int(state.range(0)));
    const SessionContext s = county.Session(c.Login);
    PlainReader plain(county.dir.filePath(QStringLiteral("bench.db")));
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM XS_JBXX A WHERE ") + c.DirectSql;
    const QString pageSql = QStringLiteral("SELECT A.*, X.XXMC, X.XXLXM FROM XS_JBXX A LEFT JOIN XX_XX X ON X.XXDM = A.XXDM "
                                           "WHERE %1 ORDER BY A.XH LIMIT ?")
                                .arg(c.DirectSql);
    qint64 expected = 0;
    plain.Read(countSql, c.DirectBinds, &expected);
    qint64 counted = -1, shown = -1, floorShown = -1;
    bench::RunInTurn(
        state,
        [&] {
            const ProcResult n = county.registry.Call(*county.db, s, QStringLiteral("pub_open_query_page_count"),
                                                      {QStringLiteral("VQ_XS_JBXX"), c.Where});
            const ProcResult page = county.registry.Call(*county.db, s, QStringLiteral("pub_open_query_page"), PageParams(c, 1));
            TClientDataSet answer;
            answer.SetData(n.Data);
            answer.First();
            counted = answer.Fields(0)->Value().toLongLong();
            answer.SetData(page.Data);
            shown = answer.RecordCount();
        },
        [&] {
            qint64 n = 0;
            plain.Read(countSql, c.DirectBinds, &n);
            floorShown = plain.Read(pageSql, c.DirectBinds + QVariantList{kPageSize});
            benchmark::DoNotOptimize(n);
        });
    const qint64 pageRows = std::min<qint64>(expected, kPageSize);
    if (counted != expected || shown != pageRows || floorShown != pageRows)
        state.SkipWithError("the count or page 1 differs from the plain read");
    state.counters["rows"] = double(expected);
}

void BM_QueryPageSchoolUser(benchmark::State& state) { RunPage(state, SchoolUser(), Depth(state.range(0))); }
void BM_QueryPageBureau(benchmark::State& state) { RunPage(state, Bureau(), Depth(state.range(0))); }
void BM_EveryPageSchoolUser(benchmark::State& state) { RunSweep(state, SchoolUser()); }
void BM_EveryPageBureau(benchmark::State& state) { RunSweep(state, Bureau()); }
void BM_JumpSchoolUser(benchmark::State& state) { RunJump(state, SchoolUser(), Depth(state.range(0))); }
void BM_JumpBureau(benchmark::State& state) { RunJump(state, Bureau(), Depth(state.range(0))); }
void BM_DirectSchoolUser(benchmark::State& state) { RunDirect(state, SchoolUser(), Depth(state.range(0))); }
void BM_DirectBureau(benchmark::State& state) { RunDirect(state, Bureau(), Depth(state.range(0))); }

void BM_CountAndFirstPageSchoolUser(benchmark::State& state) { RunCountAndFirstPage(state, SchoolUser()); }
void BM_CountAndFirstPageBureau(benchmark::State& state) { RunCountAndFirstPage(state, Bureau()); }

// Argument: the students of the county.
BENCHMARK(BM_CountAndFirstPageSchoolUser)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(BM_CountAndFirstPageBureau)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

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
