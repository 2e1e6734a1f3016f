// The record server under load on the loopback: procedure calls from 8 keep-alive TLS clients,
// one client's call time against the same query run directly on the database, a 20 MB download,
// and the resident memory of an idle teqa-server with the demo database.
//
// The store: a SQLite file, or with TEQA_BENCH_PG_URL set (a cluster's URL, as
// scripts/pg-test-cluster.sh prints it) a database of its own on that PostgreSQL cluster, made for
// the run and dropped after it; the benchmarks' labels name the engine.
#include "server/host/FileArea.h"
#include "server/host/ServerRuntime.h"

#include "server/core/CoreTables.h"
#include "server/core/PasswordHash.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"

#include "platform/remoting/Certificates.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/RemoteMessage.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/WireClient.h"

#include "bench/InTurn.h"
#include "bench/ProcessCpu.h"
#include "bench/ServingProcess.h"
#include "bench/TlsEcho.h"
#include "bench/TlsFloor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

using namespace server;
using namespace remoting;

namespace {

constexpr int kClients = 8;
constexpr int kRows = 50;
constexpr int kFields = 20;
constexpr qint64 kFileBytes = 20 * 1024 * 1024;
const QString kPassword = QStringLiteral("bench-Pass-1");
const QString kQuery = QStringLiteral("SELECT * FROM BENCH_ROWS ORDER BY ID");

// The cluster the server's database is made on; empty: SQLite.
QString pgCluster()
{
    return qEnvironmentVariable("TEQA_BENCH_PG_URL");
}

const char* engineLabel()
{
    return pgCluster().isEmpty() ? "SQLite" : "PostgreSQL";
}

// A client on one keep-alive TLS connection; a connection the server closed while idle is
// opened anew by the next call.
class BenchClient {
public:
    explicit BenchClient(quint16 port, const QString& source = {}) : m_wire(QStringLiteral("127.0.0.1"), port, source) {}

    Response call(const QString& service, const QString& operation, ParamList params)
    {
        Response answer = m_wire.call(service, operation, std::move(params));
        if (answer.isError())
            throw std::runtime_error(answer.errorMessage.toStdString());
        return answer;
    }

    void login(const QString& user)
    {
        const Response r = call(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
                                {{QStringLiteral("AAppId"), Value(QStringLiteral("2"))},
                                 {QStringLiteral("AUSER_NM"), Value(user)},
                                 {QStringLiteral("AUSER_PASSWD"), Value(LoginDigest(user, kPassword))},
                                 {QStringLiteral("ACompute"), Value(QStringLiteral("bench"))}});
        m_items = r.result.toStringList();
    }
    // A call that needs no session: leaves the connection open and idle on the server.
    void touch()
    {
        call(QStringLiteral("LoginService"), QStringLiteral("GetUpgradeInfo"),
             {{QStringLiteral("AAppId"), Value(QStringLiteral("2"))}});
    }

    ParamList openRowsParams() const
    {
        const ValueList params{Value(qint32(0)), Value(m_items[2]), Value(m_items[0]), Value(m_items[7])};
        return {{QStringLiteral("AProcName"), Value(QStringLiteral("open_bench_rows"))},
                {QStringLiteral("AInParams"), Value(params)}};
    }
    QByteArray openRows()
    {
        return call(QStringLiteral("DBService"), QStringLiteral("OpenMidasProc"), openRowsParams()).result.toBinary();
    }
    // The request as it arrives at the server.
    QByteArray openRowsRequest() const
    {
        Request r;
        r.library = QLatin1String(kLibraryName);
        r.service = QStringLiteral("DBService");
        r.operation = QStringLiteral("OpenMidasProc");
        r.clientId = m_wire.clientId;
        r.session = m_wire.token;
        r.params = openRowsParams();
        return encodeRequest(r);
    }

    // The whole file, chunk by chunk, as the client's download does.
    qint64 download(const QString& subDir, const QString& name)
    {
        qint64 received = 0;
        for (qint64 n = 1;; ++n) {
            const Response r = call(QStringLiteral("FileService"), QStringLiteral("DownloadChunk"),
                                    {{QStringLiteral("ASubDir"), Value(subDir)},
                                     {QStringLiteral("AFileName"), Value(name)},
                                     {QStringLiteral("ASequence"), Value(n)}});
            const qint64 size = r.outParams[0].value.toInt64();
            const qint64 chunk = r.outParams[1].value.toBinary().size();
            if (chunk == 0)
                return received == size ? received : -1;
            received += chunk;
        }
    }

private:
    WireClient m_wire;
    QStringList m_items;
};

// The real floor: the same rows read by plain sqlite3 on a connection of its own (the C API on the
// server's file, the statement prepared once), every value read as SQLite holds it. It leaves out
// the request's decoding, the session, the rights gate and the answer's packet.
class PlainRows {
public:
    explicit PlainRows(const QString& file)
    {
        // Opened as the server opens its own (no per-call mutex, the file mapped), so that the
        // floor reads no slower than the server could.
        sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, kQuery.toUtf8().constData(), -1, &m_stmt, nullptr);
    }
    ~PlainRows()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    // The bytes of every value read; a wrong count of rows is a failed floor, never a fast one.
    qint64 read()
    {
        qint64 bytes = 0;
        int rows = 0;
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            ++rows;
            bytes += sqlite3_column_int64(m_stmt, 0) > 0;
            for (int f = 1; f < kFields; ++f) {
                const unsigned char* text = sqlite3_column_text(m_stmt, f);
                bytes += text ? sqlite3_column_bytes(m_stmt, f) : 0;
            }
        }
        sqlite3_reset(m_stmt);
        if (rows != kRows)
            throw std::runtime_error("the plain read found another number of rows");
        return bytes;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

struct BenchServer {
    QTemporaryDir dir;
    std::unique_ptr<Store> cluster; // PostgreSQL: the connection that made the database and drops it
    QString database;
    std::unique_ptr<ServerRuntime> runtime;
    std::array<std::unique_ptr<BenchClient>, kClients> clients;

    // clientsToo: the 8 signed-in clients of the in-process benchmarks.
    explicit BenchServer(bool clientsToo = true)
    {
        auto schema = std::make_shared<Schema>();
        AddCoreTables(*schema);
        // The county server's tables with its rights model: every call passes the rights gate.
        rights::AddRightsTables(*schema);
        AddProcedureTables(*schema);
        TableDef& t = schema->AddTable(QStringLiteral("BENCH_ROWS")).Integer(QStringLiteral("ID"), NotNull);
        for (int f = 1; f < kFields; ++f)
            t.Text(QStringLiteral("F%1").arg(f, 2, 10, QLatin1Char('0')), 30);
        t.Key({QStringLiteral("ID")});

        ServerOptions o;
        o.db = dir.filePath(QStringLiteral("bench.db"));
        if (!pgCluster().isEmpty()) {
            database = QStringLiteral("teqa_callbench_%1").arg(QCoreApplication::applicationPid());
            cluster = Store::Open(pgCluster());
            cluster->Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
            cluster->Exec(QStringLiteral("CREATE DATABASE %1").arg(database));
            QUrl url(pgCluster());
            url.setPath(QLatin1Char('/') + database);
            o.db = url.toString();
        }
        o.demo = true;
        o.demoPassword = kPassword;
        o.bindAddress = QStringLiteral("127.0.0.1");
        o.port = 0;
        o.httpPort = -1;
        // The idle connections of the login benchmark stay while it runs; they come from a few
        // local addresses.
        o.idleTimeoutSeconds = 600;
        runtime = std::make_unique<ServerRuntime>(o);
        runtime->setSchema(schema);
        runtime->addProcedures([](ProcedureRegistry& r) {
            // A function the signed-in school user holds (student roll).
            r.Add(Procedure(QStringLiteral("open_bench_rows"), rights::Nodes({20})).Open(0, [](const ProcCall& call) {
                return ProcResult::FromPacket(call.Db.QueryPacket(kQuery));
            }));
        });
        runtime->start();

        Store& db = runtime->db();
        QStringList columns{QStringLiteral("ID")}, marks{QStringLiteral("?")};
        for (int f = 1; f < kFields; ++f) {
            columns << QStringLiteral("F%1").arg(f, 2, 10, QLatin1Char('0'));
            marks << QStringLiteral("?");
        }
        Transaction tx(db);
        for (int row = 0; row < kRows; ++row) {
            QVariantList values{row + 1};
            for (int f = 1; f < kFields; ++f)
                values << QStringLiteral("第%1行第%2列的值").arg(row).arg(f);
            db.Exec(QStringLiteral("INSERT INTO BENCH_ROWS (%1) VALUES (%2)")
                        .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    values);
        }
        tx.Commit();

        QFile file(runtime->files().root() + QStringLiteral("/Docs/bench20.bin"));
        file.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + i / 977);
        for (qint64 w = 0; w < kFileBytes; w += block.size())
            file.write(block);
        file.close();

        for (auto& c : clients) {
            if (!clientsToo)
                break;
            c = std::make_unique<BenchClient>(runtime->port());
            c->login(QStringLiteral("xxuser"));
        }
    }
    ~BenchServer();
};

BenchServer::~BenchServer()
{
    for (auto& c : clients)
        c.reset();
    runtime.reset();
    if (cluster)
        cluster->Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
}

// Made on first use and ended by main while the application and the store's connections still
// stand: ended by the exit handlers instead, dropping the PostgreSQL database crashed the run.
std::unique_ptr<BenchServer>& benchServerHolder()
{
    static std::unique_ptr<BenchServer> s;
    return s;
}

BenchServer& benchServer()
{
    auto& s = benchServerHolder();
    if (!s)
        s = std::make_unique<BenchServer>();
    return *s;
}

// The server and its echo floor each in a process of its own pinned to two cores:
// "server_call_bench --serve" and "server_call_bench --echo CERT KEY ANSWER".
using PinnedProcess = bench::ServingProcess;
// The server's two cores: TEQA_BENCH_SERVER_CORES ("6,7" or "6-7"), else 0 and 1. Keep them free of
// other work while it runs.
const QString kServerCores = qEnvironmentVariableIsSet("TEQA_BENCH_SERVER_CORES") ? qEnvironmentVariable("TEQA_BENCH_SERVER_CORES") : QStringLiteral("0,1");

std::vector<int> serverCores()
{
    std::vector<int> cores;
    for (const QString& part : kServerCores.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        for (int c = range.first().toInt(); c <= range.last().toInt(); ++c)
            cores.push_back(c);
    }
    return cores;
}

struct PinnedServer : PinnedProcess {
    PinnedServer() : PinnedProcess({QStringLiteral("--serve")}, kServerCores) {}
    std::array<std::unique_ptr<BenchClient>, kClients> clients;
    BenchClient& client(int i)
    {
        auto& c = clients[static_cast<size_t>(i)];
        if (!c) {
            c = std::make_unique<BenchClient>(port);
            c->login(QStringLiteral("xxuser"));
        }
        return *c;
    }
};

PinnedServer& pinned()
{
    static PinnedServer s;
    return s;
}

// On PostgreSQL the cluster's processes do a call's database work, which SQLite does inside the
// server: their CPU time so far (0 on SQLite). Read while only the benchmark's calls go to the cluster.
double databaseCpuSeconds()
{
    if (pgCluster().isEmpty())
        return 0;
    static const qint64 backend = benchServer().cluster->Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    return bench::ClusterCpuSeconds(backend);
}

// The pinned process's CPU time and context switches, and the database's CPU, before and after
// the timed calls.
struct ProcessLoad {
    double cpu = 0;
    double switches = 0;
    double database = 0;
    std::chrono::steady_clock::time_point at;
    static ProcessLoad of(const PinnedProcess& p)
    {
        return {p.cpuSeconds(), p.contextSwitches(), databaseCpuSeconds(), std::chrono::steady_clock::now()};
    }
    // Per call (every thread makes as many calls): on a shared machine the process may get less
    // than its two cores; this says what a call costs it. Returns the calls a second.
    double countSince(const ProcessLoad& before, benchmark::State& state) const
    {
        const double calls = double(kClients) * double(state.iterations());
        state.counters["server_cpu_us_per_call"] = (cpu - before.cpu) * 1e6 / calls;
        state.counters["switches_per_call"] = (switches - before.switches) / calls;
        if (!pgCluster().isEmpty()) {
            state.counters["database_cpu_us_per_call"] = (database - before.database) * 1e6 / calls;
            state.counters["whole_cpu_us_per_call"] = (cpu - before.cpu + database - before.database) * 1e6 / calls;
        }
        const double perSecond = calls / std::chrono::duration<double>(at - before.at).count();
        state.counters["calls_per_s"] = perSecond;
        return perSecond;
    }
};

// The 8 clients' calls a second at the server in this run, for its floor's ratio.
double serverCallsPerSecond = 0;

// The clients' loop at a pinned process, `call` once an iteration. Thread 0 counts the process's
// load from its first call to the end of the loops (the framework starts and ends every thread's
// loop together): returns the calls a second, 0 on the other threads.
template <class Call>
double loopAt(benchmark::State& state, const PinnedProcess& process, Call&& call)
{
    ProcessLoad before;
    bool first = state.thread_index() == 0;
    for (auto _ : state) {
        if (first) {
            before = ProcessLoad::of(process);
            first = false;
        }
        call();
    }
    state.SetItemsProcessed(state.iterations());
    return state.thread_index() == 0 ? ProcessLoad::of(process).countSince(before, state) : 0;
}

// Idle TLS connections, each after one answered call, spread over local addresses (the server
// limits connections per address).
class IdleConnections {
public:
    explicit IdleConnections(quint16 port) : m_port(port) {}
    int open(int count)
    {
        while (static_cast<int>(m_held.size()) < count) {
            const QString from = QStringLiteral("127.0.1.%1").arg(2 + m_held.size() / 200);
            auto c = std::make_unique<BenchClient>(m_port, from);
            c->touch();
            m_held.push_back(std::move(c));
        }
        m_held.resize(static_cast<size_t>(count));
        return count;
    }

private:
    quint16 m_port;
    std::vector<std::unique_ptr<BenchClient>> m_held;
};

// Keeps the calling thread off the pinned server's two cores, so that the clients' work does not
// take the server's cores; on a machine of two cores or fewer it stays where it is. With a share
// of 0 or 1 it keeps to the first or the second half of the other cores, so that two kinds of
// clients (the rush's and the callers') do not delay each other's threads either.
void pinAwayFromServer(int share = -1)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = int(std::thread::hardware_concurrency());
    const std::vector<int> server = serverCores();
    std::vector<int> others;
    for (int c = 0; c < cores; ++c)
        if (std::find(server.begin(), server.end(), c) == server.end())
            others.push_back(c);
    const std::size_t half = share >= 0 && others.size() >= 2 ? others.size() / 2 : 0;
    for (std::size_t i = 0; i < others.size(); ++i)
        if (half == 0 || (share == 0) == (i < half))
            CPU_SET(others[i], &set);
    if (CPU_COUNT(&set) > 0)
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// 8 clients at the server pinned to two cores in a process of its own, each on the other cores.
void BM_OpenProc8Clients(benchmark::State& state)
{
    pinAwayFromServer();
    static std::mutex m;
    BenchClient* c = nullptr;
    {
        std::lock_guard lock(m);
        c = &pinned().client(state.thread_index());
    }
    BenchClient& client = *c;
    const double perSecond = loopAt(state, pinned(), [&] { benchmark::DoNotOptimize(client.openRows()); });
    if (state.thread_index() == 0) {
        serverCallsPerSecond = perSecond;
        state.SetLabel(engineLabel());
    }
}
BENCHMARK(BM_OpenProc8Clients)->Threads(kClients)->UseRealTime()->MinTime(3.0);

// The floor of the 8 clients: the TLS echo (bench/TlsEcho.h) of the server's recorded answer to
// the same request bytes, pinned like the server.
struct PinnedEcho {
    QTemporaryDir dir;
    QByteArray request;
    std::unique_ptr<PinnedProcess> process;
    PinnedEcho()
    {
        // The request and the answer of the 8 clients' call, as the server reads and writes them.
        request = benchServer().clients[0]->openRowsRequest();
        const QByteArray answer = benchServer().runtime->dispatcher().handle(request, {QStringLiteral("127.0.0.1"), 40000, true});
        QFile file(dir.filePath(QStringLiteral("answer.bin")));
        file.open(QIODevice::WriteOnly);
        file.write(answer);
        file.close();
        // A certificate made as the server makes its own.
        writeSelfSignedCertificate(dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem")),
                                   QStringLiteral("teqa-server"));
        process = std::make_unique<PinnedProcess>(QStringList{QStringLiteral("--echo"), dir.filePath(QStringLiteral("cert.pem")),
                                                              dir.filePath(QStringLiteral("key.pem")), file.fileName()},
                                                  kServerCores);
    }
};

void BM_TlsEcho8Clients(benchmark::State& state)
{
    pinAwayFromServer();
    static std::mutex m;
    static PinnedEcho* echo = nullptr;
    {
        std::lock_guard lock(m);
        if (!echo)
            echo = new PinnedEcho;
    }
    WireConnection connection(QStringLiteral("127.0.0.1"), echo->process->port);
    loopAt(state, *echo->process, [&] {
        // Decoded as the clients of the server decode theirs, so that both sides do the same work.
        const Response r = decodeResponse(connection.post(echo->request).body);
        if (r.isError())
            state.SkipWithError("the echo answered no call");
        benchmark::DoNotOptimize(r.result.toBinary());
    });
}
BENCHMARK(BM_TlsEcho8Clients)->Threads(kClients)->UseRealTime()->MinTime(3.0);

// The floor's work for each request: the plain read of the answer's rows on the serving thread's
// own connection to the database file.
class PlainReadWork : public bench::FloorWork {
public:
    explicit PlainReadWork(const std::string& file)
    {
        thread_local std::unique_ptr<PlainRows> rows;
        if (!rows)
            rows = std::make_unique<PlainRows>(QString::fromStdString(file));
        m_rows = rows.get();
    }
    void Run(std::size_t) override { benchmark::DoNotOptimize(m_rows->read()); }

private:
    PlainRows* m_rows;
};

// The floor of the 8 clients: a TLS server pinned like the server (bench/TlsFloor.h) that answers
// each request with the plain sqlite3 read of the same rows and the server's recorded answer to it,
// written once.
struct PinnedPlainFloor {
    QTemporaryDir dir;
    QByteArray request;
    std::unique_ptr<PinnedProcess> process;
    PinnedPlainFloor()
    {
        request = benchServer().clients[0]->openRowsRequest();
        const QByteArray answer = benchServer().runtime->dispatcher().handle(request, {QStringLiteral("127.0.0.1"), 40000, true});
        QFile file(dir.filePath(QStringLiteral("answer.bin")));
        file.open(QIODevice::WriteOnly);
        file.write(answer);
        file.close();
        writeSelfSignedCertificate(dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem")),
                                   QStringLiteral("teqa-server"));
        process = std::make_unique<PinnedProcess>(
            QStringList{QStringLiteral("--tls-floor"), dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem")),
                        benchServer().dir.filePath(QStringLiteral("bench.db")), file.fileName()},
            kServerCores);
    }
};

void BM_PlainReadOverTls8Clients(benchmark::State& state)
{
    if (!pgCluster().isEmpty()) {
        state.SkipWithError("its floor reads the SQLite file");
        return;
    }
    pinAwayFromServer();
    static std::mutex m;
    static PinnedPlainFloor* plainFloor = nullptr;
    {
        std::lock_guard lock(m);
        if (!plainFloor)
            plainFloor = new PinnedPlainFloor;
    }
    WireConnection connection(QStringLiteral("127.0.0.1"), plainFloor->process->port);
    const double perSecond = loopAt(state, *plainFloor->process, [&] {
        // Decoded as the clients of the server decode theirs, so that both sides do the same work.
        const Response r = decodeResponse(connection.post(plainFloor->request).body);
        if (r.isError())
            state.SkipWithError("the floor answered no call");
        benchmark::DoNotOptimize(r.result.toBinary());
    });
    // The server's calls a second against this floor's, in the same run (0: the server's did not run).
    if (state.thread_index() == 0)
        state.counters["server_ratio"] = perSecond > 0 ? serverCallsPerSecond / perSecond : 0;
}
BENCHMARK(BM_PlainReadOverTls8Clients)->Threads(kClients)->UseRealTime()->MinTime(3.0);

void BM_OpenProc1Client(benchmark::State& state)
{
    BenchClient& client = *benchServer().clients[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(client.openRows());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenProc1Client)->UseRealTime()->MinTime(2.0);

// The server's own time per call: decoding the request, the session, the procedure (the query
// and its packet) and encoding the answer, without the network.
void BM_ServerDispatch(benchmark::State& state)
{
    const QByteArray request = benchServer().clients[0]->openRowsRequest();
    const PeerInfo peer{QStringLiteral("127.0.0.1"), 40000, true};
    Dispatcher& dispatcher = benchServer().runtime->dispatcher();
    for (auto _ : state)
        benchmark::DoNotOptimize(dispatcher.handle(request, peer));
    state.SetLabel(engineLabel());
}
BENCHMARK(BM_ServerDispatch)->MinTime(2.0);

// The floor: the same query on the server's own database connection, every value read.
void BM_DirectQuery(benchmark::State& state)
{
    Store& db = benchServer().runtime->db();
    for (auto _ : state) {
        QSqlQuery q = db.Exec(kQuery);
        int values = 0;
        while (q.next())
            for (int f = 0; f < kFields; ++f)
                values += q.value(f).isValid();
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_DirectQuery)->MinTime(2.0);

void BM_PlainSqlite3Read(benchmark::State& state)
{
    PlainRows plain(benchServer().dir.filePath(QStringLiteral("bench.db")));
    for (auto _ : state)
        benchmark::DoNotOptimize(plain.read());
}
BENCHMARK(BM_PlainSqlite3Read)->MinTime(2.0);

// The server's time per call in turn with the plain read of the same rows: the ratio is the figure.
void BM_ServerDispatchAgainstPlainSqlite3InTurn(benchmark::State& state)
{
    const QByteArray request = benchServer().clients[0]->openRowsRequest();
    const PeerInfo peer{QStringLiteral("127.0.0.1"), 40000, true};
    Dispatcher& dispatcher = benchServer().runtime->dispatcher();
    if (!pgCluster().isEmpty()) {
        state.SkipWithError("its floor reads the SQLite file");
        return;
    }
    PlainRows plain(benchServer().dir.filePath(QStringLiteral("bench.db")));
    const Response first = decodeResponse(dispatcher.handle(request, peer));
    if (first.isError() || first.result.toBinary().isEmpty())
        state.SkipWithError("the call answered no rows");
    bench::RunInTurn(
        state,
        [&] {
            for (int i = 0; i < 100; ++i)
                benchmark::DoNotOptimize(dispatcher.handle(request, peer));
        },
        [&] {
            for (int i = 0; i < 100; ++i)
                benchmark::DoNotOptimize(plain.read());
        });
}
BENCHMARK(BM_ServerDispatchAgainstPlainSqlite3InTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The floor on PostgreSQL: the same statement prepared once on a libpq connection of its own and run
// with libpq's text answer, as the store runs it, every value read.
class PlainLibpqRows {
public:
    explicit PlainLibpqRows(const QString& url) : m_pg(PQconnectdb(url.toUtf8().constData()))
    {
        if (PQstatus(m_pg) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(m_pg));
        PGresult* r = PQprepare(m_pg, "rows", kQuery.toUtf8().constData(), 0, nullptr);
        const bool prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!prepared)
            throw std::runtime_error(PQerrorMessage(m_pg));
    }
    ~PlainLibpqRows() { PQfinish(m_pg); }
    qint64 backend() const { return PQbackendPID(m_pg); }
    qint64 read()
    {
        PGresult* r = PQexecPrepared(m_pg, "rows", 0, nullptr, nullptr, nullptr, 0);
        const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
        qint64 bytes = 0;
        for (int row = 0; row < rows; ++row)
            for (int f = 0; f < kFields; ++f) {
                benchmark::DoNotOptimize(PQgetvalue(r, row, f));
                bytes += PQgetisnull(r, row, f) ? 0 : PQgetlength(r, row, f);
            }
        PQclear(r);
        if (rows != kRows)
            throw std::runtime_error("the plain read found another number of rows");
        return bytes;
    }

private:
    PGconn* m_pg;
};

// On PostgreSQL, the server's CPU a call without the network (the dispatch's thread and the
// database's backends) in turn with the same statement run by bare libpq (this thread and the
// floor's backend): the ratio of the two CPU times is the figure.
void BM_ServerDispatchAgainstPlainLibpqInTurn(benchmark::State& state)
{
    if (pgCluster().isEmpty()) {
        state.SkipWithError("runs on PostgreSQL (TEQA_BENCH_PG_URL)");
        return;
    }
    const QByteArray request = benchServer().clients[0]->openRowsRequest();
    const PeerInfo peer{QStringLiteral("127.0.0.1"), 40000, true};
    Dispatcher& dispatcher = benchServer().runtime->dispatcher();
    const Response first = decodeResponse(dispatcher.handle(request, peer));
    if (first.isError() || first.result.toBinary().isEmpty())
        state.SkipWithError("the call answered no rows");
    QUrl url(pgCluster());
    url.setPath(QLatin1Char('/') + benchServer().database);
    PlainLibpqRows plain(url.toString());
    plain.read();
    // Every backend of the server's database: the store's connections and the floor's. Each pass
    // uses one of them; the others wait and cost nothing.
    std::vector<qint64> backends;
    for (const QVariantList& row : benchServer().runtime->db().Rows(
             QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database()")))
        backends.push_back(row.value(0).toLongLong());
    const auto cpu = [&] {
        double seconds = bench::ThreadCpuSeconds();
        for (const qint64 pid : backends)
            seconds += bench::TaskRunSeconds(pid);
        return seconds;
    };
    constexpr int kCalls = 100;
    double measured = 0, floorSeconds = 0;
    for (auto _ : state) {
        const double t0 = cpu();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(dispatcher.handle(request, peer));
        const double t1 = cpu();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(plain.read());
        const double t2 = cpu();
        measured += t1 - t0;
        floorSeconds += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double calls = double(kCalls) * double(state.iterations());
    state.counters["cpu_us_per_call"] = measured * 1e6 / calls;
    state.counters["floor_cpu_us_per_call"] = floorSeconds * 1e6 / calls;
    state.counters["ratio"] = floorSeconds > 0 ? measured / floorSeconds : 0;
    state.counters["backends"] = double(backends.size());
}
BENCHMARK(BM_ServerDispatchAgainstPlainLibpqInTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same query made into the data packet the procedure answers (the server's own work per call).
void BM_DirectQueryPacket(benchmark::State& state)
{
    Store& db = benchServer().runtime->db();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.QueryPacket(kQuery));
    state.SetLabel(engineLabel());
}
BENCHMARK(BM_DirectQueryPacket)->MinTime(2.0);

void BM_Download20MB(benchmark::State& state)
{
    BenchClient& client = *benchServer().clients[1];
    for (auto _ : state)
        if (client.download(QStringLiteral("Docs"), QStringLiteral("bench20.bin")) != kFileBytes)
            state.SkipWithError("incomplete download");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_Download20MB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Sign-ins per second at the pinned server with that many idle TLS connections open.
void BM_LoginWithIdleConnections(benchmark::State& state)
{
    static IdleConnections idle(pinned().port);
    idle.open(static_cast<int>(state.range(0)));
    BenchClient client(pinned().port);
    for (auto _ : state)
        client.login(QStringLiteral("xxuser"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoginWithIdleConnections)->Arg(0)->Arg(2000)->Arg(0)->UseRealTime()->MinTime(3.0);

// 50 clients at a server of their own (pinned to two cores in a process of its own, as above),
// each in a loop for kLoadSeconds: a sign-in with the password, then three calls. The floor: the
// same 50 clients, signed in once, making only the three calls for as long, in the same run. The
// counters: the calls' p99 under the sign-ins against the floor's p99 (target: at most 2x), the
// sign-ins' p99, and the server's peak resident memory over the run (target: under 300 MB); the
// argument is the number of idle TLS connections held open meanwhile (0 or 2,000).
constexpr int kLoadClients = 50;
constexpr int kLoadSeconds = 20;

struct LoadTimes {
    std::mutex lock;
    std::vector<double> calls, signIns;  // milliseconds
    int failed = 0;                      // requests without an answer
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

// The clients' loop for the time given, from threads of their own; signIn: a sign-in before
// every three calls.
void runLoad(std::array<std::unique_ptr<BenchClient>, kLoadClients>& clients, bool signIn, LoadTimes& times)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(kLoadSeconds);
    std::vector<std::thread> threads;
    for (auto& c : clients)
        threads.emplace_back([&, client = c.get()] {
            std::vector<double> calls, signIns;
            int failed = 0;
            const auto ms = [](Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); };
            while (Clock::now() < end) {
                // A request the client gave up on (no answer within its minute) counts and the loop goes on.
                try {
                    if (signIn) {
                        const auto t = Clock::now();
                        client->login(QStringLiteral("xxuser"));
                        signIns.push_back(ms(t));
                    }
                    for (int i = 0; i < 3; ++i) {
                        const auto t = Clock::now();
                        benchmark::DoNotOptimize(client->openRows());
                        calls.push_back(ms(t));
                    }
                } catch (const std::exception&) {
                    ++failed;
                }
            }
            std::lock_guard guard(times.lock);
            times.failed += failed;
            times.calls.insert(times.calls.end(), calls.begin(), calls.end());
            times.signIns.insert(times.signIns.end(), signIns.begin(), signIns.end());
        });
    for (std::thread& t : threads)
        t.join();
}

void BM_SignInLoad(benchmark::State& state)
{
    static PinnedServer server;
    static std::array<std::unique_ptr<BenchClient>, kLoadClients> clients;
    for (auto& c : clients) {
        if (!c) {
            c = std::make_unique<BenchClient>(server.port);
            c->login(QStringLiteral("xxuser"));
        }
    }
    IdleConnections idle(server.port);
    idle.open(static_cast<int>(state.range(0)));
    const auto peakMb = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(server.process.processId()));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        return 0.0;
    };
    for (auto _ : state) {
        LoadTimes floor, load;
        runLoad(clients, false, floor);
        // The peak from here on: the sign-ins' (and the idle connections', already open).
        QFile reset(QStringLiteral("/proc/%1/clear_refs").arg(server.process.processId()));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        reset.close();
        runLoad(clients, true, load);
        const double p99 = percentile(load.calls, 0.99), floorP99 = percentile(floor.calls, 0.99);
        state.counters["call_p99_ms"] = p99;
        state.counters["floor_call_p99_ms"] = floorP99;
        state.counters["ratio"] = floorP99 > 0 ? p99 / floorP99 : 0;
        state.counters["sign_in_p99_ms"] = percentile(load.signIns, 0.99);
        state.counters["sign_ins"] = double(load.signIns.size());
        state.counters["calls"] = double(load.calls.size());
        state.counters["floor_calls"] = double(floor.calls.size());
        state.counters["peak_MB"] = peakMb();
        state.counters["failed"] = double(load.failed + floor.failed);
    }
}
BENCHMARK(BM_SignInLoad)->Arg(0)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Password checks by the server's own code while the server is idle, kFloorChecks on each of the
// server's cores at the same time (as a rush computes them): the least and the median of all, in
// milliseconds, and the least time for kRushUsers checks shared by those cores, each at its own
// least (the cores of a virtual machine need not be equally fast: one took 7.0 ms a check while
// the other took 10.5 at the same moment).
constexpr int kFloorChecks = 15;
constexpr int kRushUsers = 50;
struct CheckTimes {
    double LeastMs = 0, MedianMs = 0, RushFloorMs = 0;
};
CheckTimes checkTimes()
{
    const std::vector<int> cores = serverCores();
    std::vector<std::vector<double>> times(cores.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cores.size(); ++i)
        threads.emplace_back([&, i] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cores[i], &set);
            pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            const QString digest = server::LoginDigest(QStringLiteral("xxuser"), QStringLiteral("floor-check"));
            const QString hash = server::HashPasswordDigest(digest);
            for (int c = 0; c < kFloorChecks; ++c) {
                const auto t = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(server::VerifyPasswordDigest(hash, digest));
                times[i].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
            }
        });
    for (std::thread& t : threads)
        t.join();
    CheckTimes result;
    std::vector<double> all;
    double checksPerMs = 0;
    for (const std::vector<double>& core : times) {
        checksPerMs += 1 / *std::min_element(core.begin(), core.end());
        all.insert(all.end(), core.begin(), core.end());
    }
    std::sort(all.begin(), all.end());
    result.LeastMs = all.front();
    result.MedianMs = all[all.size() / 2];
    result.RushFloorMs = kRushUsers / checksPerMs;
    return result;
}

// The morning rush at the pinned server: 50 users sign in at the same moment (each on a TLS
// connection of its own, opened by the sign-in), kRushRounds times, while the argument's number of
// other clients go on with their calls (0: the rush alone). The floors, in the same run: the same
// clients' calls alone for as long, and for the sign-ins 50 checks shared by the server's two cores,
// each core at the least of its own checks (checkTimes; the least, not the median: one run's median
// swung by half between runs): no schedule signs 50 in sooner. Counters: the sign-ins' p99
// (targets: under 1 s; alone at most 1.3x their floor), the calls' p99 while a rush is under way
// against the floor's p99 (target: at most 2x), and the server's peak resident memory over the
// rushes. Every client thread runs off the server's cores.
constexpr int kRushRounds = 10;

void BM_SignInRush(benchmark::State& state)
{
    const int callerCount = int(state.range(0));
    using Clock = std::chrono::steady_clock;
    static PinnedServer server;
    const auto peakMb = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(server.process.processId()));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        return 0.0;
    };
    const auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::vector<std::unique_ptr<BenchClient>> callers;
    for (int i = 0; i < callerCount; ++i) {
        callers.push_back(std::make_unique<BenchClient>(server.port));
        callers.back()->login(QStringLiteral("xxuser"));
    }
    // The callers' calls (start, time) from `from` until stop is set.
    struct Call {
        Clock::time_point Start;
        double Ms;
    };
    const auto callAlong = [&](std::atomic<bool>& stop, std::mutex& lock, std::vector<Call>& calls, std::atomic<int>& failed) {
        std::vector<std::thread> threads;
        for (auto& c : callers)
            threads.emplace_back([&, client = c.get()] {
                pinAwayFromServer(0);
                std::vector<Call> mine;
                while (!stop.load()) {
                    const auto t = Clock::now();
                    try {
                        benchmark::DoNotOptimize(client->openRows());
                        mine.push_back({t, ms(t, Clock::now())});
                    } catch (const std::exception&) {
                        ++failed;
                    }
                }
                std::lock_guard guard(lock);
                calls.insert(calls.end(), mine.begin(), mine.end());
            });
        return threads;
    };
    for (auto _ : state) {
        std::mutex lock;
        std::atomic<int> failed{0};
        const CheckTimes checks = checkTimes();
        const double signInFloorMs = checks.RushFloorMs;
        // The floor: the calls alone.
        std::vector<Call> alone;
        if (callerCount > 0) {
            std::atomic<bool> stop{false};
            std::vector<std::thread> threads = callAlong(stop, lock, alone, failed);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            stop = true;
            for (std::thread& t : threads)
                t.join();
        }
        QFile reset(QStringLiteral("/proc/%1/clear_refs").arg(server.process.processId()));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        reset.close();
        // The rushes, the calls going on beside them.
        std::vector<Call> beside;
        std::vector<double> signIns;
        std::vector<std::pair<Clock::time_point, Clock::time_point>> rushes;
        {
            std::atomic<bool> stop{false};
            std::vector<std::thread> threads = callAlong(stop, lock, beside, failed);
            for (int round = 0; round < kRushRounds; ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                std::vector<std::unique_ptr<BenchClient>> users;
                for (int u = 0; u < kRushUsers; ++u)
                    users.push_back(std::make_unique<BenchClient>(server.port));
                std::atomic<int> ready{0};
                std::atomic<bool> go{false};
                std::vector<std::thread> rush;
                std::vector<double> times(kRushUsers, 0);
                for (int u = 0; u < kRushUsers; ++u)
                    rush.emplace_back([&, u] {
                        // Beside callers, the rush's clients (their handshakes, and their wait for
                        // the start) would otherwise delay the callers' own threads.
                        pinAwayFromServer(callerCount > 0 ? 1 : -1);
                        ++ready;
                        while (!go.load())
                            std::this_thread::yield();
                        const auto t = Clock::now();
                        try {
                            users[size_t(u)]->login(QStringLiteral("xxuser"));
                            times[size_t(u)] = ms(t, Clock::now());
                        } catch (const std::exception&) {
                            ++failed;
                            times[size_t(u)] = -1;
                        }
                    });
                while (ready.load() < kRushUsers)
                    std::this_thread::yield();
                const auto begin = Clock::now();
                go = true;
                for (std::thread& t : rush)
                    t.join();
                rushes.emplace_back(begin, Clock::now());
                for (double t : times)
                    if (t >= 0)
                        signIns.push_back(t);
            }
            stop = true;
            for (std::thread& t : threads)
                t.join();
        }
        std::vector<double> aloneMs, besideMs;
        for (const Call& c : alone)
            aloneMs.push_back(c.Ms);
        for (const Call& c : beside) {
            for (const auto& [begin, end] : rushes)
                if (c.Start >= begin && c.Start < end) {
                    besideMs.push_back(c.Ms);
                    break;
                }
        }
        const double p99 = percentile(besideMs, 0.99), floorP99 = percentile(aloneMs, 0.99);
        state.counters["sign_in_p99_ms"] = percentile(signIns, 0.99);
        state.counters["sign_in_max_ms"] = signIns.empty() ? 0 : *std::max_element(signIns.begin(), signIns.end());
        state.counters["check_ms"] = checks.MedianMs;
        state.counters["check_min_ms"] = checks.LeastMs;
        state.counters["sign_in_floor_ms"] = signInFloorMs;
        state.counters["sign_in_ratio"] = signInFloorMs > 0 ? percentile(signIns, 0.99) / signInFloorMs : 0;
        state.counters["sign_ins"] = double(signIns.size());
        state.counters["call_p99_ms"] = p99;
        state.counters["floor_call_p99_ms"] = floorP99;
        state.counters["ratio"] = floorP99 > 0 ? p99 / floorP99 : 0;
        state.counters["calls"] = double(besideMs.size());
        state.counters["floor_calls"] = double(aloneMs.size());
        state.counters["peak_MB"] = peakMb();
        state.counters["failed"] = double(failed.load());
    }
}
// Argument: the clients calling beside the rushes.
BENCHMARK(BM_SignInRush)->Arg(0)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Resident memory of a teqa-server process with the demo database, after its start and one
// sign-in, while idle.
void BM_IdleServerResident(benchmark::State& state)
{
    const QString program = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../server/app/teqa-server"))
                                .absolutePath();
    QTemporaryDir dir;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    for (auto _ : state) {
        QProcess p;
        p.start(program, {QStringLiteral("--db"), dir.filePath(QStringLiteral("idle.db")), QStringLiteral("--demo"),
                          QStringLiteral("--demo-password"), kPassword, QStringLiteral("--bind"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--http-port"), QStringLiteral("-1")});
        bool ready = false;
        while (!ready && p.waitForReadyRead(30000))
            ready = p.readAll().contains("ready");
        if (!ready) {
            state.SkipWithError("teqa-server did not start");
            return;
        }
        {
            // A sign-in, then the connection closes: an idle server holds no client.
            BenchClient client(port);
            client.login(QStringLiteral("xxuser"));
        }
        QThread::sleep(2);
        const auto rssMb = [&] {
            QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
            status.open(QIODevice::ReadOnly);
            double rssKb = 0;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    rssKb = line.mid(6).trimmed().split(' ').first().toDouble();
            return rssKb / 1024.0;
        };
        state.counters["rss_MB"] = rssMb();
        {
            // 2,000 idle TLS connections, each after one call (within the idle time-out).
            IdleConnections idle(port);
            idle.open(2000);
            QThread::sleep(1);
            state.counters["rss_MB_2000_idle"] = rssMb();
        }
        p.terminate();
        p.waitForFinished(10000);
    }
}
BENCHMARK(BM_IdleServerResident)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // 2,000 idle connections need as many descriptors in this process as in the server's.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QCoreApplication app(argc, argv);
    bool echo = false;
    if (const int code = bench::RunTlsEchoIfAsked(argc, argv, &echo); echo)
        return code;
    bool floorAsked = false;
    if (const int code = bench::RunTlsFloorIfAsked(argc, argv, &floorAsked,
                                                   [](const std::string& file) { return std::make_unique<PlainReadWork>(file); });
        floorAsked)
        return code;
    // "--count N" under callgrind (--separate-threads=yes): N calls of one client over TLS, then
    // N dispatches without the network, then N plain reads, each phase dumped on its own, so that
    // a thread's instructions over N are a call's (the serving threads' in the first phase are the
    // host's and the dispatch's).
    if (argc > 2 && QByteArray(argv[1]) == "--count") {
        const int n = QByteArray(argv[2]).toInt();
        BenchServer& server = *(benchServerHolder() = std::make_unique<BenchServer>());
        BenchClient& client = *server.clients[0];
        const QByteArray request = client.openRowsRequest();
        const PeerInfo peer{QStringLiteral("127.0.0.1"), 40000, true};
        // The plain read of the server's engine: sqlite3 on its file, or bare libpq on its database.
        std::unique_ptr<PlainRows> lite;
        std::unique_ptr<PlainLibpqRows> pg;
        if (pgCluster().isEmpty()) {
            lite = std::make_unique<PlainRows>(server.dir.filePath(QStringLiteral("bench.db")));
        } else {
            QUrl url(pgCluster());
            url.setPath(QLatin1Char('/') + server.database);
            pg = std::make_unique<PlainLibpqRows>(url.toString());
        }
        const auto plainRead = [&] { return lite ? lite->read() : pg->read(); };
        for (int i = 0; i < 20; ++i) {
            client.openRows();
            server.runtime->dispatcher().handle(request, peer);
            plainRead();
        }
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(client.openRows());
        CALLGRIND_DUMP_STATS_AT("calls over TLS");
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(server.runtime->dispatcher().handle(request, peer));
        CALLGRIND_DUMP_STATS_AT("dispatch");
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(plainRead());
        CALLGRIND_DUMP_STATS_AT("plain read");
        lite.reset();
        pg.reset();
        benchServerHolder().reset();
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--serve") {
        BenchServer server(false);
        std::printf("%u\n", server.runtime->port());
        std::fflush(stdout);
        for (char buf[64]; std::fread(buf, 1, sizeof buf, stdin) > 0;) {
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchServer();  // build the server before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchServerHolder().reset();
    return 0;
}
