/*
 * Answers the client's data calls inside its own process by running the record server's library
 * over a database file. The local module holds one procedure host and calls it directly; the
 * in-process gateway builds the store, registry, resolver and dispatcher, and sends each service
 * call through that dispatcher as a request with a session. In local mode StartLocalServer comes
 * before the data calls, and LoginCheck then replaces the host's session with that of the account
 * found. The gateway keeps a session token per target address and sends it with later calls to the
 * same address. OpenLocalCopy joins the two: it prepares a sign-in in a backup kept at the local
 * module's path, then hands back a gateway on that file.
 */
#include "localdb/AdoDm.h"

#include "core/StdGlbal.h"
#include "core/StdUtils.h"

// The record server's library.
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/host/FileArea.h"
#include "server/host/HostServices.h"
#include "server/core/LocalProcedureHost.h"
#include "server/host/LoginThrottle.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/SessionStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

namespace {

// Timeouts are recognised by their message text, not by error class, so the server's wording has
// to keep these two characters for the friendlier messages below to appear.
bool IsTimeout(const AppError& e) { return e.message().contains(QStringLiteral("超时")); }

// An empty library is the record server's own: every area's tables and procedures.
TProcedureLibrary WholeLibrary(TProcedureLibrary library)
{
    // Both parts must be absent for the default to step in. A library that brings just a schema,
    // or just procedures, goes through unchanged.
    if (!library.Schema && !library.AddProcedures)
        return TProcedureLibrary{server::ServerSchema(), server::RegisterAllProcedures};
    return library;
}

// Judged by the schema alone: a library given the server's schema with its own set of procedures
// counts as whole too, and so gets the full demo and the rights model in the gateway.
bool IsWholeLibrary(const TProcedureLibrary& library) { return library.Schema == server::ServerSchema(); }

// Builds a registry from the library's own procedures, if it has a registration function, and then
// adds the settings procedures. Those are present whichever library was chosen.
std::unique_ptr<server::ProcedureRegistry> MakeRegistry(const TProcedureLibrary& library)
{
    auto registry = std::make_unique<server::ProcedureRegistry>();
    if (library.AddProcedures)
        library.AddProcedures(*registry);
    server::RegisterSettingsProcedures(*registry);
    return registry;
}

// Takes a snapshot of the client's global sign-in state for the host. Later changes to SysInfo or
// SchoolInfo do not reach a session already set; it takes a new Connect or LoginCheck to replace
// it.
server::SessionContext SignedInSession()
{
    server::SessionContext s;
    s.UserId = SysInfo.UserId;
    s.LoginName = SysInfo.LoginName;
    s.FullName = SysInfo.UserName;
    s.UserKind = SysInfo.UserType;
    s.XXDM = SchoolInfo.XXDM;
    s.SXM = SysInfo.SXM;
    s.PeerAddress = QStringLiteral("127.0.0.1");
    s.SessionToken = SysInfo.SessionGuid;
    return s;
}

} // namespace

// ---------------------------------------------------------------- local database mode

TAdoDataModule::TAdoDataModule(TProcedureLibrary library)
    : m_library(WholeLibrary(std::move(library))), m_registry(MakeRegistry(m_library))
{
}

// Defined here, where the server types held by the module's pointers are complete.
TAdoDataModule::~TAdoDataModule() = default;

// StartLocalServer, Connect and OpenLocalCopy all take the path from here, so a backup is looked
// for exactly where the local server keeps its file.
QString TAdoDataModule::LocalDatabaseFile(const QString& Folder)
{
    return IncludeBackslash(Folder) + QStringLiteral("data/vidavad_3p.db");
}

// Starts afresh on the given folder, ending a running host first. Whatever standard exception
// occurs on the way, the caller sees the one general start message; the cause is not passed on.
void TAdoDataModule::StartLocalServer(const QString& Folder)
{
    StopLocalServer();
    try {
        m_folder = Folder;
        // The database's directory has to exist before the store is opened. mkpath also succeeds
        // when the directory is already there, so a second start on the same folder passes.
        if (Folder.trimmed().isEmpty() || !QDir().mkpath(QFileInfo(LocalDatabaseFile(Folder)).absolutePath()))
            throw AppError(QString::fromUtf8(kLocalDatabaseStartFailed));
        Connect();
    } catch (const std::exception&) {
        // Connect can throw after m_host has been assigned, for instance while the base rows are
        // written. Without this reset Connected() would report true for a half-prepared host.
        m_host.reset();
        throw AppError(QString::fromUtf8(kLocalDatabaseStartFailed));
    }
}

// Leaves m_folder as it is, so a later Connect can reopen the same database without being told the
// folder again.
void TAdoDataModule::StopLocalServer() { m_host.reset(); }

void TAdoDataModule::Connect()
{
    // The old host goes first, so that the same file is not open twice while the new host is being
    // built.
    m_host.reset();
    if (m_folder.isEmpty())
        throw AppError(QString::fromUtf8(kLocalDatabaseStartFailed));
    m_host = std::make_unique<server::LocalProcedureHost>(LocalDatabaseFile(m_folder), m_library.Schema, *m_registry);
    server::EnsureAreaBaseRows(m_host->Db());
    // The host starts with the identity in the client's globals; LoginCheck overrides it after a
    // successful local sign-in.
    m_host->SetSession(SignedInSession());
}

bool TAdoDataModule::Connected() const { return m_host != nullptr; }

// The common gate to the host: the data calls come through here or through Db(), so a call before
// the start, or after the stop, raises the start message instead of using a null pointer.
server::LocalProcedureHost& TAdoDataModule::Host()
{
    if (!m_host)
        throw AppError(QString::fromUtf8(kLocalDatabaseStartFailed));
    return *m_host;
}

server::Store& TAdoDataModule::Db() { return Host().Db(); }

// Runs the procedure on the host and returns its packet. A timeout is reworded to name the
// procedure while its error class is kept, so callers that test the class see no difference.
QByteArray TAdoDataModule::OpenProc(const QString& ProcName, const QVariantList& Params)
{
    try {
        return Host().OpenProc(ProcName, Params);
    } catch (const AppError& e) {
        if (IsTimeout(e))
            throw AppError(QStringLiteral("数据库操作超时(%1)! ,可能服务器繁忙, 请稍后再试").arg(ProcName), e.errorClass());
        // A bare throw passes the original exception on with its own type, message and class.
        throw;
    }
}

std::optional<QStringList> TAdoDataModule::ExecProc(const QString& ProcName, const QVariantList& Params)
{
    try {
        return Host().ExecProc(ProcName, Params);
    } catch (const AppError& e) {
        if (IsTimeout(e))
            throw AppError(QStringLiteral("数据库操作超时(%1)! 可能服务器繁忙, 请稍后再试").arg(ProcName), e.errorClass());
        throw;
    }
}

// Errors leave here as the host raised them; unlike the procedure calls, a timeout is not
// reworded.
QByteArray TAdoDataModule::SaveDelta(const QString& TableName, const QByteArray& Delta, bool RefreshId)
{
    return Host().SaveDelta(TableName, Delta, RefreshId);
}

QByteArray TAdoDataModule::SaveDeltaResolved(const QString& TableName, const QByteArray& Delta, bool RefreshId)
{
    // The resolver always writes through the table's own description; both forms are one here.
    return Host().SaveDelta(TableName, Delta, RefreshId);
}

// Checks an account against the local user table and, when it passes, makes it the host's session
// and returns the login items. The host's session is replaced at the very end, so a refused login
// leaves the earlier one in force.
QStringList TAdoDataModule::LoginCheck(const QString& AppId, const QString& UserName, const QString& ComputerName,
                                       const QString& PasswordDigest)
{
    // One token serves both the returned login items and the session, so the two agree.
    const QString guid = QLatin1Char('{') + NewGuidString() + QLatin1Char('}');
    try {
        server::Store& db = Db();
        const auto rows = db.Rows(QStringLiteral("SELECT USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM, SFUSE, "
                                                 "USER_PWD_HASH FROM %1 WHERE LOWER(USER_NM) = LOWER(?)")
                                      .arg(QLatin1String(server::core::kUserTable)),
                                  {UserName.trimmed()});
        // Names compare without regard to case, as the login digest does; an exact spelling wins.
        const QVariantList* account = nullptr;
        // The first row is taken as a fallback and an exactly spelled one replaces it. With rows
        // "admin" and "Admin" and "Admin" typed, the second is chosen; with "ADMIN" typed neither
        // matches exactly and the first row stays.
        for (const QVariantList& r : rows)
            if (!account || r.value(1).toString() == UserName.trimmed())
                account = &r;
        const QString digest = PasswordDigest.trimmed().toLower();
        // An unknown name, an empty digest and a wrong password all give the same message. The
        // null test must come first, since the later tests read the account row.
        if (!account || digest.isEmpty() || !server::VerifyPasswordDigest(account->value(7).toString(), digest))
            throw AppError(QString::fromUtf8(server::hosttext::LoginFailed),
                           QString::fromLatin1(server::hosterror::LoginFailed));
        // Tested after the password, so the notice that an account is disabled goes to someone who
        // gave its right password.
        if (account->value(6).toString() != YesText)
            throw AppError(QString::fromUtf8(server::hosttext::AccountDisabled),
                           QString::fromLatin1(server::hosterror::AccountDisabled));
        const QStringList items = server::loginItems(db, account->value(0).toString(), guid);

        server::SessionContext s;
        s.UserId = account->value(0).toString();
        s.LoginName = account->value(1).toString();
        s.FullName = account->value(2).toString();
        s.UserKind = account->value(3).toString();
        s.XXDM = account->value(4).toString();
        s.SXM = account->value(5).toString();
        s.PeerAddress = QStringLiteral("127.0.0.1");
        s.SessionToken = guid;
        Q_UNUSED(AppId);
        Q_UNUSED(ComputerName);
        // m_host can be used directly here because Db() above has already thrown if there was no
        // host.
        m_host->SetSession(s);
        return items;
    } catch (const AppError& e) {
        if (IsTimeout(e))
            throw AppError(QStringLiteral("登录超时! 可能服务器繁忙, 请稍后再试"), e.errorClass());
        throw;
    }
}

// SQLite keeps this value per connection, so it has to be asked through the same store that did
// the insert, and before another insert replaces it. It is 0 when the connection has inserted
// nothing.
qint64 TAdoDataModule::ReturnIdentity()
{
    return Db().Scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// ---------------------------------------------------------------- in-process gateway

struct TInProcessGateway::Impl {
    // Members are destroyed in reverse order, so the store outlives the resolver built on it, and
    // the sessions outlive the dispatcher. Keep that order when adding members.
    std::unique_ptr<server::Store> db;
    std::unique_ptr<server::ProcedureRegistry> registry;
    std::unique_ptr<server::ChangeSetResolver> resolver;
    std::unique_ptr<server::FileArea> files;
    std::unique_ptr<server::LoginThrottle> throttle;
    std::unique_ptr<remoting::SessionStore> sessions;
    std::unique_ptr<remoting::Dispatcher> dispatcher;
    QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QHash<QString, QString> tokens; // per server address, as the channels keep them
    QString peer;

    // The path taken by each gateway operation: wraps the parameters in a request, adds the
    // session kept for the target, dispatches it and returns the response, or throws ChannelError
    // when the response is an error.
    remoting::Response Call(const TServerTarget& target, const char* service, const char* operation,
                            remoting::ParamList params)
    {
        remoting::Request request;
        request.library = QString::fromLatin1(remoting::kLibraryName);
        request.service = QString::fromLatin1(service);
        request.operation = QString::fromLatin1(operation);
        request.clientId = clientId;
        // An address without a stored token gives an empty string, so the first call to it goes
        // out without a session.
        request.session = tokens.value(target.Address);
        request.params = std::move(params);
        remoting::PeerInfo info;
        info.address = peer;
        const remoting::Response response = dispatcher->dispatch(request, info);
        // Three cases: no session in the response leaves the stored token alone, an empty one
        // removes it, and another value replaces it. This runs before the error check, so a
        // session change that comes with an error is still kept.
        if (response.session) {
            if (response.session->isEmpty())
                tokens.remove(target.Address);
            else
                tokens.insert(target.Address, *response.session);
        }
        if (response.isError()) {
            using Kind = remoting::ChannelError::Kind;
            const bool noSession = response.errorClass == QLatin1String(remoting::errorclass::SessionNotFound);
            // The server no longer knows this token, so it is dropped; otherwise each later call
            // to the address would present it again.
            if (noSession)
                tokens.remove(target.Address);
            throw remoting::ChannelError(noSession ? Kind::SessionNotFound : Kind::ServerException,
                                         response.errorMessage, response.errorClass)
                .withAddress(target.Address);
        }
        return response;
    }
};

// Builds the server from the bottom up: store and tables, optional demo data, registry and
// resolver, rights, then files, sessions and dispatcher. Each step uses objects made by the
// earlier ones, so the order matters.
TInProcessGateway::TInProcessGateway(const TInProcessServerOptions& options) : d(std::make_unique<Impl>())
{
    d->peer = options.PeerAddress;
    const TProcedureLibrary library = WholeLibrary(options.Library);
    d->db = server::Store::Open(options.DatabaseFile, library.Schema);
    server::CreateSchema(*d->db, d->db->GetSchema());
    // An empty password means no demo data: the database is used with the rows it already has.
    if (!options.DemoPassword.isEmpty()) {
        if (IsWholeLibrary(library))
            server::BuildServerDemo(*d->db, options.DemoPassword);
        else
            server::BuildDemoCounty(*d->db, options.DemoPassword);
    }
    d->registry = MakeRegistry(library);
    d->resolver = std::make_unique<server::ChangeSetResolver>(*d->db);
    // The whole library is gated by the rights model, as on the record server.
    if (IsWholeLibrary(library))
        server::rights::InstallRights(*d->db, *d->registry, *d->resolver);
    QString filesDir = options.FilesDir;
    // Without a given directory, files go beside the database under its name: "/tmp/county.db"
    // gives "/tmp/county_files", and "/tmp/a.b.db" gives "/tmp/a.b_files", as just the last suffix
    // is cut.
    if (filesDir.isEmpty()) {
        const QFileInfo info(options.DatabaseFile);
        filesDir = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_files");
    }
    d->files = std::make_unique<server::FileArea>(filesDir);
    d->throttle = std::make_unique<server::LoginThrottle>();
    d->sessions = std::make_unique<remoting::SessionStore>();
    d->dispatcher = std::make_unique<remoting::Dispatcher>(*d->sessions);
    server::registerHostServices(*d->dispatcher,
                                 server::HostDeps{*d->db, *d->registry, *d->resolver, *d->files, *d->throttle, nullptr, nullptr, {}, {}});
}

TInProcessGateway::~TInProcessGateway() = default;

server::Store& TInProcessGateway::Db() { return *d->db; }

// The parameter names here and in the operations below are part of the request the service reads,
// so they must be spelled as the service expects.
QStringList TInProcessGateway::ServerLogin(const TServerTarget& target, const QString& appId, const QString& userName,
                                           const QString& passwordDigest, const QString& computer)
{
    return d->Call(target, "LoginService", "ServerLogin",
                   {{QStringLiteral("AAppId"), appId},
                    {QStringLiteral("AUSER_NM"), userName},
                    {QStringLiteral("AUSER_PASSWD"), passwordDigest},
                    {QStringLiteral("ACompute"), computer}})
        .result.toStringList();
}

QStringList TInProcessGateway::GetUpgradeInfo(const TServerTarget& target, const QString& appId)
{
    return d->Call(target, "LoginService", "GetUpgradeInfo", {{QStringLiteral("AAppId"), appId}}).result.toStringList();
}

QStringList TInProcessGateway::ServerLoginToken(const TServerTarget& target, const QString& appId,
                                                const QString& userName, const QString& token, const QString& computer)
{
    return d->Call(target, "LoginService", "ServerLoginToken",
                   {{QStringLiteral("AAppId"), appId},
                    {QStringLiteral("AUSER_NM"), userName},
                    {QStringLiteral("ALOGIN_TOKEN"), token},
                    {QStringLiteral("ACompute"), computer}})
        .result.toStringList();
}

QString TInProcessGateway::IssueLoginToken(const TServerTarget& target, const QString& previousToken)
{
    return d->Call(target, "LoginService", "IssueLoginToken", {{QStringLiteral("APreviousToken"), previousToken}})
        .result.toString();
}

bool TInProcessGateway::RevokeLoginToken(const TServerTarget& target, const QString& token)
{
    return d->Call(target, "LoginService", "RevokeLoginToken", {{QStringLiteral("ALOGIN_TOKEN"), token}})
        .result.toBool();
}

// Takes no token: the request carries the session that Call has stored for this target.
qint32 TInProcessGateway::ServerLogOut(const TServerTarget& target)
{
    return d->Call(target, "LoginService", "ServerLogOut", {}).result.toInt32();
}

QByteArray TInProcessGateway::OpenMidasProc(const TServerTarget& target, const QString& procName,
                                            const QVariantList& params)
{
    return d->Call(target, "DBService", "OpenMidasProc",
                   {{QStringLiteral("AProcName"), procName}, {QStringLiteral("AInParams"), ParamsToRemoteValue(params)}})
        .result.toBinary();
}

std::optional<QStringList> TInProcessGateway::ExecMidasProc(const TServerTarget& target, const QString& procName,
                                                            const QVariantList& params)
{
    const remoting::Value result =
        d->Call(target, "DBService", "ExecMidasProc",
                {{QStringLiteral("AProcName"), procName}, {QStringLiteral("AInParams"), ParamsToRemoteValue(params)}})
            .result;
    // A nil result becomes nullopt, so a caller can tell it from a list that came back empty.
    if (result.isNil())
        return std::nullopt;
    return result.toStringList();
}

QByteArray TInProcessGateway::SaveMidasData(const TServerTarget& target, const QString& table, const QByteArray& delta,
                                            bool refreshId)
{
    return d->Call(target, "DBService", "SaveMidasData",
                   {{QStringLiteral("AInTable"), table},
                    {QStringLiteral("AInDelta"), delta},
                    {QStringLiteral("AInRefreshId"), refreshId}})
        .result.toBinary();
}

QByteArray TInProcessGateway::SaveMidasDataV(const TServerTarget& target, const QString& table, const QByteArray& delta,
                                             bool refreshId)
{
    return d->Call(target, "DBService", "SaveMidasDataV",
                   {{QStringLiteral("AInTable"), table},
                    {QStringLiteral("AInDelta"), remoting::Value(delta)},
                    {QStringLiteral("AInRefreshId"), refreshId}})
        .result.toBinary();
}

// The chunk comes back in three parts: the result code is returned, while file size and bytes
// arrive as out parameters. If the response lacks one of them, the caller's variable keeps its
// earlier value, so set both before the call.
qint32 TInProcessGateway::DownloadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                                        qint64 sequence, qint64& fileSize, QByteArray& data)
{
    const remoting::Response response =
        d->Call(target, "FileService", "DownloadChunk",
                {{QStringLiteral("ASubDir"), subDir},
                 {QStringLiteral("AFileName"), fileName},
                 {QStringLiteral("ASequence"), sequence}});
    if (const remoting::Value* size = remoting::findParam(response.outParams, QStringLiteral("AFileSize")))
        fileSize = size->toInt64();
    if (const remoting::Value* bytes = remoting::findParam(response.outParams, QStringLiteral("AFileData")))
        data = bytes->toBinary();
    return response.result.toInt32();
}

qint32 TInProcessGateway::UploadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                                      qint64 sequence, bool canOverride, const QByteArray& data)
{
    return d->Call(target, "FileService", "UploadChunk",
                   {{QStringLiteral("ASubDir"), subDir},
                    {QStringLiteral("AFileName"), fileName},
                    {QStringLiteral("ASequence"), sequence},
                    {QStringLiteral("ACanOverride"), canOverride},
                    {QStringLiteral("AFileData"), data}})
        .result.toInt32();
}

bool TInProcessGateway::DelServerFile(const TServerTarget& target, const QString& subDir, const QString& fileName)
{
    return d->Call(target, "FileService", "DelServerFile",
                   {{QStringLiteral("ASubDir"), subDir}, {QStringLiteral("AFileName"), fileName}})
        .result.toBool();
}

// Opens a term's backup without knowing its passwords: it picks a school administrator, gives that
// account a fresh random password digest, and returns the name, the digest and a gateway to sign
// in with. This writes to the backup file itself, so the account's former password no longer works
// in that copy, and each opening replaces the digest of the one before.
TLocalCopyLogin OpenLocalCopy(const QString& Folder)
{
    const QString file = TAdoDataModule::LocalDatabaseFile(Folder);
    if (Folder.trimmed().isEmpty() || !QFileInfo::exists(file))
        throw AppError(QStringLiteral("找不到学期数据备份：%1").arg(file));
    TLocalCopyLogin login;
    {
        // This store lives just inside the block, so the file is closed again before the gateway
        // opens it below.
        std::unique_ptr<server::Store> db = server::Store::Open(file, server::ServerSchema());
        // The join leaves out accounts whose school has no row in the school table. Sorting by
        // name makes the choice repeatable: with several administrators, the first by name is
        // taken each time.
        const QList<QVariantList> admins = db->Rows(
            QStringLiteral("SELECT u.USER_ID, u.USER_NM FROM %1 u JOIN %2 x ON x.XXDM = u.XXDM WHERE u.USERLXM = ? AND u.SFUSE = ? "
                           "ORDER BY u.USER_NM")
                .arg(QLatin1String(server::core::kUserTable), QLatin1String(server::core::kSchoolTable)),
            {QStringLiteral("3"), YesText});
        if (admins.isEmpty())
            throw AppError(QStringLiteral("学期数据备份中没有学校管理员，无法打开"));
        login.UserName = admins[0][1].toString();
        // Id128 writes the identifier as 32 lower-case hex digits, without braces or hyphens. The
        // plain digest goes back to the caller and just its hash is stored.
        login.PasswordDigest = QUuid::createUuid().toString(QUuid::Id128);
        db->Exec(QStringLiteral("UPDATE %1 SET USER_PWD_HASH = ?, SFCSMM = ? WHERE USER_ID = ?").arg(QLatin1String(server::core::kUserTable)),
                 {server::HashPasswordDigest(login.PasswordDigest), QStringLiteral("否"), admins[0][0]});
    }
    TInProcessServerOptions options;
    options.DatabaseFile = file;
    login.Gateway = std::make_unique<TInProcessGateway>(options);
    return login;
}

