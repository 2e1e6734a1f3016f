#include "server/host/ServerRuntime.h"

#include "server/host/DelegationTicket.h"
#include "server/host/FileArea.h"
#include "server/host/HostServices.h"
#include "server/host/LoginThrottle.h"
#include "server/host/ShippedTemplates.h"
#include "server/host/SigningKey.h"
#include "server/host/UpgradeSigner.h"

#include "platform/dataset/AppError.h"
#include "platform/remoting/Certificates.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/ServerHost.h"
#include "platform/remoting/SessionStore.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/CountyStatements.h"
#include "server/core/DemoData.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/admin/Admin.h"
#include "server/procedures/admin/AdminCopy.h"
#include "server/procedures/exam/Exam.h"
#include "server/rights/Rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>

namespace server {

namespace {

// SQLite counts its memory under one process-wide mutex, taken around every allocation and free
// (several times a row where the library is built without lookaside memory). The server reads
// no such figure and sets no heap limit; with two workers reading at once the mutex was contended
// on every call. It can be switched off only before SQLite's first use in the process: a process
// that used SQLite before it served keeps counting, and nothing else changes.
void StopSqliteMemoryCounting()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

bool isPostgresTarget(const QString& db)
{
    return db.startsWith(QLatin1String("postgresql://")) || db.startsWith(QLatin1String("postgres://"));
}

int portArgument(const QString& option, const QString& value, bool allowOff)
{
    bool ok = false;
    const int port = value.toInt(&ok);
    if (!ok || port < (allowOff ? -1 : 0) || port > 65535)
        throw AppError(QStringLiteral("%1 needs a port number, not \"%2\"").arg(option, value));
    return port;
}

// The PostgreSQL advisory lock a running server holds in its database ("teqasrvr").
constexpr qint64 kServerDatabaseLock = 0x7465716173727672;

} // namespace

// One server per database file, whatever name reaches it (the file's own, a symbolic or a hard
// link): a running server holds the file itself (flock, which leaves SQLite's own locks of the
// file alone). The descriptor stays open until the store is gone, since closing any descriptor
// of the file ends the process's SQLite locks on it; stopping lets the hold go.
class DatabaseFileHold {
public:
    DatabaseFileHold() = default;
    DatabaseFileHold(const DatabaseFileHold&) = delete;
    DatabaseFileHold& operator=(const DatabaseFileHold&) = delete;
    ~DatabaseFileHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Holds the file at path when it exists; AppError when another server holds it.
    void Take(const QString& path)
    {
        if (m_fd >= 0 || !QFileInfo::exists(path))
            return;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw AppError(QStringLiteral("无法打开数据库文件：%1").arg(QDir::toNativeSeparators(path)));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            struct stat st {};
            ::fstat(fd, &st);
            ::close(fd);
            const QString resolved = QFileInfo(path).canonicalFilePath();
            const QString given = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
            throw AppError(QStringLiteral("数据库文件%1%2正被另一个运行中的服务器使用（同一数据库文件，设备%3，索引节点%4），"
                                          "一个数据库文件只能由一个服务器使用，本服务器不能启动")
                               .arg(given,
                                    resolved.isEmpty() || QDir::toNativeSeparators(resolved) == given
                                        ? QString()
                                        : QStringLiteral("（即%1）").arg(QDir::toNativeSeparators(resolved)))
                               .arg(qulonglong(st.st_dev))
                               .arg(qulonglong(st.st_ino)));
        }
        m_fd = fd;
    }
    void Release()
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_UN);
    }

private:
    int m_fd = -1;
};

QString serverUsage()
{
    return QStringLiteral(
        "usage: teqa-server --db PATH_OR_URL [--demo [--demo-county CODE] [--demo-password P]] [--port N]\n"
        "                   [--http-port N] [--bind ADDRESS] [--files DIR] [--cert FILE --key FILE] [--data DIR]\n"
        "       teqa-server --db PATH_OR_URL --trust-county CODE PUBLIC_KEY | --untrust-county CODE\n"
        "       teqa-server --list-procedures   (procedure, operation, right, source file; tab-separated)\n"
        "  --db         SQLite file (created when missing) or postgresql://user[:password]@host[:port]/db\n"
        "  --demo       fill an empty database with the demo county; without --demo-password a\n"
        "               password is generated and printed once\n"
        "  --demo-county  470102 (default) or its neighbour 470103\n"
        "  --exam-upper   serve as the upper exam server of the demo city 470100 and province 470000,\n"
        "               reached by the counties' users with their server's tickets (--trust-county)\n"
        "  --trust-county   accept the delegation tickets of that county's server, and what it states\n"
        "                   (a graduate it marked admitted here), by the ticket key it prints at\n"
        "                   start-up (\"ticket-key: ...\"); --untrust-county stops it.\n"
        "                   Both change the database and end; a running server sees the change at once\n"
        "  --port       direct TLS port (default 212); --http-port the port behind HTTP proxies\n"
        "               (default 213, -1 for none); 0 picks a free port\n"
        "  --bind       listening address (default 0.0.0.0)\n"
        "  --files      file area (default: <database name>_files beside the database)\n"
        "  --cert/--key PEM certificate and key; without them a self-signed pair is created in the\n"
        "               data folder (default: the database's folder)\n"
        "  --max-save-rows N  rows one save may hold (default 10000); a larger one is refused\n"
        "  --max-news-mb N    largest news attachment in MiB (default 20)\n");
}

static int positiveArgument(const QString& option, const QString& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < 1)
        throw AppError(QStringLiteral("%1 needs a positive number, not \"%2\"").arg(option, value));
    return n;
}

ServerOptions parseServerArguments(const QStringList& args)
{
    ServerOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw AppError(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--db"))
            o.db = value();
        else if (a == QLatin1String("--demo"))
            o.demo = true;
        else if (a == QLatin1String("--demo-password"))
            o.demoPassword = value();
        else if (a == QLatin1String("--demo-county"))
            o.demoCounty = value();
        else if (a == QLatin1String("--exam-upper"))
            o.examUpper = true;
        else if (a == QLatin1String("--trust-county")) {
            o.trustCounty = value();
            o.trustKey = value();
        } else if (a == QLatin1String("--untrust-county")) {
            o.trustCounty = value();
            o.untrust = true;
        }
        else if (a == QLatin1String("--port"))
            o.port = portArgument(a, value(), false);
        else if (a == QLatin1String("--http-port"))
            o.httpPort = portArgument(a, value(), true);
        else if (a == QLatin1String("--bind"))
            o.bindAddress = value();
        else if (a == QLatin1String("--files"))
            o.filesDir = value();
        else if (a == QLatin1String("--cert"))
            o.certFile = value();
        else if (a == QLatin1String("--key"))
            o.keyFile = value();
        else if (a == QLatin1String("--data"))
            o.dataDir = value();
        else if (a == QLatin1String("--max-save-rows"))
            o.maxSaveRows = positiveArgument(a, value());
        else if (a == QLatin1String("--max-news-mb"))
            o.maxNewsFileBytes = qint64(positiveArgument(a, value())) * 1024 * 1024;
        else
            throw AppError(QStringLiteral("unknown argument \"%1\"").arg(a));
    }
    if (o.db.isEmpty())
        throw AppError(QStringLiteral("--db is required"));
    if (o.certFile.isEmpty() != o.keyFile.isEmpty())
        throw AppError(QStringLiteral("--cert and --key go together"));
    if (!o.demoPassword.isEmpty() && !o.demo)
        throw AppError(QStringLiteral("--demo-password needs --demo"));
    if (!IsDemoCounty(o.demoCounty))
        throw AppError(QStringLiteral("--demo-county is 470102 or 470103, not \"%1\"").arg(o.demoCounty));
    if (o.untrust && !o.trustKey.isEmpty())
        throw AppError(QStringLiteral("--trust-county and --untrust-county exclude each other"));
    return o;
}

ServerOptions demoCountyOptions(const QString& folder, const QString& county, const QString& address, int port,
                                const QString& password)
{
    ServerOptions o;
    o.db = folder + QStringLiteral("/county.db");
    o.dataDir = folder;
    o.demo = true;
    o.demoCounty = county;
    o.demoPassword = password;
    o.bindAddress = address;
    o.port = port;
    o.httpPort = -1;
    o.workerThreads = 2;
    return o;
}

QString changeCountyTrust(const ServerOptions& options)
{
    const SchemaPtr schema = ServerSchema();
    const std::unique_ptr<Store> db = Store::Open(options.db, schema);
    if (options.untrust)
        return DistrustCounty(*db, options.trustCounty)
                   ? QStringLiteral("untrusted: %1").arg(options.trustCounty)
                   : QStringLiteral("county %1 was not trusted").arg(options.trustCounty);
    TrustCounty(*db, options.trustCounty, options.trustKey);
    return QStringLiteral("trusted: %1 %2").arg(options.trustCounty, options.trustKey.toLower());
}

struct ServerRuntime::Impl {
    ServerOptions options;
    std::function<void(const QString&)> print;
    QString certFile;
    QString keyFile;
    // Held while this server runs: another server finding its key pair locked does not start.
    std::unique_ptr<QLockFile> keyLock;
    // Goes after the store (members go in the reverse order): see DatabaseFileHold.
    DatabaseFileHold databaseHold;
    QString fingerprint;
    QString demoPassword;
    SchemaPtr schema;
    std::vector<std::function<void(ProcedureRegistry&)>> procedureSetup;

    std::unique_ptr<Store> db;
    std::unique_ptr<ProcedureRegistry> registry;
    std::unique_ptr<ChangeSetResolver> resolver;
    std::unique_ptr<FileArea> files;
    std::unique_ptr<LoginThrottle> throttle;
    std::unique_ptr<UpgradeSigner> upgrade;
    std::unique_ptr<SigningKey> ticketKey;
    // What this county states to another's through a client, under the ticket key.
    std::unique_ptr<CountyStatementsScope> statements;
    std::unique_ptr<remoting::SessionStore> sessions;
    std::unique_ptr<remoting::Dispatcher> dispatcher;
    std::unique_ptr<remoting::ServerHost> host;  // both listeners
    // The demo accounts' password hashes and the demo's files, made while the server already
    // serves (see buildDemo, writeDemoFiles); sign-ins wait for both.
    std::shared_future<void> accountsReady;
    std::shared_future<void> demoFilesReady;
    QString pendingPassword; // of the accounts whose hashes are still to be made
    std::promise<void> settling; // kept once both tasks are started (or could not be)
    // Kept once the start is done (or has failed): the host listens before, and a request that
    // comes meanwhile waits for it.
    std::promise<void> started;

    void show(const QString& line) const
    {
        if (print)
            print(line);
    }
    QString dataDir() const;
    bool prepareCertificate(const QString& dir);
    QString databaseTag() const;
    void holdKeyPair();
    void holdPostgresDatabase();
    void releaseDatabase();
    bool holdsPostgresDatabase = false;
    void buildDemo(bool placed);
    void settleBesideServing(const SchemaPtr& schema);
    void becomeExamUpper();
    int servingHashSlots() const;
    void listen();
};

QString ServerRuntime::Impl::dataDir() const
{
    if (!options.dataDir.isEmpty())
        return QDir(options.dataDir).absolutePath();
    if (isPostgresTarget(options.db))
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/teqa-server");
    return QFileInfo(options.db).absoluteDir().absolutePath();
}

// The name the database's own files in the data folder take (server/host/FileArea.h).
QString ServerRuntime::Impl::databaseTag() const
{
    return DatabaseTag(isPostgresTarget(options.db) ? QStringLiteral("pg-") + QUrl(options.db).path().mid(1)
                                                    : QFileInfo(options.db).fileName());
}

// Two servers serving one key pair would answer with one identity for two databases.
void ServerRuntime::Impl::holdKeyPair()
{
    keyLock = std::make_unique<QLockFile>(keyFile + QStringLiteral(".lock"));
    keyLock->setStaleLockTime(0); // held for as long as the server runs; a dead holder's lock is taken over
    if (!keyLock->tryLock(0) && keyLock->error() == QLockFile::LockFailedError)
        throw AppError(QStringLiteral("服务器密钥对%1正被另一个运行中的服务器使用，本服务器不能启动").arg(QDir::toNativeSeparators(keyFile)));
}

// One server per PostgreSQL database too, whatever address or name of the cluster reaches it: a
// lock of the database's own, held by the start's connection for as long as the store keeps it.
void ServerRuntime::Impl::holdPostgresDatabase()
{
    if (!db->Scalar(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kServerDatabaseLock)).toBool())
        throw AppError(QStringLiteral("数据库%1正被另一个运行中的服务器使用，一个数据库只能由一个服务器使用，本服务器不能启动").arg(db->Description()));
    holdsPostgresDatabase = true;
}

// When the server stops, or its start failed: the database is the next server's.
void ServerRuntime::Impl::releaseDatabase()
{
    databaseHold.Release();
    if (!holdsPostgresDatabase)
        return;
    holdsPostgresDatabase = false;
    try {
        db->Scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kServerDatabaseLock));
    } catch (const AppError&) {
        // the store's end lets it go
    }
}

// Returns whether the pair was created; prints nothing (it may run beside the start's other work).
bool ServerRuntime::Impl::prepareCertificate(const QString& dir)
{
    bool created = false;
    if (!options.certFile.isEmpty()) {
        certFile = options.certFile;
        keyFile = options.keyFile;
        holdKeyPair();
    } else {
        // Each database's own pair, so that two servers whose databases share a folder never serve
        // one made by the other (nor one the other replaced after this one printed its print). A
        // pair of an earlier name (the shared one, or the name without the file's suffix) is taken
        // over by the first server that finds it, under a lock that the others wait for.
        const QString base = databaseTag();
        certFile = dir + QStringLiteral("/%1-server.crt").arg(base);
        keyFile = dir + QStringLiteral("/%1-server.key").arg(base);
        holdKeyPair();
        QLockFile lock(dir + QStringLiteral("/teqa-server-certificates.lock"));
        if (!lock.lock())
            throw AppError(QStringLiteral("无法锁定服务器证书目录：%1").arg(dir));
        QString earlierBase = isPostgresTarget(options.db) ? QStringLiteral("pg-") + QUrl(options.db).path().mid(1)
                                                           : QFileInfo(options.db).completeBaseName();
        earlierBase.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
        for (const QString& earlier : {earlierBase + QStringLiteral("-server"), QStringLiteral("teqa-server")}) {
            const QString earlierCert = dir + QStringLiteral("/%1.crt").arg(earlier), earlierKey = dir + QStringLiteral("/%1.key").arg(earlier);
            if (QFileInfo::exists(certFile) || QFileInfo::exists(keyFile) || earlierCert == certFile || !QFileInfo::exists(earlierCert)
                || !QFileInfo::exists(earlierKey))
                continue;
            // Not one that a running server of an earlier name still serves.
            QLockFile held(earlierKey + QStringLiteral(".lock"));
            held.setStaleLockTime(0);
            if (!held.tryLock(0))
                continue;
            if (!QFile::rename(earlierKey, keyFile) || !QFile::rename(earlierCert, certFile))
                throw AppError(QStringLiteral("无法接管服务器证书：%1").arg(earlierCert));
        }
        if (!QFileInfo::exists(certFile) || !QFileInfo::exists(keyFile)) {
            QStringList names{QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
            if (options.bindAddress != QLatin1String("0.0.0.0") && !names.contains(options.bindAddress))
                names.append(options.bindAddress);
            const QString host = QSysInfo::machineHostName();
            if (!host.isEmpty() && !names.contains(host))
                names.append(host);
            remoting::writeSelfSignedCertificate(certFile, keyFile, QStringLiteral("teqa-server"), names);
            created = true;
        }
    }
    fingerprint = remoting::certificateFileFingerprint(certFile);
    if (fingerprint.isEmpty())
        throw AppError(QStringLiteral("无法读取服务器证书：%1").arg(certFile));
    return created;
}

// placed: the database is a copy of the prepared county that still lacks the accounts' hashes.
void ServerRuntime::Impl::buildDemo(bool placed)
{
    const QString password = options.demoPassword.isEmpty() ? remoting::randomToken(16).left(16) : options.demoPassword;
    // No sign-in can be checked before the accounts' hashes exist: they may take every core until
    // then (the serving share is set once they are made).
    SetPasswordHashSlots(remoting::usableCores());
    bool hashesPending = placed;
    if (!placed && !BuildServerDemo(*db, password, options.demoCounty, &hashesPending)) {
        show(QStringLiteral("demo: the database already holds accounts; nothing added"));
        return;
    }
    if (hashesPending)
        pendingPassword = password;
    demoPassword = password;
    if (options.demoPassword.isEmpty())
        show(QStringLiteral("demo password: %1").arg(password));
    const QString bureau = db->Scalar(QStringLiteral("SELECT JYJMC FROM %1").arg(QLatin1String(core::kBureauTable))).toString();
    const auto rows = db->Rows(QStringLiteral("SELECT U.USER_NM, U.USERLXM, U.XXDM, S.XXMC FROM %1 U "
                                              "LEFT JOIN %2 S ON S.XXDM = U.XXDM WHERE %3 ORDER BY U.USERLXM, U.USER_NM")
                                   .arg(QLatin1String(core::kUserTable), QLatin1String(core::kSchoolTable), DemoSignInAccounts(*db)));
    for (const QVariantList& r : rows) {
        const QString school = r.value(3).toString().isEmpty() ? bureau : r.value(3).toString();
        show(QStringLiteral("demo account: %1  kind %2  school %3 %4")
                 .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), school));
    }
}

// Started once all else of the start is done, the server listening, so that they take no core
// from it: the accounts' hashes (Argon2id takes about a second per round of cores on purpose) and,
// side by side, the demo's files, so that a sign-in waits for the longer of the two, not their sum.
// Only a signed-in call sees either, and sign-ins wait for both (HostDeps::settled).
void ServerRuntime::Impl::settleBesideServing(const SchemaPtr& schema)
{
    Store* store = db.get();
    if (!pendingPassword.isEmpty()) {
        const int serving = servingHashSlots();
        accountsReady = std::async(std::launch::async, [store, password = pendingPassword, serving] {
                            const auto done = qScopeGuard([store, serving] {
                                store->ReleaseThreadConnection();
                                SetPasswordHashSlots(serving);
                            });
                            SetDemoPasswords(*store, password);
                        }).share();
    }
    if (!options.demo)
        return;
    const QString root = files->root();
    const bool backup = !options.examUpper;
    demoFilesReady = std::async(std::launch::async, [store, root, backup, schema] {
                         const auto done = qScopeGuard([store] { store->ReleaseThreadConnection(); });
                         if (backup)
                             procs::admin::WriteDemoBackupFile(*store);
                         if (schema->Table(QLatin1String(procs::admin::kCopyListTable)))
                             procs::admin::WriteCopyTemplate(root, schema);
                         WriteAreaDemoFiles(root);
                         if (backup) { // the county's server, not the upper exam server
                             const QString county = procs::Setting(*store, QLatin1String(core::kCfgCounty));
                             QString name;
                             if (schema->Table(QStringLiteral("MB_SX")))
                                 name = store->Scalar(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = ?"), {county}).toString();
                             WriteDemoUpgrade(root, name.isEmpty() ? county : name);
                         }
                     }).share();
}

// The upper exam server answers tickets addressed to the city and to the province; its demo gets
// the province's results once.
void ServerRuntime::Impl::becomeExamUpper()
{
    Transaction tx(*db);
    for (const auto& [key, value] : {std::pair{core::kCfgCounty, demo::kCity}, {kCfgAlsoServes, demo::kProvince}}) {
        db->Exec(QStringLiteral("DELETE FROM %1 WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)), {QLatin1String(key)});
        db->Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)),
                 {QLatin1String(key), QLatin1String(value)});
    }
    tx.Commit();
    if (options.demo && db->Scalar(QStringLiteral("SELECT COUNT(*) FROM KS_JBXX_22")).toInt() == 0)
        procs::SeedExamUpper(*db);
}

// As many checks at once as the server has cores: a morning's sign-ins come together, and a check
// waiting for a slot waits for a whole check.
int ServerRuntime::Impl::servingHashSlots() const
{
    return options.passwordChecks > 0 ? options.passwordChecks : remoting::usableCores();
}

void ServerRuntime::Impl::listen()
{
    remoting::HostSettings s;
    s.bindAddress = options.bindAddress;
    s.port = static_cast<quint16>(options.port);
    s.secondPort = options.httpPort;
    s.tls = true;
    s.certificateFile = certFile;
    s.privateKeyFile = keyFile;
    s.workerThreads = options.workerThreads;
    s.maxPayloadBytes = options.maxPayloadBytes;
    s.idleTimeoutSeconds = options.idleTimeoutSeconds;
    s.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    // A thread for every check slot, so that the sign-ins' lane keeps every slot busy.
    s.slowLaneThreads = std::max({1, options.signInThreads, servingHashSlots()});
    remoting::RequestHandler handle = [done = started.get_future().share(), dispatch = dispatcher->requestHandler()](
                                          const QByteArray& request, const remoting::PeerInfo& peer) {
        done.wait();
        return dispatch(request, peer);
    };
    host = std::make_unique<remoting::ServerHost>(s, std::move(handle), dispatcher->bodyGate(), isSignInRequest);
    host->start();
    // Calls count as under way for a moment after the last one ends: a client's next call comes
    // a fraction of a millisecond after its answer, and a check lasts several.
    SetCallsUnderWay([h = host.get()] { return h->callsUnderWay(std::chrono::milliseconds(50)); });
}

ServerRuntime::ServerRuntime(ServerOptions options, std::function<void(const QString&)> print)
    : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->print = std::move(print);
}

ServerRuntime::~ServerRuntime()
{
    stop();
    if (d->sessions)
        procs::admin::DropOnlineSessions(d->sessions.get());
    if (d->db)
        procs::admin::SetBackupFolder(*d->db, QString());
}

void ServerRuntime::setSchema(SchemaPtr schema)
{
    d->schema = std::move(schema);
}

void ServerRuntime::addProcedures(std::function<void(ProcedureRegistry&)> add)
{
    d->procedureSetup.push_back(std::move(add));
}

void ServerRuntime::start()
{
    StopSqliteMemoryCounting();
    const QString dir = d->dataDir();
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("无法创建数据目录：%1").arg(dir));
    // Before anything reads or writes the database: a second server of it goes no further.
    const bool sqlite = !isPostgresTarget(d->options.db);
    if (sqlite)
        d->databaseHold.Take(d->options.db);
    auto releaseOnFailure = qScopeGuard([this] { d->releaseDatabase(); });

    // The procedures, the keys, the certificate and the listeners need no database: they are made
    // (the files synced) while the database is copied and opened. Requests wait for the start's end.
    const auto releaseRequests = qScopeGuard([this] { d->started.set_value(); });
    d->sessions = std::make_unique<remoting::SessionStore>();
    d->dispatcher = std::make_unique<remoting::Dispatcher>(*d->sessions);
    std::future<void> keysMade = std::async(std::launch::async, [this, dir] {
        d->registry = std::make_unique<ProcedureRegistry>();
        // The upper exam server serves the counties' reports and the province's results alone: a
        // county's procedures there would answer the county whose database it started from.
        if (d->options.examUpper)
            procs::AddExamUpperProcedures(*d->registry);
        else
            RegisterAllProcedures(*d->registry);
        d->upgrade = std::make_unique<UpgradeSigner>(dir);
        // Beside the certificate: the key this county signs its users' delegation tickets with.
        d->ticketKey = std::make_unique<SigningKey>(dir + QStringLiteral("/ticket-sign.key"), QStringLiteral("委托凭证签名密钥"));
    });
    std::future<bool> listening = std::async(std::launch::async, [this, dir] {
        const bool created = d->prepareCertificate(dir);
        d->listen();
        return created;
    });

    // A new demo database is the build's prepared county, copied whole: its schema comes with it.
    // The copy is begun first; the schema's description and the database driver are made ready
    // beside it. What every start makes in the database (the host's tables, the function
    // catalogue) goes into the copy before it is synced, so that the start writes nothing more to it.
    const auto schemaOfServer = [this] {
        return d->schema ? d->schema : d->options.examUpper ? procs::ExamUpperSchema() : ServerSchema();
    };
    std::optional<PreparedDemoCopy> copy;
    SchemaPtr schema;
    if (d->options.demo && !isPostgresTarget(d->options.db)) {
        std::future<SchemaPtr> described = std::async(std::launch::async, [schemaOfServer] {
            Store::LoadSqliteDriver();
            return schemaOfServer();
        });
        copy.emplace(d->options.db, PreparedDemoFile(d->options.demoCounty));
        schema = described.get();
    } else {
        schema = schemaOfServer();
    }
    const auto madeAtStart = [schema](Store& db) {
        EnsureLoginTokenTable(db);
        EnsureTicketTables(db);
        if (schema->Table(QLatin1String(rights::kFunctionTable)))
            rights::EnsureFunctionCatalogue(db);
    };
    const bool placed = copy && copy->Place(schema, d->options.demoCounty, madeAtStart);
    d->db = Store::Open(d->options.db, schema);
    if (sqlite)
        d->databaseHold.Take(d->options.db); // a database this start made
    else
        d->holdPostgresDatabase();
    if (!placed)
        CreateSchema(*d->db, *schema);
    // Demo or not, every database rates with its areas' standards from the start.
    EnsureAreaBaseRows(*d->db);
    if (d->options.demo)
        d->buildDemo(placed);
    if (d->options.examUpper)
        d->becomeExamUpper();

    keysMade.get();
    d->statements = std::make_unique<CountyStatementsScope>(*d->db, MakeCountyStatements(*d->db, *d->ticketKey));
    for (const auto& add : d->procedureSetup)
        add(*d->registry);
    d->resolver = std::make_unique<ChangeSetResolver>(*d->db);
    d->resolver->SetMaxRows(d->options.maxSaveRows);
    // The rights gate and the change-set row check, wherever the schema carries the rights model.
    if (schema->Table(QLatin1String(rights::kFunctionTable)))
        rights::InstallRights(*d->db, *d->registry, *d->resolver);

    QString filesDir = d->options.filesDir;
    if (filesDir.isEmpty()) {
        // Each database's own area. The one of an earlier name (a file's name without its suffix,
        // or the one all PostgreSQL databases shared) is taken over while this one does not exist;
        // a server that finds it taken first starts with an empty area.
        filesDir = dir + QLatin1Char('/') + d->databaseTag() + QStringLiteral("_files");
        const QString earlier = isPostgresTarget(d->options.db)
                                    ? dir + QStringLiteral("/files")
                                    : dir + QLatin1Char('/') + QFileInfo(d->options.db).completeBaseName() + QStringLiteral("_files");
        if (!QFileInfo::exists(filesDir) && QFileInfo(earlier).isDir())
            QDir().rename(earlier, filesDir);
    }
    d->files = std::make_unique<FileArea>(filesDir);
    d->files->setFolderLimit(QStringLiteral("News"), d->options.maxNewsFileBytes);
    // The database's backups stay in the data folder, beside a SQLite database.
    procs::admin::SetBackupFolder(*d->db, dir + QStringLiteral("/backup"));
    // Every county prints with the templates the system ships with; those a county replaced stay.
    if (!d->options.examUpper)
        WriteShippedTemplates(d->files->root());
    // The term-data copy's template follows the schema this server runs (a demo's: see
    // settleBesideServing).
    if (!d->options.demo && schema->Table(QLatin1String(procs::admin::kCopyListTable)))
        procs::admin::WriteCopyTemplate(d->files->root(), schema);
    d->throttle = std::make_unique<LoginThrottle>();
    procs::admin::SetOnlineSessions(procs::Setting(*d->db, QLatin1String(core::kCfgCounty)), d->sessions.get(),
                                    [sessions = d->sessions.get()] { return sessions->snapshot(); });
    HostDeps deps{*d->db, *d->registry, *d->resolver, *d->files, *d->throttle, d->upgrade.get(), d->ticketKey.get(), nullptr, {}};
    if (d->options.demo)
        deps.settled = [self = d.get(), started = d->settling.get_future().share()] {
            started.get();
            if (self->accountsReady.valid())
                self->accountsReady.get();
            if (self->demoFilesReady.valid())
                self->demoFilesReady.get();
        };
    registerHostServices(*d->dispatcher, deps);

    // The demo's hashes, still to be made, keep every core; their task sets the share after.
    if (d->pendingPassword.isEmpty())
        SetPasswordHashSlots(d->servingHashSlots());
    if (listening.get())
        d->show(QStringLiteral("certificate: created %1").arg(d->certFile));

    d->show(QStringLiteral("database: %1").arg(d->db->Description()));
    d->show(QStringLiteral("files: %1").arg(d->files->root()));
    d->show(QStringLiteral("listening: %1:%2 (direct)").arg(d->options.bindAddress).arg(d->host->port()));
    if (d->host->secondPort())
        d->show(QStringLiteral("listening: %1:%2 (proxy route)").arg(d->options.bindAddress).arg(d->host->secondPort()));
    d->show(QStringLiteral("fingerprint: %1").arg(d->fingerprint));
    // Other counties' servers record this with --trust-county to accept this county's tickets.
    d->show(QStringLiteral("ticket-key: %1").arg(d->ticketKey->publicKeyHex()));
    // Clients take this into their "UpgradePublicKey" setting to accept this server's upgrades.
    d->show(QStringLiteral("upgrade-key: %1").arg(d->upgrade->publicKeyHex()));

    if (d->options.demo) {
        try {
            d->settleBesideServing(schema);
        } catch (...) {
            d->settling.set_exception(std::current_exception());
            throw;
        }
        d->settling.set_value();
    }
    // Each worker opens its connection now rather than on its first request (a SQLite connection
    // reads the whole schema then, some milliseconds).
    d->host->prepareThreads([store = d->db.get()] { store->PrepareThreadConnection(); });
    releaseOnFailure.dismiss();
}

void ServerRuntime::stop()
{
    if (d->host) {
        d->host->stop();
        SetCallsUnderWay({});
    }
    d->host.reset();
    // The start's tasks write to the store: they end before the store may go.
    settle();
    d->keyLock.reset();
    d->releaseDatabase();
}

void ServerRuntime::settle()
{
    if (d->accountsReady.valid())
        d->accountsReady.wait();
    if (d->demoFilesReady.valid())
        d->demoFilesReady.wait();
}

quint16 ServerRuntime::port() const { return d->host ? d->host->port() : 0; }
quint16 ServerRuntime::httpPort() const { return d->host ? d->host->secondPort() : 0; }
QString ServerRuntime::fingerprint() const { return d->fingerprint; }
QString ServerRuntime::ticketKey() const { return d->ticketKey ? d->ticketKey->publicKeyHex() : QString(); }
const SigningKey& ServerRuntime::ticketSigner() const { return *d->ticketKey; }
QString ServerRuntime::certificateFile() const { return d->certFile; }
QString ServerRuntime::demoPassword() const { return d->demoPassword; }

void ServerRuntime::purge()
{
    if (d->sessions)
        d->sessions->purgeExpired();
    if (d->files)
        d->files->purgeIdleUploads();
}

Store& ServerRuntime::db() { return *d->db; }
FileArea& ServerRuntime::files() { return *d->files; }
ProcedureRegistry& ServerRuntime::registry() { return *d->registry; }
remoting::SessionStore& ServerRuntime::sessions() { return *d->sessions; }
remoting::Dispatcher& ServerRuntime::dispatcher() { return *d->dispatcher; }
LoginThrottle& ServerRuntime::throttle() { return *d->throttle; }

} // namespace server
