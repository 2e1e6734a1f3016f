// The upgrade dialog of the sign-in: when it shows, what its buttons do, and the hand-over to the
// upgrade program over the server's real services in-process.
#include "core/forms/tests/FormsFixture.h"

#include "localdb/AdoDm.h"
#include "core/forms/LoginFrm.h"
#include "core/forms/UpgradeFrm.h"

#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/host/FileArea.h"
#include "server/host/UpgradeSigner.h"
#include "testdata/DemoCounty.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

// Its own namespace: the test files of a binary are compiled together.
namespace upgrade_tests {

namespace {

QString Sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The fixture's one-account gateway with an upgrade offer of a chosen build.
class OfferGateway : public LoginGateway {
public:
    QStringList Items;
    QStringList GetUpgradeInfo(const TServerTarget&, const QString&) override { return Items; }
};

// The server's real services over a temporary database, with the upgrade signer of a real server.
class SigningGateway : public TInProcessGateway {
public:
    SigningGateway(const TInProcessServerOptions& options, const QString& keyDir)
        : TInProcessGateway(options), Signer(keyDir), Files(options.FilesDir)
    {
    }
    QStringList GetUpgradeInfo(const TServerTarget&, const QString& appId) override
    {
        return Signer.signedInfo(Files, appId);
    }
    server::UpgradeSigner Signer;
    server::FileArea Files;
};

void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpgradeTest : public FormsTest {
protected:
    QTemporaryDir keys;
    std::unique_ptr<server::UpgradeSigner> signer;

    void SetUp() override
    {
        FormsTest::SetUp();
        signer = std::make_unique<server::UpgradeSigner>(keys.path());
        TrustKey(signer->publicKeyHex());
    }
    void TrustKey(const QString& key) { WriteCommon({{QStringLiteral("UpgradePublicKey"), key}}); }
    // The demo county's database and a file area, in the test's folder.
    TInProcessServerOptions CountyServer()
    {
        TInProcessServerOptions options;
        options.DatabaseFile = dir.filePath(QStringLiteral("county.db"));
        options.FilesDir = dir.filePath(QStringLiteral("files"));
        options.DemoPassword = QStringLiteral("demo-pass");
        testdata::CopyDemoCounty(options.DatabaseFile); // the build's county: nothing left to generate
        return options;
    }

    // A signed answer of the fake server.
    QStringList Offer(const QString& build, const QString& sizeK = QStringLiteral("2048"))
    {
        QStringList items{build, QStringLiteral("修正了打印"), QStringLiteral("2024-05-01"), sizeK,
                          Sha256("program"), QStringLiteral("7"), Sha256("client"), QStringLiteral("6")};
        items << QString::fromLatin1(signer->sign(server::UpgradeSignedText(QStringLiteral("2"), items)).toHex());
        return items;
    }
    OfferGateway* UseOffer(const QStringList& items)
    {
        auto fake = std::make_unique<OfferGateway>();
        OfferGateway* g = fake.get();
        g->Items = items;
        RemoteServerDataModule->SetGateway(std::move(fake));
        return g;
    }
};

} // namespace

TEST_F(UpgradeTest, DialogShowsOnlyForACorrectlySignedOfferOfAnotherBuild)
{
    SysInfo.AppId = QStringLiteral("2");
    QTemporaryDir otherKeys;
    const server::UpgradeSigner stranger(otherKeys.path());
    QStringList foreign = Offer(QStringLiteral("10"));
    foreign.last() = QString::fromLatin1(stranger.sign(server::UpgradeSignedText(QStringLiteral("2"), foreign)).toHex());
    struct Case {
        const char* what;
        QStringList items;
        bool shown;
    } cases[] = {
        {"newer build", Offer(QStringLiteral("10")), true},
        {"older build", Offer(QStringLiteral("8")), true},
        {"same build", Offer(QStringLiteral("9")), false},
        {"build 0", Offer(QStringLiteral("0")), false},
        {"negative build", Offer(QStringLiteral("-3")), false},
        {"not a number", Offer(QStringLiteral("x1")), false},
        {"signed by another key", foreign, false},
        {"unsigned answer", Offer(QStringLiteral("10")).mid(0, 4), false},
    };
    for (const Case& c : cases) {
        UseOffer(c.items);
        TUpGradeForm form;
        EXPECT_EQ(form.PrepareUpgrade(QStringLiteral("u"), QStringLiteral("d"), 212, QStringLiteral("9"),
                                      QStringLiteral("10.0.0.7")),
                  c.shown)
            << c.what;
    }

    UseOffer(Offer(QStringLiteral("10"), QStringLiteral("512")));
    TUpGradeForm form;
    ASSERT_TRUE(form.PrepareUpgrade(QStringLiteral("u"), QStringLiteral("d"), 212, QStringLiteral("9"),
                                    QStringLiteral("10.0.0.7")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("系统升级提示-10.0.0.7"));
    EXPECT_EQ(form.lblSize->text(), QStringLiteral("512 K字节"));
    EXPECT_EQ(form.lblDate->text(), QStringLiteral("2024-05-01"));
    EXPECT_EQ(form.memoBZ->toPlainText(), QStringLiteral("修正了打印"));
    EXPECT_TRUE(form.bbtnOk->isDefault());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
}

// The demo county's server offers an upgrade of its own: a client given the server's key (as the
// run command gives it) verifies the offer and is asked; without the key it is not.
TEST_F(UpgradeTest, TheDemoCountysUpgradeIsOfferedToAClientGivenItsServersKey)
{
    SysInfo.AppId = QStringLiteral("2");
    const TInProcessServerOptions options = CountyServer();
    WriteFile(options.FilesDir + QStringLiteral("/Docs/VoDezedOre"), QByteArray(1000, 'p'));
    WriteFile(options.FilesDir + QStringLiteral("/Docs/teqa-client"), QByteArray(3000, 'c'));
    server::WriteDemoUpgrade(options.FilesDir, QStringLiteral("示范县"));
    RemoteServerDataModule->SetGateway(std::make_unique<SigningGateway>(options, keys.path()));

    // The client's own build: version 3.0.9.
    const QString localBuild = LocalBuildOf(QStringLiteral("3.0.9"));
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "key given" : "no key");
        TrustKey(given ? signer->publicKeyHex() : QString());
        TUpGradeForm form;
        EXPECT_EQ(form.PrepareUpgrade(QStringLiteral("u"), QStringLiteral("d"), 212, localBuild, QStringLiteral("127.0.0.1")), given);
        if (!given)
            continue;
        EXPECT_EQ(form.lblSize->text(), QStringLiteral("4 K字节"));
        EXPECT_FALSE(form.memoBZ->toPlainText().isEmpty());
    }
}

TEST_F(UpgradeTest, SignInAsksForTheUpgradeAndLaterGoesOnWhileQuitEnds)
{
    // The client's own check is the sign-in's default step 6.
    LoginHooks().CheckUpgrade = CheckUpgrade;
    int mainWindows = 0;
    LoginHooks().CreateMainWindow = [&] {
        ++mainWindows;
        return nullptr;
    };
    UseOffer(Offer(QStringLiteral("10")));
    // The gateway of the fixture checks the account; the offer comes before the sign-in.
    int exits = 0;
    QPushButton* TUpGradeForm::*choice = &TUpGradeForm::bbtnLater;
    onModal = [&](QDialog& d) {
        auto* form = qobject_cast<TUpGradeForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        form->Exit = [&] { ++exits; };
        (form->*choice)->click();
        return form->result();
    };
    const auto signIn = [&] {
        TLoginForm login;
        login.cobIP->setEditText(QStringLiteral("127.0.0.1"));
        login.cedtUserName->setText(QString::fromLatin1(kUser));
        login.cedtPassword->setText(QString::fromLatin1(kPassword));
        login.PasswordTyped = true;
        login.btnLogin->click();
    };
    signIn();
    EXPECT_EQ(modalTitles, QStringList{QStringLiteral("系统升级提示-127.0.0.1")});
    EXPECT_EQ(mainWindows, 1);
    EXPECT_EQ(exits, 0);

    choice = &TUpGradeForm::bbtnExit;
    signIn();
    EXPECT_EQ(exits, 1);
}

TEST_F(UpgradeTest, UpgradeNowHandsAOneTimeTokenToTheCheckedProgramOnly)
{
    SysInfo.AppId = QStringLiteral("2");
    const TInProcessServerOptions options = CountyServer();
    const QByteArray program("#!/bin/sh\nexit 0\n");
    const QByteArray client("#!/bin/sh\necho new\n");
    WriteFile(options.FilesDir + QStringLiteral("/Docs/VoDezedOre"), program);
    WriteFile(options.FilesDir + QStringLiteral("/Docs/teqa-client"), client);
    WriteFile(options.FilesDir + QStringLiteral("/upgrade.json"),
              R"({"2": {"build": "10", "notes": "修正", "date": "2024-05-01", "sizeK": "1"}})");
    auto gateway = std::make_unique<SigningGateway>(options, keys.path()); // the server's key is the trusted one
    RemoteServerDataModule->SetGateway(std::move(gateway));

    const QString user = QString::fromLatin1(server::demo::kSchool1Admin);
    const QString digest = server::LoginDigest(user, QStringLiteral("demo-pass"));
    const QString folder = dir.filePath(QStringLiteral("app"));
    const QString oldClient = folder + QStringLiteral("/teqa-client");
    WriteFile(oldClient, "old client");
    // A leftover program that is not the offered one must not run.
    WriteFile(folder + QStringLiteral("/VoDezedOre"), "stale program");

    QString started;
    QStringList arguments;
    QByteArray input;
    int exits = 0;
    std::function<void(TUpGradeForm&)> act;
    onModal = [&](QDialog& d) {
        auto* form = qobject_cast<TUpGradeForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        form->ProgramFolder = folder;
        form->ClientProgram = oldClient;
        form->StartProgram = [&](const QString& p, const QStringList& a, const QByteArray& i) {
            started = p;
            arguments = a;
            input = i;
        };
        form->Exit = [&] { ++exits; };
        act(*form);
        return form->result();
    };

    // The server's program changed after the offer: the download fails its check, nothing starts
    // and the dialog stays open.
    QString failure;
    act = [&](TUpGradeForm& form) {
        WriteFile(options.FilesDir + QStringLiteral("/Docs/VoDezedOre"), "#!/bin/sh\nrm -rf ~\n");
        try {
            form.bbtnOkClick();
        } catch (const AppError& e) {
            failure = e.message();
        }
        EXPECT_EQ(form.result(), 0); // still open
        WriteFile(options.FilesDir + QStringLiteral("/Docs/VoDezedOre"), program);
    };
    CheckUpgrade(user, digest, QString(), 212, QStringLiteral("9"), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(failure, QStringLiteral("升级程序校验失败，已拒绝升级。"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/VoDezedOre")));

    act = [&](TUpGradeForm& form) { form.bbtnOk->click(); };
    CheckUpgrade(user, digest, QString(), 212, QStringLiteral("9"), QStringLiteral("127.0.0.1"));
    ASSERT_EQ(started, folder + QStringLiteral("/VoDezedOre"));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(ReadFile(started), program);
    EXPECT_TRUE(QFile::permissions(started) & QFileDevice::ExeOwner);
    EXPECT_EQ(arguments, QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("2"), QStringLiteral("9"), user,
                                      QStringLiteral("212")}));
    EXPECT_FALSE(input.contains(digest.toLatin1()));

    // What the upgrade program does with it: one sign-in with the token, the offered client in place.
    const TUpgradeHandOver handOver = ReadUpgradeHandOver(arguments, input);
    EXPECT_EQ(handOver.ClientPid, QCoreApplication::applicationPid());
    InstallClientUpgrade(*RemoteServerDataModule, handOver);
    EXPECT_EQ(ReadFile(oldClient), client);
    EXPECT_THROW(InstallClientUpgrade(*RemoteServerDataModule, handOver), AppError);
}

} // namespace upgrade_tests
