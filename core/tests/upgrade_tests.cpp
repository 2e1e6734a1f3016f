// The upgrade offer's signature and program checks, and the remember-token round trip over the
// server's own services in-process.
#include "localdb/AdoDm.h"
#include "core/RememberToken.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/Upgrade.h"

#include "server/core/DemoData.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/host/UpgradeSigner.h"
#include "testdata/DemoCounty.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace upgrade_tests {

namespace {

// Gives the digest as 64 lower-case hex digits, the form used both in the offer items and in
// PackageSha256 of a hand-over.
QString Sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Builds a server answer the way the client receives it: eight text fields, then the signature in
// hex as the ninth. The signature covers appId as well as the fields, so the same items read for
// another application no longer verify.
QStringList Offer(const server::UpgradeSigner& signer, const QString& appId, const QByteArray& program,
                  const QByteArray& client = "new client")
{
    // The order matters: the tests reach in by index, with the program's digest at 4 and its size
    // at 5, then the client package's digest at 6 and its size at 7.
    QStringList items{QStringLiteral("10"), QStringLiteral("修正"), QStringLiteral("2024-05-01"), QStringLiteral("2048"),
                      Sha256(program), QString::number(program.size()), Sha256(client), QString::number(client.size())};
    // The signature is computed while items still holds just the eight fields. Appending it
    // afterwards keeps it out of the text it signs.
    items << QString::fromLatin1(signer.sign(server::UpgradeSignedText(appId, items)).toHex());
    return items;
}

} // namespace

// One correctly signed offer is accepted first. Each later case then departs from it in one
// respect and must come back unverified, and so unwanted.
TEST(Upgrade, OnlyAnOfferSignedWithTheConfiguredKeyIsAccepted)
{
    QTemporaryDir dir;
    const server::UpgradeSigner signer(dir.path());
    const server::UpgradeSigner again(dir.path()); // the key is kept in the data folder
    EXPECT_EQ(again.publicKeyHex(), signer.publicKeyHex());
    QTemporaryDir other;
    const server::UpgradeSigner stranger(other.path());

    const QStringList items = Offer(signer, QStringLiteral("2"), "program");
    EXPECT_TRUE(ReadUpgradeOffer(items, QStringLiteral("2"), signer.publicKeyHex()).Verified);
    EXPECT_TRUE(UpgradeWanted(ReadUpgradeOffer(items, QStringLiteral("2"), signer.publicKeyHex()), LocalBuildOf("3.0.9")));

    QStringList tampered = items;
    // The replacement keeps the 64-digit length of a real digest, so the refusal comes from the
    // signature no longer fitting the fields and not from a malformed item.
    tampered[4] = QString(64, QLatin1Char('0'));
    struct Case {
        const char* what;
        QStringList items;
        QString appId, key;
    } refused[] = {
        {"no key configured", items, QStringLiteral("2"), QString()},
        {"another server's key", items, QStringLiteral("2"), stranger.publicKeyHex()},
        {"program digest changed", tampered, QStringLiteral("2"), signer.publicKeyHex()},
        {"offer of another application", items, QStringLiteral("3"), signer.publicKeyHex()},
        {"unsigned answer", items.mid(0, 4), QStringLiteral("2"), signer.publicKeyHex()},
        {"client digest changed", QStringList(items).replaceInStrings(Sha256("new client"), QString(64, QLatin1Char('1'))),
         QStringLiteral("2"), signer.publicKeyHex()},
    };
    for (const Case& c : refused) {
        const TUpgradeOffer offer = ReadUpgradeOffer(c.items, c.appId, c.key);
        EXPECT_FALSE(offer.Verified) << c.what;
        // Local build 9 is the one for which the good offer was wanted above, so here the answer
        // turns on the failed verification and not on the build number.
        EXPECT_FALSE(UpgradeWanted(offer, QStringLiteral("9"))) << c.what;
    }
}

// The local build is the last non-empty part of a dotted version: "3.0.9" gives 9, "3.0." falls
// back to 0, and "12" without a dot is taken whole.
TEST(Upgrade, BuildRulesAndSizeText)
{
    EXPECT_EQ(LocalBuildOf(QStringLiteral("3.0.9")), QStringLiteral("9"));
    EXPECT_EQ(LocalBuildOf(QStringLiteral("3.7")), QStringLiteral("7"));
    EXPECT_EQ(LocalBuildOf(QStringLiteral("12")), QStringLiteral("12"));
    EXPECT_EQ(LocalBuildOf(QStringLiteral("3.0.")), QStringLiteral("0"));
    TUpgradeOffer offer;
    // Set by hand so that the loop tests the build rule alone, with no signature involved.
    offer.Verified = true;
    // Against local build 9, zero and negative builds are never wanted and neither is 9 itself,
    // but 8 is wanted like 10: the rule is "different", not "newer", so a server can also take
    // clients back to an earlier build. The first pair is spelled out because the element type is
    // deduced from it.
    for (auto [build, wanted] : {std::pair{0, false}, {-3, false}, {9, false}, {10, true}, {8, true}}) {
        offer.Build = build;
        EXPECT_EQ(UpgradeWanted(offer, QStringLiteral("9")), wanted) << build;
    }
    // The step from K to M divides by 1000, not 1024: 2048 becomes 2.048 M, while 512 stays in K.
    EXPECT_EQ(UpgradeSizeText(QStringLiteral("2048")), QStringLiteral("2.048 M字节"));
    EXPECT_EQ(UpgradeSizeText(QStringLiteral("512")), QStringLiteral("512 K字节"));
}

// The matching program lies under the second name and a stale one under the final name.
// PrepareUpgradeProgram has to put the matching one in the final place, replacing the stale file,
// and leave nothing under the second name.
TEST(Upgrade, LeftoverProgramIsUsedOnlyWhenItMatchesTheOffer)
{
    QTemporaryDir keys, folder;
    const server::UpgradeSigner signer(keys.path());
    const QByteArray good("#!/bin/sh\necho upgrade\n");
    const TUpgradeOffer offer = ReadUpgradeOffer(Offer(signer, QStringLiteral("2"), good), QStringLiteral("2"),
                                                 signer.publicKeyHex());
    ASSERT_TRUE(offer.Verified);
    // The trailing slash is needed because file names are appended to base directly.
    const QString base = folder.path() + QLatin1Char('/');
    // The file is closed when the lambda returns, so its data is on disk before
    // PrepareUpgradeProgram looks at it. The lambda returns nothing, as ASSERT_TRUE requires of
    // the function it stands in.
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile f(base + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(kUpgradeProgramName2, good);
    write(kUpgradeProgramName, "old");
    TRemoteServerDataModule module;
    const QString program = PrepareUpgradeProgram(module, offer, base, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(program, base + QLatin1String(kUpgradeProgramName));
    EXPECT_FALSE(QFile::exists(base + QLatin1String(kUpgradeProgramName2)));
    EXPECT_TRUE(ProgramMatchesOffer(program, offer));
    // The test wrote the file without setting an execute permission, so this one comes from the
    // preparation.
    EXPECT_TRUE(QFile::permissions(program) & QFileDevice::ExeOwner);

    // The digests are left as they were and the folder now holds a matching program, yet an offer
    // without Verified must still throw.
    TUpgradeOffer unsigned_ = offer;
    unsigned_.Verified = false;
    EXPECT_THROW(PrepareUpgradeProgram(module, unsigned_, base, QString()), AppError);
}

// Follows one account's tokens through their life: password login, first token, sign-in with it,
// replacement by a second, and revocation of the account's tokens. The saved-password field of the
// login form is checked at the end.
TEST(RememberToken, SavedLoginSignsInWithATokenThatCanBeReplacedAndRevoked)
{
    QTemporaryDir dir;
    // The environment variable and SysInfo belong to the whole process, which other tests share,
    // so the old value is kept here and put back at the end.
    const QByteArray oldClientDir = qgetenv("TEQA_CLIENT_DIR");
    qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8());
    SysInfo = TSysInfo();
    TInProcessServerOptions options;
    options.DatabaseFile = dir.filePath(QStringLiteral("county.db"));
    options.DemoPassword = QStringLiteral("demo-pass");
    testdata::CopyDemoCounty(options.DatabaseFile); // the build's county: nothing left to generate
    auto gateway = std::make_unique<TInProcessGateway>(options);
    // Taken before the gateway is moved into the module, since the local pointer is empty
    // afterwards. The reference stays usable as long as the module keeps the gateway.
    server::Store& db = gateway->Db();
    TRemoteServerDataModule module;
    module.SetGateway(std::move(gateway));
    const QString user = QString::fromLatin1(server::demo::kSchool1Admin);
    const QString address = QStringLiteral("127.0.0.1");

    module.ServerLogin(user, server::LoginDigest(user, QStringLiteral("demo-pass")), 212, address);
    const QString first = IssueRememberToken(module, QString());
    EXPECT_EQ(first.size(), 64);

    // Cleared so that a filled UserId afterwards can only come from the token login.
    SysInfo.UserId.clear();
    ServerLoginWithToken(module, user, first, 212, address);
    EXPECT_FALSE(SysInfo.UserId.isEmpty());
    // Replaced at the login: the old token is gone.
    const QString second = IssueRememberToken(module, first);
    EXPECT_NE(second, first);
    // True means the sign-in was refused with the wrong-name-or-password message. A successful
    // sign-in gives false, and so does an AppError with another text, so a different failure is
    // not mistaken for a refusal.
    const auto fails = [&](const QString& name, const QString& token) {
        try {
            ServerLoginWithToken(module, name, token, 212, address);
        } catch (const AppError& e) {
            return e.message().contains(QStringLiteral("用户名或口令不正确"));
        }
        return false;
    };
    EXPECT_TRUE(fails(user, first));
    EXPECT_TRUE(fails(QString::fromLatin1(server::demo::kBureauAdmin), second)); // another account's name
    // The second token still works after being tried under another account's name: a refused
    // attempt does not use it up.
    EXPECT_FALSE(fails(user, second));

    // A password change revokes every token of the account.
    EXPECT_EQ(server::RevokeAllLoginTokens(db, SysInfo.UserId), 1);
    EXPECT_TRUE(fails(user, second));

    // The stored secret is only the token's hash.
    const auto rows = db.Rows(QStringLiteral("SELECT TOKEN_HASH FROM SYS_LOGIN_TOKEN"));
    for (const QVariantList& r : rows)
        EXPECT_NE(r.value(0).toString(), second);

    TSavedSecret saved;
    saved.Load(QStringLiteral("1"), second);
    // The mask is ten asterisks for a 64-character token, so it gives away neither the token nor
    // its length.
    EXPECT_EQ(saved.MaskText(), QStringLiteral("**********"));
    EXPECT_TRUE(saved.UseToken());
    saved.UserNameEdited();
    EXPECT_FALSE(saved.UseToken());
    // Loading again brings the token back into use, so the password edit is tested separately from
    // the name edit.
    saved.Load(QStringLiteral("1"), second);
    saved.PasswordEdited();
    EXPECT_FALSE(saved.UseToken());

    SysInfo = TSysInfo();
    qputenv("TEQA_CLIENT_DIR", oldClientDir);
}

namespace {

// Each field is valid, so a test can spoil a single one and know what caused the refusal.
// PackageSize 10 is the length of "new client", the text the digest is taken from.
TUpgradeHandOver SampleHandOver()
{
    TUpgradeHandOver h;
    h.Address = QStringLiteral("127.0.0.1");
    h.AppId = QStringLiteral("2");
    h.LocalBuild = QStringLiteral("9");
    h.UserName = QStringLiteral("xxuser");
    h.Port = 212;
    h.Token = QString(64, QLatin1Char('a'));
    h.ClientPid = 4242;
    h.ClientProgram = QStringLiteral("/opt/teqa/teqa-client");
    h.PackageSha256 = Sha256("new client");
    h.PackageSize = 10;
    return h;
}

// The started program runs on its own, so its output is polled up to 100 times at 50 ms, about
// five seconds. A file that does not yet end in "end" is still being written and is read again. On
// timeout the result is empty, which fails the caller's checks.
QByteArray ReadWhenWritten(const QString& path)
{
    for (int i = 0; i < 100; ++i) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.readAll();
            if (data.endsWith("end\n"))
                return data;
        }
        QThread::msleep(50);
    }
    return QByteArray();
}

} // namespace

// A hand-over is split in two: five plain values go as arguments, the rest through standard input.
// ReadUpgradeHandOver needs both halves to rebuild it.
TEST(UpgradeHandOver, SecretsTravelOnStandardInputAndMalformedPartsAreRefused)
{
    const TUpgradeHandOver h = SampleHandOver();
    const QStringList args = UpgradeArguments(h);
    EXPECT_EQ(args, QStringList({"127.0.0.1", "2", "9", "xxuser", "212"}));
    // Command-line arguments can show up in process listings, so the token must not be among them.
    EXPECT_FALSE(args.join(QLatin1Char(' ')).contains(h.Token));
    const TUpgradeHandOver back = ReadUpgradeHandOver(args, UpgradeInput(h));
    EXPECT_EQ(back.Token, h.Token);
    EXPECT_EQ(back.ClientPid, h.ClientPid);
    EXPECT_EQ(back.ClientProgram, h.ClientProgram);
    EXPECT_EQ(back.PackageSha256, h.PackageSha256);
    EXPECT_EQ(back.PackageSize, h.PackageSize);
    EXPECT_EQ(back.Port, 212);

    struct Case {
        const char* what;
        // Changes one field of a fresh copy of the sample. The short digest has 63 digits, the
        // non-hex one keeps all 64, and port 70000 lies above the limit of 65535.
        std::function<void(TUpgradeHandOver&)> spoil;
    } cases[] = {
        {"no token", [](TUpgradeHandOver& x) { x.Token.clear(); }},
        {"no client pid", [](TUpgradeHandOver& x) { x.ClientPid = 0; }},
        {"relative client path", [](TUpgradeHandOver& x) { x.ClientProgram = QStringLiteral("teqa-client"); }},
        {"short digest", [](TUpgradeHandOver& x) { x.PackageSha256.chop(1); }},
        {"digest not hex", [](TUpgradeHandOver& x) { x.PackageSha256.replace(0, 1, QLatin1Char('z')); }},
        {"port out of range", [](TUpgradeHandOver& x) { x.Port = 70000; }},
        {"no address", [](TUpgradeHandOver& x) { x.Address.clear(); }},
    };
    for (const Case& c : cases) {
        TUpgradeHandOver bad = h;
        c.spoil(bad);
        EXPECT_THROW(ReadUpgradeHandOver(UpgradeArguments(bad), UpgradeInput(bad)), AppError) << c.what;
    }
    // Four of the five arguments: the port is missing although the input is complete.
    EXPECT_THROW(ReadUpgradeHandOver(args.mid(0, 4), UpgradeInput(h)), AppError);
}

TEST(UpgradeHandOver, StartedProgramReadsItsInputAndOutlivesTheCall)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("seen"));
    const QString script = dir.filePath(QStringLiteral("VoDezedOre"));
    {
        // The inner block closes the file before the script is started; Linux refuses to execute a
        // file that is still open for writing.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script sleeps before it reads, so the input has to remain available after the
        // starting call. It then writes its arguments, a copy of its input and the "end" line that
        // ReadWhenWritten waits for.
        f.write("#!/bin/sh\nsleep 0.2\n{ echo \"args: $*\"; cat; echo end; } > \"" + QFile::encodeName(out) + "\"\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const TUpgradeHandOver h = SampleHandOver();
    StartUpgradeProgram(script, UpgradeArguments(h), UpgradeInput(h));
    const QByteArray seen = ReadWhenWritten(out);
    EXPECT_TRUE(seen.startsWith("args: 127.0.0.1 2 9 xxuser 212\n")) << seen.constData();
    EXPECT_TRUE(seen.contains("token=" + h.Token.toLatin1() + "\n"));

    EXPECT_THROW(StartUpgradeProgram(dir.filePath(QStringLiteral("missing")), {}, "x"), AppError);
}

// Runs the installation against an in-process server three times: with a digest that does not fit
// the package, with the right one, and again with the same hand-over after its token has been
// used.
TEST(Upgrade, InstallPutsOnlyTheOfferedClientInPlaceAndTheTokenServesOnce)
{
    QTemporaryDir dir;
    const QByteArray oldClientDir = qgetenv("TEQA_CLIENT_DIR");
    qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8());
    SysInfo = TSysInfo();
    SysInfo.AppId = QStringLiteral("2");
    TInProcessServerOptions options;
    options.DatabaseFile = dir.filePath(QStringLiteral("county.db"));
    options.FilesDir = dir.filePath(QStringLiteral("files"));
    options.DemoPassword = QStringLiteral("demo-pass");
    testdata::CopyDemoCounty(options.DatabaseFile); // the build's county: nothing left to generate
    TRemoteServerDataModule module;
    module.SetGateway(std::make_unique<TInProcessGateway>(options));
    const QByteArray package("#!/bin/sh\necho new client\n");
    ASSERT_TRUE(QDir().mkpath(options.FilesDir + QStringLiteral("/Docs")));
    {
        QFile f(options.FilesDir + QStringLiteral("/Docs/") + QLatin1String(kClientPackageName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(package);
    }
    const QString client = dir.filePath(QStringLiteral("app/teqa-client"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("app"))));
    // Used again before the last attempt. Opening with WriteOnly truncates, so the longer new
    // package is fully replaced by the old text.
    const auto writeOldClient = [&] {
        QFile f(client);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old client");
    };
    writeOldClient();
    const QString user = QString::fromLatin1(server::demo::kSchool1Admin);
    // Signs in with the password just to obtain a token and logs out again, so the installation
    // has to sign in with the token. Each call issues a new one, so the failed first attempt does
    // not affect the second. The size is the true one, which leaves the digest as the only thing
    // wrong in the first case.
    const auto handOver = [&](const QString& sha) {
        module.ServerLogin(user, server::LoginDigest(user, QStringLiteral("demo-pass")), 212, QStringLiteral("127.0.0.1"));
        TUpgradeHandOver h = SampleHandOver();
        h.UserName = user;
        h.ClientProgram = client;
        h.PackageSha256 = sha;
        h.PackageSize = package.size();
        h.Token = IssueRememberToken(module, QString());
        module.ServerLogout(QStringLiteral("2"), QString());
        return h;
    };
    // A client that cannot be opened reads as empty, which matches neither the old text nor the
    // package.
    const auto clientText = [&] {
        QFile f(client);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // A download that is not the offered file leaves the old client and no partial file.
    const TUpgradeHandOver wrong = handOver(Sha256("something else"));
    EXPECT_THROW(InstallClientUpgrade(module, wrong), AppError);
    EXPECT_EQ(clientText(), QByteArray("old client"));
    // Hidden files are listed too, so a leftover download under a dot name would also be noticed.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("app"))).entryList(QDir::Files | QDir::Hidden), QStringList{"teqa-client"});

    const TUpgradeHandOver good = handOver(Sha256(package));
    InstallClientUpgrade(module, good);
    EXPECT_EQ(clientText(), package);
    EXPECT_TRUE(QFile::permissions(client) & QFileDevice::ExeOwner);

    // The token was spent by the first sign-in.
    writeOldClient();
    // Digest and size still fit the package, so the spent token is what stops this run. The old
    // text was written back first to show that nothing was installed.
    EXPECT_THROW(InstallClientUpgrade(module, good), AppError);
    EXPECT_EQ(clientText(), QByteArray("old client"));

    SysInfo = TSysInfo();
    qputenv("TEQA_CLIENT_DIR", oldClientDir);
}

} // namespace upgrade_tests
