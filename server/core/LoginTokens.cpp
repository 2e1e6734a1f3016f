/*
 * Issues, checks and revokes login tokens kept in one database table. The caller receives the
 * random token once, while the table holds only its SHA-256 hash, so each later check hashes the
 * presented token and looks that up. EnsureLoginTokenTable has to run before tokens are issued,
 * verified or singly revoked; only RevokeAllLoginTokens calls it itself.
 */
#include "server/core/LoginTokens.h"

#include "server/core/Store.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <sodium.h>

namespace server {

namespace {

const QString kTable = QStringLiteral("SYS_LOGIN_TOKEN");

// Hashes the token's hex text, not the bytes behind it, so letter case matters and callers lower
// it first.
QString Hash(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

void EnsureLoginTokenTable(Store& db)
{
    db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TOKEN_HASH VARCHAR(64) PRIMARY KEY, USER_ID VARCHAR(50) NOT NULL, "
                           "EXPIRES BIGINT NOT NULL, REVOKED INTEGER NOT NULL DEFAULT 0)")
                .arg(kTable));
}

QString IssueLoginToken(Store& db, const QString& userId, const QString& previous)
{
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
    sodium_memzero(bytes, sizeof bytes);
    // Revoked before the cleanup below, which then deletes this row in the same call.
    if (!previous.isEmpty())
        RevokeLoginToken(db, userId, previous);
    // Expired and revoked rows of the account go, so they do not pile up.
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE USER_ID = ? AND (REVOKED <> 0 OR EXPIRES < ?)").arg(kTable),
            {userId, Now()});
    // Widened to 64 bits before multiplying; 30 days, say, would add 2592000 seconds.
    db.Exec(QStringLiteral("INSERT INTO %1 (TOKEN_HASH, USER_ID, EXPIRES, REVOKED) VALUES (?, ?, ?, 0)").arg(kTable),
            {Hash(token), userId, Now() + qint64(kLoginTokenDays) * 86400});
    return token;
}

QString VerifyLoginToken(Store& db, const QString& token)
{
    // 32 random bytes make 64 hex digits, so any other length is turned down without a query.
    if (token.size() != 64)
        return QString();
    // A token still counts in the very second it expires, matching the cleanup's strict "less
    // than".
    const auto rows = db.Rows(QStringLiteral("SELECT USER_ID FROM %1 WHERE TOKEN_HASH = ? AND REVOKED = 0 AND EXPIRES >= ?")
                                  .arg(kTable),
                              {Hash(token.toLower()), Now()});
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

// The account must match too, so another user's token gives false. A row already revoked still
// matches and gives true.
bool RevokeLoginToken(Store& db, const QString& userId, const QString& token)
{
    return db.ExecCount(QStringLiteral("UPDATE %1 SET REVOKED = 1 WHERE TOKEN_HASH = ? AND USER_ID = ?").arg(kTable),
                        {Hash(token.toLower()), userId})
           > 0;
}

int RevokeAllLoginTokens(Store& db, const QString& userId)
{
    // A password may change in a store whose host never issued a token.
    EnsureLoginTokenTable(db);
    return db.ExecCount(QStringLiteral("UPDATE %1 SET REVOKED = 1 WHERE USER_ID = ? AND REVOKED = 0").arg(kTable), {userId});
}

} // namespace server
