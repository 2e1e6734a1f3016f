// The paged query of the query engine: "pub_open_query_page" for pages of 100 rows over 100,000
// students with a two-condition WHERE, through the procedure registry as a client call runs it
// (rights gate, view and column checks, condition grammar, the caller's scope, query, answer
// packet). Target: any page under 20 ms and at most 1.5 x page 1.
//
// The store: a SQLite file, or with TEQA_BENCH_PG_URL set (a cluster's URL, as
// scripts/pg-test-cluster.sh prints it) a database of its own on that PostgreSQL cluster, made for
// the run and dropped after it.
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
// 100,000 and over 400,000 students, in turn with its floor: a plain read of the same rows through
// the engine's own C library (sqlite3, libpq) on a connection of its own, its statements prepared
// once (the count of the matching rows and page 1's rows with the school's name and type, every
// value read), without the condition grammar, the rights, the kept keys and the answer packet.
// With TEQA_BENCH_WIRE=1 the count and page 1 go as the client sends them: over TLS on loopback to
// a record server in a process of its own serving the county's store, signed in as the case's
// user; the floor then makes the same two round trips around its statements, from a TLS server in
// a process of its own that answers with the server's recorded answers. BM_NearEmptyCallsOverTls (over the wire only): the same two
// calls with a condition that matches nothing, against a TLS echo of their bytes: the round trip's
// own cost.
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
#include "bench/ServingProcess.h"
#include "bench/TlsEcho.h"
#include "bench/TlsFloor.h"
#include "platform/remoting/Certificates.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/WireClient.h"
#include "server/core/PasswordHash.h"
#include "server/host/ServerRuntime.h"
#include "platform/dataset/ClientDataSet.h"

#include <QTemporaryDir>
#include <QUrl>

#include <libpq-fe.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace server;

constexpr int kStudents = 100000;

// The cluster the benchmark runs on; empty: SQLite.
QString PgCluster()
{
    return qEnvironmentVariable("TEQA_BENCH_PG_URL");
}

bool OnPg()
{
    return !PgCluster().isEmpty();
}

struct County {
    QTemporaryDir dir;
    QString target; // the SQLite file or the PostgreSQL database's URL
    std::unique_ptr<Store> cluster; // PostgreSQL: the connection that made the database and drops it
    QString database;
    std::unique_ptr<Store> db;
    ProcedureRegistry registry;
    std::unique_ptr<ChangeSetResolver> resolver;

    explicit County(int students = kStudents)
    {
        if (OnPg()) {
            static int made = 0;
            database = QStringLiteral("teqa_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
            cluster = Store::Open(PgCluster());
            cluster->Exec(QStringLiteral("CREATE DATABASE %1").arg(database));
            QUrl url(PgCluster());
            url.setPath(QLatin1Char('/') + database);
            target = url.toString();
        } else {
            target = dir.filePath(QStringLiteral("bench.db"));
        }
        db = Store::Open(target, ServerSchema());
        BuildServerDemo(*db, QStringLiteral("bench-pass"));
        const int demo = db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt();
        const QString copies = OnPg() ? QStringLiteral("generate_series(1, 300) AS N(I)")
                                      : QStringLiteral("(WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300) "
                                                       "SELECT I FROM N) AS N");
        const QString number = OnPg() ? QStringLiteral("XH || lpad(I::text, 3, '0')") : QStringLiteral("XH || printf('%03d', I)");
        Transaction tx(*db);
        db->Exec(QStringLiteral(
                     "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, ZZMMM, HKLBM, HKSXM, XZSM, "
                     "HKSZDSM, SXM, GATQM, TJM, RXFSSM, FQ, MQ, JHR, JHRGXSM, JHRSJ, JTDZ, JTYM, SFZS, SFXQJY, BNBH, XJFH, "
                     "XNBH, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, GUID_ID, LRR, LRRQ) "
                     "SELECT %1, XXDM, NJM, BJBH, BJMC, SFZ, XM, PY, XBM, CSRQ, MZM, ZZMMM, HKLBM, HKSXM, "
                     "XZSM, HKSZDSM, SXM, GATQM, TJM, RXFSSM, FQ, MQ, JHR, JHRGXSM, JHRSJ, JTDZ, JTYM, SFZS, SFXQJY, BNBH, "
                     "XJFH, XNBH, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, GUID_ID, LRR, LRRQ FROM XS_JBXX, %2 ORDER BY I, XH LIMIT ?")
                     .arg(number, copies),
                 {students - demo});
        tx.Commit();
        // A county's server has been analysed and vacuumed by then (PostgreSQL's autovacuum).
        db->Exec(OnPg() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
        RegisterAllProcedures(registry);
        resolver = std::make_unique<ChangeSetResolver>(*db);
        rights::InstallRights(*db, registry, *resolver);
    }

    ~County()
    {
        resolver.reset();
        db.reset();
        if (cluster)
            cluster->Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    }

    SessionContext Session(const char* loginName) { return bench::DemoSession(*db, loginName); }
};

// The run asks for the client's road (TEQA_BENCH_WIRE=1, as the client benchmarks read it).
bool OverWire() { return qEnvironmentVariableIntValue("TEQA_BENCH_WIRE") == 1; }

// The counties made in the run; let go before the program's Qt objects are (a store closed after
// Qt's database registry is gone crashes the program at exit).
std::map<int, std::unique_ptr<County>>& Counties()
{
    static std::map<int, std::unique_ptr<County>> counties;
    return counties;
}

County& TheCounty(int students = kStudents)
{
    std::unique_ptr<County>& county = Counties()[students];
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
    // PostgreSQL matches the name's start without regard to case by its lower-case index.
    static const PageCase c{demo::kSchool1Admin, QStringLiteral("XBM = '1' AND XM like '王%'"),
                            OnPg() ? QStringLiteral("A.XXDM IN (?) AND A.XBM = ? AND lower(A.XM) LIKE lower(?)")
                                   : QStringLiteral("A.XXDM IN (?) AND A.XBM = ? AND A.XM LIKE ?"),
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

// The floor of the count and page 1: the engine's own C library on a connection of its own (the
// SQLite file mapped as the store's connections map it), each statement prepared once.
class PlainReader {
public:
    virtual ~PlainReader() = default;
    // Every value of every row read; the number of rows; *first the first row's first value, and
    // the first `keep` rows' first values in *firstColumn.
    virtual qint64 Read(const QString& sql, const QVariantList& binds, qint64* first = nullptr, QStringList* firstColumn = nullptr,
                        int keep = 0) = 0;
};

class PlainSqlite : public PlainReader {
public:
    explicit PlainSqlite(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    }
    ~PlainSqlite() override
    {
        for (const auto& [sql, st] : m_statements)
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }

    qint64 Read(const QString& sql, const QVariantList& binds, qint64* first, QStringList* firstColumn, int keep) override
    {
        sqlite3_stmt*& st = m_statements[sql];
        if (!st)
            sqlite3_prepare_v3(m_db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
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
            if (firstColumn && rows < keep)
                firstColumn->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
            ++rows;
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                sqlite3_column_text(st, c);
                bytes += size_t(sqlite3_column_bytes(st, c));
            }
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
    std::map<QString, sqlite3_stmt*> m_statements;
};

// libpq's text answers, every value read. Each statement goes with its values (an unnamed
// statement): planned for the values, as a name's start needs to be served by the index.
class PlainPostgres : public PlainReader {
public:
    explicit PlainPostgres(const QString& url) : m_pg(PQconnectdb(url.toUtf8().constData()))
    {
        if (PQstatus(m_pg) != CONNECTION_OK)
            qFatal("libpq: %s", PQerrorMessage(m_pg));
    }
    ~PlainPostgres() override { PQfinish(m_pg); }

    qint64 Read(const QString& sql, const QVariantList& binds, qint64* first, QStringList* firstColumn, int keep) override
    {
        QByteArray& text = m_statements[sql];
        if (text.isEmpty()) {
            QString numbered;
            int n = 0;
            for (const QChar ch : sql)
                numbered += ch == u'?' ? QStringLiteral("$%1").arg(++n) : QString(ch);
            text = numbered.toUtf8();
        }
        std::vector<QByteArray> values;
        std::vector<const char*> pointers;
        for (const QVariant& v : binds)
            values.push_back(v.toString().toUtf8());
        for (const QByteArray& v : values)
            pointers.push_back(v.constData());
        PGresult* r = PQexecParams(m_pg, text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq: %s", PQresultErrorMessage(r));
        const int rows = PQntuples(r), columns = PQnfields(r);
        if (rows > 0 && first)
            *first = std::atoll(PQgetvalue(r, 0, 0));
        for (int row = 0; firstColumn && row < std::min(rows, keep); ++row)
            firstColumn->append(QString::fromUtf8(PQgetvalue(r, row, 0)));
        size_t bytes = 0;
        for (int row = 0; row < rows; ++row) {
            for (int c = 0; c < columns; ++c) {
                benchmark::DoNotOptimize(PQgetvalue(r, row, c));
                bytes += size_t(PQgetlength(r, row, c));
            }
        }
        PQclear(r);
        benchmark::DoNotOptimize(bytes);
        return rows;
    }

private:
    PGconn* m_pg;
    std::map<QString, QByteArray> m_statements;
};

std::unique_ptr<PlainReader> OpenPlain(const QString& target)
{
    if (OnPg())
        return std::make_unique<PlainPostgres>(target);
    return std::make_unique<PlainSqlite>(target);
}

// The least work that answers the count and page 1: the matching keys read once in key order, found
// the cheapest way ("+" on SQLite, the fence of OFFSET 0 on PostgreSQL keep the engine from walking
// the key's index over the whole table for the order), which gives the count, then the rows of the
// first hundred keys: the two statements the server sends, run directly.
QString KeysSql(const PageCase& c)
{
    return (OnPg() ? QStringLiteral("SELECT K FROM (SELECT A.XH AS K FROM XS_JBXX A WHERE %1 OFFSET 0) AS Q ORDER BY K")
                   : QStringLiteral("SELECT A.XH FROM XS_JBXX A WHERE %1 ORDER BY +A.XH"))
        .arg(c.DirectSql);
}

QString FirstPageSql()
{
    return QStringLiteral("SELECT A.*, X.XXMC, X.XXLXM FROM XS_JBXX A LEFT JOIN XX_XX X ON X.XXDM = A.XXDM "
                          "WHERE A.XH IN (%1) ORDER BY A.XH")
        .arg(QStringList(kPageSize, QStringLiteral("?")).join(QStringLiteral(", ")));
}

// The floor's statements: the keys (their number is the count), then page 1's rows. *keys carries
// the first page's keys from the one to the other.
qint64 ReadKeys(PlainReader& plain, const PageCase& c, QStringList* keys)
{
    keys->clear();
    return plain.Read(KeysSql(c), c.DirectBinds, nullptr, keys, kPageSize);
}

qint64 ReadFirstPage(PlainReader& plain, const QStringList& keys)
{
    QVariantList binds(keys.begin(), keys.end());
    binds.resize(kPageSize, QString()); // a short page: no key
    return plain.Read(FirstPageSql(), binds);
}

const PageCase& CaseNamed(const std::string& name)
{
    return name == "bureau" ? Bureau() : SchoolUser();
}

// The floor over TLS (bench/TlsFloor.h, "query_page_bench --tls-floor CERT KEY CASE:TARGET COUNT
// PAGE"): the count's request gets the keys' statement, page 1's the rows' one, on the serving
// thread's own connection, before the server's recorded answer goes out.
class CountAndPageWork : public bench::FloorWork {
public:
    explicit CountAndPageWork(const std::string& arg) : m_case(CaseNamed(arg.substr(0, arg.find(':'))))
    {
        thread_local std::unique_ptr<PlainReader> reader;
        if (!reader)
            reader = OpenPlain(QString::fromStdString(arg.substr(arg.find(':') + 1)));
        m_plain = reader.get();
    }
    void Run(std::size_t answered) override
    {
        if (answered % 2 == 0)
            benchmark::DoNotOptimize(ReadKeys(*m_plain, m_case, &m_keys));
        else
            benchmark::DoNotOptimize(ReadFirstPage(*m_plain, m_keys));
    }

private:
    const PageCase& m_case;
    PlainReader* m_plain;
    QStringList m_keys;
};

// Over the wire the county's server runs in a process of its own ("query_page_bench --serve
// TARGET FOLDER"): the floor, read in this process, then shares no process and no allocator with
// the server's threads.
int Serve(const QString& target, const QString& folder)
{
    ServerOptions o;
    o.db = target;
    o.bindAddress = QStringLiteral("127.0.0.1");
    o.port = 0;
    o.httpPort = -1;
    o.dataDir = folder;
    o.idleTimeoutSeconds = 600;
    ServerRuntime runtime(o, [](const QString&) {});
    runtime.start();
    std::printf("%u\n", runtime.port());
    std::fflush(stdout);
    for (char buf[64]; std::fread(buf, 1, sizeof buf, stdin) > 0;) {
    }
    return 0;
}

// A client signed in to the serving process as the case's user; nullptr (the run skipped) when
// refused.
std::unique_ptr<remoting::WireClient> SignIn(const bench::ServingProcess& server, const PageCase& c, benchmark::State& state)
{
    auto wire = std::make_unique<remoting::WireClient>(QStringLiteral("127.0.0.1"), server.port);
    const QString login = QLatin1String(c.Login);
    const remoting::Response r = wire->call(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
                                            {{QStringLiteral("AAppId"), remoting::Value(QStringLiteral("2"))},
                                             {QStringLiteral("AUSER_NM"), remoting::Value(login)},
                                             {QStringLiteral("AUSER_PASSWD"), remoting::Value(LoginDigest(login, QStringLiteral("bench-pass")))},
                                             {QStringLiteral("ACompute"), remoting::Value(QStringLiteral("bench"))}});
    if (r.isError()) {
        state.SkipWithError(("sign-in refused: " + r.errorMessage.toStdString()).c_str());
        return nullptr;
    }
    return wire;
}

// A procedure call's parameters as the client's module sends them.
remoting::ParamList ProcParams(const char* proc, const QVariantList& params)
{
    remoting::ValueList values;
    for (const QVariant& v : params)
        values.append(v.typeId() == QMetaType::Int ? remoting::Value(qint32(v.toInt())) : remoting::Value(v.toString()));
    return {{QStringLiteral("AProcName"), remoting::Value(QLatin1String(proc))}, {QStringLiteral("AInParams"), remoting::Value(values)}};
}

// The server's answer (the response's bytes) to the call as the client sends it; empty when refused.
QByteArray RecordedAnswer(remoting::WireClient& wire, const char* proc, const QVariantList& params)
{
    remoting::Request r;
    r.library = QLatin1String(remoting::kLibraryName);
    r.service = QStringLiteral("DBService");
    r.operation = QStringLiteral("OpenMidasProc");
    r.clientId = wire.clientId;
    r.session = wire.token;
    r.params = ProcParams(proc, params);
    const remoting::WireConnection::Answer a = wire.connection.post(remoting::encodeRequest(r));
    if (a.status != 200 || remoting::decodeResponse(a.body).isError())
        return {};
    return a.body;
}

// "查询" as the client sends it: the count, then page 1; checked against the floor's own count
// and page. In-process the floor is the two statements run directly; over the wire it makes the same
// two round trips around them: a TLS server in a process of its own, as the server's, that runs the
// keys' statement for the count's request and the rows' for page 1's and answers each with the
// server's recorded answer (the same sizes), which the client decodes as it decodes the server's.
void RunCountAndFirstPage(benchmark::State& state, const PageCase& c)
{
    County& county = TheCounty(int(state.range(0)));
    const SessionContext s = county.Session(c.Login);
    const std::unique_ptr<PlainReader> reader = OpenPlain(county.target);
    PlainReader& plain = *reader;
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM XS_JBXX A WHERE ") + c.DirectSql;
    qint64 expected = 0;
    plain.Read(countSql, c.DirectBinds, &expected);
    const std::vector<std::pair<const char*, QVariantList>> calls{
        {"pub_open_query_page_count", {QStringLiteral("VQ_XS_JBXX"), c.Where}}, {"pub_open_query_page", PageParams(c, 1)}};
    // Over the wire: the county's own server, and the client's call as its module sends it.
    std::unique_ptr<bench::ServingProcess> server, floorServer;
    std::unique_ptr<remoting::WireClient> wire, toFloor;
    QTemporaryDir answers;
    if (OverWire()) {
        server = std::make_unique<bench::ServingProcess>(QStringList{QStringLiteral("--serve"), county.target, county.dir.path()});
        wire = SignIn(*server, c, state);
        if (!wire)
            return;
        QStringList floorArguments{QStringLiteral("--tls-floor"), answers.filePath(QStringLiteral("cert.pem")),
                                   answers.filePath(QStringLiteral("key.pem")),
                                   QLatin1String(&c == &Bureau() ? "bureau:" : "school:") + county.target};
        remoting::writeSelfSignedCertificate(floorArguments[1], floorArguments[2], QStringLiteral("teqa-server"));
        for (const auto& [proc, params] : calls) {
            const QByteArray answer = RecordedAnswer(*wire, proc, params);
            if (answer.isEmpty()) {
                state.SkipWithError("the call was refused");
                return;
            }
            QFile file(answers.filePath(QStringLiteral("answer%1.bin").arg(floorArguments.size())));
            file.open(QIODevice::WriteOnly);
            file.write(answer);
            floorArguments << file.fileName();
        }
        floorServer = std::make_unique<bench::ServingProcess>(floorArguments);
        toFloor = std::make_unique<remoting::WireClient>(QStringLiteral("127.0.0.1"), floorServer->port);
        toFloor->clientId = wire->clientId;
        toFloor->token = wire->token;
    }
    // The count and page 1 from that client (none: in-process), decoded as the client decodes them.
    const auto ask = [&](remoting::WireClient* to, qint64* counted, qint64* shown) {
        QByteArray answer[2];
        for (int i = 0; i < 2; ++i) {
            const auto& [proc, params] = calls[size_t(i)];
            if (!to) {
                answer[i] = county.registry.Call(*county.db, s, QLatin1String(proc), params).Data;
                continue;
            }
            const remoting::Response r = to->call(QStringLiteral("DBService"), QStringLiteral("OpenMidasProc"), ProcParams(proc, params));
            answer[i] = r.isError() ? QByteArray() : r.result.toBinary();
        }
        TClientDataSet decoded;
        decoded.SetData(answer[0]);
        decoded.First();
        *counted = decoded.Fields(0)->Value().toLongLong();
        decoded.SetData(answer[1]);
        *shown = decoded.RecordCount();
    };
    qint64 counted = -1, shown = -1, floorCounted = -1, floorShown = -1;
    bench::RunInTurn(
        state, [&] { ask(wire.get(), &counted, &shown); },
        [&] {
            if (toFloor)
                return ask(toFloor.get(), &floorCounted, &floorShown);
            QStringList keys;
            floorCounted = ReadKeys(plain, c, &keys);
            floorShown = ReadFirstPage(plain, keys);
        });
    const qint64 pageRows = std::min<qint64>(expected, kPageSize);
    if (counted != expected || floorCounted != expected || shown != pageRows || floorShown != pageRows)
        state.SkipWithError("the count or page 1 differs from the plain read");
    state.counters["rows"] = double(expected);
    state.SetLabel(std::string(OnPg() ? "PostgreSQL" : "SQLite") + (OverWire() ? ", over TLS" : ", in-process"));
}

// Over the wire, what a call costs beyond its procedure: the count and page 1 of a condition that
// matches nothing (the procedures' work is next to none) sent to the serving process, in turn with
// the same two requests' bytes to a TLS echo in a process of its own (bench/TlsEcho.h) that answers
// them with the server's own answers: TLS, the loopback and the least HTTP framing. Both sides
// encode their requests and decode the answers alike. In-process there is no round trip: skipped.
void RunNearEmptyCalls(benchmark::State& state)
{
    if (!OverWire()) {
        state.SkipWithError("a round trip is measured over TLS only (TEQA_BENCH_WIRE=1)");
        return;
    }
    County& county = TheCounty();
    const PageCase& c = SchoolUser();
    const QString nothing = QStringLiteral("XBM = '9' AND XM like '无%'");
    const std::vector<std::pair<const char*, QVariantList>> calls{
        {"pub_open_query_page_count", {QStringLiteral("VQ_XS_JBXX"), nothing}},
        {"pub_open_query_page",
         {QStringLiteral("VQ_XS_JBXX"), QStringLiteral("*"), QStringLiteral("XH2"), kPageSize, 1, 0, nothing}}};
    bench::ServingProcess server(QStringList{QStringLiteral("--serve"), county.target, county.dir.path()});
    const std::unique_ptr<remoting::WireClient> wire = SignIn(server, c, state);
    if (!wire)
        return;
    // The server's answers to the two calls, recorded once for the echo.
    QTemporaryDir dir;
    QStringList echoArguments{QStringLiteral("--echo"), dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem"))};
    remoting::writeSelfSignedCertificate(echoArguments[1], echoArguments[2], QStringLiteral("teqa-server"));
    for (const auto& [proc, params] : calls) {
        const QByteArray answer = RecordedAnswer(*wire, proc, params);
        if (answer.isEmpty()) {
            state.SkipWithError("the near-empty call was refused");
            return;
        }
        QFile file(dir.filePath(QStringLiteral("answer%1.bin").arg(echoArguments.size())));
        file.open(QIODevice::WriteOnly);
        file.write(answer);
        echoArguments << file.fileName();
    }
    bench::ServingProcess echo(echoArguments);
    remoting::WireClient toEcho(QStringLiteral("127.0.0.1"), echo.port);
    toEcho.clientId = wire->clientId;
    toEcho.token = wire->token;
    const auto pass = [&](remoting::WireClient& client) {
        for (const auto& [proc, params] : calls)
            if (client.call(QStringLiteral("DBService"), QStringLiteral("OpenMidasProc"), ProcParams(proc, params)).isError())
                state.SkipWithError("a near-empty call failed");
    };
    const double cpu = server.cpuSeconds(), switches = server.contextSwitches();
    const double echoCpu = echo.cpuSeconds();
    bench::RunInTurn(state, [&] { pass(*wire); }, [&] { pass(toEcho); });
    // What a call costs the serving process, and the echo's for the same bytes.
    const double made = 2.0 * double(state.iterations());
    state.counters["server_cpu_us_per_call"] = (server.cpuSeconds() - cpu) * 1e6 / made;
    state.counters["echo_cpu_us_per_call"] = (echo.cpuSeconds() - echoCpu) * 1e6 / made;
    state.counters["switches_per_call"] = (server.contextSwitches() - switches) / made;
    state.SetLabel(std::string(OnPg() ? "PostgreSQL" : "SQLite") + ", over TLS; floor: the TLS echo");
}

void BM_NearEmptyCallsOverTls(benchmark::State& state) { RunNearEmptyCalls(state); }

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

BENCHMARK(BM_NearEmptyCallsOverTls)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseManualTime();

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
    bool echo = false;
    if (const int code = bench::RunTlsEchoIfAsked(argc, argv, &echo); echo)
        return code;
    bool floorAsked = false;
    if (const int code = bench::RunTlsFloorIfAsked(argc, argv, &floorAsked,
                                                   [](const std::string& arg) { return std::make_unique<CountAndPageWork>(arg); });
        floorAsked)
        return code;
    if (argc > 3 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        return Serve(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    return bench::RunBenchmarks(argc, argv, [] { Counties().clear(); });
}
