/*
 * Wraps the login, database and file service proxies in one client, whose calls all go over the
 * same channel and session context. A service object is built for each call, so what lasts between
 * calls is the channel, its context and pins, and the items of the last sign-in. File transfers
 * are the only calls that take several round trips: they number their chunks from 1 and turn a
 * nonzero result code into an AppError.
 */
#include "server/call/CallClient.h"

#include "platform/remoting/Certificates.h"
#include "platform/remoting/ServiceProxies.h"
#include "protocol/PasswordDigest.h"
#include "protocol/ServerAddress.h"

#include <QHostInfo>

namespace teqacall {

namespace {

constexpr qint64 kChunkSize = 65536;

// Indexed by result code minus 1, so the order must follow the service's codes 1 to 4.
const char* const kFileErrorFormats[] = {
    "服务器上找不到文件：%1",
    "文件覆盖失败：%1",
    "服务器上已存在相同的文件：%1",
    "权限不够，无法上传文件：%1",
};

} // namespace

void parseServerAddress(const QString& text, QString& host, quint16& port)
{
    const protocol::HostAndPort written = protocol::SplitHostAndPort(text);
    host = written.Host;
    port = remoting::kDirectPort;
    if (written.HasPort) {
        bool ok = false;
        const int p = written.Port.toInt(&ok);
        // toInt yields 0 with ok false for text that is not a number. The range check must come
        // before the cast to quint16, which would turn 65537 into 1.
        if (!ok || p <= 0 || p > 65535)
            throw AppError(QStringLiteral("端口不正确：%1").arg(text));
        port = static_cast<quint16>(p);
    }
    if (host.isEmpty())
        throw AppError(QStringLiteral("服务器地址不能为空"));
}

QString loginDigest(const QString& userName, const QString& password)
{
    return protocol::PasswordDigest(userName, password);
}

QString fileErrorText(int code, const QString& subDir, const QString& name)
{
    // Sub-folder "a" and name "b.txt" give "a\b.txt"; an empty sub-folder leaves the bare name,
    // with no leading backslash.
    QString dir = subDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    if (code >= 1 && code <= 4)
        return QString::fromUtf8(kFileErrorFormats[code - 1]).arg(dir + name);
    return QStringLiteral("文件服务返回错误%1：%2").arg(code).arg(dir + name);
}

CallClient::CallClient(const ClientOptions& options) : m_appId(options.appId)
{
    // The channel is given the address of m_context, so the context must outlive it. The member
    // order in the class ensures this: m_channel is declared after m_pins and m_context and is
    // therefore destroyed before them.
    m_channel = std::make_unique<remoting::Channel>(m_pins, &m_context);
    remoting::ChannelSettings s;
    s.host = options.host;
    s.port = options.port;
    s.caFile = options.caFile;
    s.timeoutMs = options.timeoutMs;
    m_channel->setSettings(s);
    if (!options.fingerprint.isEmpty())
        m_pins.pin(options.host, remoting::normalizeFingerprint(options.fingerprint));
}

CallClient::~CallClient() = default;

QStringList CallClient::login(const QString& userName, const QString& password)
{
    return loginWithDigest(userName, loginDigest(userName, password));
}

QStringList CallClient::loginWithDigest(const QString& userName, const QString& digest)
{
    remoting::LoginService service(*m_channel);
    // If the call throws, the assignment does not happen and the items of the previous sign-in
    // remain.
    m_loginItems = service.ServerLogin(m_appId, userName, digest, QHostInfo::localHostName());
    return m_loginItems;
}

QString CallClient::issueTicket(const QString& county, int function)
{
    return remoting::LoginService(*m_channel).IssueDelegationTicket(county, function);
}

QStringList CallClient::loginWithTicket(const QString& ticket)
{
    m_loginItems = remoting::LoginService(*m_channel).ServerLoginTicket(m_appId, ticket, QHostInfo::localHostName());
    return m_loginItems;
}

qint32 CallClient::logout()
{
    return remoting::LoginService(*m_channel).ServerLogOut();
}

QStringList CallClient::upgradeInfo()
{
    return remoting::LoginService(*m_channel).GetUpgradeInfo(m_appId);
}

QByteArray CallClient::open(const QString& procedure, const remoting::ValueList& params)
{
    return remoting::DBService(*m_channel).OpenMidasProc(procedure, remoting::Value(params));
}

std::optional<QStringList> CallClient::exec(const QString& procedure, const remoting::ValueList& params)
{
    return remoting::DBService(*m_channel).ExecMidasProc(procedure, remoting::Value(params));
}

QByteArray CallClient::save(const QString& table, const QByteArray& delta, bool refreshId)
{
    return remoting::DBService(*m_channel).SaveMidasData(table, delta, refreshId);
}

// Asks for chunks until an empty one arrives, taking the expected size from chunk 1 alone. For
// 100,000 bytes sent as 65,536 and 34,464, a third request returns the empty chunk that ends the
// loop.
QByteArray CallClient::download(const QString& subDir, const QString& name)
{
    remoting::FileService files(*m_channel);
    qint64 size = 0;
    QByteArray chunk;
    qint32 r = files.DownloadChunk(subDir, name, 1, size, chunk);
    if (r != 0)
        throw AppError(fileErrorText(r, subDir, name));
    QByteArray data;
    for (qint64 n = 2; !chunk.isEmpty(); ++n) {
        data.append(chunk);
        // Stops as soon as more bytes than announced have arrived, so an endless stream cannot
        // grow the buffer; the size check below then throws.
        if (data.size() > size)
            break;
        qint64 ignored = 0;
        r = files.DownloadChunk(subDir, name, n, ignored, chunk);
        if (r != 0)
            throw AppError(fileErrorText(r, subDir, name));
    }
    if (data.size() != size)
        throw AppError(QStringLiteral("文件下载失败"));
    return data;
}

void CallClient::upload(const QString& subDir, const QString& name, const QByteArray& data, bool canOverride)
{
    remoting::FileService files(*m_channel);
    qint64 n = 1;
    // For 150,000 bytes this sends chunks 1 to 3 of 65,536, 65,536 and 18,928 bytes and leaves n
    // at 4 for the closing chunk. A refused chunk throws at once, so the closing chunk is not
    // sent.
    for (qint64 offset = 0; offset < data.size(); offset += kChunkSize, ++n) {
        const qint32 r = files.UploadChunk(subDir, name, n, canOverride, data.mid(offset, kChunkSize));
        if (r != 0)
            throw AppError(fileErrorText(r, subDir, name));
    }
    // The empty chunk after the last one publishes the file (for an empty file it is chunk 1).
    const qint32 r = files.UploadChunk(subDir, name, n, canOverride, QByteArray());
    if (r != 0)
        throw AppError(fileErrorText(r, subDir, name));
}

bool CallClient::remove(const QString& subDir, const QString& name)
{
    return remoting::FileService(*m_channel).DelServerFile(subDir, name);
}

} // namespace teqacall
