// The server data module against a record server running in this process and listening on
// loopback over TLS: login, trust, failure texts, a stale change set and chunked files.
#include "core/tests/FailureText.h"
#include "core/tests/rmtsvr_test_library.h"

#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/host/ServerRuntime.h"
#include "server/host/FileArea.h"
#include "core/StdGlbal.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace rmtsvr_loopback_tests {

namespace {

using Kind = remoting::ChannelError::Kind;

// Used as the server's bind address, as the login address and as the key of the certificate pin,
// so the three have to be the same text.
const QString kLoopback = QStringLiteral("127.0.0.1");

// Forwards to the real road and notes the chunk numbers that travel.
class ChunkRecorder : public IServerGateway {
public:
    // Takes ownership of the real gateway, which lives as long as the recorder.
    explicit ChunkRecorder(std::unique_ptr<IServerGateway> inner) : m_inner(std::move(inner)) {}
    // Numbers are noted before the call is forwarded, so a chunk that the server refuses is listed
    // as well.
    QList<qint64> Up, Down;

    // The ticket operations are not overridden here; for those the interface's own versions apply.
    QStringList ServerLogin(const TServerTarget& t, const QString& a, const QString& u, const QString& p,
                            const QString& c) override
    {
        return m_inner->ServerLogin(t, a, u, p, c);
    }
    qint32 ServerLogOut(const TServerTarget& t) override { return m_inner->ServerLogOut(t); }
    QByteArray OpenMidasProc(const TServerTarget& t, const QString& n, const QVariantList& p) override
    {
        return m_inner->OpenMidasProc(t, n, p);
    }
    std::optional<QStringList> ExecMidasProc(const TServerTarget& t, const QString& n, const QVariantList& p) override
    {
        return m_inner->ExecMidasProc(t, n, p);
    }
    QByteArray SaveMidasData(const TServerTarget& t, const QString& n, const QByteArray& d, bool r) override
    {
        return m_inner->SaveMidasData(t, n, d, r);
    }
    QByteArray SaveMidasDataV(const TServerTarget& t, const QString& n, const QByteArray& d, bool r) override
    {
        return m_inner->SaveMidasDataV(t, n, d, r);
    }
    qint32 DownloadChunk(const TServerTarget& t, const QString& s, const QString& n, qint64 q, qint64& size,
                         QByteArray& data) override
    {
        Down << q;
        return m_inner->DownloadChunk(t, s, n, q, size, data);
    }
    qint32 UploadChunk(const TServerTarget& t, const QString& s, const QString& n, qint64 q, bool o,
                       const QByteArray& data) override
    {
        Up << q;
        return m_inner->UploadChunk(t, s, n, q, o, data);
    }
    bool DelServerFile(const TServerTarget& t, const QString& s, const QString& n) override
    {
        return m_inner->DelServerFile(t, s, n);
    }
    bool ChannelBusy(const TServerTarget& t) const override { return m_inner->ChannelBusy(t); }

private:
    std::unique_ptr<IServerGateway> m_inner;
};

// One server is shared by the tests of the suite, while each test gets its own module, client
// directory and channel context. Rows and files left on the server by one test are therefore
// visible to the next.
class RmtSvrLoopback : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        server::ServerOptions o;
        o.db = s_dir->filePath(QStringLiteral("teqa.db"));
        o.demo = true;
        o.demoPassword = QString::fromLatin1(kTestPassword);
        o.bindAddress = kLoopback;
        // Port 0 lets the system choose a free port, so parallel runs do not collide. SetUp asks
        // the running server which one it became.
        o.port = 0;
        o.httpPort = -1;
        o.dataDir = s_dir->path();
        o.workerThreads = 2;
        s_server = new server::ServerRuntime(o, [](const QString&) {});
        // Schema and procedures are handed over before start, so they are in place when the first
        // client connects.
        s_server->setSchema(TestSchema());
        s_server->addProcedures(AddTestProcedures);
        s_server->start();
    }
    static void TearDownTestSuite()
    {
        // The server goes before the directory, because its database and data files lie inside it.
        delete s_server;
        s_server = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable directory.
        ASSERT_TRUE(m_clientDir.isValid());
        m_oldClientDir = qgetenv("TEQA_CLIENT_DIR");
        // Set before the module is constructed, so that its construction already sees the private
        // directory.
        qputenv("TEQA_CLIENT_DIR", m_clientDir.path().toUtf8());
        // The session lives in globals that outlast a test. They are reset here and in TearDown so
        // that no sign-in leaks from one test to another.
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        module = std::make_unique<TRemoteServerDataModule>();
        // The port is known only after the server has started, so it is written into each new
        // module.
        module->ChannelConfig().DirectPort = s_server->port();
        module->ChannelConfig().TimeoutMs = 30000;
        // A context of its own: no session token of another test comes along.
        module->SetGateway(module->MakeRemoteGateway(&m_context));
    }
    void TearDown() override
    {
        // The module goes first, while the client directory and the variable that names it are
        // still in place.
        module.reset();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        qputenv("TEQA_CLIENT_DIR", m_oldClientDir);
    }

    // Stores the running server's fingerprint in advance, so that a login does not stop at the
    // certificate question.
    void Pin() { module->PinCertificate(kLoopback, s_server->fingerprint()); }
    void Login(const char* user = server::demo::kSchool1Admin)
    {
        const QString name = QString::fromLatin1(user);
        // The digest is computed from the same name that is sent along; a digest made for another
        // name would not match.
        module->ServerLogin(name, server::LoginDigest(name, QString::fromLatin1(kTestPassword)), 212, kLoopback);
    }
    QString Local(const QString& name) const { return m_clientDir.filePath(name); }

    static QTemporaryDir* s_dir;
    static server::ServerRuntime* s_server;

    QTemporaryDir m_clientDir;
    QByteArray m_oldClientDir;
    // Declared before module, so it is destroyed after it: the gateway inside the module is built
    // with a pointer to this context.
    remoting::ClientContext m_context;
    std::unique_ptr<TRemoteServerDataModule> module;
};

QTemporaryDir* RmtSvrLoopback::s_dir = nullptr;
server::ServerRuntime* RmtSvrLoopback::s_server = nullptr;

} // namespace

TEST_F(RmtSvrLoopback, LoginFillsTheSessionFromTheThirtyFiveItems)
{
    // Without the pin the login would be refused, as the next test shows.
    Pin();
    Login();
    EXPECT_FALSE(SysInfo.UserId.isEmpty());
    EXPECT_EQ(SysInfo.LoginName, QString::fromLatin1(server::demo::kSchool1Admin));
    EXPECT_EQ(SysInfo.UserType, QStringLiteral("3"));
    EXPECT_TRUE(SysInfo.IsSchoolUser);
    EXPECT_EQ(SysInfo.SXM, QString::fromLatin1(server::demo::kCounty));
    EXPECT_EQ(SysInfo.XN, QString::fromUtf8(server::demo::kSchoolYear));
    EXPECT_EQ(SysInfo.XQ, QString::fromUtf8(server::demo::kTerm));
    EXPECT_EQ(SysInfo.ServerIP, kLoopback);
    // 36 characters are 32 hex digits and 4 hyphens, so the identifier is stored without braces,
    // which would make it 38.
    EXPECT_EQ(SysInfo.SessionGuid.size(), 36);
    EXPECT_EQ(SchoolInfo.XXDM, QString::fromLatin1(server::demo::kSchool1));
    EXPECT_EQ(SchoolInfo.XXMC, QString::fromUtf8(server::demo::kSchool1Name));

    // The session carries the calls that follow.
    EXPECT_EQ(module->GetSysConfig(QStringLiteral("DQXN"), QString()), QString::fromUtf8(server::demo::kSchoolYear));
    // A key the server does not know gives the caller's default instead of an error.
    EXPECT_EQ(module->GetSysConfig(QStringLiteral("NO_SUCH_KEY"), QStringLiteral("默认")), QStringLiteral("默认"));
}

TEST_F(RmtSvrLoopback, AnUnknownCertificateIsRefusedUnlessConfirmedAndThenPinned)
{
    // Stays empty if the login throws nothing, so the comparison after the block fails in that
    // case too.
    QString login;
    try {
        Login();
    } catch (const remoting::ChannelError& e) {
        EXPECT_EQ(e.kind(), Kind::UnknownCertificate);
        // The error carries the fingerprint the server really presented, which is what a user has
        // to be shown for a decision.
        EXPECT_EQ(e.fingerprint(), s_server->fingerprint());
        login = e.message();
    }
    // Declined: said as such, not as a cipher mismatch.
    EXPECT_EQ(login, QStringLiteral("服务器的证书未被信任，连接没有建立。"));
    // The refused connection leaves the session untouched.
    EXPECT_TRUE(SysInfo.UserId.isEmpty());

    QStringList asked;
    // Returning true accepts the certificate. The lambda also notes what was asked, which proves
    // both the content and the number of questions.
    module->OnConfirmCertificate = [&](const QString& address, const QString& fingerprint) {
        asked << address + QLatin1Char('=') + fingerprint;
        return true;
    };
    Login();
    EXPECT_EQ(asked, QStringList{kLoopback + QLatin1Char('=') + s_server->fingerprint()});
    EXPECT_FALSE(SysInfo.UserId.isEmpty());
    // Opened separately from the module, so the value is read from the settings file and not from
    // the module's memory.
    QSettings ini(module->CcRegIni.FileName, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("CertificatePins/") + kLoopback).toString(), s_server->fingerprint());

    // A pinned certificate that no longer matches is refused.
    module->PinCertificate(kLoopback, QString(64, QLatin1Char('0')));
    // The pin was just replaced by 64 zeros, which differ from the real fingerprint. The call must
    // fail although the session is signed in.
    EXPECT_TRUE(FailureText([&] { module->GetSysConfig(QStringLiteral("DQXN"), QString()); })
                    .startsWith(QStringLiteral("服务器的证书与本机以前信任的证书不一致，未被信任，连接没有建立。")));
    // Still the one question from before: a mismatch is refused outright and does not offer a new
    // confirmation.
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(RmtSvrLoopback, FailuresArriveWithTheirFixedTexts)
{
    Pin();
    SysInfo.ServerIP = kLoopback; // as after a login, but this run holds no session
    // The certificate is pinned, so the connection succeeds and it is the missing session that the
    // failure reports.
    EXPECT_EQ(FailureText([&] {
                  module->OpenServerProc(QStringLiteral("open_test_rows"), {}, QStringLiteral("2"), QString());
              }),
              QStringLiteral("请先登录服务器"));

    // Takes back the address set by hand, so that the login starts from an empty session.
    SysInfo = TSysInfo();
    Login();
    const QString prefix = QStringLiteral("数据操作失败！详细信息如下:\r\n\r\n");
    // The procedure's own message reaches the user behind the general prefix.
    EXPECT_EQ(FailureText([&] {
                  module->OpenServerProc(QStringLiteral("pub_test_fail"), {}, QStringLiteral("2"), QString());
              }),
              prefix + QStringLiteral("学校代码不存在"));

    // Nothing listens there; the text names that port, not the default one.
    module->ChannelConfig().DirectPort = 1;
    EXPECT_EQ(FailureText([&] {
                  module->OpenServerProc(QStringLiteral("open_test_rows"), {}, QStringLiteral("2"), QString());
              }),
              QStringLiteral("连接失败：请确认学籍服务器是否开机或输入的地址是否正确, \r\n\r\n"
                             "如果您的机器或校园网上安装有防火墙，请检查是否开放了访问1端口的权限"));
}

TEST_F(RmtSvrLoopback, AStaleRowKeepsTheWholeChangeSetInTheClientLog)
{
    server::Store& db = s_server->db();
    // The table belongs to the shared server, so it is emptied first; otherwise the record count
    // below would depend on earlier runs of the test.
    db.Exec(QStringLiteral("DELETE FROM TEST_XS"));
    db.Exec(QStringLiteral("INSERT INTO TEST_XS (XH, XM) VALUES (?, ?)"), {QStringLiteral("S1"), QStringLiteral("甲")});
    db.Exec(QStringLiteral("INSERT INTO TEST_XS (XH, XM) VALUES (?, ?)"), {QStringLiteral("S2"), QStringLiteral("乙")});

    Pin();
    Login();
    TClientDataSet ds;
    ds.SetData(module->OpenServerProc(QStringLiteral("open_test_rows"), {}, QStringLiteral("2"), QString()));
    ASSERT_EQ(ds.RecordCount(), 2);

    // Another user changes S2 in the meantime.
    db.Exec(QStringLiteral("UPDATE TEST_XS SET XM = ? WHERE XH = ?"), {QStringLiteral("别人改的"), QStringLiteral("S2")});

    // Both rows are changed, though only S2 is stale. S1 is there to show what happens to a good
    // row in the same change set.
    for (const char* xh : {"S1", "S2"}) {
        ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), QString::fromLatin1(xh)));
        ds.Edit();
        ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("新") + QString::fromLatin1(xh));
        ds.Post();
    }
    QList<int> codes;
    module->OnReconcileError = [&](TClientDataSet&, TUpdateKind, int code, const QString&) {
        codes << code;
        // Skipping leaves the rejected change in the log.
        return raSkip;
    };
    EXPECT_THROW(module->SaveClientData(QString::fromLatin1(kTestTable), ds, QStringLiteral("2"), false, QString()),
                 SilentAbort);
    EXPECT_TRUE(codes.contains(1));
    // S1 would have been accepted on its own, but it stays in the log with S2: the set is saved as
    // a whole or not at all.
    EXPECT_EQ(ds.ChangeCount(), 2);
    // The server agrees with the log: S1 still has its first name, so its update was not kept.
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT XM FROM TEST_XS WHERE XH = ?"), {QStringLiteral("S1")}).toString(),
              QStringLiteral("甲"));
}

TEST_F(RmtSvrLoopback, AFileMovesAsChunksOneAndTwoBothWays)
{
    Pin();
    Login();
    // Built on the same context as the gateway it replaces, so the login made just before still
    // holds.
    auto recorder = std::make_unique<ChunkRecorder>(module->MakeRemoteGateway(&m_context));
    // The plain pointer is taken before the move. The module owns the recorder from then on, and
    // the pointer is good while that gateway stays set.
    ChunkRecorder* chunks = recorder.get();
    module->SetGateway(std::move(recorder));

    QByteArray content(131072, Qt::Uninitialized);
    // The pattern repeats after 251 bytes, which does not divide a power of two. Position 0 holds
    // 0 and position 65536 holds 25, so blocks in the wrong order would show.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 251);
    QFile up(Local(QStringLiteral("up.bin")));
    ASSERT_TRUE(up.open(QIODevice::WriteOnly));
    up.write(content);
    // Closing flushes the buffer; the upload opens the file by its name and has to find the full
    // content.
    up.close();

    EXPECT_EQ(module->UploadFile(QStringLiteral("News"), QStringLiteral("loop.bin"), up.fileName(), QStringLiteral("2"),
                                 false, true, QString()),
              0);
    EXPECT_EQ(chunks->Up, (QList<qint64>{1, 2, 3})); // 3 is the empty end mark
    // Looks at the server's own directory, so the upload is checked without relying on the
    // download that follows.
    QFile published(s_server->files().root() + QStringLiteral("/News/loop.bin"));
    EXPECT_EQ(published.size(), 131072);

    // The folder "got" does not exist yet; the download has to create it.
    const QString down = Local(QStringLiteral("got/loop.bin"));
    EXPECT_EQ(module->DownloadFile(QStringLiteral("News"), QStringLiteral("loop.bin"), down, QStringLiteral("2"), false,
                                   false, QString()),
              0);
    EXPECT_EQ(chunks->Down, (QList<qint64>{1, 2, 3}));
    QFile got(down);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), content);

    // The same upload again, now without leave to overwrite. It depends on the file published
    // above.
    EXPECT_EQ(FailureText([&] {
                  module->UploadFile(QStringLiteral("News"), QStringLiteral("loop.bin"), up.fileName(),
                                     QStringLiteral("2"), false, false, QString());
              }),
              QStringLiteral("服务器上已存在相同的文件：News\\loop.bin"));
    EXPECT_TRUE(module->DeleteServerFile(QStringLiteral("News"), QStringLiteral("loop.bin"), QStringLiteral("2"),
                                         QString()));
    // After the delete the server no longer has the file, so the download must fail by name.
    EXPECT_EQ(FailureText([&] {
                  module->DownloadFile(QStringLiteral("News"), QStringLiteral("loop.bin"), Local(QStringLiteral("x")),
                                       QStringLiteral("2"), false, false, QString());
              }),
              QStringLiteral("服务器上找不到文件：News\\loop.bin"));
}

} // namespace rmtsvr_loopback_tests
