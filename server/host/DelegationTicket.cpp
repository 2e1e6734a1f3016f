/*
 * Signs and checks two kinds of short-lived text between county servers: tickets that carry a
 * user's identity and statements that carry a list of parts. Both are packed by Encode, signed by
 * Signed and taken apart by Unsigned and Decode, and a different tag keeps one kind from being
 * read as the other. The accepting side looks up the signing county's key in the database,
 * verifies the signature and the expiry, and records spent nonces in one table shared by both
 * kinds. EnsureTicketTables has to have run before anything is accepted, since the accepting
 * functions do not create the tables.
 */
#include "server/host/DelegationTicket.h"

#include "server/host/SigningKey.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/CountyStatements.h"
#include "server/core/Store.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sodium.h>

namespace server {

namespace {

// The tag is the start of the signed bytes, so one key can serve both kinds. Servers that exchange
// these texts must use the same tags, or Decode refuses what the other side sends.
const char* const kTag = "teqa-ticket-1";
const char* const kStatementTag = "teqa-statement-1";
// Table names cannot be bound as values, so these constants are put into the SQL with arg; the
// data itself is bound.
const QString kKeyTable = QStringLiteral("SYS_TRUSTED_COUNTY");
const QString kNonceTable = QStringLiteral("SYS_TICKET_NONCE");
// Applies to statements as well as tickets, signature included, and leaves room for about 3000
// bytes of payload. Signing does not check it, so a longer text is refused only at the other end.
constexpr int kMaxTicketChars = 4096;
// Must equal the number of parts that Payload writes, as ParsePayload takes no other count.
constexpr int kFields = 10;

qint64 NowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// This alphabet has no "." and the padding is left out, so the dot that joins payload and
// signature cannot occur inside either.
const auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Every part preceded by its length, so that no two lists of parts make the same payload.
QByteArray Encode(const char* tag, const QStringList& parts)
{
    QByteArray text(tag);
    for (const QString& part : parts) {
        const QByteArray utf8 = part.toUtf8();
        // The length counts UTF-8 bytes, not characters: "abc" becomes "\n3:abc", and a name of
        // two Chinese characters of three bytes each starts with "\n6:".
        text += '\n' + QByteArray::number(utf8.size()) + ':' + utf8;
    }
    return text;
}

// The parts of a payload of tag; false when it is not one, or holds more than most parts.
bool Decode(const char* tag, const QByteArray& payload, qsizetype most, QStringList& parts)
{
    const QByteArray head(tag);
    if (!payload.startsWith(head))
        return false;
    qsizetype at = head.size();
    while (at < payload.size()) {
        // The newline is also what ends the tag, so a longer tag that merely begins with this one
        // is refused.
        if (payload[at] != '\n' || parts.size() == most)
            return false;
        const qsizetype colon = payload.indexOf(':', at + 1);
        bool ok = false;
        const qsizetype length = colon < 0 ? -1 : payload.mid(at + 1, colon - at - 1).toLongLong(&ok);
        // A part may hold newlines and colons, because reading goes on after the stated length and
        // not at the next separator.
        if (!ok || length < 0 || colon + 1 + length > payload.size())
            return false;
        parts.append(QString::fromUtf8(payload.mid(colon + 1, length)));
        at = colon + 1 + length;
    }
    // A payload of the tag alone ends here with no parts, so callers check the count themselves.
    return true;
}

QByteArray Payload(const DelegationTicket& t)
{
    // The order is the wire format: ParsePayload reads the parts back by index, and both follow
    // the order of the fields in DelegationTicket.
    return Encode(kTag, {t.UserId, t.LoginName, t.FullName, t.UserKind, t.XXDM, t.HomeCounty, t.TargetCounty,
                         QString::number(t.Function), QString::number(t.Expires), t.Nonce});
}

bool ParsePayload(const QByteArray& payload, DelegationTicket& t)
{
    QStringList parts;
    if (!Decode(kTag, payload, kFields, parts) || parts.size() != kFields)
        return false;
    bool functionOk = false;
    bool expiresOk = false;
    // t is overwritten even when one of the two numbers does not parse, so it may be used only
    // after a true result.
    t = DelegationTicket{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6],
                         parts[7].toInt(&functionOk), parts[8].toLongLong(&expiresOk), parts[9]};
    return functionOk && expiresOk;
}

// Payload and signature, each base64url, joined by "."; false when the text is not two such parts.
QString Signed(const QByteArray& payload, const SigningKey& key)
{
    // The signature covers the raw payload bytes, not their base64 text, and is verified over the
    // same decoded bytes.
    return QString::fromLatin1(payload.toBase64(kB64) + '.' + key.sign(payload).toBase64(kB64));
}

// Only splits and decodes; the signature is still unverified when this returns true.
bool Unsigned(const QString& text, QByteArray& payload, QByteArray& signature)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (text.size() > kMaxTicketChars || dot < 0)
        return false;
    const auto decode = [](const QString& part, QByteArray& out) {
        // Without the abort flag Qt skips characters outside the alphabet, and many different
        // texts would decode to the same payload.
        const auto r = QByteArray::fromBase64Encoding(part.toLatin1(), kB64 | QByteArray::AbortOnBase64DecodingErrors);
        out = r.decoded;
        return bool(r);
    };
    return decode(text.left(dot), payload) && decode(text.mid(dot + 1), signature);
}

bool IsCountyCode(const QString& county)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    return pattern.match(county).hasMatch();
}

[[noreturn]] void Refuse(const QString& reason)
{
    throw AppError(QStringLiteral("委托凭证被拒绝：%1").arg(reason));
}

} // namespace

QString SignTicket(DelegationTicket ticket, const SigningKey& key)
{
    // 16 random bytes give the 32 lower-case hex digits that AcceptTicket demands; a nonce set by
    // the caller must have that form too, or the target refuses the ticket.
    if (ticket.Nonce.isEmpty()) {
        unsigned char bytes[16];
        randombytes_buf(bytes, sizeof bytes);
        ticket.Nonce = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
    }
    if (ticket.Expires == 0)
        ticket.Expires = NowSeconds() + kIssuedTicketSeconds;
    return Signed(Payload(ticket), key);
}

// May be called repeatedly. The primary keys allow one key per county and one row per spent nonce.
void EnsureTicketTables(Store& db)
{
    db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (SXM VARCHAR(6) PRIMARY KEY, PUBLIC_KEY VARCHAR(64) NOT NULL, "
                           "ADDED BIGINT NOT NULL)")
                .arg(kKeyTable));
    db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (NONCE VARCHAR(32) PRIMARY KEY, EXPIRES BIGINT NOT NULL)")
                .arg(kNonceTable));
}

void TrustCounty(Store& db, const QString& county, const QString& publicKeyHex)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!IsCountyCode(county))
        throw AppError(QStringLiteral("县区代码必须是6位数字：%1").arg(county));
    if (!hex.match(publicKeyHex).hasMatch())
        throw AppError(QStringLiteral("县区的凭证公钥必须是64位十六进制数字"));
    EnsureTicketTables(db);
    // Replacing a key is a delete and an insert in one transaction; without the delete, the new
    // row would collide with the old one on the primary key.
    Transaction tx(db);
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE SXM = ?").arg(kKeyTable), {county});
    db.Exec(QStringLiteral("INSERT INTO %1 (SXM, PUBLIC_KEY, ADDED) VALUES (?, ?, ?)").arg(kKeyTable),
            {county, publicKeyHex.toLower(), NowSeconds()});
    tx.Commit();
}

bool DistrustCounty(Store& db, const QString& county)
{
    // Creates the tables first, so that a database that never had them answers false.
    EnsureTicketTables(db);
    return db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE SXM = ?").arg(kKeyTable), {county}) > 0;
}

QString TrustedCountyKey(Store& db, const QString& county)
{
    // PUBLIC_KEY is NOT NULL, so a null result means there is no row; callers take the empty
    // string as "no key for this county".
    const QVariant key = db.Scalar(QStringLiteral("SELECT PUBLIC_KEY FROM %1 WHERE SXM = ?").arg(kKeyTable), {county});
    return key.isNull() ? QString() : key.toString();
}

// The order matters: nothing in t is proven until the signature is verified, and the nonce is
// spent last, so a ticket refused by an earlier check does not use it up.
DelegationTicket AcceptTicket(Store& db, const QStringList& ownRegions, const QString& text)
{
    QByteArray payload;
    QByteArray signature;
    DelegationTicket t;
    if (!Unsigned(text, payload, signature) || !ParsePayload(payload, t))
        Refuse(QStringLiteral("格式不正确"));
    if (!ownRegions.contains(t.TargetCounty))
        Refuse(QStringLiteral("凭证是发给县区%1的，本服务器服务县区%2").arg(t.TargetCounty, ownRegions.join(QLatin1Char(','))));
    if (ownRegions.contains(t.HomeCounty) || !IsCountyCode(t.HomeCounty))
        Refuse(QStringLiteral("凭证不是其他县区签发的"));
    // The home county is still only claimed here, but it is part of the signed payload: naming
    // another county selects a key that does not match the signature.
    const QString key = TrustedCountyKey(db, t.HomeCounty);
    if (key.isEmpty())
        Refuse(QStringLiteral("本服务器不信任县区%1").arg(t.HomeCounty));
    if (!VerifySignature(payload, signature, key))
        Refuse(QStringLiteral("签名不正确"));
    const qint64 now = NowSeconds();
    // A ticket is still taken in the second it expires. The purge below uses the same comparison
    // and so keeps that ticket's nonce; change both together.
    if (t.Expires < now)
        Refuse(QStringLiteral("凭证已过期"));
    // With now at 1000, the latest expiry taken is 1000 + 300 + 60 = 1360. That fits a signer that
    // grants the full 300 seconds with its clock a minute ahead.
    if (t.Expires > now + kTicketSeconds + kTicketClockSkew)
        Refuse(QStringLiteral("凭证的有效期过长"));
    static const QRegularExpression nonce(QStringLiteral("^[0-9a-f]{32}$"));
    // LoginName, FullName and XXDM may be empty; an identity without UserId or UserKind is
    // refused.
    if (!nonce.match(t.Nonce).hasMatch() || t.UserId.isEmpty() || t.UserKind.isEmpty())
        Refuse(QStringLiteral("格式不正确"));

    // The look-up and the insert share a transaction, and t is returned only after the commit, so
    // a ticket whose nonce could not be recorded is not accepted.
    Transaction tx(db);
    // Spent nonces are kept until their ticket would have expired anyway.
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE EXPIRES < ?").arg(kNonceTable), {now});
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE NONCE = ?").arg(kNonceTable), {t.Nonce}).isNull())
        Refuse(QStringLiteral("凭证已经使用过"));
    db.Exec(QStringLiteral("INSERT INTO %1 (NONCE, EXPIRES) VALUES (?, ?)").arg(kNonceTable), {t.Nonce, t.Expires});
    tx.Commit();
    return t;
}

QString SignStatement(const QString& home, const QString& target, const QStringList& parts, const SigningKey& key)
{
    // Each statement its own nonce: a one-time change spends it, and a new statement is told apart
    // from an old one that says the same.
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    const QString nonce = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
    // Four parts go ahead of the caller's: home, target, expiry and nonce. AcceptStatement reads
    // them by index and decodes at most 64 parts, which leaves the caller 60.
    return Signed(Encode(kStatementTag, QStringList{home, target, QString::number(NowSeconds() + kTicketSeconds), nonce} + parts), key);
}

QStringList AcceptStatement(Store& db, const QStringList& ownRegions, const QString& from, const QString& text, bool spend)
{
    // Returns the error for the caller to throw, unlike Refuse, which throws it itself.
    const auto refuse = [](const QString& reason) { return AppError(QStringLiteral("县区的确认被拒绝：%1").arg(reason)); };
    QByteArray payload;
    QByteArray signature;
    QStringList parts;
    static const QRegularExpression nonce(QStringLiteral("^[0-9a-f]{32}$"));
    // The size test must stand before parts[3] is read.
    if (!Unsigned(text, payload, signature) || !Decode(kStatementTag, payload, 64, parts) || parts.size() < 4 || !nonce.match(parts[3]).hasMatch())
        throw refuse(QStringLiteral("格式不正确"));
    // The signed home must be the county the caller expects, so a genuine statement of another
    // county is not taken in its place.
    if (parts[0] != from || ownRegions.contains(from))
        throw refuse(QStringLiteral("不是县区%1签发的").arg(from));
    if (!ownRegions.contains(parts[1]))
        throw refuse(QStringLiteral("是发给县区%1的").arg(parts[1]));
    const QString key = TrustedCountyKey(db, from);
    if (key.isEmpty())
        throw refuse(QStringLiteral("本服务器不信任县区%1").arg(from));
    if (!VerifySignature(payload, signature, key))
        throw refuse(QStringLiteral("签名不正确"));
    bool ok = false;
    const qint64 expires = parts[2].toLongLong(&ok);
    const qint64 now = NowSeconds();
    // An expiry that is no number is refused with the same message as a past one.
    if (!ok || expires < now)
        throw refuse(QStringLiteral("已过期"));
    if (expires > now + kTicketSeconds + kTicketClockSkew)
        throw refuse(QStringLiteral("有效期过长"));
    if (spend) {
        // In the caller's transaction: the change it makes and the spending stand or fall together.
        Transaction tx(db);
        db.Exec(QStringLiteral("DELETE FROM %1 WHERE EXPIRES < ?").arg(kNonceTable), {now});
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE NONCE = ?").arg(kNonceTable), {parts[3]}).isNull())
            throw refuse(QStringLiteral("已经使用过"));
        db.Exec(QStringLiteral("INSERT INTO %1 (NONCE, EXPIRES) VALUES (?, ?)").arg(kNonceTable), {parts[3], expires});
        tx.Commit();
    }
    // Drops the four leading parts, so the caller gets the list that was given to SignStatement.
    return parts.mid(4);
}

std::shared_ptr<const CountyStatements> MakeCountyStatements(Store& db, const SigningKey& key)
{
    // Reads the settings at each call, so a change takes effect with the next statement. The
    // county itself comes first, and Sign relies on that when it takes value(0) as home; a missing
    // setting reads as an empty string.
    const auto regions = [&db] {
        const auto setting = [&db](const QString& name) {
            return db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM %1 WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)), {name})
                .toString()
                .trimmed();
        };
        return QStringList{setting(QLatin1String(core::kCfgCounty))}
               + setting(QLatin1String(kCfgAlsoServes)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    auto statements = std::make_shared<CountyStatements>();
    // regions is a local and is copied into each function, but the copies still refer to db.
    statements->Sign = [&key, regions](const QString& target, const QStringList& parts) {
        return SignStatement(regions().value(0), target, parts, key);
    };
    statements->Accept = [&db, regions](const QString& from, const QString& text) { return AcceptStatement(db, regions(), from, text); };
    statements->AcceptOnce = [&db, regions](const QString& from, const QString& text) { return AcceptStatement(db, regions(), from, text, true); };
    return statements;
}

} // namespace server
