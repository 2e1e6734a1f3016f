#pragma once
// Passwords. The client sends the login digest: MD5 of the lower-case user name followed by the
// password, 32 lower-case hex digits. The server stores only a salted Argon2id hash of that
// digest in the standard encoded form ("$argon2id$v=19$m=…,t=…,p=1$salt$hash") and never returns
// digests.
#include <QString>

#include <functional>

namespace server {

// The login digest as the client computes it (protocol::PasswordDigest).
QString LoginDigest(const QString& userName, const QString& password);
// The hash's settings: Argon2id with 19 MiB, two passes and one lane, the settings OWASP
// recommends (its minimum, not weaker): a check takes a core for a few tens of milliseconds, so
// that a morning's sign-ins of a county do not queue for seconds.
inline constexpr qsizetype kPasswordHashMemory = 19 * 1024 * 1024;
inline constexpr unsigned long long kPasswordHashPasses = 2;
// What a stored hash may ask before it is computed: a hash that asks more (written into the table
// by hand or by a fault) would hold a check slot and its memory for good. The bounds admit every
// setting this server ever stored (64 MiB, two passes, before OWASP's row) and OWASP's rows.
inline constexpr quint64 kMaxPasswordHashMemoryKiB = 64 * 1024;
inline constexpr quint64 kMaxPasswordHashPasses = 10;
inline constexpr quint64 kMaxPasswordHashLanes = 4;

// A new salted Argon2id hash string of the digest. Raises AppError when hashing fails (out of memory).
QString HashPasswordDigest(const QString& digest);
// Why a stored hash is not computed (for the administrator's log): not of the standard form, or
// settings beyond the bounds above; empty when it may be checked.
QString PasswordHashRefusal(const QString& storedHash);
// True when the digest matches the stored hash; false for a wrong digest or a hash
// PasswordHashRefusal refuses, which is never computed. The stored hash names its own settings,
// so hashes made with other ones within the bounds keep verifying.
bool VerifyPasswordDigest(const QString& storedHash, const QString& digest);
// A short fingerprint of a stored hash that a session keeps from its sign-in: when the account's
// hash is no longer the one it was made of, the password changed and the session has ended.
QString PasswordStamp(const QString& storedHash);
// Whether a stored hash was made with the settings above; a hash of other settings is made anew
// when its owner next signs in (the digest is at hand only then). A malformed hash counts as not
// current.
bool PasswordHashIsCurrent(const QString& storedHash);

// Each Argon2id computation takes kPasswordHashMemory bytes and a core for a moment: at most this
// many run at once in the process (the others wait), so that memory stays bounded however many
// sign in together. At least one, at most 32. Each slot keeps its work area once it has computed.
void SetPasswordHashSlots(int count);
// Whether calls other than sign-ins are under way; while they are, one check computes at a time
// (the others wait for its slot), so that the calls keep the other cores. Without it, never.
void SetCallsUnderWay(std::function<bool()> probe);
// How many slots keep a work area.
int KeptPasswordCheckAreas();
// Waits as long as a password check takes lately, without computing one (nor taking a slot):
// the answer for an unknown name comes no sooner than for a wrong password.
void WaitAsLongAsAPasswordCheck();

} // namespace server
