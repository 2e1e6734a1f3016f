// Two starts of the client with the same client folder against the server's real procedures: the
// first fills the code-table cache, the second loads unchanged tables without fetching them, also
// the user-maintained ones that the main window loads before the login settings are saved.
#include "core/forms/tests/FormsFixture.h"

#include "localdb/AdoDm.h"
#include "core/forms/LoginFrm.h"
#include "core/MBDM.h"

#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "testdata/DemoCounty.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

// Its own namespace: the test files of a binary are compiled together.
namespace startup_cache_tests {

namespace {

// The real procedures in-process; counts the code-table fetches by the table they read.
class CountingGateway : public TInProcessGateway {
public:
    using TInProcessGateway::TInProcessGateway;
    QStringList Fetched;
    QByteArray OpenMidasProc(const TServerTarget& target, const QString& procName, const QVariantList& params) override
    {
        if (procName == QLatin1String("pub_open_execsql"))
            Fetched << params.value(4).toString().section(QLatin1String(" FROM "), 1).section(QLatin1Char(' '), 0, 0);
        return TInProcessGateway::OpenMidasProc(target, procName, params);
    }
};

class StartupCacheTest : public FormsTest {
protected:
    CountingGateway* server = nullptr;
    std::unique_ptr<TMBDataModule> cache;
    bool sameServerAtMainWindow = false;
    QStringList sexTexts;

    void SetUp() override
    {
        FormsTest::SetUp();
        TInProcessServerOptions options;
        options.DatabaseFile = dir.filePath(QStringLiteral("county.db"));
        options.DemoPassword = QStringLiteral("demo-pass");
        testdata::CopyDemoCounty(options.DatabaseFile); // the build's county: nothing left to generate
        auto g = std::make_unique<CountingGateway>(options);
        server = g.get();
        RemoteServerDataModule->SetGateway(std::move(g));
        LoginHooks().CreateCodeTables = [this] { cache = std::make_unique<TMBDataModule>(RemoteServerDataModule); };
        // The main window shows codes from its first moment: it loads a fixed and a
        // user-maintained table before the sign-in saves its settings.
        LoginHooks().CreateMainWindow = [this]() -> QWidget* {
            sameServerAtMainWindow = SysInfo.SameServer;
            TClientDataSet* sex = cache->CodeTableSource(QStringLiteral("dsXB"))->DataSet();
            sexTexts.clear();
            for (sex->First(); !sex->Eof(); sex->Next())
                sexTexts << sex->Fields(1)->AsString();
            cache->CodeTableSource(QStringLiteral("dsXZ"));
            return nullptr;
        };
    }
    void TearDown() override
    {
        cache.reset();
        FormsTest::TearDown();
    }

    // One start of the client: a fresh session, the login dialog, a sign-in.
    void Start()
    {
        cache.reset();
        SysInfo = TSysInfo();
        SysInfo.AppId = QStringLiteral("2");
        server->Fetched.clear();
        TLoginForm login;
        login.cobIP->setEditText(QStringLiteral("127.0.0.1"));
        login.cedtUserName->setText(QString::fromLatin1(server::demo::kSchool1Admin));
        login.cedtPassword->setText(QStringLiteral("demo-pass"));
        login.PasswordTyped = true;
        login.btnLogin->click();
        ASSERT_EQ(login.result(), QDialog::Accepted) << messages.join(QLatin1Char('\n')).toStdString();
    }
};

} // namespace

TEST_F(StartupCacheTest, SecondStartLoadsUnchangedTablesWithoutFetching)
{
    Start();
    EXPECT_FALSE(sameServerAtMainWindow); // a first login
    EXPECT_TRUE(server->Fetched.contains(QStringLiteral("MB_XB")));
    EXPECT_TRUE(server->Fetched.contains(QStringLiteral("MB_XZ")));
    EXPECT_TRUE(QFile::exists(ClientFolder(QStringLiteral("2")) + QStringLiteral("Data/MB_XB.cde")));
    EXPECT_EQ(sexTexts, QStringList({QStringLiteral("男"), QStringLiteral("女")}));

    // Rows changed on the server without a new version are not fetched: the cache answers.
    server->Db().Exec(QStringLiteral("UPDATE MB_XB SET XBSM = '男生' WHERE XBM = '0'"));
    Start();
    EXPECT_TRUE(sameServerAtMainWindow);
    EXPECT_EQ(server->Fetched, QStringList());
    EXPECT_EQ(sexTexts, QStringList({QStringLiteral("男"), QStringLiteral("女")}));

    // The previous login went elsewhere: the user-maintained table is fetched again, the fixed one
    // is not.
    WriteCommon({{QStringLiteral("LastLoginIP"), QStringLiteral("10.9.9.9")}});
    Start();
    EXPECT_FALSE(sameServerAtMainWindow);
    EXPECT_EQ(server->Fetched, QStringList{QStringLiteral("MB_XZ")});
}

} // namespace startup_cache_tests
