#pragma once
// Typed client proxies of the served operations. Each call writes the parameters by name and kind
// in declared order, sends the request over the given channel and reads "Result" and the out
// parameters. Failures raise ChannelError.
#include "platform/remoting/RemoteChannel.h"

#include <optional>

namespace remoting {

class LoginService {
public:
    explicit LoginService(Channel& channel) : m_channel(channel) {}
    // The 35-item login answer; the session token comes with the answer and is kept by the channel.
    QStringList ServerLogin(const QString& AAppId, const QString& AUSER_NM, const QString& AUSER_PASSWD,
                            const QString& ACompute);
    QStringList GetUpgradeInfo(const QString& AAppId);
    qint32 ServerLogOut();
    // A saved login: the remember-token stands in for the digest.
    QStringList ServerLoginToken(const QString& AAppId, const QString& AUSER_NM, const QString& ALOGIN_TOKEN,
                                 const QString& ACompute);
    QString IssueLoginToken(const QString& APreviousToken);
    bool RevokeLoginToken(const QString& ALOGIN_TOKEN);
    // A ticket of the home server for acting at the server of ATargetCounty, for the function
    // AFunction (0: none); the other server takes it in ServerLoginTicket.
    QString IssueDelegationTicket(const QString& ATargetCounty, qint32 AFunction);
    QStringList ServerLoginTicket(const QString& AAppId, const QString& ATicket, const QString& ACompute);

private:
    Channel& m_channel;
};

class DBService {
public:
    explicit DBService(Channel& channel) : m_channel(channel) {}
    QByteArray OpenMidasProc(const QString& AProcName, const Value& AInParams);
    // nullopt when the server answered without an array.
    std::optional<QStringList> ExecMidasProc(const QString& AProcName, const Value& AInParams);
    QByteArray SaveMidasData(const QString& AInTable, const QByteArray& AInDelta, bool AInRefreshId);
    Value SaveMidasDataV(const QString& AInTable, const Value& AInDelta, bool AInRefreshId);

private:
    Channel& m_channel;
};

class FileService {
public:
    explicit FileService(Channel& channel) : m_channel(channel) {}
    qint32 DownloadChunk(const QString& ASubDir, const QString& AFileName, qint64 ASequence, qint64& AFileSize,
                         QByteArray& AFileData);
    qint32 UploadChunk(const QString& ASubDir, const QString& AFileName, qint64 ASequence, bool ACanOverride,
                       const QByteArray& AFileData);
    bool DelServerFile(const QString& ASubDir, const QString& AFileName);

private:
    Channel& m_channel;
};

} // namespace remoting
