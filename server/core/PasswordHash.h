#pragma once
// Passwords. The client sends the login digest: MD5 of the lower-case user name followed by the
// password, 32 lower-case hex digits. The server stores only a salted Argon2id hash of that
// digest in the standard encoded form ("$argon2id$v=19$m=…,t=…,p=1$salt$hash") and never returns
// digests.
#include <QString>

namespace server {

// The login digest as the client computes it (user name lower-cased in ASCII letters only).
QString LoginDigest(const QString& userName, const QString& password);
// The hash's settings: Argon2id with 19 MiB, two passes and one lane, the settings OWASP
// recommends (its minimum, not weaker): a check takes a core for a few tens of milliseconds, so
// that a morning's sign-ins of a county do not queue for seconds.
inline constexpr qsizetype kPasswordHashMemory = 19 * 1024 * 1024;
inline constexpr unsigned long long kPasswordHashPasses = 2;

// A new salted Argon2id hash string of the digest. Raises AppError when hashing fails (out of memory).
QString HashPasswordDigest(const QString& digest);
// True when the digest matches the stored hash; false for a wrong digest or a malformed hash.
// The stored hash names its own parameters, so hashes made with other ones keep verifying.
bool VerifyPasswordDigest(const QString& storedHash, const QString& digest);
// Whether a stored hash was made with the settings above; a hash of other settings is made anew
// when its owner next signs in (the digest is at hand only then). A malformed hash counts as not
// current.
bool PasswordHashIsCurrent(const QString& storedHash);

// Each Argon2id computation takes kPasswordHashMemory bytes and a core for a moment: at most this
// many run at once in the process (the others wait), so that memory stays bounded however many
// sign in together. At least one.
void SetPasswordHashSlots(int count);
// Waits as long as a password check takes lately, without computing one (nor taking a slot):
// the answer for an unknown name comes no sooner than for a wrong password.
void WaitAsLongAsAPasswordCheck();

} // namespace server
