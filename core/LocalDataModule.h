#pragma once
// The local database mode as the client core reaches it. The local library (localdb/) implements
// it over the record server's own procedure library, so the core itself never links the server;
// the client's start-up installs the creator that the login calls.
#include <QByteArray>
#include <QString>
#include <QVariantList>

// Any failure to reach the local database.
inline constexpr const char* kLocalDatabaseStartFailed =
    "无法启动本地数据库！请尝试关闭防火墙，如果还有问题，请与技术支持人员联系！";

class ILocalDataModule {
public:
    virtual ~ILocalDataModule() = default;
    // Opens the local database under Folder (creating it when missing), closing an earlier one.
    virtual void StartLocalServer(const QString& Folder) = 0;
    // Closes it (nothing when none is open).
    virtual void StopLocalServer() = 0;
    // The procedure's data packet.
    virtual QByteArray OpenProc(const QString& ProcName, const QVariantList& Params) = 0;
    // Applies a change set; the answer packet (with RefreshId it carries the identity of each
    // inserted row under the row's key field).
    virtual QByteArray SaveDelta(const QString& TableName, const QByteArray& Delta, bool RefreshId) = 0;
    virtual QByteArray SaveDeltaResolved(const QString& TableName, const QByteArray& Delta, bool RefreshId) = 0;
};

// The module of the run, created at login when the client carries the local library; nullptr
// otherwise.
extern ILocalDataModule* AdoDataModule;
