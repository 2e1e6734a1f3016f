#pragma once
// The delegation ticket: how one county's server lets a user of another county act on it. The
// user's home server signs (Ed25519) a short-lived ticket naming the user, kind, unit, home
// county, target county, the function the call serves, an expiry and a nonce; the client hands it
// to the target server, which checks it against the county keys it trusts and opens a session
// with the delegated identity. No account or password is shared between counties.
//
// The trusted keys and the used nonces live in two tables of their own that no change set names
// (they are not in the schema's change-set tables), so only the server's operator changes trust.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace server {

class SigningKey;
class Store;
struct CountyStatements;

inline constexpr int kTicketSeconds = 300;  // the longest life of a ticket (and a statement) that is taken
// A ticket stands for its account as its home county saw it when it signed, and the other county
// never hears of a password changed at home after that: a ticket this server issues lasts only
// as long as a client takes to use it, and the session it opens lives no longer than a client
// reuses it before it asks a fresh ticket.
inline constexpr int kIssuedTicketSeconds = 60;
inline constexpr int kTicketSessionSeconds = 60;
inline constexpr int kTicketClockSkew = 60; // tolerated difference between two servers' clocks

struct DelegationTicket {
    QString UserId;
    QString LoginName;
    QString FullName;
    QString UserKind;
    QString XXDM;         // the user's unit
    QString HomeCounty;   // the county whose server signed it
    QString TargetCounty; // the only county that may accept it
    int Function = 0;     // the function the call serves; 0: none (login-level procedures only)
    qint64 Expires = 0;   // seconds since the epoch
    QString Nonce;        // 32 hex digits, used once
};

// The ticket as text (payload and signature, each base64url, joined by "."), with a fresh nonce
// and an expiry kIssuedTicketSeconds from now unless the ticket sets them.
QString SignTicket(DelegationTicket ticket, const SigningKey& key);

// Creates the trusted-keys and used-nonces tables when missing.
void EnsureTicketTables(Store& db);
// Records (or replaces) the key of a county: six digits and 64 hex digits, else AppError.
void TrustCounty(Store& db, const QString& county, const QString& publicKeyHex);
// Removes a county's key; false when there was none.
bool DistrustCounty(Store& db, const QString& county);
QString TrustedCountyKey(Store& db, const QString& county);

// The regions besides its county whose tickets a server takes (comma-separated), a system
// setting: the upper exam server serves its city and the province.
inline constexpr const char* kCfgAlsoServes = "ALSO_SERVES_SXM";

// The target server's check: the ticket parses, names one of this server's regions (its county
// and kCfgAlsoServes) as its target and none of them as its home, is signed by the trusted key of
// that home county, has not expired (nor lies too far ahead) and its nonce was never used; the
// nonce is then spent. AppError with the reason otherwise.
DelegationTicket AcceptTicket(Store& db, const QStringList& ownRegions, const QString& text);

// A statement of the server of home for the server of target (server/core/CountyStatements.h):
// the parts, signed with the ticket key, lasting kTicketSeconds, with a nonce of its own. It
// states a fact, so it may be read more than once while it lasts, unless a one-time change spent it.
QString SignStatement(const QString& home, const QString& target, const QStringList& parts, const SigningKey& key);
// The parts of a statement that the trusted key of from signed for one of ownRegions and that
// has not expired; AppError with the reason otherwise. With spend, the statement is used up in the
// caller's transaction, and one used before is refused.
QStringList AcceptStatement(Store& db, const QStringList& ownRegions, const QString& from, const QString& text, bool spend = false);
// Both for the server of db (its regions read from its settings at each use); db and key must
// outlive them.
std::shared_ptr<const CountyStatements> MakeCountyStatements(Store& db, const SigningKey& key);

} // namespace server
