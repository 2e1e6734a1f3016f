#pragma once
// The record server's library inside the client.
//
// TAdoDataModule is the local database mode: the same named procedures and change sets as on the
// record server, run in-process over a local SQLite file. Nothing listens on the network; calls
// run on the caller's thread with the session given by the login (or the signed-in user's).
//
// TInProcessGateway serves the server data module the same way as a remote server would, through
// the server's own services (sessions, rights, file area) but without any network: the road for
// tests and tools that need a real server and no sockets.
#include "core/LocalDataModule.h"
#include "core/RmtSvrDm.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace server {
class Schema;
class ProcedureRegistry;
class LocalProcedureHost;
class Store;
} // namespace server

// The tables and procedures of the library; an empty library is the record server's whole one.
struct TProcedureLibrary {
    std::shared_ptr<const server::Schema> Schema;
    std::function<void(server::ProcedureRegistry&)> AddProcedures;
};

class TAdoDataModule : public ILocalDataModule {
public:
    // DataModuleCreate: nothing is opened until StartLocalServer.
    explicit TAdoDataModule(TProcedureLibrary library = {});
    ~TAdoDataModule() override;
    TAdoDataModule(const TAdoDataModule&) = delete;
    TAdoDataModule& operator=(const TAdoDataModule&) = delete;

    // The local database under a folder: Folder + "data/vidavad_3p.db".
    static QString LocalDatabaseFile(const QString& Folder);
    // Closes a previous database and opens (creating when missing) the one under Folder.
    void StartLocalServer(const QString& Folder) override;
    // Closes the database (nothing when none is open).
    void StopLocalServer() override;
    // Closes and reopens the database of the last StartLocalServer; the session becomes the
    // signed-in user's (SysInfo).
    void Connect();
    bool Connected() const;

    // The procedure's data packet.
    QByteArray OpenProc(const QString& ProcName, const QVariantList& Params) override;
    // The procedure's strings; nullopt when it answers none.
    std::optional<QStringList> ExecProc(const QString& ProcName, const QVariantList& Params);
    QByteArray SaveDelta(const QString& TableName, const QByteArray& Delta, bool RefreshId) override;
    QByteArray SaveDeltaResolved(const QString& TableName, const QByteArray& Delta, bool RefreshId) override;
    // Checks the account in the local database and answers the server's 35 login items; later
    // calls run with that account's identity.
    QStringList LoginCheck(const QString& AppId, const QString& UserName, const QString& ComputerName,
                           const QString& PasswordDigest);
    // The last identity value generated on the connection.
    qint64 ReturnIdentity();

    server::Store& Db();

private:
    server::LocalProcedureHost& Host();

    TProcedureLibrary m_library;
    std::unique_ptr<server::ProcedureRegistry> m_registry;
    std::unique_ptr<server::LocalProcedureHost> m_host;
    QString m_folder;
};

struct TInProcessServerOptions {
    QString DatabaseFile;       // SQLite file, created when missing
    QString FilesDir;           // the file area; empty: "<database name>_files" beside the database
    QString DemoPassword;       // not empty: an empty database gets the demo county with this password
    TProcedureLibrary Library;
    QString PeerAddress = QStringLiteral("127.0.0.1"); // the address the server sees
};

class TInProcessGateway : public IServerGateway {
public:
    explicit TInProcessGateway(const TInProcessServerOptions& options);
    ~TInProcessGateway() override;

    server::Store& Db();

    QStringList ServerLogin(const TServerTarget& target, const QString& appId, const QString& userName,
                            const QString& passwordDigest, const QString& computer) override;
    qint32 ServerLogOut(const TServerTarget& target) override;
    QStringList GetUpgradeInfo(const TServerTarget& target, const QString& appId) override;
    QStringList ServerLoginToken(const TServerTarget& target, const QString& appId, const QString& userName,
                                 const QString& token, const QString& computer) override;
    QString IssueLoginToken(const TServerTarget& target, const QString& previousToken) override;
    bool RevokeLoginToken(const TServerTarget& target, const QString& token) override;
    QByteArray OpenMidasProc(const TServerTarget& target, const QString& procName,
                             const QVariantList& params) override;
    std::optional<QStringList> ExecMidasProc(const TServerTarget& target, const QString& procName,
                                             const QVariantList& params) override;
    QByteArray SaveMidasData(const TServerTarget& target, const QString& table, const QByteArray& delta,
                             bool refreshId) override;
    QByteArray SaveMidasDataV(const TServerTarget& target, const QString& table, const QByteArray& delta,
                              bool refreshId) override;
    qint32 DownloadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                         qint64 sequence, qint64& fileSize, QByteArray& data) override;
    qint32 UploadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                       qint64 sequence, bool canOverride, const QByteArray& data) override;
    bool DelServerFile(const TServerTarget& target, const QString& subDir, const QString& fileName) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A term-data copy under Folder (Folder + "data/vidavad_3p.db"), served in-process as the record
// server would serve it, signed in as the copied school's administrator. The copy holds no
// password: each opening sets a new random one for this run only.
struct TLocalCopyLogin {
    std::unique_ptr<TInProcessGateway> Gateway;
    QString UserName;
    QString PasswordDigest;
};
TLocalCopyLogin OpenLocalCopy(const QString& Folder);

