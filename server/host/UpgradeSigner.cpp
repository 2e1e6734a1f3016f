#include "server/host/UpgradeSigner.h"

#include "server/host/FileArea.h"

#include "platform/dataset/AppError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace server {

UpgradeSigner::UpgradeSigner(const QString& dataDir)
{
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("libsodium无法初始化"));
    const QString path = dataDir + QStringLiteral("/upgrade-sign.key");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        m_secret = file.read(crypto_sign_SECRETKEYBYTES + 1);
        if (m_secret.size() != crypto_sign_SECRETKEYBYTES)
            throw AppError(QStringLiteral("升级签名密钥已损坏：%1").arg(path));
    } else {
        m_secret.resize(crypto_sign_SECRETKEYBYTES);
        QByteArray pub(crypto_sign_PUBLICKEYBYTES, 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pub.data()), reinterpret_cast<unsigned char*>(m_secret.data()));
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("无法写入升级签名密钥：%1").arg(path));
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(m_secret);
        if (!out.commit())
            throw AppError(QStringLiteral("无法写入升级签名密钥：%1").arg(path));
    }
    m_public.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(m_public.data()),
                                 reinterpret_cast<const unsigned char*>(m_secret.constData()));
}

QString UpgradeSigner::publicKeyHex() const
{
    return QString::fromLatin1(m_public.toHex());
}

QByteArray UpgradeSigner::sign(const QByteArray& message) const
{
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(m_secret.constData()));
    return signature;
}

QStringList UpgradeSigner::signedInfo(const FileArea& files, const QString& appId) const
{
    QStringList items = files.upgradeInfo(appId).mid(0, 4);
    while (items.size() < 4)
        items.append(QString());
    // Digest and size of a file of the upgrade folder; two empty texts when it is missing.
    const auto describe = [&](const char* name) {
        QFile file(files.root() + QLatin1Char('/') + QLatin1String(kUpgradeProgramFolder) + QLatin1Char('/')
                   + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            return QStringList{QString(), QString()};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return QStringList{QString::fromLatin1(hash.result().toHex()), QString::number(file.size())};
    };
    items << describe(kUpgradeProgram) << describe(kClientPackage);
    items << QString::fromLatin1(sign(UpgradeSignedText(appId, items)).toHex());
    return items;
}

} // namespace server
