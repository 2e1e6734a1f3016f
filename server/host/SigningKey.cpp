/*
 * Loads or creates one Ed25519 secret key, signs with it and checks signatures against a public
 * key in hex. The file holds only the secret half; the public half is worked out again at each
 * construction, so the two cannot drift apart.
 */
#include "server/host/SigningKey.h"

#include "platform/dataset/AppError.h"

#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace server {

SigningKey::SigningKey(const QString& path, const QString& what)
{
    // libsodium must be initialised before any key is made. A repeated call returns 1, so only a
    // negative result is a failure.
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("libsodium无法初始化"));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // One byte more than a key is asked for, so a file that is too long fails the size check
        // just as a short one does.
        m_secret = file.read(crypto_sign_SECRETKEYBYTES + 1);
        if (m_secret.size() != crypto_sign_SECRETKEYBYTES)
            throw AppError(QStringLiteral("%1已损坏：%2").arg(what, path));
    } else {
        m_secret.resize(crypto_sign_SECRETKEYBYTES);
        QByteArray pub(crypto_sign_PUBLICKEYBYTES, 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pub.data()), reinterpret_cast<unsigned char*>(m_secret.data()));
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("无法写入%1：%2").arg(what, path));
        // The rights are narrowed before the secret is written, and the file takes its final name
        // only on commit.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(m_secret);
        if (!out.commit())
            throw AppError(QStringLiteral("无法写入%1：%2").arg(what, path));
    }
    m_public.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(m_public.data()),
                                 reinterpret_cast<const unsigned char*>(m_secret.constData()));
}

QString SigningKey::publicKeyHex() const
{
    return QString::fromLatin1(m_public.toHex());
}

QByteArray SigningKey::sign(const QByteArray& message) const
{
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(m_secret.constData()));
    return signature;
}

bool VerifySignature(const QByteArray& message, const QByteArray& signature, const QString& publicKeyHex)
{
    const QByteArray key = QByteArray::fromHex(publicKeyHex.toLatin1());
    // fromHex skips characters that are not hex digits, so a mistyped key shows up as a wrong
    // length here. libsodium reads fixed lengths from both pointers, hence the checks before the
    // call. The library is initialised here too, because a caller may only verify and never build
    // a SigningKey.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData()))
           == 0;
}

} // namespace server
