// The local database mode and the in-process gateway: the record server's library run inside the
// client over a SQLite file, without any network.
#include "core/tests/FailureText.h"
#include "core/tests/rmtsvr_test_library.h"

#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "core/StdGlbal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace ado_dm_tests {

namespace {

const QString kStartFailed = QStringLiteral("无法启动本地数据库！请尝试关闭防火墙，如果还有问题，请与技术支持人员联系！");

QString Digest(const char* user) { return server::LoginDigest(QString::fromLatin1(user), QString::fromLatin1(kTestPassword)); }

// Appends one student without a key; the answer of the save must bring the key.
void AppendStudent(TClientDataSet& ds, const QString& xh)
{
    ds.Append();
    ds.FieldByName(QStringLiteral("XH"))->SetAsString(xh);
    ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("新生"));
    ds.Post();
}

class SessionReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
    }
    void TearDown() override { SessionReset::SetUp(); }
    QTemporaryDir dir;
};

using AdoDm = SessionReset;

// The server data module's local operations over a started local database signed in as a school
// administrator; the module is the run's AdoDataModule for the test's length.
class LocalOperations : public SessionReset {
protected:
    void SetUp() override
    {
        SessionReset::SetUp();
        oldClientDir = qgetenv("TEQA_CLIENT_DIR");
        qputenv("TEQA_CLIENT_DIR", dir.filePath(QStringLiteral("client")).toUtf8());
        module = std::make_unique<TRemoteServerDataModule>();
        ado.StartLocalServer(dir.path());
        ASSERT_TRUE(server::BuildDemoCounty(ado.Db(), QString::fromLatin1(kTestPassword)));
        ado.LoginCheck(QStringLiteral("2"), QString::fromLatin1(server::demo::kSchool1Admin), QStringLiteral("pc"),
                       Digest(server::demo::kSchool1Admin));
        AdoDataModule = &ado;
    }
    void TearDown() override
    {
        AdoDataModule = nullptr;
        module.reset();
        qputenv("TEQA_CLIENT_DIR", oldClientDir);
        SessionReset::TearDown();
    }
    QByteArray oldClientDir;
    TAdoDataModule ado{TestLibrary()};
    std::unique_ptr<TRemoteServerDataModule> module;
};

} // namespace

TEST_F(AdoDm, LocalModeOpensExecsAndSavesWithTheIdentityInTheKeyField)
{
    TAdoDataModule ado(TestLibrary());
    EXPECT_FALSE(ado.Connected());
    EXPECT_EQ(FailureText([&] { ado.OpenProc(QStringLiteral("open_test_rows"), {}); }), kStartFailed);
    EXPECT_EQ(FailureText([&] { ado.StartLocalServer(QString()); }), kStartFailed);

    ado.StartLocalServer(dir.path());
    ASSERT_TRUE(ado.Connected());
    EXPECT_TRUE(QFile::exists(TAdoDataModule::LocalDatabaseFile(dir.path())));
    ASSERT_TRUE(server::BuildDemoCounty(ado.Db(), QString::fromLatin1(kTestPassword)));

    const QString admin = QString::fromLatin1(server::demo::kSchool1Admin);
    EXPECT_EQ(FailureText([&] { ado.LoginCheck(QStringLiteral("2"), admin, QStringLiteral("pc"), QStringLiteral("00")); }),
              QStringLiteral("用户名或口令不正确!"));
    const QStringList items =
        ado.LoginCheck(QStringLiteral("2"), admin, QStringLiteral("pc"), Digest(server::demo::kSchool1Admin));
    ASSERT_EQ(items.size(), 36); // item 35: whether the account holds its initial password
    EXPECT_EQ(items[10], QString::fromLatin1(server::demo::kSchool1));
    EXPECT_EQ(items[34].size(), 38);

    // Exec: the procedures see the account that signed in; positions 1-3 must agree with it.
    EXPECT_EQ(ado.ExecProc(QStringLiteral("pub_return_sys_config"), {1, items[2], items[0], items[7], QStringLiteral("DQXN")}),
              QStringList{QString::fromUtf8(server::demo::kSchoolYear)});
    EXPECT_THROW(ado.ExecProc(QStringLiteral("pub_return_sys_config"), {1, QStringLiteral("1"), items[0], items[7],
                                                                         QStringLiteral("DQXN")}),
                 AppError);
    EXPECT_EQ(ado.ExecProc(QStringLiteral("open_test_rows"), {}), std::nullopt);

    // Open, then save an inserted row: the identity the INSERT produced comes back into ID.
    TClientDataSet ds;
    ds.SetData(ado.OpenProc(QStringLiteral("open_test_rows"), {}));
    EXPECT_EQ(ds.RecordCount(), 0);
    AppendStudent(ds, QStringLiteral("L1"));
    AppendStudent(ds, QStringLiteral("L2"));
    EXPECT_TRUE(ds.Reconcile(ado.SaveDelta(QString::fromLatin1(kTestTable), ds.Delta(), true)));
    ds.Last();
    const qint64 id = ds.FieldByName(QStringLiteral("ID"))->Value().toLongLong();
    EXPECT_GT(id, 0);
    EXPECT_EQ(ado.Db().Scalar(QStringLiteral("SELECT ID FROM TEST_XS WHERE XH = ?"), {QStringLiteral("L2")}).toLongLong(),
              id);
    EXPECT_GT(ado.ReturnIdentity(), 0);

    // A procedure that answers no packet, opened as one, is refused by name before it runs.
    EXPECT_EQ(FailureText([&] { ado.OpenProc(QStringLiteral("pub_return_sys_config"), {1, items[2], items[0], items[7], QStringLiteral("DQXN")}); }),
              QStringLiteral("过程pub_return_sys_config没有返回数据集"));

    ado.StopLocalServer();
    EXPECT_FALSE(ado.Connected());
    // The data stays in the file for the next start.
    ado.StartLocalServer(dir.path());
    ds.SetData(ado.OpenProc(QStringLiteral("open_test_rows"), {}));
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(AdoDm, InProcessGatewayServesTheModuleWithoutANetwork)
{
    const QByteArray oldClientDir = qgetenv("TEQA_CLIENT_DIR");
    qputenv("TEQA_CLIENT_DIR", dir.filePath(QStringLiteral("client")).toUtf8());
    {
        TInProcessServerOptions options;
        options.DatabaseFile = dir.filePath(QStringLiteral("server.db"));
        options.DemoPassword = QString::fromLatin1(kTestPassword);
        options.Library = TestLibrary();
        TRemoteServerDataModule module;
        module.SetGateway(std::make_unique<TInProcessGateway>(options));

        const QString user = QString::fromLatin1(server::demo::kSchool1User);
        module.ServerLogin(user, Digest(server::demo::kSchool1User), 212, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(SysInfo.UserType, QStringLiteral("4"));

        TClientDataSet ds;
        ds.SetData(module.OpenServerProc(QStringLiteral("open_test_rows"), {}, QStringLiteral("2"), QString()));
        AppendStudent(ds, QStringLiteral("P1"));
        module.SaveClientData(QString::fromLatin1(kTestTable), ds, QStringLiteral("2"), true, QString());
        EXPECT_EQ(ds.ChangeCount(), 0);
        EXPECT_GT(ds.FieldByName(QStringLiteral("ID"))->Value().toLongLong(), 0);

        QFile small(dir.filePath(QStringLiteral("n.txt")));
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
        small.write("news");
        small.close();
        // News attachments need the right to publish, which a school's user lacks.
        EXPECT_TRUE(FailureText([&] {
                        module.UploadFile(QStringLiteral("News"), QStringLiteral("n.txt"), small.fileName(), QStringLiteral("2"),
                                          false, true, QString());
                    }).startsWith(QStringLiteral("权限不够，无法上传文件")));

        EXPECT_EQ(module.ServerLogout(QStringLiteral("2"), QString()), 0);
        EXPECT_EQ(FailureText([&] {
                      module.OpenServerProc(QStringLiteral("open_test_rows"), {}, QStringLiteral("2"), QString());
                  }),
                  QStringLiteral("请先登录服务器"));
    }
    qputenv("TEQA_CLIENT_DIR", oldClientDir);
}

TEST_F(LocalOperations, OpenAndSaveLocallyPostThePendingEditAndBringTheIdentityBack)
{
    TClientDataSet ds;
    ds.SetData(module->OpenLocalProc(QStringLiteral("open_test_rows"), {}));
    ds.Append();
    ds.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("C1"));
    // Still in insert state: the save posts it.
    module->SaveLocalData(QString::fromLatin1(kTestTable), ds, true);
    EXPECT_EQ(ds.ChangeCount(), 0);
    const qint64 id = ds.FieldByName(QStringLiteral("ID"))->Value().toLongLong();
    EXPECT_EQ(ado.Db().Scalar(QStringLiteral("SELECT ID FROM TEST_XS WHERE XH = 'C1'")).toLongLong(), id);

    ds.Edit();
    ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("改名"));
    module->SaveLocalDataResolved(QString::fromLatin1(kTestTable), ds, false);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ado.Db().Scalar(QStringLiteral("SELECT XM FROM TEST_XS WHERE ID = ?"), {id}).toString(),
              QStringLiteral("改名"));
    // Nothing to send: no call and no failure, even without a local database.
    AdoDataModule = nullptr;
    module->SaveLocalData(QString::fromLatin1(kTestTable), ds, false);
}

TEST_F(LocalOperations, ARowChangedMeanwhileGoesToTheReconcileDialogAndTheSaveEndsSilently)
{
    ado.Db().Exec(QStringLiteral("INSERT INTO TEST_XS (XH, XM) VALUES ('R1', '甲')"));
    TClientDataSet ds;
    ds.SetData(module->OpenLocalProc(QStringLiteral("open_test_rows"), {}));
    ASSERT_EQ(ds.RecordCount(), 1);
    ado.Db().Exec(QStringLiteral("UPDATE TEST_XS SET XM = '乙'"));
    int dialogs = 0;
    module->OnReconcileError = [&](TClientDataSet&, TUpdateKind, int, const QString&) {
        ++dialogs;
        return raSkip;
    };
    ds.Edit();
    ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("丙"));
    EXPECT_THROW(module->SaveLocalDataResolved(QString::fromLatin1(kTestTable), ds, false), SilentAbort);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(LocalOperations, WithoutALocalDatabaseTheLocalOperationsRefuse)
{
    AdoDataModule = nullptr;
    EXPECT_EQ(FailureText([&] { module->OpenLocalProc(QStringLiteral("open_test_rows"), {}); }), kStartFailed);
    ado.StopLocalServer();
    AdoDataModule = &ado;
    EXPECT_EQ(FailureText([&] { module->OpenLocalProc(QStringLiteral("open_test_rows"), {}); }), kStartFailed);
}

} // namespace ado_dm_tests
