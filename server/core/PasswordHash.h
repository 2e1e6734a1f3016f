#pragma once
// Passwords. The client sends the login digest: MD5 of the lower-case user name followed by the
// password, 32 lower-case hex digits. The server stores only a salted Argon2id hash of that
// digest (libsodium crypto_pwhash_str) and never returns digests.
#include <QString>

namespace server {

// The login digest as the client computes it (user name lower-cased in ASCII letters only).
QString LoginDigest(const QString& userName, const QString& password);
// A new salted Argon2id hash string of the digest. Raises AppError when hashing fails (out of memory).
QString HashPasswordDigest(const QString& digest);
// True when the digest matches the stored hash; false for a wrong digest or a malformed hash.
bool VerifyPasswordDigest(const QString& storedHash, const QString& digest);

} // namespace server
