#include "Upgrade.h"

#include "AppError.h"
#include "RmtSvrDm.h"
#include "StdGlbal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>

#include <sodium.h>

QByteArray UpgradeSignedText(const QString& AppId, const QStringList& Items)
{
    // Each part carries its length, so that no two offers share a text.
    QByteArray text("teqa-upgrade-1");
    QStringList parts{AppId};
    parts += Items.mid(0, 6);
    while (parts.size() < 7)
        parts.append(QString());
    for (const QString& part : parts) {
        const QByteArray utf8 = part.toUtf8();
        text += '\n' + QByteArray::number(utf8.size()) + ':' + utf8;
    }
    return text;
}

TUpgradeOffer ReadUpgradeOffer(const QStringList& Items, const QString& AppId, const QString& PublicKeyHex)
{
    TUpgradeOffer offer;
    bool ok = false;
    offer.Build = Items.value(0).trimmed().toInt(&ok);
    if (!ok)
        offer.Build = -1;
    offer.Notes = Items.value(1);
    offer.Date = Items.value(2);
    offer.SizeK = Items.value(3);
    offer.ProgramSha256 = Items.value(4).toLower();
    offer.ProgramSize = Items.value(5).toLongLong(&ok);
    if (!ok)
        offer.ProgramSize = -1;

    const QByteArray key = QByteArray::fromHex(PublicKeyHex.trimmed().toLatin1());
    const QByteArray signature = QByteArray::fromHex(Items.value(6).toLatin1());
    if (Items.size() < 7 || key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES
        || sodium_init() < 0)
        return offer;
    const QByteArray text = UpgradeSignedText(AppId, Items);
    offer.Verified = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                                 reinterpret_cast<const unsigned char*>(text.constData()),
                                                 static_cast<unsigned long long>(text.size()),
                                                 reinterpret_cast<const unsigned char*>(key.constData()))
                     == 0;
    return offer;
}

QString UpgradePublicKey()
{
    QSettings settings(ClientIniFile(SysInfo.AppId), QSettings::IniFormat);
    const QString section = ClientRegistryKey(SysInfo.AppId).section(QLatin1Char('\\'), -1);
    return settings.value(section + QStringLiteral("/Common/UpgradePublicKey")).toString().trimmed();
}

QString LocalBuildOf(const QString& VersionText)
{
    const int first = VersionText.indexOf(QLatin1Char('.'));
    QString build = VersionText;
    if (first >= 0) {
        const int second = VersionText.indexOf(QLatin1Char('.'), first + 1);
        build = VersionText.mid((second >= 0 ? second : first) + 1);
    }
    return build.isEmpty() ? QStringLiteral("0") : build;
}

bool UpgradeWanted(const TUpgradeOffer& Offer, const QString& LocalBuild)
{
    return Offer.Verified && Offer.Build > 0 && QString::number(Offer.Build) != LocalBuild;
}

QString UpgradeSizeText(const QString& SizeK)
{
    bool ok = false;
    const double k = SizeK.trimmed().toDouble(&ok);
    if (!ok)
        return QString();
    return k >= 1000 ? QString::number(k / 1000, 'g', 6) + QStringLiteral(" M字节") : SizeK.trimmed() + QStringLiteral(" K字节");
}

bool ProgramMatchesOffer(const QString& File, const TUpgradeOffer& Offer)
{
    if (!Offer.Verified || Offer.ProgramSha256.size() != 64)
        return false;
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly) || file.size() != Offer.ProgramSize)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex()) == Offer.ProgramSha256;
}

namespace {

void MakeExecutable(const QString& File)
{
    QFile::setPermissions(File, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

void DropFile(const QString& File)
{
    QFile::setPermissions(File, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(File);
}

} // namespace

QString PrepareUpgradeProgram(TRemoteServerDataModule& Module, const TUpgradeOffer& Offer, const QString& Folder,
                              const QString& UserName, const QString& Digest, int Port, const QString& Address)
{
    if (!Offer.Verified)
        throw AppError(QStringLiteral("升级信息的签名无效，已拒绝升级。"));
    const QString program = Folder + QLatin1String(kUpgradeProgramName);
    const QString newer = Folder + QLatin1String(kUpgradeProgramName2);
    if (QFile::exists(newer)) {
        if (ProgramMatchesOffer(newer, Offer)) {
            DropFile(program);
            QFile::rename(newer, program);
        } else {
            DropFile(newer);
        }
    }
    if (QFile::exists(program) && !ProgramMatchesOffer(program, Offer))
        DropFile(program);
    if (!QFile::exists(program)) {
        Module.ServerLogin(UserName, Digest, Port, Address);
        Module.DownloadFile(QStringLiteral("Docs"), QLatin1String(kUpgradeProgramName), program, SysInfo.AppId, true,
                            true, Address);
        if (!QFile::exists(program))
            throw AppError(QStringLiteral("升级失败，找不到升级程序VodezedOre.exe!\r\n请从网站下载最新的安装包直接安装，或与技术支持联系。"));
        if (!ProgramMatchesOffer(program, Offer)) {
            DropFile(program);
            throw AppError(QStringLiteral("升级程序校验失败，已拒绝升级。"));
        }
    }
    MakeExecutable(program);
    return program;
}
