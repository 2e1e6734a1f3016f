/*
 * Carries an upgrade through both programs that take part in it. In the client, the server's
 * answer becomes an offer whose signature is checked, the upgrade program is fetched and compared
 * with the offer's digest, and it is started with a hand-over split between command line and
 * standard input. In the upgrade program, that hand-over is read back, the token is used to sign
 * in, and the new client replaces the old one. The signature covers the digests, and the digests
 * cover the files, so each step relies on the one before it.
 */
#include "core/Upgrade.h"

#include "platform/dataset/AppError.h"
#include "core/RememberToken.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Fills in the fields even when the signature fails, so callers must look at Verified before using
// them. Items missing from a short answer read as empty texts and end as -1 or an empty digest.
TUpgradeOffer ReadUpgradeOffer(const QStringList& Items, const QString& AppId, const QString& PublicKeyHex)
{
    TUpgradeOffer offer;
    bool ok = false;
    // toInt gives 0 on failure, so -1 is set by hand to keep an unreadable build apart from a real
    // 0.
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
    offer.PackageSha256 = Items.value(6).toLower();
    offer.PackageSize = Items.value(7).toLongLong(&ok);
    if (!ok)
        offer.PackageSize = -1;

    // fromHex skips characters that are not hex instead of failing, so the length checks below are
    // what turns away a malformed or empty key.
    const QByteArray key = QByteArray::fromHex(PublicKeyHex.trimmed().toLatin1());
    const QByteArray signature = QByteArray::fromHex(Items.value(8).toLatin1());
    // The verify call reads fixed lengths from bare pointers, so both sizes must be right before
    // it runs. sodium_init returns 1 when already initialised; only a negative result is a
    // failure.
    if (Items.size() < 9 || key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES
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
    // The section "Common" of the settings file, where the login keeps its settings too.
    QSettings settings(ClientIniFile(SysInfo.AppId), QSettings::IniFormat);
    return settings.value(QStringLiteral("Common/UpgradePublicKey")).toString().trimmed();
}

// For "3.0.9" the points are at 1 and 3, so the text from 4 on is "9"; "3.9" has no second point
// and also gives "9". "3.0." leaves nothing and becomes "0".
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

// The builds are compared as texts for difference, not order: with local build "9", an offer of 8
// is wanted just as 10 is.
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
    // "1500" gives "1.5 M字节", since format 'g' drops trailing zeros; "999" keeps its own digits
    // and gives "999 K字节".
    return k >= 1000 ? QString::number(k / 1000, 'g', 6) + QStringLiteral(" M字节") : SizeK.trimmed() + QStringLiteral(" K字节");
}

bool FileMatches(const QString& File, const QString& Sha256, qint64 Size)
{
    // An offer with an unreadable size carries -1 and is refused here before the file is opened.
    if (Sha256.size() != 64 || Size < 0)
        return false;
    QFile file(File);
    // Comparing the size first spares hashing a file that cannot match.
    if (!file.open(QIODevice::ReadOnly) || file.size() != Size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex()) == Sha256.toLower();
}

// Testing Verified first keeps the digests of an unsigned offer from vouching for a file.
bool ProgramMatchesOffer(const QString& File, const TUpgradeOffer& Offer)
{
    return Offer.Verified && FileMatches(File, Offer.ProgramSha256, Offer.ProgramSize);
}

namespace {

void MakeExecutable(const QString& File)
{
    QFile::setPermissions(File, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

// A missing file is no error: both calls then return false, and the results are not looked at.
void DropFile(const QString& File)
{
    QFile::setPermissions(File, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(File);
}

} // namespace

QString PrepareUpgradeProgram(TRemoteServerDataModule& Module, const TUpgradeOffer& Offer, const QString& Folder,
                              const QString& Address)
{
    if (!Offer.Verified)
        throw AppError(QStringLiteral("升级信息的签名无效，已拒绝升级。"));
    const QString program = Folder + QLatin1String(kUpgradeProgramName);
    const QString newer = Folder + QLatin1String(kUpgradeProgramName2);
    if (QFile::exists(newer)) {
        if (ProgramMatchesOffer(newer, Offer)) {
            // QFile::rename does not overwrite an existing file, so the old program has to go
            // first.
            DropFile(program);
            QFile::rename(newer, program);
        } else {
            DropFile(newer);
        }
    }
    // Runs after the swap above, so a program kept from an earlier upgrade and one just moved into
    // place pass the same test.
    if (QFile::exists(program) && !ProgramMatchesOffer(program, Offer))
        DropFile(program);
    if (!QFile::exists(program)) {
        Module.DownloadFile(QStringLiteral("Docs"), QLatin1String(kUpgradeProgramName), program, SysInfo.AppId, true,
                            true, Address);
        if (!QFile::exists(program))
            throw AppError(QStringLiteral("升级失败，找不到升级程序VodezedOre.exe!\r\n请从网站下载最新的安装包直接安装，或与技术支持联系。"));
        // The downloaded file is held to the signed digest too, and deleted on a mismatch so that
        // it does not stay behind in the folder.
        if (!ProgramMatchesOffer(program, Offer)) {
            DropFile(program);
            throw AppError(QStringLiteral("升级程序校验失败，已拒绝升级。"));
        }
    }
    MakeExecutable(program);
    return program;
}

// ReadUpgradeHandOver takes these five by position, so a change of order or count must be made in
// both.
QStringList UpgradeArguments(const TUpgradeHandOver& HandOver)
{
    return {HandOver.Address, HandOver.AppId, HandOver.LocalBuild, HandOver.UserName, QString::number(HandOver.Port)};
}

QByteArray UpgradeInput(const TUpgradeHandOver& HandOver)
{
    QByteArray input;
    // The brackets matter: key + '=' on its own would be pointer arithmetic. A value must not
    // contain a line break, because the reader splits the input at each one.
    const auto line = [&](const char* key, const QString& value) { input += key + ('=' + value.toUtf8()) + '\n'; };
    line("token", HandOver.Token);
    line("pid", QString::number(HandOver.ClientPid));
    line("client", HandOver.ClientProgram);
    line("sha256", HandOver.PackageSha256);
    line("size", QString::number(HandOver.PackageSize));
    return input;
}

TUpgradeHandOver ReadUpgradeHandOver(const QStringList& Arguments, const QByteArray& Input)
{
    const auto fail = [](const char* what) {
        return AppError(QStringLiteral("升级程序的参数不正确：%1").arg(QLatin1String(what)));
    };
    if (Arguments.size() != 5)
        throw fail("command line");
    TUpgradeHandOver h;
    h.Address = Arguments.at(0);
    h.AppId = Arguments.at(1);
    h.LocalBuild = Arguments.at(2);
    h.UserName = Arguments.at(3);
    bool ok = false;
    h.Port = Arguments.at(4).toInt(&ok);
    if (h.Address.isEmpty() || h.AppId.isEmpty() || h.UserName.isEmpty() || !ok || h.Port <= 0 || h.Port > 65535)
        throw fail("command line");

    QHash<QString, QString> values;
    for (const QByteArray& raw : Input.split('\n')) {
        const int at = raw.indexOf('=');
        // Only the first "=" separates, so a value may contain more of them. Lines without a key,
        // such as the empty piece after the last line break, are passed over, and a repeated key
        // keeps its last value.
        if (at > 0)
            values.insert(QString::fromUtf8(raw.left(at)), QString::fromUtf8(raw.mid(at + 1)).trimmed());
    }
    h.Token = values.value(QStringLiteral("token"));
    h.ClientPid = values.value(QStringLiteral("pid")).toLongLong(&ok);
    if (!ok || h.ClientPid <= 0)
        throw fail("pid");
    h.ClientProgram = values.value(QStringLiteral("client"));
    h.PackageSha256 = values.value(QStringLiteral("sha256")).toLower();
    h.PackageSize = values.value(QStringLiteral("size")).toLongLong(&ok);
    // The digest was lower-cased above, so testing a to f is enough. all_of is true for an empty
    // text, hence the separate test.
    const bool hex = !h.PackageSha256.isEmpty()
                     && std::all_of(h.PackageSha256.cbegin(), h.PackageSha256.cend(), [](QChar c) {
                            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
                        });
    if (h.Token.isEmpty())
        throw fail("token");
    // The download's temporary path is derived from this one, so it must not depend on the working
    // directory.
    if (h.ClientProgram.isEmpty() || QDir::isRelativePath(h.ClientProgram))
        throw fail("client");
    if (!hex || h.PackageSha256.size() != 64 || !ok || h.PackageSize < 0)
        throw fail("package");
    return h;
}

// Forks twice and learns through a close-on-exec pipe whether execv failed, so the caller gets an
// AppError instead of a silent loss.
void StartUpgradeProgram(const QString& Program, const QStringList& Arguments, const QByteArray& Input)
{
    const auto fail = [&] {
        return AppError(QStringLiteral("应用程序运行失败，请确认文件%1是否存在或有效!").arg(Program));
    };
    // These arrays own the bytes argv points into, so they must stay unchanged until execv has
    // run.
    std::vector<QByteArray> texts{QFile::encodeName(Program)};
    for (const QString& a : Arguments)
        texts.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    // The whole input is in the pipe before the program starts: it cannot block or break the writer.
    int input[2], status[2];
    // The limit keeps the input below the usual Linux pipe capacity, so the write completes
    // although nobody reads yet.
    if (Input.size() > 16384 || pipe2(input, O_CLOEXEC) != 0)
        throw fail();
    if (pipe2(status, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw fail();
    }
    const bool written = ::write(input[1], Input.constData(), size_t(Input.size())) == Input.size();
    ::close(input[1]);
    const pid_t child = written ? fork() : -1;
    if (child == 0) {
        // The intermediate child exits at once, so the program belongs to no one and outlives us.
        if (fork() == 0) {
            setsid();
            // The copy made by dup2 is not close-on-exec, so standard input survives execv while
            // the original pipe ends close.
            dup2(input[0], STDIN_FILENO);
            execv(argv[0], argv.data());
            const int error = errno;
            (void)!::write(status[1], &error, sizeof error);
            // _exit skips the exit handlers and buffered output copied from the parent, which must
            // not run a second time here.
            _exit(127);
        }
        _exit(0);
    }
    ::close(input[0]);
    ::close(status[1]);
    int error = 0;
    bool started = child > 0;
    if (started) {
        // Collects the intermediate child, which would otherwise remain as a zombie. The read
        // below can reach its end only because our own write end is already closed.
        waitpid(child, nullptr, 0);
        // The status pipe closes on a successful exec; an error number arrives when it failed.
        ssize_t n;
        do
            n = ::read(status[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
        started = n == 0;
    }
    ::close(status[0]);
    if (!started)
        throw fail();
}

// The client file is touched only by the final rename, so a failed sign-in, download or check
// leaves it as it was.
void InstallClientUpgrade(TRemoteServerDataModule& Module, const TUpgradeHandOver& HandOver)
{
    ServerLoginWithToken(Module, HandOver.UserName, HandOver.Token, HandOver.Port, HandOver.Address);
    // One use only: the token goes before anything else happens.
    Module.CallRevokeLoginToken(HandOver.Token);

    const QFileInfo client(HandOver.ClientProgram);
    // A hidden neighbour in the same folder keeps the rename within one file system:
    // "/opt/a/client" is prepared as "/opt/a/.client.upgrade".
    const QString part = client.absolutePath() + QStringLiteral("/.") + client.fileName() + QStringLiteral(".upgrade");
    // Clears what an interrupted earlier run may have left under this name.
    DropFile(part);
    Module.DownloadFile(QStringLiteral("Docs"), QLatin1String(kClientPackageName), part, SysInfo.AppId, false, true,
                        HandOver.Address);
    if (!FileMatches(part, HandOver.PackageSha256, HandOver.PackageSize)) {
        DropFile(part);
        throw AppError(QStringLiteral("升级包校验失败，已拒绝升级。"));
    }
    MakeExecutable(part);
    // Written next to the old program and renamed over it: the client is whole at every moment.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(client.absoluteFilePath()).constData()) != 0) {
        DropFile(part);
        throw AppError(QStringLiteral("文件覆盖失败：%1").arg(client.absoluteFilePath()));
    }
    // The client is already replaced, so a failed sign-out must not be reported as a failed
    // upgrade.
    try {
        Module.ServerLogout(SysInfo.AppId, HandOver.Address);
    } catch (const std::exception&) {
    }
}
