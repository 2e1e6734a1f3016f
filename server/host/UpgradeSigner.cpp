#include "server/host/UpgradeSigner.h"

#include "server/host/FileArea.h"

#include <QCryptographicHash>
#include <QFile>

namespace server {

UpgradeSigner::UpgradeSigner(const QString& dataDir)
    : m_key(dataDir + QStringLiteral("/upgrade-sign.key"), QStringLiteral("升级签名密钥"))
{
}

QString UpgradeSigner::publicKeyHex() const
{
    return m_key.publicKeyHex();
}

QByteArray UpgradeSigner::sign(const QByteArray& message) const
{
    return m_key.sign(message);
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
