#include "server/host/HostServices.h"

#include "server/host/DelegationTicket.h"
#include "server/host/FileArea.h"
#include "server/host/LoginThrottle.h"
#include "server/host/UpgradeSigner.h"

#include "platform/dataset/AppError.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/RemoteMessage.h"
#include "platform/remoting/ServiceInterface.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"
#include "server/procedures/admin/Admin.h"
#include "server/rights/Rights.h"
#include "protocol/UserKind.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

namespace server {

using remoting::CallContext;
using remoting::SessionCheck;
using remoting::Value;
using remoting::ValueKind;
using remoting::ValueList;

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// The school flags of login items 16 to 26, in their order.
const char* const kSchoolFlags[] = {"SFFSB", "SFYEB", "SFXQB", "SFXXB", "SFCZB", "SFGZB",
                                    "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB"};

QString text(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString configValue(Store& db, const char* key)
{
    return text(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM %1 WHERE CONFIG_KEY = ?")
                              .arg(QLatin1String(core::kConfigTable)),
                          {QString::fromLatin1(key)}));
}

QVariant fromValue(const Value& v)
{
    switch (v.kind()) {
    case ValueKind::Nil: return QVariant();
    case ValueKind::Bool: return v.toBool();
    case ValueKind::Int32: return v.toInt32();
    case ValueKind::Int64: return v.toInt64();
    case ValueKind::Double: return v.toDouble();
    case ValueKind::String: return v.toString();
    case ValueKind::DateTime: return v.toDateTime();
    case ValueKind::Binary: return v.toBinary();
    case ValueKind::Array: {
        QVariantList items;
        for (const Value& item : v.toArray())
            items.append(fromValue(item));
        return items;
    }
    }
    return QVariant();
}

struct AccountRow {
    QString userId;
    QString loginName;
    QString fullName;
    QString kind;
    QString xxdm;
    QString sxm;
    QString enabled;
    QString hash;
    QString initial; // SFCSMM: "是" while the password is one someone else set
};

// Text from a request without control characters (a NUL would be refused by the store).
QString plainText(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    return text;
}

// The account of a login name. Names compare without regard to case, as the login digest does;
// an exact spelling wins when two accounts differ only in case. A name with control characters
// names no account.
std::optional<AccountRow> findAccount(Store& db, const QString& name)
{
    if (name.isEmpty() || plainText(name) != name)
        return std::nullopt;
    const auto rows = db.Rows(QStringLiteral("SELECT USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM, SFUSE, "
                                             "USER_PWD_HASH, SFCSMM FROM %1 WHERE LOWER(USER_NM) = LOWER(?)")
                                  .arg(QLatin1String(core::kUserTable)),
                              {name});
    const QVariantList* pick = nullptr;
    for (const QVariantList& r : rows)
        if (!pick || text(r.value(1)) == name)
            pick = &r;
    if (!pick)
        return std::nullopt;
    const QVariantList& r = *pick;
    return AccountRow{text(r.value(0)), text(r.value(1)), text(r.value(2)), text(r.value(3)),
                      text(r.value(4)), text(r.value(5)), text(r.value(6)), text(r.value(7)), text(r.value(8))};
}

// A hash of other settings made anew with the server's, now that its owner's digest is at hand.
// Only the hash just checked is replaced (a password changed meanwhile stays); the sign-in goes
// on whatever befalls the upgrade, which the next sign-in tries again. Answers the hash the
// sign-in stands for: the new one when it was stored, else the one checked.
QString upgradePasswordHash(Store& db, const AccountRow& account, const QString& digest)
{
    try {
        const QString renewed = HashPasswordDigest(digest);
        if (db.ExecCount(QStringLiteral("UPDATE %1 SET USER_PWD_HASH = ? WHERE USER_ID = ? AND USER_PWD_HASH = ?")
                             .arg(QLatin1String(core::kUserTable)),
                         {renewed, account.userId, account.hash})
            == 1)
            return renewed;
    } catch (const AppError& e) {
        qWarning("sign-in: the password hash of %s was not renewed: %s", qPrintable(account.loginName), qPrintable(e.message()));
    }
    return account.hash;
}

// The end of every successful sign-in: the run's previous session ends (a run signs in again, a
// remote bureau before every call, so sessions do not pile up), the new one starts, the login is
// logged and the login items are the answer.
void startSession(const HostDeps& d, CallContext& ctx, remoting::Session s, const QString& computer,
                  const std::function<QStringList(const QString& guid)>& items)
{
    const QString address = ctx.peer().address;
    const QString previous = ctx.request().session;
    if (!previous.isEmpty()) {
        if (ctx.sessions().find(previous, ctx.request().clientId, address)) {
            d.files.dropUploads(previous);
            rights::ForgetSession(previous);
            ctx.sessions().remove(previous);
        }
    }

    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    const QStringList answer = items(guid);
    s.clientId = ctx.request().clientId;
    s.peerAddress = address;
    s.extra.insert(QStringLiteral("guid"), guid);
    s.extra.insert(QStringLiteral("computer"), computer);
    d.log->Write(sessionContext(s, address), QString::fromUtf8(rights::kEventLogin), computer);
    ctx.startSession(ctx.sessions().create(std::move(s)));
    ctx.setResult(Value::fromStringList(answer));
}

const QString kPasswordStamp = QStringLiteral("passwordStamp");

// The stamp of the account's password as stored now (after any renewal of its hash).
QString currentPasswordStamp(Store& db, const QString& userId)
{
    return PasswordStamp(text(db.Scalar(
        QStringLiteral("SELECT USER_PWD_HASH FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)), {userId})));
}

// Starts the session of a sign-in that proved the password whose stored hash is provenHash. The
// session is stamped with that hash, never with one read afresh: a password change that commits
// while the proof was computed leaves it a stale stamp, which every call refuses, and it is
// refused at once when the change is already stored.
void startLoginSession(const HostDeps& d, CallContext& ctx, const AccountRow& account, const QString& provenHash,
                       const QString& appId, const QString& computer)
{
    const QString stamp = PasswordStamp(provenHash);
    if (currentPasswordStamp(d.db, account.userId) != stamp)
        throw AppError(QString::fromUtf8(hosttext::LoginFailed), QString::fromLatin1(hosterror::LoginFailed));
    remoting::Session s;
    s.extra.insert(kPasswordStamp, stamp);
    s.appId = appId;
    s.userId = account.userId;
    s.loginName = account.loginName;
    s.userName = account.fullName;
    s.userType = account.kind;
    s.sxm = account.sxm;
    s.xxdm = account.xxdm;
    startSession(d, ctx, std::move(s), computer,
                 [&](const QString& guid) { return loginItems(d.db, account.userId, guid); });
}

const QString kDelegatedFrom = QStringLiteral("delegatedFrom");
const QString kDelegatedFunction = QStringLiteral("delegatedFunction");

// Sessions opened with a delegation ticket call procedures only (those callable from another
// county); saves, files, tokens and further tickets belong to the county's own users.
void requireOwnUser(const CallContext& ctx)
{
    if (ctx.session()->extra.contains(kDelegatedFrom))
        throw AppError(QStringLiteral("其他县区的委托登录不能使用此功能"));
}

// The host's own operations for the county's users (files, remember-tokens, tickets) serve a
// session as every procedure does: not once its password changed, nor to an initial password.
void requireStandingAccount(const HostDeps& d, const CallContext& ctx)
{
    requireOwnUser(ctx);
    rights::RequireAccountStands(d.db, sessionContext(*ctx.session(), ctx.peer().address));
}

// LoginService.IssueDelegationTicket: a ticket for the signed-in user to act at the server of
// another county of the province, for one function the user holds (0: none).
QString issueTicket(const HostDeps& d, const CallContext& ctx)
{
    requireStandingAccount(d, ctx);
    if (!d.ticketKey)
        throw AppError(QStringLiteral("本服务器不签发委托凭证"));
    const remoting::Session& s = *ctx.session();
    const QString target = ctx.stringParam(QStringLiteral("ATargetCounty")).trimmed();
    const int function = ctx.param(QStringLiteral("AFunction")).toInt32();
    const QString own = configValue(d.db, core::kCfgCounty);
    if (s.sxm != own)
        throw AppError(QStringLiteral("只有本县区的用户可以申请委托凭证"));
    if (target == own)
        throw AppError(QStringLiteral("县区%1就是本服务器的县区").arg(target));
    const bool listed = d.db.GetSchema().Table(QStringLiteral("MB_KVSX"))
                        && !d.db.Scalar(QStringLiteral("SELECT 1 FROM MB_KVSX WHERE SXM = ?"), {target}).isNull();
    if (!listed)
        throw AppError(QStringLiteral("县区%1不在本省的县区服务器表中").arg(plainText(target.left(20))));
    const SessionContext caller = sessionContext(s, ctx.peer().address);
    if (function != 0 && d.db.GetSchema().Table(QLatin1String(rights::kFunctionTable))
        && !rights::HoldsAnyFunction(d.db, caller, {function}))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    DelegationTicket t;
    t.UserId = s.userId;
    t.LoginName = s.loginName;
    t.FullName = s.userName;
    t.UserKind = s.userType;
    t.XXDM = s.xxdm;
    t.HomeCounty = own;
    t.TargetCounty = target;
    t.Function = function;
    return SignTicket(t, *d.ticketKey);
}

// LoginService.ServerLoginTicket: the sign-in of another county's user with a ticket of that
// county's server. The session carries the delegated identity, so positions 1-3 of every call
// are checked as for the county's own users.
void serverLoginTicket(const HostDeps& d, CallContext& ctx)
{
    // No throttle: a signature cannot be guessed, and refusing is as cheap as checking.
    const QString appId = ctx.stringParam(QStringLiteral("AAppId"));
    if (d.settled)
        d.settled();
    QStringList regions{configValue(d.db, core::kCfgCounty)};
    regions += configValue(d.db, kCfgAlsoServes).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const DelegationTicket t = AcceptTicket(d.db, regions, ctx.stringParam(QStringLiteral("ATicket")));
    remoting::Session s;
    s.appId = appId;
    s.userId = t.UserId;
    s.loginName = t.LoginName;
    s.userName = t.FullName;
    s.userType = t.UserKind;
    s.sxm = t.HomeCounty;
    s.xxdm = t.XXDM;
    s.extra.insert(kDelegatedFrom, t.HomeCounty);
    s.extra.insert(kDelegatedFunction, t.Function);
    // The session ends with its ticket, however busy, and within a minute: a right taken away or
    // a password changed at the user's home server is never heard of here, and only a fresh
    // ticket proves the account still stands.
    s.maxLifeSeconds = int(qBound(qint64(1), t.Expires - QDateTime::currentSecsSinceEpoch(), qint64(kTicketSessionSeconds)));
    startSession(d, ctx, std::move(s), plainText(ctx.stringParam(QStringLiteral("ACompute")).left(100)),
                 [&](const QString& guid) {
                     // The identity as the ticket gives it and this server's term; no school flags.
                     QStringList items;
                     for (int i = 0; i < kLoginResultItems; ++i)
                         items.append(QString());
                     items[0] = t.UserId;
                     items[1] = t.FullName;
                     items[2] = t.UserKind;
                     items[3] = QString::number(t.UserKind.toInt());
                     items[4] = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
                     items[5] = configValue(d.db, core::kCfgSchoolYear);
                     items[6] = configValue(d.db, core::kCfgTerm);
                     items[7] = t.HomeCounty;
                     items[10] = t.XXDM;
                     items[34] = guid;
                     return items;
                 });
}

// Sign-ins read a few rows each, between the log rows the others write. After any write by another
// connection, SQLite drops a connection's mapping of the file whole at its next read and faults its
// pages in again, and the unmapping stops every core the process runs on: that cost a rush of
// sign-ins more CPU than their reads. So the threads that sign in read through their connection's
// page cache (set once a connection).
void readWithoutMapping(Store& db)
{
    if (db.Engine() != DbEngine::SQLite)
        return;
    static thread_local QString done;
    QSqlDatabase connection = db.Connection();
    if (connection.connectionName() == done)
        return;
    QSqlQuery q(connection);
    if (q.exec(QStringLiteral("PRAGMA mmap_size=0")))
        done = connection.connectionName();
}

void serverLogin(const HostDeps& d, CallContext& ctx)
{
    readWithoutMapping(d.db);
    const QString appId = ctx.stringParam(QStringLiteral("AAppId"));
    const QString name = ctx.stringParam(QStringLiteral("AUSER_NM")).trimmed();
    const QString digest = ctx.stringParam(QStringLiteral("AUSER_PASSWD")).trimmed().toLower();
    const QString address = ctx.peer().address;

    if (const int wait = d.throttle.lockedSeconds(name, address))
        throw AppError(QString::fromUtf8(hosttext::LoginThrottled).arg(wait),
                       QString::fromLatin1(hosterror::LoginThrottled));
    if (d.settled)
        d.settled();

    const std::optional<AccountRow> account = findAccount(d.db, name);
    const QString computer = plainText(ctx.stringParam(QStringLiteral("ACompute")).left(100));
    SessionContext attempt;
    attempt.LoginName = plainText(name);
    attempt.PeerAddress = address;
    // A stored hash that asks for more than a check may take is not computed: the account waits
    // for an administrator to set a new password.
    const QString refusal = account ? PasswordHashRefusal(account->hash) : QString();
    if (!refusal.isEmpty()) {
        qWarning("sign-in of %s refused: its stored password hash is not checked (%s); an administrator must set a new password",
                 qPrintable(account->loginName), qPrintable(refusal));
        d.log->Write(attempt, QString::fromUtf8(rights::kEventPasswordHashRefused), computer);
        throw AppError(QString::fromUtf8(hosttext::LoginFailed), QString::fromLatin1(hosterror::LoginFailed));
    }
    // An unknown name is answered after as long as a check takes, without computing one.
    bool verified = false;
    if (account)
        verified = VerifyPasswordDigest(account->hash, digest);
    else
        WaitAsLongAsAPasswordCheck();
    if (!account || !verified || digest.isEmpty()) {
        d.throttle.recordFailure(name, address);
        d.log->Write(attempt, QString::fromUtf8(rights::kEventLoginFailed), computer);
        throw AppError(QString::fromUtf8(hosttext::LoginFailed), QString::fromLatin1(hosterror::LoginFailed));
    }
    d.throttle.recordSuccess(name, address);
    if (account->enabled != kYes) {
        d.log->Write(attempt, QString::fromUtf8(rights::kEventLoginFailed), computer);
        throw AppError(QString::fromUtf8(hosttext::AccountDisabled), QString::fromLatin1(hosterror::AccountDisabled));
    }
    const QString proven = PasswordHashIsCurrent(account->hash) ? account->hash : upgradePasswordHash(d.db, *account, digest);

    startLoginSession(d, ctx, *account, proven, appId, computer);
}

// Signs in with a remember-token in place of the digest. The name must be the token's account; a
// bad token counts as a failed login for the throttle.
void serverLoginToken(const HostDeps& d, CallContext& ctx)
{
    const QString appId = ctx.stringParam(QStringLiteral("AAppId"));
    const QString name = ctx.stringParam(QStringLiteral("AUSER_NM")).trimmed();
    const QString token = ctx.stringParam(QStringLiteral("ALOGIN_TOKEN")).trimmed();
    const QString address = ctx.peer().address;
    if (const int wait = d.throttle.lockedSeconds(name, address))
        throw AppError(QString::fromUtf8(hosttext::LoginThrottled).arg(wait),
                       QString::fromLatin1(hosterror::LoginThrottled));
    if (d.settled)
        d.settled();
    const std::optional<AccountRow> account = findAccount(d.db, name);
    const QString tokenUser = plainText(token) == token ? VerifyLoginToken(d.db, token) : QString();
    if (!account || tokenUser.isEmpty() || tokenUser != account->userId) {
        d.throttle.recordFailure(name, address);
        throw AppError(QString::fromUtf8(hosttext::LoginFailed), QString::fromLatin1(hosterror::LoginFailed));
    }
    d.throttle.recordSuccess(name, address);
    if (account->enabled != kYes)
        throw AppError(QString::fromUtf8(hosttext::AccountDisabled), QString::fromLatin1(hosterror::AccountDisabled));
    // A token never stands for a password someone else set (none is issued to one; an older
    // token of such an account does not sign in either).
    if (account->initial == kYes)
        throw AppError(QString::fromUtf8(hosttext::LoginFailed), QString::fromLatin1(hosterror::LoginFailed));

    // The token was checked after the account was read: a change between the two revoked it.
    startLoginSession(d, ctx, *account, account->hash, appId, plainText(ctx.stringParam(QStringLiteral("ACompute")).left(100)));
}

void serverLogOut(const HostDeps& d, CallContext& ctx)
{
    d.files.dropUploads(ctx.session()->token);
    rights::ForgetSession(ctx.session()->token);
    d.log->Write(sessionContext(*ctx.session(), ctx.peer().address), QString::fromUtf8(rights::kEventLogout),
                 ctx.session()->extra.value(QStringLiteral("computer")).toString());
    ctx.endSession();
    ctx.setResult(Value(qint32(0)));
}

ProcResult runProcedure(const HostDeps& d, CallContext& ctx, CallKind via)
{
    const SessionContext session = sessionContext(*ctx.session(), ctx.peer().address);
    return d.registry.Call(d.db, session, ctx.stringParam(QStringLiteral("AProcName")),
                           procedureParams(ctx.param(QStringLiteral("AInParams"))), via);
}

void renewSession(const HostDeps& d, CallContext& ctx);

void openProc(const HostDeps& d, CallContext& ctx)
{
    const ProcResult r = runProcedure(d, ctx, CallKind::Open);
    if (r.RenewsSession)
        renewSession(d, ctx);
    if (r.ResultKind != ProcResult::Packet)
        throw AppError(QStringLiteral("过程%1没有返回数据集").arg(ctx.stringParam(QStringLiteral("AProcName"))));
    ctx.setResult(Value(r.Data));
}

// The caller changed its own password: its session goes on with the new stamp, every other one
// of the account has ended.
void renewSession(const HostDeps& d, CallContext& ctx)
{
    remoting::Session s = *ctx.session();
    s.extra.insert(kPasswordStamp, currentPasswordStamp(d.db, s.userId));
    ctx.sessions().update(s.token, s);
    rights::ForgetSession(s.token);
}

void execProc(const HostDeps& d, CallContext& ctx)
{
    const ProcResult r = runProcedure(d, ctx, CallKind::Exec);
    if (r.RenewsSession)
        renewSession(d, ctx);
    if (r.ResultKind == ProcResult::Packet)
        throw AppError(QStringLiteral("过程%1返回的是数据集").arg(ctx.stringParam(QStringLiteral("AProcName"))));
    ctx.setResult(r.ResultKind == ProcResult::Strings ? Value::fromStringList(r.Values) : Value());
}

QByteArray applyDelta(const HostDeps& d, CallContext& ctx, const QByteArray& delta)
{
    // Another county's user saves only what the rights' row check admits (a student's archive
    // that moves here); the resolver refuses him where no row check is installed.
    const SessionContext session = sessionContext(*ctx.session(), ctx.peer().address);
    return d.resolver.Apply(session, ctx.stringParam(QStringLiteral("AInTable")), delta,
                            ctx.param(QStringLiteral("AInRefreshId")).toBool());
}

// The function "公告管理": publishing announcements and their attachments.
constexpr int kPublishNewsFunction = 880;

FileCaller fileCaller(const HostDeps& d, const CallContext& ctx)
{
    requireStandingAccount(d, ctx);
    const remoting::Session& s = *ctx.session();
    FileCaller c;
    c.key = s.token;
    c.administrator = isCountyAdministrator(s.userType);
    c.userId = s.userId;
    c.unit = s.xxdm.isEmpty() ? s.sxm : s.xxdm;
    c.unitAdministrator = rights::IsAdministrator(sessionContext(s, ctx.peer().address));
    // Without the rights model (a bare host) the administrators publish.
    c.publisher = d.db.GetSchema().Table(QLatin1String(rights::kFunctionTable))
                      ? rights::HoldsAnyFunction(d.db, sessionContext(s, ctx.peer().address), {kPublishNewsFunction})
                      : c.unitAdministrator;
    return c;
}

// A county's database keeps the announcements; a bare host's file area serves without them.
bool mayHoldNews(Store& db)
{
    return db.GetSchema().Table(QStringLiteral("SYS_NEWS")) != nullptr;
}

// A system file a client keeps a copy of (a template, a document of "Docs") takes a new version
// whenever an upload replaces it, so that every client's cache fetches it again; news
// attachments are read from the server each time and keep none.
void raiseFileVersion(Store& db, const QString& folder, const QString& name)
{
    if (!db.GetSchema().Table(QStringLiteral("SYS_FILE")) || folder.compare(QLatin1String("News"), Qt::CaseInsensitive) == 0)
        return;
    if (db.ExecCount(QStringLiteral("UPDATE SYS_FILE SET Ver = Ver + 1 WHERE LFileName = ?"), {name}) == 0 && name.size() <= 50)
        db.Exec(QStringLiteral("INSERT INTO SYS_FILE (LFileName, Ver) VALUES (?, 1)"), {name});
}

} // namespace

bool isSignInRequest(QByteArrayView request)
{
    return remoting::peekNamesOperation(request.first(std::min<qsizetype>(request.size(), 512)), "LoginService",
                                        "ServerLogin");
}

bool isCountyAdministrator(const QString& userKind)
{
    return protocol::IsBureauAdmin(userKind);
}

SessionContext sessionContext(const remoting::Session& session, const QString& peerAddress)
{
    SessionContext c;
    c.UserId = session.userId;
    c.LoginName = session.loginName;
    c.FullName = session.userName;
    c.UserKind = session.userType;
    c.XXDM = session.xxdm;
    c.SXM = session.sxm;
    c.PeerAddress = peerAddress;
    c.SessionToken = session.token;
    c.DelegatedFrom = session.extra.value(kDelegatedFrom).toString();
    c.DelegatedFunction = session.extra.value(kDelegatedFunction).toInt();
    c.PasswordStamp = session.extra.value(kPasswordStamp).toString();
    return c;
}

QVariantList procedureParams(const Value& value)
{
    if (value.isNil())
        return {};
    if (!value.isArray())
        throw AppError(QStringLiteral("过程的参数必须是数组"), QString::fromLatin1(remoting::errorclass::InvalidParameters));
    // Item by item into the list, without a QVariant of the whole list in between.
    const ValueList& items = value.toArray();
    QVariantList params;
    params.reserve(items.size());
    for (const Value& item : items)
        params.append(fromValue(item));
    return params;
}

QStringList loginItems(Store& db, const QString& userId, const QString& sessionGuid)
{
    const auto accounts = db.Rows(
        QStringLiteral("SELECT USER_ID, USER_FULL_NM, USERLXM, XXDM, SXM, SFCSMM FROM %1 WHERE USER_ID = ?")
            .arg(QLatin1String(core::kUserTable)),
        {userId});
    if (accounts.isEmpty())
        throw AppError(QString::fromUtf8(hosttext::LoginFailed), QString::fromLatin1(hosterror::LoginFailed));
    const QVariantList& a = accounts.first();
    const QString kind = text(a.value(2));
    const QString xxdm = text(a.value(3));
    const QString sxm = text(a.value(4));

    // The region's name: the client appends "教育局" itself and uses the name in captions such
    // as "(示范县)"; the bureau's full name is only a fallback for a region missing from the codes.
    const QString bureauName = text(db.Scalar(
        QStringLiteral("SELECT JYJMC FROM %1 WHERE SXM = ?").arg(QLatin1String(core::kBureauTable)), {sxm}));
    QString unitName = text(db.Scalar(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = ?"), {sxm}));
    if (unitName.isEmpty())
        unitName = bureauName;

    QStringList items;
    for (int i = 0; i < kLoginResultItems; ++i)
        items.append(QString());
    items[0] = text(a.value(0));
    items[1] = text(a.value(1));
    items[2] = kind;
    items[3] = QString::number(kind.toInt());
    items[4] = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    items[5] = configValue(db, core::kCfgSchoolYear);
    items[6] = configValue(db, core::kCfgTerm);
    items[7] = sxm;
    items[8] = unitName;
    items[9] = configValue(db, core::kCfgSelectRegion);
    items[10] = xxdm;

    QStringList columns{QStringLiteral("XXMC"), QStringLiteral("XXLXM"), QStringLiteral("XXMC2")};
    for (const char* flag : kSchoolFlags)
        columns.append(QLatin1String(flag));
    const auto schools = db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE XXDM = ?")
                                     .arg(columns.join(QStringLiteral(", ")), QLatin1String(core::kSchoolTable)),
                                 {xxdm});
    if (!schools.isEmpty()) {
        const QVariantList& s = schools.first();
        items[11] = text(s.value(0));
        items[12] = text(s.value(1));
        items[13] = text(s.value(2)).isEmpty() ? items[11] : text(s.value(2));
        for (int i = 0; i < 11; ++i)
            items[16 + i] = text(s.value(3 + i));
    } else {
        // A bureau account: its unit is the bureau.
        items[11] = bureauName.isEmpty() ? unitName : bureauName;
        items[13] = items[11];
        for (int i = 0; i < 11; ++i)
            items[16 + i] = kNo;
    }
    // Items 30 and 31 (the account for other counties' servers) stay empty: no shared account is
    // handed out.
    items[32] = configValue(db, core::kCfgSameCity);
    items[34] = sessionGuid;
    items[35] = text(a.value(5)) == QStringLiteral("是") ? QStringLiteral("是") : kNo;
    return items;
}

void registerHostServices(remoting::Dispatcher& dispatcher, const HostDeps& deps)
{
    HostDeps d = deps;
    if (!d.log)
        d.log = std::make_shared<rights::SystemLogQueue>(d.db);
    const QString login = QStringLiteral("LoginService");
    const QString dbs = QStringLiteral("DBService");
    const QString files = QStringLiteral("FileService");

    dispatcher.registerOperation(login, QStringLiteral("ServerLogin"),
                                 [d](CallContext& ctx) { serverLogin(d, ctx); }, SessionCheck::None);
    dispatcher.registerOperation(login, QStringLiteral("ServerLoginToken"),
                                 [d](CallContext& ctx) { serverLoginToken(d, ctx); }, SessionCheck::None);
    // Asked before the sign-in (the upgrade check comes first).
    dispatcher.registerOperation(
        login, QStringLiteral("GetUpgradeInfo"),
        [d](CallContext& ctx) {
            const QString appId = ctx.stringParam(QStringLiteral("AAppId"));
            ctx.setResult(Value::fromStringList(d.upgrade ? d.upgrade->signedInfo(d.files, appId)
                                                          : d.files.upgradeInfo(appId)));
        },
        SessionCheck::None);
    EnsureLoginTokenTable(d.db);
    EnsureTicketTables(d.db);
    dispatcher.registerOperation(login, QStringLiteral("IssueLoginToken"), [d](CallContext& ctx) {
        requireStandingAccount(d, ctx);
        ctx.setResult(Value(IssueLoginToken(d.db, ctx.session()->userId, ctx.stringParam(QStringLiteral("APreviousToken")))));
    });
    dispatcher.registerOperation(login, QStringLiteral("RevokeLoginToken"), [d](CallContext& ctx) {
        requireOwnUser(ctx);
        ctx.setResult(Value(RevokeLoginToken(d.db, ctx.session()->userId, ctx.stringParam(QStringLiteral("ALOGIN_TOKEN")))));
    });
    dispatcher.registerOperation(login, QStringLiteral("ServerLogOut"),
                                 [d](CallContext& ctx) { serverLogOut(d, ctx); });
    dispatcher.registerOperation(login, QStringLiteral("ServerLoginTicket"),
                                 [d](CallContext& ctx) { serverLoginTicket(d, ctx); }, SessionCheck::None);
    dispatcher.registerOperation(login, QStringLiteral("IssueDelegationTicket"), [d](CallContext& ctx) {
        ctx.setResult(Value(issueTicket(d, ctx)));
    });

    dispatcher.registerOperation(dbs, QStringLiteral("OpenMidasProc"), [d](CallContext& ctx) { openProc(d, ctx); });
    dispatcher.registerOperation(dbs, QStringLiteral("ExecMidasProc"), [d](CallContext& ctx) { execProc(d, ctx); });
    dispatcher.registerOperation(dbs, QStringLiteral("SaveMidasData"), [d](CallContext& ctx) {
        ctx.setResult(Value(applyDelta(d, ctx, ctx.param(QStringLiteral("AInDelta")).toBinary())));
    });
    dispatcher.registerOperation(dbs, QStringLiteral("SaveMidasDataV"), [d](CallContext& ctx) {
        const Value& delta = ctx.param(QStringLiteral("AInDelta"));
        if (delta.kind() != ValueKind::Binary)
            throw AppError(QStringLiteral("AInDelta必须是二进制数据"),
                           QString::fromLatin1(remoting::errorclass::InvalidParameters));
        ctx.setResult(Value(applyDelta(d, ctx, delta.toBinary())));
    });

    dispatcher.registerOperation(files, QStringLiteral("DownloadChunk"), [d](CallContext& ctx) {
        requireStandingAccount(d, ctx);
        qint64 size = 0;
        QByteArray data;
        const qint32 r = d.files.downloadChunk(ctx.stringParam(QStringLiteral("ASubDir")),
                                               ctx.stringParam(QStringLiteral("AFileName")),
                                               ctx.param(QStringLiteral("ASequence")).toInt64(), size, data);
        ctx.setResult(Value(r));
        ctx.setOut(QStringLiteral("AFileSize"), Value(size));
        ctx.setOut(QStringLiteral("AFileData"), Value(data));
    });
    dispatcher.registerOperation(files, QStringLiteral("UploadChunk"), [d](CallContext& ctx) {
        const FileCaller caller = fileCaller(d, ctx);
        const QString subDir = ctx.stringParam(QStringLiteral("ASubDir"));
        const QString name = ctx.stringParam(QStringLiteral("AFileName"));
        const qint64 sequence = ctx.param(QStringLiteral("ASequence")).toInt64();
        // An attachment is named after its announcement and written only by that announcement's
        // author, so no name a client makes up lands in the folder the news board serves.
        if (sequence == 1 && mayHoldNews(d.db) && d.files.resolveFolder(subDir).compare(QLatin1String("News"), Qt::CaseInsensitive) == 0
            && !procs::admin::MayAttachNews(d.db, sessionContext(*ctx.session(), ctx.peer().address), name)) {
            ctx.setResult(Value(qint32(FileNoRight)));
            return;
        }
        const QByteArray data = ctx.param(QStringLiteral("AFileData")).toBinary();
        const qint32 result = d.files.uploadChunk(caller, subDir, name, sequence, ctx.param(QStringLiteral("ACanOverride")).toBool(), data);
        // The empty chunk commits the upload: the file stands complete under its name now.
        if (result == FileOk && data.isEmpty())
            raiseFileVersion(d.db, d.files.resolveFolder(subDir), name);
        ctx.setResult(Value(result));
    });
    dispatcher.registerOperation(files, QStringLiteral("DelServerFile"), [d](CallContext& ctx) {
        ctx.setResult(Value(d.files.deleteFile(fileCaller(d, ctx), ctx.stringParam(QStringLiteral("ASubDir")),
                                               ctx.stringParam(QStringLiteral("AFileName")))));
    });
}

} // namespace server
