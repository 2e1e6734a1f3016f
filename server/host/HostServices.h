#pragma once
// The record server's services on the remoting dispatcher:
//   LoginService  ServerLogin, ServerLoginToken, ServerLoginTicket, GetUpgradeInfo (no session
//                 needed), ServerLogOut, IssueLoginToken, RevokeLoginToken (remember-tokens of
//                 saved logins), IssueDelegationTicket (a ticket to act at another county's server)
//   DBService     OpenMidasProc, ExecMidasProc, SaveMidasData, SaveMidasDataV
//   FileService   DownloadChunk, UploadChunk, DelServerFile
// Identity comes from the caller's session only; procedures run through the registry (which
// refuses parameter positions 1-3 that disagree with the session) and change sets through the
// resolver.
#include "protocol/Shell.h"
#include "server/core/SessionContext.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace remoting {
class Dispatcher;
class Value;
struct Session;
struct PeerInfo;
} // namespace remoting

namespace server::rights {
class SystemLogQueue;
}

namespace server {

class Store;
class ProcedureRegistry;
class ChangeSetResolver;
class FileArea;
class LoginThrottle;
class UpgradeSigner;
class SigningKey;

struct HostDeps {
    Store& db;
    const ProcedureRegistry& registry;
    ChangeSetResolver& resolver;
    FileArea& files;
    LoginThrottle& throttle;
    // Signs GetUpgradeInfo's answer; without it the answer is unsigned and clients refuse it.
    const UpgradeSigner* upgrade = nullptr;
    // Signs delegation tickets; without it the server issues none (it still accepts them).
    const SigningKey* ticketKey = nullptr;
    // The log of sign-ins and sign-outs; registerHostServices makes one when none is given.
    std::shared_ptr<rights::SystemLogQueue> log;
    // Returns once the start's work beside serving is done, raising what it raised: a demo county
    // copied at start-up gets its accounts' hashes and its files while the server already answers
    // calls. Every sign-in waits for it, so no session sees them half made. Empty when there is
    // nothing to wait for.
    std::function<void()> settled;
};

// Error classes the services put into their error answers.
namespace hosterror {
inline constexpr const char* LoginFailed = protocol::usererror::LoginFailed;
inline constexpr const char* LoginThrottled = protocol::usererror::LoginThrottled;
inline constexpr const char* AccountDisabled = protocol::usererror::AccountDisabled;
} // namespace hosterror

namespace hosttext {
inline constexpr const char* LoginFailed = "用户名或口令不正确!";
inline constexpr const char* LoginThrottled = "登录失败次数过多，请%1秒后再试!";
inline constexpr const char* AccountDisabled = "该用户已被停用，请与管理员联系!";
} // namespace hosttext

// The 35 items the client reads, and item 35: "是" while the account holds its initial password
// (the client then asks for a new one before anything else).
inline constexpr int kLoginResultItems = 36;

// Registers every operation above. deps must outlive the dispatcher's use.
void registerHostServices(remoting::Dispatcher& dispatcher, const HostDeps& deps);

// A sign-in with a password: it runs on the server's slow lane, so that its password check never
// makes other calls wait (the request's first bytes are enough to tell).
bool isSignInRequest(QByteArrayView request);

// The county-wide writes (system settings, the shared template and program folders) belong to
// the bureau administrator; the rights issue refines this.
bool isCountyAdministrator(const QString& userKind);

// The session as procedures and the resolver see it, with the address of the current call.
SessionContext sessionContext(const remoting::Session& session, const QString& peerAddress);

// A procedure's parameter array: nil gives an empty list, an array its items (nested arrays as
// lists); any other value raises AppError.
QVariantList procedureParams(const remoting::Value& value);

// The 35 login items of an account (by USER_ID); sessionGuid becomes item 34.
QStringList loginItems(Store& db, const QString& userId, const QString& sessionGuid);

} // namespace server
