/*
 * Builds the signed answer to an upgrade question and writes the demo county's manifest. The
 * offer's texts come from the file area, the digests and sizes from the program files as they are
 * on disk at that moment, and the signature covers both together with the application id.
 */
#include "server/host/UpgradeSigner.h"

#include "server/host/FileArea.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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
    // Cut or padded to exactly four texts, so the digests start at index 4 even when there is no
    // offer for this application.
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
    // The signature is computed while the list holds eight items and appended afterwards, so it
    // never covers itself. A client must rebuild the text from the same eight in the same order.
    items << QString::fromLatin1(sign(UpgradeSignedText(appId, items)).toHex());
    return items;
}

void WriteDemoUpgrade(const QString& filesRoot, const QString& countyName)
{
    const QString manifest = filesRoot + QStringLiteral("/upgrade.json");
    if (QFileInfo::exists(manifest))
        return;
    qint64 bytes = 0;
    for (const char* name : {kUpgradeProgram, kClientPackage})
        bytes += QFileInfo(filesRoot + QLatin1Char('/') + QLatin1String(kUpgradeProgramFolder) + QLatin1Char('/') + QLatin1String(name))
                     .size();
    // The size is rounded up to whole K: 1024 bytes give 1, 1025 give 2. A program that is missing
    // counts as 0 bytes.
    const QJsonObject offer{{QStringLiteral("build"), QLatin1String(kDemoUpgradeBuild)},
                            {QStringLiteral("notes"), QStringLiteral("%1的升级：重新安装本客户端程序。").arg(countyName)},
                            {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)},
                            {QStringLiteral("sizeK"), QString::number((bytes + 1023) / 1024)}};
    QSaveFile file(manifest);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("2"), offer}}).toJson());
        file.commit();
    }
}

} // namespace server
