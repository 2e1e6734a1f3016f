#include "server/core/PasswordHash.h"

#include "platform/dataset/AppError.h"

#include <openssl/evp.h>
#include <sodium.h>

namespace server {

namespace {

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString AsciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return result;
}

} // namespace

QString LoginDigest(const QString& userName, const QString& password)
{
    const QByteArray input = (AsciiLower(userName) + password).toUtf8();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.constData(), size_t(input.size()), md, &length, EVP_md5(), nullptr) != 1)
        throw AppError(QStringLiteral("无法计算密码摘要"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(length)).toHex());
}

QString HashPasswordDigest(const QString& digest)
{
    if (!SodiumReady())
        throw AppError(QStringLiteral("密码库初始化失败"));
    const QByteArray input = digest.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, input.constData(), size_t(input.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("密码保存失败：服务器内存不足"));
    return QString::fromLatin1(out);
}

bool VerifyPasswordDigest(const QString& storedHash, const QString& digest)
{
    if (!SodiumReady())
        return false;
    const QByteArray hash = storedHash.toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray input = digest.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), input.constData(), size_t(input.size())) == 0;
}

} // namespace server
