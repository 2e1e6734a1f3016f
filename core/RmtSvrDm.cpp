/*
 * Carries the client's sign-ins, procedure calls, data saves and file transfers to the home server
 * or to another county's server, and turns transport failures into fixed texts for the user. A
 * remote call runs inside Road; SelectChannel picks the target and records it in m_current,
 * WaitChannelIdle waits for a busy channel, and the gateway sends the request through one of its
 * channels. Procedure calls and saves pass through DBCall, which signs in to a foreign server with
 * a ticket from the home server, so NoteRemoteCounty has to name that server's county first. File
 * and session calls use FileTarget and get no such sign-in. Local database saves share SaveDelta
 * with the remote ones but skip the gateway.
 */
#include "core/RmtSvrDm.h"
#include "core/OpenFunction.h"
#include "core/ProcCall.h"
#include "protocol/Core.h"
#include "protocol/Shell.h"
#include "protocol/Values.h"
#include "core/ClientSettings.h"
#include "core/LocalDataModule.h"

#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/ServiceProxies.h"
#include "core/StdGlbal.h"
#include "core/StdTypes.h"
#include "core/StdUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSettings>
#include <QThread>

#include <chrono>
#include <exception>
#include <utility>

// May be null: Road checks it before asking for a server's name, and a failure is then worded
// without one.
TRemoteServerDataModule* RemoteServerDataModule = nullptr;
// Null means that no local database module is available, and LocalModule answers that with an
// exception.
ILocalDataModule* AdoDataModule = nullptr;

using remoting::ChannelError;

namespace {

// %1: the port the client connected to; %2: the server (the record server unless another is named).
const char* const kConnectFailedText =
    "连接失败：请确认%2是否开机或输入的地址是否正确, \r\n\r\n"
    "如果您的机器或校园网上安装有防火墙，请检查是否开放了访问%1端口的权限";
const char* const kTimeoutText = "操作超时，可能服务器繁忙, 请稍后再试";
const char* const kEncryptionText = "服务端与客户端的加密算法不一致";
// A certificate the user declined, or one that differs from the one trusted before: the handshake
// itself worked, so the cipher text would send the user looking in the wrong place.
const char* const kCertificateRefusedText = "服务器的证书未被信任，连接没有建立。";
const char* const kCertificateChangedText =
    "服务器的证书与本机以前信任的证书不一致，未被信任，连接没有建立。\r\n"
    "如果服务器确实更换了证书，请向教育局管理员核实证书指纹。";
// Shown when the server no longer knows the session. For a reused foreign session DBCall signs in
// again first, so the user sees this only if the repeated call fails the same way.
const char* const kNoSessionText = "请先登录服务器";
const char* const kServerErrorPrefix = "数据操作失败！详细信息如下:\r\n\r\n";
const char* const kNoAddressText = "服务器IP地址不能为空，请咨询教育局管理员或软件技术支持部门!";
const char* const kForeignLoginText = "无法连接到外地教育局";
const char* const kDownloadFailedText = "文件下载失败";

// Settings keys of the module beyond those the Part names: where the servers listen and whom to trust.

// Exception classes of the remoting layer that the client knows; a server exception of any other
// class is one of the procedures' own failures and gets the prefix.
bool IsRegisteredClass(const QString& errorClass)
{
    // The comparison is exact and case-sensitive, and a class missing from both lists gets the
    // general prefix put before its message in TranslateChannelError.
    static const char* const known[] = {
        remoting::errorclass::UnknownOperation,
        remoting::errorclass::InvalidParameters,
        remoting::errorclass::MalformedMessage,
        remoting::errorclass::MessageTooLarge,
    };
    for (const char* k : known)
        if (errorClass == QLatin1String(k))
            return true;
    for (const char* k : protocol::usererror::All)
        if (errorClass == QLatin1String(k))
            return true;
    return false;
}

// Every failure of the road leaves the module with its fixed text; current is the target the
// call went to (read when it failed, so the text names the port actually used).
template <class F> auto Road(const TServerTarget& current, F&& f) -> decltype(f())
{
    // The target is taken by reference on purpose. Callers pass m_current, which SelectChannel
    // overwrites while f runs, so the handler sees the target of the last attempt and not the one
    // that was current on entry. Only ChannelError is caught here; other exceptions pass through
    // unchanged.
    try {
        return f();
    } catch (const ChannelError& e) {
        // The home server gets an empty name, which TranslateChannelError replaces with its
        // standard wording.
        const QString server = current.Home || !RemoteServerDataModule ? QString()
                                                                        : RemoteServerDataModule->RemoteServerName(current.Address);
        throw TRemoteServerDataModule::TranslateChannelError(e, current.Port, server);
    }
}

// The name part of a file name in either separator style.
QString NamePart(const QString& fileName)
{
    // A name without a separator gives -1, so the cut starts at 0 and the whole name is kept. For
    // a\b/c.txt the last separator is at index 3 and the result is c.txt.
    const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return fileName.mid(cut + 1);
}

// Builds the error for a nonzero code of the file service. Codes 1 to 4 index FileErrorFormats;
// any other value gets a general text with the number, which keeps the array access within the
// range used here.
AppError FileError(int code, const QString& subDir, const QString& name)
{
    QString path = subDir;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('\\');
    path += name;
    if (code >= 1 && code <= 4)
        return AppError(QString::fromUtf8(FileErrorFormats[code]).arg(path));
    return AppError(QStringLiteral("文件服务返回错误代码%1：%2").arg(code).arg(path));
}

// Only a field text exactly equal to YesText counts as yes; an empty or any other text counts as
// no.
bool YesFlag(TClientDataSet& ds, const char* field)
{
    return ds.FieldByName(QString::fromLatin1(field))->AsString() == YesText;
}

// One value for the whole process, with 0 for no open function. CallFunction falls back to it when
// neither the procedure's parameters nor a TFunctionScope names the function.
int g_openFunction = 0;

// The function a call serves, as a ticket for another county's server names it: the index
// loaders carry the function's node id in position 5; other calls serve the scope's function
// (TFunctionScope), else the open function's.
int CallFunction(const QString& procName, const QVariantList& params, int scopeFunction)
{
    // Positions count from zero, so this is the sixth parameter. A shorter list yields an invalid
    // variant, which converts to 0.
    if (procName.startsWith(QLatin1String("pub_open_data_"), Qt::CaseInsensitive))
        return params.value(5).toInt();
    return scopeFunction ? scopeFunction : g_openFunction;
}

// Surrounding blanks are ignored, but the rest must be a whole number: " 12 " gives 12, while
// "12a" and an empty text give 0. A caller can't tell such a 0 from a real one.
int ToIntOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

void teqa::setOpenFunction(int function)
{
    g_openFunction = function;
}

int teqa::openFunction()
{
    return g_openFunction;
}

// ---------------------------------------------------------------- parameters

namespace {

// Converts one parameter to the remoting layer's value and calls itself for the items of a list.
// Whatever can't be represented throws, so a bad parameter stops the call before a request is
// made.
remoting::Value ToRemote(const QVariant& v, int depth)
{
    // The parameter list itself is depth 0 and its items are depth 1. Depth 8 is still accepted
    // and depth 9 throws, which bounds the recursion.
    if (depth > 8)
        throw AppError(QStringLiteral("过程参数嵌套过深"));
    // An invalid variant travels as an empty value and keeps its position in the list, so the
    // parameters after it don't shift.
    if (!v.isValid())
        return remoting::Value();
    switch (v.typeId()) {
    case QMetaType::QString: return remoting::Value(v.toString());
    case QMetaType::Bool: return remoting::Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return remoting::Value(qint32(v.toInt()));
    case QMetaType::UInt: {
        const uint u = v.toUInt();
        // A value that fits in 32 signed bits goes out as such, a larger one as 64 bits. For
        // example 3000000000 exceeds 2147483647 and would turn negative in a qint32.
        return u <= uint(INT32_MAX) ? remoting::Value(qint32(u)) : remoting::Value(qint64(u));
    }
    case QMetaType::Long:
    case QMetaType::LongLong: return remoting::Value(qint64(v.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // There is no wider type to fall back on, and a plain cast would turn the number negative,
        // so it is refused.
        if (u > qulonglong(INT64_MAX))
            throw AppError(QStringLiteral("过程参数超出范围：%1").arg(u));
        return remoting::Value(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return remoting::Value(v.toDouble());
    case QMetaType::QByteArray: return remoting::Value(v.toByteArray());
    case QMetaType::QDateTime: return remoting::Value(v.toDateTime());
    // A date without a time travels as a date-time at the start of that day in local time.
    case QMetaType::QDate: return remoting::Value(v.toDate().startOfDay());
    case QMetaType::QStringList: return remoting::Value::fromStringList(v.toStringList());
    case QMetaType::QVariantList: {
        remoting::ValueList items;
        for (const QVariant& item : v.toList())
            items.append(ToRemote(item, depth + 1));
        return remoting::Value(items);
    }
    case QMetaType::Nullptr: return remoting::Value();
    default:
        throw AppError(QStringLiteral("不支持的过程参数类型：%1").arg(QString::fromLatin1(v.typeName())));
    }
}

} // namespace

// Wraps the whole list as a single list value, so even an empty parameter list goes out as a list
// and not as an empty value.
remoting::Value ParamsToRemoteValue(const QVariantList& params)
{
    return ToRemote(QVariant(params), 0);
}

// ---------------------------------------------------------------- remote gateway

TRemoteGateway::TRemoteGateway(const TChannelConfig& config, remoting::CertificatePins& pins,
                               remoting::ClientContext* context)
    : m_config(config), m_pins(pins), m_context(context)
{
}

TRemoteGateway::~TRemoteGateway() = default;

// Returns the channel for the target, creating it on first use and giving it fresh settings each
// time. The reference stays owned by the gateway.
remoting::Channel& TRemoteGateway::ChannelFor(const TServerTarget& target)
{
    // Four slots keep the connections apart: 0 home direct, 1 home by proxy, 2 foreign direct, 3
    // foreign by proxy. All foreign servers share slots 2 and 3, so going from one county to
    // another reuses the same channel object.
    const int index = (target.Home ? 0 : 2) + (target.UseProxy ? 1 : 0);
    if (!m_channels[index])
        m_channels[index] = std::make_unique<remoting::Channel>(m_pins, m_context);
    remoting::ChannelSettings s;
    s.host = target.Address;
    s.port = target.Port;
    s.route = target.UseProxy ? remoting::Route::HttpProxy : remoting::Route::Direct;
    // The proxy details and the permission for plain HTTP are copied only on the proxy route; a
    // direct channel keeps the defaults of ChannelSettings for them.
    if (target.UseProxy) {
        s.proxyHost = m_config.ProxyHost;
        s.proxyPort = m_config.ProxyPort;
        s.proxyAuth = m_config.ProxyAuth;
        s.proxyUser = m_config.ProxyUser;
        s.proxyPassword = m_config.ProxyPassword;
        s.allowPlainHttp = m_config.AllowPlainHttp;
    }
    s.caFile = m_config.CaFile;
    s.timeoutMs = m_config.TimeoutMs;
    // A new host drops the channel's connections (the other channel moving to another county).
    m_channels[index]->setSettings(s);
    return *m_channels[index];
}

// Parks work that the next call is to run while it waits for its answer; Trusted hands it to the
// channel. An empty function withdraws the work both here and from every channel created so far.
void TRemoteGateway::SetMeanwhile(std::function<void()> work)
{
    m_meanwhile = std::move(work);
    // No work is left behind on a channel whose call never came: it may refer to an ended wait.
    if (!m_meanwhile)
        for (const std::unique_ptr<remoting::Channel>& channel : m_channels)
            if (channel)
                channel->setMeanwhile({});
}

// Uses the same slot numbering as ChannelFor, and the two must stay in step. A channel that was
// never created counts as idle, and asking doesn't create it.
bool TRemoteGateway::ChannelBusy(const TServerTarget& target) const
{
    const int index = (target.Home ? 0 : 2) + (target.UseProxy ? 1 : 0);
    return m_channels[index] && m_channels[index]->isBusy();
}

// Runs one service call on the target's channel, with at most one repeat after the user has
// accepted an unknown certificate. The callable can run twice, so it must not move its captured
// arguments away.
template <class F>
auto TRemoteGateway::Trusted(const TServerTarget& target, F&& call)
    -> decltype(call(std::declval<remoting::Channel&>()))
{
    try {
        remoting::Channel& channel = ChannelFor(target);
        // The exchange empties m_meanwhile before the call starts. The parked work may itself make
        // a call through this gateway, and that call must not pick up the same work again.
        if (m_meanwhile)
            channel.setMeanwhile(std::exchange(m_meanwhile, {}));
        return call(channel);
    } catch (const ChannelError& e) {
        // The handshake stopped before the request went out, so asking and calling again is safe.
        if (e.kind() != ChannelError::Kind::UnknownCertificate || e.fingerprint().isEmpty() || !TrustCertificate
            || !TrustCertificate(e.address(), e.fingerprint()))
            throw;
    }
    // This attempt is outside the try block, so a second certificate failure goes to the caller
    // and the user is not asked in a loop. ChannelFor is asked again so that the channel gets its
    // settings anew.
    return call(ChannelFor(target));
}

QStringList TRemoteGateway::ServerLogin(const TServerTarget& target, const QString& appId, const QString& userName,
                                        const QString& passwordDigest, const QString& computer)
{
    return Trusted(target, [&](remoting::Channel& c) {
        return remoting::LoginService(c).ServerLogin(appId, userName, passwordDigest, computer);
    });
}

// This default and the ones that follow let a gateway leave out operations it can't offer. Calling
// one raises an AppError, which Road passes on untranslated.
QStringList IServerGateway::GetUpgradeInfo(const TServerTarget&, const QString&)
{
    throw AppError(QStringLiteral("GetUpgradeInfo is not available on this road"));
}

QStringList IServerGateway::ServerLoginToken(const TServerTarget&, const QString&, const QString&, const QString&,
                                             const QString&)
{
    throw AppError(QStringLiteral("ServerLoginToken is not available on this road"));
}

QString IServerGateway::IssueLoginToken(const TServerTarget&, const QString&)
{
    throw AppError(QStringLiteral("IssueLoginToken is not available on this road"));
}

bool IServerGateway::RevokeLoginToken(const TServerTarget&, const QString&)
{
    throw AppError(QStringLiteral("RevokeLoginToken is not available on this road"));
}

QString IServerGateway::IssueDelegationTicket(const TServerTarget&, const QString&, int)
{
    throw AppError(QStringLiteral("IssueDelegationTicket is not available on this road"));
}

QStringList IServerGateway::ServerLoginTicket(const TServerTarget&, const QString&, const QString&, const QString&)
{
    throw AppError(QStringLiteral("ServerLoginTicket is not available on this road"));
}

// DBTarget calls this with the home server as target; county and function name the foreign
// server's county and the purpose the ticket is asked for.
QString TRemoteGateway::IssueDelegationTicket(const TServerTarget& target, const QString& county, int function)
{
    return Trusted(target, [&](remoting::Channel& c) { return remoting::LoginService(c).IssueDelegationTicket(county, function); });
}

// The counterpart of IssueDelegationTicket: the target here is the foreign server, and the ticket
// takes the place of a user name and password.
QStringList TRemoteGateway::ServerLoginTicket(const TServerTarget& target, const QString& appId, const QString& ticket,
                                              const QString& computer)
{
    return Trusted(target, [&](remoting::Channel& c) {
        return remoting::LoginService(c).ServerLoginTicket(appId, ticket, computer);
    });
}

QStringList TRemoteGateway::GetUpgradeInfo(const TServerTarget& target, const QString& appId)
{
    return Trusted(target, [&](remoting::Channel& c) { return remoting::LoginService(c).GetUpgradeInfo(appId); });
}

QStringList TRemoteGateway::ServerLoginToken(const TServerTarget& target, const QString& appId, const QString& userName,
                                             const QString& token, const QString& computer)
{
    return Trusted(target, [&](remoting::Channel& c) {
        return remoting::LoginService(c).ServerLoginToken(appId, userName, token, computer);
    });
}

QString TRemoteGateway::IssueLoginToken(const TServerTarget& target, const QString& previousToken)
{
    return Trusted(target, [&](remoting::Channel& c) { return remoting::LoginService(c).IssueLoginToken(previousToken); });
}

bool TRemoteGateway::RevokeLoginToken(const TServerTarget& target, const QString& token)
{
    return Trusted(target, [&](remoting::Channel& c) { return remoting::LoginService(c).RevokeLoginToken(token); });
}

qint32 TRemoteGateway::ServerLogOut(const TServerTarget& target)
{
    return Trusted(target, [&](remoting::Channel& c) { return remoting::LoginService(c).ServerLogOut(); });
}

QByteArray TRemoteGateway::OpenMidasProc(const TServerTarget& target, const QString& procName,
                                         const QVariantList& params)
{
    // Converting before Trusted means that an unsupported parameter fails without touching a
    // channel, and that a repeat after a certificate question sends the same value.
    const remoting::Value value = ParamsToRemoteValue(params);
    return Trusted(target, [&](remoting::Channel& c) { return remoting::DBService(c).OpenMidasProc(procName, value); });
}

// An empty optional is distinct from an empty list; ExecServerProc leaves its caller's list alone
// in the first case and overwrites it in the second.
std::optional<QStringList> TRemoteGateway::ExecMidasProc(const TServerTarget& target, const QString& procName,
                                                         const QVariantList& params)
{
    const remoting::Value value = ParamsToRemoteValue(params);
    return Trusted(target, [&](remoting::Channel& c) { return remoting::DBService(c).ExecMidasProc(procName, value); });
}

QByteArray TRemoteGateway::SaveMidasData(const TServerTarget& target, const QString& table, const QByteArray& delta,
                                         bool refreshId)
{
    return Trusted(target, [&](remoting::Channel& c) {
        return remoting::DBService(c).SaveMidasData(table, delta, refreshId);
    });
}

// Unlike SaveMidasData, this operation carries the delta as a general value and gets a general
// value back, so the kind of the answer has to be checked here.
QByteArray TRemoteGateway::SaveMidasDataV(const TServerTarget& target, const QString& table, const QByteArray& delta,
                                          bool refreshId)
{
    const remoting::Value answer = Trusted(target, [&](remoting::Channel& c) {
        return remoting::DBService(c).SaveMidasDataV(table, remoting::Value(delta), refreshId);
    });
    // Without this check an answer of another kind would reach Reconcile as if it were a reconcile
    // packet. BadAnswer has no fixed text in TranslateChannelError, so this message is kept.
    if (answer.kind() != remoting::ValueKind::Binary)
        throw ChannelError(ChannelError::Kind::BadAnswer,
                           QStringLiteral("SaveMidasDataV answered %1").arg(remoting::kindName(answer.kind())))
            .withAddress(target.Address);
    return answer.toBinary();
}

// The sequence counts from 1. A return of 0 means success, and fileSize and data are then filled
// by the service; other values are error codes for FileError.
qint32 TRemoteGateway::DownloadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                                     qint64 sequence, qint64& fileSize, QByteArray& data)
{
    return Trusted(target, [&](remoting::Channel& c) {
        return remoting::FileService(c).DownloadChunk(subDir, fileName, sequence, fileSize, data);
    });
}

qint32 TRemoteGateway::UploadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                                   qint64 sequence, bool canOverride, const QByteArray& data)
{
    return Trusted(target, [&](remoting::Channel& c) {
        return remoting::FileService(c).UploadChunk(subDir, fileName, sequence, canOverride, data);
    });
}

bool TRemoteGateway::DelServerFile(const TServerTarget& target, const QString& subDir, const QString& fileName)
{
    return Trusted(target, [&](remoting::Channel& c) { return remoting::FileService(c).DelServerFile(subDir, fileName); });
}

// ---------------------------------------------------------------- the module

// The hourglass of the outermost call; restored on every path.
class TRemoteServerDataModule::BusyScope {
public:
    // Calls can nest, as when Overlap runs a second call inside the first one's wait. The depth
    // then goes 1, 2, 1, 0, and the callback fires only on the first step up and the last step
    // down.
    explicit BusyScope(TRemoteServerDataModule& m) : m_module(m)
    {
        if (m_module.m_busyDepth++ == 0 && m_module.OnBusyCursor)
            m_module.OnBusyCursor(true);
    }
    ~BusyScope()
    {
        if (--m_module.m_busyDepth == 0 && m_module.OnBusyCursor)
            m_module.OnBusyCursor(false);
    }
    // A copy would lower m_busyDepth a second time on destruction and switch the cursor back too
    // early.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TRemoteServerDataModule& m_module;
};

namespace {

// Hides the progress window on every path once it was started.
class ProgressScope {
public:
    // The sink may be null, which is how the file transfers run without a progress window; the
    // methods then do nothing and Step reports no stop.
    explicit ProgressScope(IProgressSink* sink) : m_sink(sink) {}
    ~ProgressScope() { Hide(); }
    void Start(int maximum)
    {
        if (m_sink) {
            m_sink->Start(maximum, true);
            m_shown = true;
        }
    }
    // True means that the user asked to stop. UploadFile answers it with an exception,
    // DownloadFile with a return value of 1.
    bool Step(int position, const QString& hint) { return m_sink && m_sink->Step(position, hint); }
    void Hide()
    {
        // Clearing the flag first makes Hide harmless to repeat, so an explicit Hide followed by
        // the destructor hides the window once.
        if (m_shown) {
            m_shown = false;
            m_sink->Hide();
        }
    }

private:
    IProgressSink* m_sink;
    bool m_shown = false;
};

} // namespace

// Declares the settings with CcRegIni before LoadSettings reads them, since the loading works on
// the declared items. The proxy starts switched off and is turned on only through SetProxy.
TRemoteServerDataModule::TRemoteServerDataModule()
{
    TRegItems& items = CcRegIni.RegItems();
    ClientSetting::ImeName.Declare(items);
    // One show-code setting per first digit of a grade code; GetShowCodeSetting looks them up by
    // that digit.
    for (const QChar stage : {QLatin1Char('1'), QLatin1Char('2'), QLatin1Char('3')})
        ClientSetting::ShowCode(stage).Declare(items);
    ClientSetting::Path.Declare(items);
    ClientSetting::ServerPort.Declare(items);
    ClientSetting::HttpServerPort.Declare(items);
    ClientSetting::CaFile.Declare(items);
    ClientSetting::AllowPlainHttp.Declare(items);
    // Null selects the built-in remoting gateway, so m_gateway is set from here on and Gateway()
    // can dereference it without a check.
    SetGateway(nullptr);
    LoadSettings();
    m_useProxy = false;
}

TRemoteServerDataModule::~TRemoteServerDataModule() = default;

// Takes ownership of the given gateway and destroys the one before it. References obtained from
// Gateway() earlier are then invalid, so this must not run while a call is under way.
void TRemoteServerDataModule::SetGateway(std::unique_ptr<IServerGateway> gateway)
{
    // Another road has sessions of its own.
    ForgetForeignSessions();
    if (gateway) {
        m_gateway = std::move(gateway);
        return;
    }
    m_gateway = MakeRemoteGateway();
}

// Builds a gateway that asks this module about unknown certificates. The callback captures this,
// so the gateway must not outlive the module.
std::unique_ptr<TRemoteGateway> TRemoteServerDataModule::MakeRemoteGateway(remoting::ClientContext* context)
{
    auto remote = std::make_unique<TRemoteGateway>(m_config, m_pins, context);
    remote->TrustCertificate = [this](const QString& address, const QString& fingerprint) {
        return ConfirmCertificate(address, fingerprint);
    };
    return remote;
}

IServerGateway& TRemoteServerDataModule::Gateway() { return *m_gateway; }

// User input is held back while pending events run, so that a click or key press can't start
// another action in the middle of a call. Timers, repaints and other events still run. Without an
// application object there is nothing to process.
void TRemoteServerDataModule::ProcessPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Without a handler the certificate is declined. An accepted one is pinned before true is
// returned, because Trusted repeats the call at once and the new handshake has to find the pin.
bool TRemoteServerDataModule::ConfirmCertificate(const QString& address, const QString& fingerprint)
{
    if (!OnConfirmCertificate || !OnConfirmCertificate(address, fingerprint))
        return false;
    PinCertificate(address, fingerprint);
    return true;
}

// ---- settings

void TRemoteServerDataModule::LoadSettings()
{
    // Section and file name must be set before LoadItems, because they tell it where to read.
    CcRegIni.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\Common");
    CcRegIni.FileName = ClientIniFile(SysInfo.AppId);
    CcRegIni.LoadItems();
    if (UseIniFile)
        SavePathSetting(AppPath);

    // Falls back to the setting's default outside 1 to 65535. A cast alone would wrap, so that
    // 70000 would quietly become port 4464.
    const auto port = [this](const TIntegerSetting& setting) {
        const int value = setting.Get(CcRegIni);
        return value >= 1 && value <= 65535 ? quint16(value) : quint16(setting.Default);
    };
    m_config.DirectPort = port(ClientSetting::ServerPort);
    m_config.ProxyRoutePort = port(ClientSetting::HttpServerPort);
    m_config.CaFile = ClientSetting::CaFile.Get(CcRegIni).trimmed();
    m_config.AllowPlainHttp = ClientSetting::AllowPlainHttp.Get(CcRegIni);

    // The trusted certificates live in the same INI file as the other settings; PinCertificate
    // writes them back to it.
    QSettings settings(CcRegIni.FileName, QSettings::IniFormat);
    m_pins.load(settings);
}

void TRemoteServerDataModule::SavePathSetting(const QString& Value)
{
    ClientSetting::Path.Set(CcRegIni, Value);
    CcRegIni.SaveItems();
}

// Picks the caption and the field that show a student's number, according to the setting for the
// grade's first digit. An unknown or empty setting falls back to BNBH.
void TRemoteServerDataModule::GetShowCodeSetting(const QString& GradeCode, QString& Caption, QString& FieldName)
{
    // An empty grade code is treated as 11, so grade.at(0) is valid and the setting for digit 1
    // applies.
    const QString grade = GradeCode.isEmpty() ? QStringLiteral("11") : GradeCode;
    const TRegItem* item = CcRegIni.ItemByName(ClientSetting::ShowCode(grade.at(0)).Key);
    const QString value = item ? item->GetStringValue() : QString();
    if (value.compare(QLatin1String("SFZ"), Qt::CaseInsensitive) == 0)
        Caption = QStringLiteral("学籍主号");
    else if (value.compare(QLatin1String("XJFH"), Qt::CaseInsensitive) == 0)
        Caption = QStringLiteral("学籍辅号");
    else if (value.compare(QLatin1String("BNBH"), Qt::CaseInsensitive) == 0)
        Caption = QStringLiteral("班内编号");
    else {
        Caption = QStringLiteral("班内编号");
        FieldName = QStringLiteral("BNBHCalc");
        return;
    }
    // The setting's own spelling is kept: SFZ gives SFZCalc and sfz gives sfzCalc, though the
    // comparison above ignores case.
    FieldName = value + QStringLiteral("Calc");
}

// Takes effect with the next SelectChannel, which copies m_useProxy into the target. Switching the
// proxy off leaves the stored proxy details as they were. A port outside 0 to 65535 is stored as
// 0.
void TRemoteServerDataModule::SetProxy(bool UseProxy, bool UseAuth, int Port, const QString& Host,
                                       const QString& User, const QString& Password)
{
    m_useProxy = UseProxy;
    if (!UseProxy)
        return;
    m_config.ProxyAuth = UseAuth;
    m_config.ProxyHost = Host;
    m_config.ProxyPort = Port >= 0 && Port <= 65535 ? quint16(Port) : 0;
    m_config.ProxyUser = User;
    m_config.ProxyPassword = Password;
}

// Pins in memory first and then on disk. If saving fails the exception is thrown, but the pin
// already holds in m_pins.
void TRemoteServerDataModule::PinCertificate(const QString& Address, const QString& Fingerprint)
{
    m_pins.pin(Address, Fingerprint);
    const QString file = CcRegIni.FileName;
    // The folder may not exist before the first save, and the file could not be created without
    // it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!QFileInfo::exists(file)) {
        // Settings may hold addresses and accounts: only the owner reads them.
        QFile create(file);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            create.close();
    }
    QSettings settings(file, QSettings::IniFormat);
    m_pins.save(settings);
    // QSettings writes lazily, so the status says something about the file only after sync.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw AppError(QStringLiteral("无法保存设置文件：%1").arg(file));
}

// ---- channels

bool TRemoteServerDataModule::IsHomeServer(const QString& AppId, const QString& Address) const
{
    // Decides whether a call goes to the home server. The address format is checked first, before
    // any decision, so a malformed address throws whichever AppId comes with it.
    if (!Address.isEmpty() && !IsIPAddress(Address))
        throw AppError(
            QStringLiteral("服务器IP(%1)地址不正确，请咨询教育局管理员或软件技术支持部门!").arg(Address));
    if (AppId.isEmpty())
        throw AppError(QStringLiteral("应用服务器序号(AppId)设置不能为空，请咨询软件技术支持部门!"));
    // Another AppId is always foreign and has no address to fall back on, so an empty one is an
    // error here.
    if (AppId != SysInfo.AppId) {
        if (Address.isEmpty())
            throw AppError(QString::fromUtf8(kNoAddressText));
        return false;
    }
    // With the client's own AppId, an empty address or the known one means home, and a different
    // address means a foreign server. While SysInfo.ServerIP is still empty, any valid address
    // counts as home.
    return Address.isEmpty() || Address == SysInfo.ServerIP || SysInfo.ServerIP.isEmpty();
}

// An empty address stands for the home server. If that isn't known either, the call stops here
// with the missing-address text.
QString TRemoteServerDataModule::GetServerAddress(const QString& Address) const
{
    if (!Address.isEmpty())
        return Address;
    if (SysInfo.ServerIP.isEmpty())
        throw AppError(QString::fromUtf8(kNoAddressText));
    return SysInfo.ServerIP;
}

// Turns an AppId and address into a complete target. The checks run before m_current is written,
// so a refused address leaves the previous target in place.
TServerTarget TRemoteServerDataModule::SelectChannel(const QString& AppId, const QString& Address)
{
    TServerTarget target;
    target.Home = IsHomeServer(AppId, Address);
    target.AppId = AppId;
    target.Address = GetServerAddress(Address);
    target.UseProxy = m_useProxy;
    // The server listens on separate ports for the proxy route and the direct one, so the port
    // follows the route.
    target.Port = m_useProxy ? m_config.ProxyRoutePort : m_config.DirectPort;
    // WaitChannelIdle and the error handling in Road and DBTarget read m_current, so each change
    // of server has to go through here.
    m_current = target;
    return target;
}

namespace {
// Thrown by a call made inside another's wait that would have to wait for that call's channel.
struct DeferredCall {};
} // namespace

// Waits until the channel of m_current is free. It returns true for an idle channel and false on
// the proxy route or after five seconds; DBTarget and FileTarget don't look at the answer and go
// on in both cases.
bool TRemoteServerDataModule::WaitChannelIdle()
{
    // During an Overlap the busy channel belongs to the outer call, which can't finish until this
    // inner one returns. Waiting would only run into the time limit, so the exception hands the
    // decision back to Overlap.
    if (m_overlapping && Gateway().ChannelBusy(m_current))
        throw DeferredCall{};
    if (m_useProxy)
        return false;
    QElapsedTimer timer;
    timer.start();
    // An idle channel, the usual case, costs no sleep: a call per photo of a batch would pay it.
    while (Gateway().ChannelBusy(m_current)) {
        if (timer.elapsed() >= 5000)
            return false;
        QThread::msleep(1);
        // Events have to run here, since the call that holds the channel may need them to finish.
        ProcessPendingMessages();
    }
    return true;
}

// Records which county an address serves; a later entry for the same address replaces the earlier
// one. DBTarget can't ask for a ticket without the county code and refuses the call if it is
// empty.
void TRemoteServerDataModule::NoteRemoteCounty(const QString& Address, const QString& County, const QString& Name,
                                               bool IsCounty)
{
    m_remoteCounties.insert(Address, TRemoteCounty{County, Name, IsCounty});
}

// SessionClock replaces the time source when set. Otherwise a steady clock is used, so a change of
// the system time can't lengthen or shorten a session's age.
qint64 TRemoteServerDataModule::SessionNow() const
{
    if (SessionClock)
        return SessionClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs at sign-in, sign-out and a change of gateway, since foreign sessions rest on tickets of the
// old home session. The raised number also makes any entry stamped with an earlier one fail the
// match in DBTarget.
void TRemoteServerDataModule::ForgetForeignSessions()
{
    ++m_homeSession;
    m_foreignSessions.clear();
}

// Returns the target for a data call, signing in first if the server is foreign and no kept
// session fits. Reused tells DBCall whether the session came from the cache and may therefore have
// expired on the server.
TServerTarget TRemoteServerDataModule::DBTarget(const QString& AppId, const QString& Address, int Function, bool* Reused)
{
    if (Reused)
        *Reused = false;
    if (!IsHomeServer(AppId, Address)) {
        // One session is kept per address. A match needs the same AppId, function, home session
        // and user, so two functions used in turn at one address cause a new ticket at each
        // switch.
        const auto kept = m_foreignSessions.constFind(Address);
        if (kept != m_foreignSessions.constEnd() && kept->AppId == AppId && kept->Function == Function
            && kept->HomeSession == m_homeSession && kept->UserId == SysInfo.UserId) {
            const qint64 age = SessionNow() - kept->SignedInAt;
            // A negative age can occur if SessionClock goes backwards; such a session is treated
            // as expired and not as new.
            if (age >= 0 && age < kForeignSessionReuseMs) {
                if (Reused)
                    *Reused = true;
                const TServerTarget target = SelectChannel(AppId, Address);
                WaitChannelIdle();
                return target;
            }
        }
        // A fresh ticket of the home server, then the sign-in there with it. Any failure stops the
        // call with the county's name and the reason.
        m_foreignSessions.remove(Address);
        // The time is taken before the ticket is requested, so the age includes the time spent on
        // both round trips and the reuse period ends early rather than late.
        const qint64 asked = SessionNow();
        const TRemoteCounty county = m_remoteCounties.value(Address);
        const QString name = county.Name.isEmpty() ? Address : county.Name;
        // The result is a plain AppError, so Road doesn't translate it again. An address without a
        // known county name appears in place of the name.
        const auto refused = [&](const QString& reason) {
            return AppError(QStringLiteral("%1(%2)：%3").arg(QString::fromUtf8(kForeignLoginText), name, reason));
        };
        // Two handlers follow and a DeferredCall matches neither, so it passes through to Overlap
        // and is not reported as a failed sign-in.
        try {
            if (county.Code.isEmpty())
                throw AppError(QStringLiteral("不知道服务器%1服务哪个县区").arg(Address));
            // Selecting the home server also moves m_current there, which lets the handler below
            // tell a failed ticket request from a failure at the foreign server.
            const TServerTarget home = SelectChannel(SysInfo.AppId, QString());
            WaitChannelIdle();
            const QString ticket = Gateway().IssueDelegationTicket(home, county.Code, Function);
            const TServerTarget target = SelectChannel(AppId, Address);
            WaitChannelIdle();
            Gateway().ServerLoginTicket(target, AppId, ticket, GetLocalComputerName());
            // Stored only after the sign-in succeeded, so a failed attempt leaves no entry and the
            // next call starts afresh.
            m_foreignSessions.insert(Address, TForeignSession{AppId, Function, m_homeSession, SysInfo.UserId, asked});
        } catch (const ChannelError& e) {
            // The server's own refusal is the reason; a failure of the road gets its fixed text.
            // The server that could not be reached is named: the home server's ticket or the other one.
            throw refused(e.kind() == ChannelError::Kind::ServerException
                              ? e.message()
                              : TranslateChannelError(e, m_current.Port, m_current.Home ? QString() : RemoteServerName(m_current.Address))
                                    .message());
        } catch (const AppError& e) {
            throw refused(e.message());
        }
    }
    // Reached by home calls and after a new foreign sign-in. The selection sets m_current to the
    // server that the data call itself will use.
    const TServerTarget target = SelectChannel(AppId, Address);
    WaitChannelIdle();
    return target;
}

// Runs a data call on the right server and repeats it once if a kept foreign session turns out to
// be gone. The callable can run twice and must leave its captures intact.
template <class F>
auto TRemoteServerDataModule::DBCall(const QString& AppId, const QString& Address, int Function, F&& call)
    -> decltype(call(std::declval<const TServerTarget&>()))
{
    bool reused = false;
    // The target is settled before the parked work is handed to the gateway. Otherwise a ticket or
    // sign-in request made by DBTarget would take work that is meant for the data call.
    const TServerTarget target = DBTarget(AppId, Address, Function, &reused);
    // An Overlap's second call goes out while this one's answer is awaited.
    if (m_meanwhile)
        Gateway().SetMeanwhile(std::exchange(m_meanwhile, {}));
    // A home call or a session signed in a moment ago is not repeated: a new sign-in can't be
    // expected to cure a refusal there, so the error goes to the caller.
    if (!reused)
        return call(target);
    try {
        return call(target);
    } catch (const ChannelError& e) {
        // The server refuses an unknown session before the call runs, so sending it again is safe.
        if (e.kind() != ChannelError::Kind::SessionNotFound)
            throw;
    }
    // The session there is gone (expired, or its server restarted): one fresh ticket and sign-in.
    m_foreignSessions.remove(Address);
    // No Reused is passed and nothing is caught, so a second refusal ends the call instead of
    // starting a loop.
    return call(DBTarget(AppId, Address, Function));
}

// Used for files, sign-in, sign-out, tokens and upgrade information, which need no delegated
// session. The local copy is returned because events run during the wait may start a call that
// moves m_current.
TServerTarget TRemoteServerDataModule::FileTarget(const QString& AppId, const QString& Address)
{
    const TServerTarget target = SelectChannel(AppId, Address);
    WaitChannelIdle();
    return target;
}

// Replaces only the text. Kind, error class, address, fingerprint and HTTP status are carried
// over, so callers can still decide by them.
ChannelError TRemoteServerDataModule::TranslateChannelError(const ChannelError& error, quint16 port, const QString& server)
{
    using Kind = ChannelError::Kind;
    QString text = error.message();
    switch (error.kind()) {
    // An empty server name becomes the record server, a name that already ends in the word for
    // server stays as it is, and any other name gets that word appended.
    case Kind::ConnectionFailed:
        // The server that is down, not the record server the user signed in to.
        text = QString::fromUtf8(kConnectFailedText)
                   .arg(port)
                   .arg(server.isEmpty()                          ? QStringLiteral("学籍服务器")
                        : server.endsWith(QStringLiteral("服务器")) ? server
                                                                    : server + QStringLiteral("的服务器"));
        break;
    case Kind::Timeout: text = QString::fromUtf8(kTimeoutText); break;
    case Kind::TlsFailure: text = QString::fromUtf8(kEncryptionText); break;
    case Kind::UnknownCertificate: text = QString::fromUtf8(kCertificateRefusedText); break;
    case Kind::CertificateMismatch: text = QString::fromUtf8(kCertificateChangedText); break;
    case Kind::SessionNotFound: text = QString::fromUtf8(kNoSessionText); break;
    case Kind::ServerException:
        // The classes in IsRegisteredClass carry messages that can stand alone, so they are shown
        // without the prefix.
        if (!IsRegisteredClass(error.errorClass()))
            text = QString::fromUtf8(kServerErrorPrefix) + error.message();
        break;
    default: break;
    }
    ChannelError translated(error.kind(), text, error.errorClass());
    translated.withAddress(error.address()).withFingerprint(error.fingerprint()).withHttpStatus(error.httpStatus());
    return translated;
}

// ---- session

QStringList TRemoteServerDataModule::CallServerLogin(const QString& UserName, const QString& PasswordDigest,
                                                     const QString& AppId, const QString& Address)
{
    BusyScope busy(*this);
    // Done before the attempt, so the kept foreign sessions are dropped even if the sign-in fails.
    ForgetForeignSessions();
    return Road(m_current, [&] {
        const TServerTarget target = FileTarget(AppId, Address);
        return Gateway().ServerLogin(target, AppId, UserName, PasswordDigest, GetLocalComputerName());
    });
}

// SysInfo and SchoolInfo are filled only after the server has accepted the sign-in; if the call
// throws, both stay as they were.
void TRemoteServerDataModule::ServerLogin(const QString& UserName, const QString& PasswordDigest, int Port,
                                          const QString& ServerIP)
{
    const QStringList items = CallServerLogin(UserName, PasswordDigest, SysInfo.AppId, ServerIP);
    ParseLoginResult(items, UserName, ServerIP, Port, SysInfo, SchoolInfo);
}

// The foreign sessions are forgotten first, so none is reused even when the sign-out itself fails.
// The server's own number is returned unchanged.
int TRemoteServerDataModule::ServerLogout(const QString& AppId, const QString& Address)
{
    BusyScope busy(*this);
    ForgetForeignSessions();
    return Road(m_current, [&] { return Gateway().ServerLogOut(FileTarget(AppId, Address)); });
}

QStringList TRemoteServerDataModule::CallGetUpgradeInfo(const QString& AppId, const QString& Address)
{
    BusyScope busy(*this);
    return Road(m_current, [&] { return Gateway().GetUpgradeInfo(FileTarget(AppId, Address), AppId); });
}

// Missing items come out as empty texts. Build becomes -1 when the first item is absent or not a
// number, which keeps it apart from a real build 0.
void TRemoteServerDataModule::GetUpgradeInfo(const QString& AppId, int& Build, QString& Notes, QString& Date,
                                             QString& SizeK, const QString& Address)
{
    const QStringList items = CallGetUpgradeInfo(AppId, Address);
    bool ok = false;
    Build = items.value(0).trimmed().toInt(&ok);
    if (!ok)
        Build = -1;
    Notes = items.value(1);
    Date = items.value(2);
    SizeK = items.value(3);
}

// The same sign-in as CallServerLogin, with a stored token in place of the password digest.
QStringList TRemoteServerDataModule::CallServerLoginToken(const QString& UserName, const QString& Token,
                                                          const QString& AppId, const QString& Address)
{
    BusyScope busy(*this);
    ForgetForeignSessions();
    return Road(m_current, [&] {
        return Gateway().ServerLoginToken(FileTarget(AppId, Address), AppId, UserName, Token, GetLocalComputerName());
    });
}

// Tokens are requested from and revoked at the home server only: the client's own AppId with an
// empty address selects it.
QString TRemoteServerDataModule::CallIssueLoginToken(const QString& PreviousToken)
{
    BusyScope busy(*this);
    return Road(m_current, [&] { return Gateway().IssueLoginToken(FileTarget(SysInfo.AppId, QString()), PreviousToken); });
}

bool TRemoteServerDataModule::CallRevokeLoginToken(const QString& Token)
{
    BusyScope busy(*this);
    return Road(m_current, [&] { return Gateway().RevokeLoginToken(FileTarget(SysInfo.AppId, QString()), Token); });
}

void TRemoteServerDataModule::DataModuleDestroy()
{
    // An empty user id means that nobody is signed in, so the shutdown doesn't spend time
    // contacting a server.
    if (SysInfo.UserId.isEmpty())
        return;
    try {
        ServerLogout(SysInfo.AppId, QString());
    } catch (const std::exception&) {
        // The run ends either way.
    }
}

// ---- procedure calls

TRemoteServerDataModule::TFunctionScope::TFunctionScope(TRemoteServerDataModule& Module, int Function)
    : m_module(Module), m_previous(Module.m_scopeFunction)
{
    // The constructor has saved the old value in its initializer list before this overwrites it.
    // Scopes can nest: with 5 outside and 7 inside, the calls in between serve 7 and later ones
    // serve 5 again.
    m_module.m_scopeFunction = Function;
}

TRemoteServerDataModule::TFunctionScope::~TFunctionScope()
{
    m_module.m_scopeFunction = m_previous;
}

// The function number matters only for a foreign server, where it becomes part of the ticket. It
// is worked out after the pending messages have run, since those may change the open function.
QByteArray TRemoteServerDataModule::OpenServerProc(const QString& ProcName, const QVariantList& Params,
                                                   const QString& AppId, const QString& Address)
{
    BusyScope busy(*this);
    ProcessPendingMessages();
    return Road(m_current, [&] {
        return DBCall(AppId, Address, CallFunction(ProcName, Params, m_scopeFunction),
                      [&](const TServerTarget& target) { return Gateway().OpenMidasProc(target, ProcName, Params); });
    });
}

void TRemoteServerDataModule::ExecServerProc(const QString& ProcName, const QVariantList& Params,
                                             const QString& AppId, const QString& Address, QStringList& Result)
{
    BusyScope busy(*this);
    ProcessPendingMessages();
    const std::optional<QStringList> answer =
        Road(m_current, [&] {
            return DBCall(AppId, Address, CallFunction(ProcName, Params, m_scopeFunction),
                          [&](const TServerTarget& target) { return Gateway().ExecMidasProc(target, ProcName, Params); });
        });
    // If the server returns no list, Result keeps what the caller put in it. Callers that must
    // tell the difference should pass an empty list.
    if (answer)
        Result = *answer;
}

// Checks the parameters against the procedure's description before the overload that takes a name
// sends anything.
QByteArray TRemoteServerDataModule::OpenServerProc(const protocol::Procedure& Proc, const QVariantList& Params,
                                                   const QString& AppId, const QString& Address)
{
    teqa::checkParams(Proc, Params);
    return OpenServerProc(QLatin1String(Proc.Name), Params, AppId, Address);
}

void TRemoteServerDataModule::ExecServerProc(const protocol::Procedure& Proc, const QVariantList& Params,
                                             const QString& AppId, const QString& Address, QStringList& Result)
{
    teqa::checkParams(Proc, Params);
    ExecServerProc(QLatin1String(Proc.Name), Params, AppId, Address, Result);
}

// The common path of all saves: take the delta, send it through the given function and reconcile
// the answer. If send throws, Reconcile is not reached and the user's changes are still in the
// data set.
void TRemoteServerDataModule::SaveDelta(TClientDataSet& DataSet,
                                        const std::function<QByteArray(const QByteArray& delta)>& send)
{
    QByteArray delta;
    try {
        delta = DataSet.Delta(); // posts a pending edit first
    } catch (const AppError& e) {
        // Having nothing to save is reported as an exception and recognised by this text alone. It
        // counts as success without a call; a changed wording would make unchanged data fail to
        // save.
        if (e.message().compare(QLatin1String("Delta is empty."), Qt::CaseInsensitive) == 0)
            return;
        throw;
    }
    // Must be set before Reconcile, which reports rejected rows through it. The handler stays on
    // the data set afterwards and captures this, so the data set must not reconcile after the
    // module is gone.
    DataSet.OnReconcileError = [this](TClientDataSet& ds, TUpdateKind kind, int code, const QString& message) {
        return ReconcileError(ds, kind, code, message);
    };
    BusyScope busy(*this);
    ProcessPendingMessages();
    DataSet.Reconcile(send(delta));
    // Rejected rows stay modified for the user to correct; the caller's save ends here.
    if (DataSet.ChangeCount() > 0)
        throw SilentAbort();
}

void TRemoteServerDataModule::SaveClientData(const QString& TableName, TClientDataSet& DataSet,
                                             const QString& AppId, bool RefreshId, const QString& Address)
{
    SaveDelta(DataSet, [&](const QByteArray& delta) {
        // A save serves the scope's function where one is set (the upper exam server's reports).
        return Road(m_current, [&] {
            // Only the scope's function is passed, not the open one: without a TFunctionScope a
            // save to a foreign server asks for its ticket with function 0.
            return DBCall(AppId, Address, m_scopeFunction, [&](const TServerTarget& target) {
                return Gateway().SaveMidasData(target, TableName, delta, RefreshId);
            });
        });
    });
}

// Differs from SaveClientData only in the server operation it uses, the one that exchanges general
// values.
void TRemoteServerDataModule::SaveClientDataV(const QString& TableName, TClientDataSet& DataSet,
                                              const QString& AppId, bool RefreshId, const QString& Address)
{
    SaveDelta(DataSet, [&](const QByteArray& delta) {
        return Road(m_current, [&] {
            return DBCall(AppId, Address, m_scopeFunction, [&](const TServerTarget& target) {
                return Gateway().SaveMidasDataV(target, TableName, delta, RefreshId);
            });
        });
    });
}

// Runs Second while First waits for its answer, if First makes a data call whose channel takes the
// work; otherwise Second runs after First. Second can be started twice, so whatever it does before
// its first call must bear repeating.
void TRemoteServerDataModule::Overlap(const std::function<void()>& First, const std::function<void()>& Second)
{
    // Tells whether Second has been dealt with, successfully or not. It stays false if First made
    // no suitable call or if Second had to be deferred.
    bool sent = false;
    std::exception_ptr failure;
    m_meanwhile = [&] {
        const TServerTarget current = m_current; // First's failure names First's server
        // Makes WaitChannelIdle throw DeferredCall instead of waiting; the old value comes back on
        // every way out of the work.
        const QScopedValueRollback overlapping(m_overlapping, true);
        try {
            Second();
            sent = true;
        } catch (const DeferredCall&) {
        } catch (...) {
            // A failed Second counts as done and must not run again. Its exception is kept until
            // First has finished, so that it doesn't break off First's wait for an answer.
            sent = true;
            failure = std::current_exception();
        }
        m_current = current;
    };
    {
        // Whether First's call took it or not, nothing later may.
        const auto disarm = qScopeGuard([this] {
            m_meanwhile = nullptr;
            Gateway().SetMeanwhile({});
        });
        // If First throws, its exception leaves the function here, and Second is neither started
        // afterwards nor its kept failure reported. The guard still withdraws the work, which
        // refers to local variables of this function.
        First();
    }
    // The guard has already run at the end of the block, so Second's own calls find no parked
    // work. Here it may wait for the channel in the normal way.
    if (!sent)
        Second();
    else if (failure)
        std::rethrow_exception(failure);
}

namespace {

// Gives the local calls a readable error in place of a null dereference.
ILocalDataModule& LocalModule()
{
    if (!AdoDataModule)
        throw AppError(QString::fromUtf8(kLocalDatabaseStartFailed));
    return *AdoDataModule;
}

} // namespace

// Local calls don't go through Road, so their exceptions reach the caller with their own texts.
QByteArray TRemoteServerDataModule::OpenLocalProc(const QString& ProcName, const QVariantList& Params)
{
    BusyScope busy(*this);
    ProcessPendingMessages();
    return LocalModule().OpenProc(ProcName, Params);
}

void TRemoteServerDataModule::SaveLocalData(const QString& TableName, TClientDataSet& DataSet, bool RefreshId)
{
    SaveDelta(DataSet, [&](const QByteArray& delta) { return LocalModule().SaveDelta(TableName, delta, RefreshId); });
}

// Shares SaveDelta with SaveLocalData and differs only in asking the local module for its resolved
// form of the save.
void TRemoteServerDataModule::SaveLocalDataResolved(const QString& TableName, TClientDataSet& DataSet,
                                                    bool RefreshId)
{
    SaveDelta(DataSet, [&](const QByteArray& delta) {
        return LocalModule().SaveDeltaResolved(TableName, delta, RefreshId);
    });
}

TReconcileAction TRemoteServerDataModule::ReconcileError(TClientDataSet& DataSet, TUpdateKind Kind, int ErrorCode,
                                                         const QString& Message)
{
    // Without a handler the answer is raSkip. Changes that remain after that make SaveDelta end
    // with a SilentAbort.
    return OnReconcileError ? OnReconcileError(DataSet, Kind, ErrorCode, Message) : raSkip;
}

// Passes the page number and page size on unchecked; QueryPageCount, by contrast, refuses a page
// size below 1.
QByteArray TRemoteServerDataModule::OpenQueryPage(const QString& Address, const QString& Table, const QString& Where,
                                                  const QString& Columns, const QString& KeyField,
                                                  const QString& AppId, int PageNo, int Reserved, int PageSize)
{
    return OpenServerProc(protocol::pub_open_query_page::Proc,
                          protocol::Values<protocol::pub_open_query_page::Proc>{
                              {"view", Table}, {"columns", Columns}, {"key", KeyField}, {"pageSize", PageSize}, {"page", PageNo},
                              {"reserved", Reserved}, {"condition", Where}}, AppId, Address);
}

int TRemoteServerDataModule::QueryPageCount(const QString& Table, const QString& Where, const QString& AppId,
                                            const QString& Address, int PageSize, qint64* RecordCount)
{
    // The page size is the divisor below, so zero has to be refused before the server is asked.
    if (PageSize < 1)
        throw AppError(QStringLiteral("每页记录数必须大于0!"));
    // Set first, so the early returns for an empty or closed answer leave a defined 0.
    if (RecordCount)
        *RecordCount = 0;
    TClientDataSet data;
    data.SetData(OpenServerProc(protocol::pub_open_query_page_count::Proc, {Table, Where}, AppId, Address));
    if (!data.Active() || data.IsEmpty() || data.FieldCount() == 0)
        return 0;
    data.First();
    const qint64 count = data.Fields(0)->Value().toLongLong();
    if (RecordCount)
        *RecordCount = std::max<qint64>(count, 0);
    if (count <= 0)
        return 0;
    // Rounds up so that a partly filled last page counts: 101 records at 50 a page give 150 / 50 =
    // 3 pages, and 100 records give 149 / 50 = 2.
    return int((count + PageSize - 1) / PageSize);
}

namespace sysConfig = protocol::pub_return_sys_config;

// An empty stored value can't be told from a missing one; both give the default.
QString TRemoteServerDataModule::GetSysConfig(const QString& Key, const QString& Default)
{
    QStringList result;
    ExecServerProc(sysConfig::Proc, teqa::sessionParams(sysConfig::Proc, sysConfig::Value, {Key}),
                   SysInfo.AppId, QString(), result);
    const QString value = result.value(0);
    return value.isEmpty() ? Default : value;
}

// Makes one server call per key and returns the values in the order of Keys, with an empty text
// where the server gave none. An exception for one key loses the values read before it.
QStringList TRemoteServerDataModule::GetSysConfigs(const QStringList& Keys)
{
    QStringList values;
    for (const QString& key : Keys) {
        QStringList result;
        ExecServerProc(sysConfig::Proc, teqa::sessionParams(sysConfig::Proc, sysConfig::Value, {key}), SysInfo.AppId,
                       QString(), result);
        values.append(result.value(0));
    }
    return values;
}

// Each pair is a call of its own, so if one fails, the pairs before it have already been sent. A
// key without a matching value is saved with an empty text.
void TRemoteServerDataModule::SaveSysConfigs(const QStringList& Keys, const QStringList& Values)
{
    for (qsizetype i = 0; i < Keys.size(); ++i) {
        QStringList ignored;
        ExecServerProc(protocol::pub_save_sys_Config::Proc, {Keys.at(i), Values.value(i)}, SysInfo.AppId,
                       QString(), ignored);
    }
}

QByteArray TRemoteServerDataModule::OpenSchoolConfig(const QString& Key, const QString& Value2, const QString& Value3)
{
    namespace school = protocol::pub_open_sys_config_school;
    // The key goes last in the list, after the two other values, although it is the first argument
    // here.
    return OpenServerProc(school::Proc, teqa::sessionParams(school::Proc, school::Value, {Value2, Value3, Key}), SysInfo.AppId,
                          QString());
}

TSchoolInfoResult TRemoteServerDataModule::OpenSchoolInfo(const QString& SchoolCode)
{
    TClientDataSet ds;
    ds.SetData(OpenServerProc(protocol::pub_open_xx_xx::Proc, {SchoolCode}, SysInfo.AppId, QString()));
    TSchoolInfoResult r;
    r.YJNZM = ds.FieldByName(QStringLiteral("YJNZM"))->AsString();
    r.XXLXM = ds.FieldByName(QStringLiteral("XXLXM"))->AsString();
    r.SFFSB = YesFlag(ds, "SFFSB");
    r.SFYEB = YesFlag(ds, "SFYEB");
    r.SFXQB = YesFlag(ds, "SFXQB");
    r.SFXXB = YesFlag(ds, "SFXXB");
    r.SFCZB = YesFlag(ds, "SFCZB");
    r.SFGZB = YesFlag(ds, "SFGZB");
    r.SFZCB = YesFlag(ds, "SFZCB");
    r.SFZGB = YesFlag(ds, "SFZGB");
    r.SFMRB = YesFlag(ds, "SFMRB");
    r.SFLYB = YesFlag(ds, "SFLYB");
    r.SFRZB = YesFlag(ds, "SFRZB");
    // Derived on the client from XXLXM, not read from a field of its own.
    r.IsType81 = r.XXLXM == QLatin1String("81");
    r.SFMK = YesFlag(ds, "SFMK");
    r.SFZHGZ = YesFlag(ds, "SFZHGZ");
    r.SFZXXX = YesFlag(ds, "SFZXXX");
    r.QTDM = ds.FieldByName(QStringLiteral("QTDM"))->AsString();
    return r;
}

// Year and term come from SysInfo, so the check applies to the current term. MaxCount becomes 0
// when the answer holds no number, and Message is then whatever the second item says.
void TRemoteServerDataModule::CheckMaxStudents(const QString& Value1, const QString& Value2, const QString& ClassCode,
                                               int Count, int& MaxCount, QString& Message)
{
    QStringList result;
    ExecServerProc(protocol::pub_return_max_stu::Proc, protocol::Values<protocol::pub_return_max_stu::Proc>{
                                                           {"school", Value1}, {"grade", Value2}, {"year", SysInfo.XN},
                                                           {"term", SysInfo.XQ}, {"class", ClassCode}, {"adding", Count}},
                   SysInfo.AppId, QString(), result);
    MaxCount = ToIntOrZero(result.value(0));
    Message = result.value(1);
}

void TRemoteServerDataModule::CheckRemoteSxm(const QString& SXM, const QString& AppId, const QString& XN,
                                             const QString& XQ, const QString& Address)
{
    // The server refuses with an exception when it does not serve that county for that term.
    QStringList ignored;
    // Goes through DBCall like any other call, so a foreign address needs its county noted first.
    // Returning normally is the positive answer, and the list is dropped.
    ExecServerProc(protocol::pub_return_check_sxm::Proc, {SXM, AppId, XN, XQ}, AppId, Address, ignored);
}

int TRemoteServerDataModule::GetSfzCount(const QString& StudentNo, const QString& IdNumber, QString& Text)
{
    QStringList result;
    ExecServerProc(protocol::pub_return_sfz_count::Proc, {StudentNo, IdNumber}, SysInfo.AppId, QString(), result);
    // The server puts the text first and the number second, the reverse of pub_return_max_stu.
    Text = result.value(0);
    return ToIntOrZero(result.value(1));
}

// ---- files

QByteArray TRemoteServerDataModule::SliceChunk(const QByteArray& Stream, qint64 n)
{
    // Chunks count from 1: chunk 1 starts at byte 0 and chunk 3 at twice FileChunkSize. The last
    // one may be shorter, and an empty result marks the end for UploadFile's loop.
    if (n < 1)
        return QByteArray();
    const qint64 start = (n - 1) * qint64(FileChunkSize);
    if (start >= Stream.size())
        return QByteArray();
    return Stream.mid(start, FileChunkSize);
}

int TRemoteServerDataModule::UploadFile(const QString& SubDir, const QString& ServerFileName,
                                        const QString& LocalFile, const QString& AppId, bool ShowProgress,
                                        bool CanOverride, const QString& Address)
{
    const QString missing = QStringLiteral("找不到要上传的文件: %1").arg(LocalFile);
    if (!QFileInfo(LocalFile).isFile())
        throw AppError(missing);
    ProcessPendingMessages();
    QFile file(LocalFile);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(missing);
    // The whole file is read into memory before the first call, so later changes to it on disk
    // don't affect the upload.
    const QByteArray data = file.readAll();
    file.close();
    // Only the name part is sent; the place on the server is given by SubDir alone.
    const QString name = NamePart(ServerFileName);

    BusyScope busy(*this);
    ProgressScope progress(ShowProgress ? m_progress : nullptr);
    return Road(m_current, [&] {
        const TServerTarget target = FileTarget(AppId, Address);
        qint64 n = 1;
        qint64 sent = 0;
        QByteArray chunk = SliceChunk(data, n);
        progress.Start(int(data.size() / FileChunkSize));
        while (!chunk.isEmpty()) {
            // Asked before each chunk is sent. Stopping throws, so the closing empty chunk never
            // goes out and the server doesn't publish the partial file.
            if (progress.Step(int(n), QStringLiteral("正在上传文件到服务器...")))
                throw AppError(QStringLiteral("文件上传已终止!"));
            const int rc = Gateway().UploadChunk(target, SubDir, name, n, CanOverride, chunk);
            if (rc != 0)
                throw FileError(rc, SubDir, name);
            sent += chunk.size();
            // Leaves n one past the last chunk, which is the number the closing call needs: a file
            // of three chunks sends 1, 2 and 3, then an empty 4. An empty file closes with number
            // 1.
            chunk = SliceChunk(data, ++n);
        }
        // The empty chunk after the last one tells the server that the file is complete; only
        // then does it publish the file (an empty file is created by this call alone).
        const int rc = Gateway().UploadChunk(target, SubDir, name, n, CanOverride, QByteArray());
        if (rc != 0)
            throw FileError(rc, SubDir, name);
        progress.Hide();
        return data.isEmpty() || sent == data.size() ? 0 : 1;
    });
}

// Collects the file in memory and writes it only when it is complete. Returns 0 when the file was
// written and 1 when the user stopped; every other outcome is an exception.
int TRemoteServerDataModule::DownloadFile(const QString& SubDir, const QString& FileName, const QString& LocalFile,
                                          const QString& AppId, bool ShowProgress, bool Overwrite,
                                          const QString& Address)
{
    // Checked before any call, so a refusal costs no transfer.
    if (QFileInfo::exists(LocalFile) && !Overwrite)
        throw AppError(QStringLiteral("本地文件已存在: %1").arg(LocalFile));
    const QString name = NamePart(FileName);
    const AppError failed(QString::fromUtf8(kDownloadFailedText));

    BusyScope busy(*this);
    ProgressScope progress(ShowProgress ? m_progress : nullptr);
    QByteArray buffer;
    qint64 total = 0;
    const bool stopped = Road(m_current, [&] {
        const TServerTarget target = FileTarget(AppId, Address);
        QByteArray chunk;
        // The first call also announces the total size. An error code here gets a specific text,
        // while a failure at a later chunk gives the general download text.
        int rc = Gateway().DownloadChunk(target, SubDir, name, 1, total, chunk);
        if (rc != 0)
            throw FileError(rc, SubDir, name);
        // The size of the first chunk decides the number of steps, as the server chooses it. An
        // empty first chunk would be a division by zero, so the total is used instead.
        progress.Start(int(chunk.isEmpty() ? total : total / chunk.size()));
        qint64 n = 1;
        while (!chunk.isEmpty()) {
            buffer.append(chunk);
            // More than announced can never end well; stop before holding any more of it.
            if (buffer.size() > total)
                throw failed;
            if (progress.Step(int(n), QStringLiteral("正在从服务器上下载文件...")))
                return true;
            // Later answers put their size into this separate variable, so total remains the
            // figure announced first and the checks against it keep their meaning.
            qint64 size = 0;
            // If a call left the buffer untouched, the previous chunk would otherwise be appended
            // again; cleared, it ends the loop.
            chunk.clear();
            rc = Gateway().DownloadChunk(target, SubDir, name, ++n, size, chunk);
            if (rc != 0)
                throw failed;
        }
        return false;
    });
    progress.Hide();
    // The user's stop leaves before any local file or folder is touched.
    if (stopped)
        return 1;
    // A short file is no file: an older local file stays as it was and the call fails.
    if (buffer.size() != total)
        throw failed;
    QDir().mkpath(QFileInfo(LocalFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an older local file as it was.
    QSaveFile out(LocalFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(buffer) != buffer.size() || !out.commit())
        throw failed;
    return 0;
}

// As with transfers, only the name part of FileName is used, and the result is the server's own
// answer.
bool TRemoteServerDataModule::DeleteServerFile(const QString& SubDir, const QString& FileName, const QString& AppId,
                                               const QString& Address)
{
    BusyScope busy(*this);
    return Road(m_current, [&] { return Gateway().DelServerFile(FileTarget(AppId, Address), SubDir, NamePart(FileName)); });
}
