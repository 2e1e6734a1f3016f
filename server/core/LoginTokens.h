#pragma once
// Remember-tokens of saved client logins: 256 random bits handed to the client once; the server
// keeps only their SHA-256 with the account, an expiry and a revocation mark.
#include <QString>

namespace server {

class Store;

inline constexpr int kLoginTokenDays = 30;

// Creates the token table when missing.
void EnsureLoginTokenTable(Store& db);
// A new token of the account (hex text); previous, when it is a token of the same account, is
// revoked in the same step.
QString IssueLoginToken(Store& db, const QString& userId, const QString& previous = QString());
// The account of a valid token (not expired, not revoked); empty otherwise.
QString VerifyLoginToken(Store& db, const QString& token);
// Revokes one token of the account; false when it was not one.
bool RevokeLoginToken(Store& db, const QString& userId, const QString& token);
// Revokes every token of an account: the password changed or the account was stopped.
int RevokeAllLoginTokens(Store& db, const QString& userId);

} // namespace server
