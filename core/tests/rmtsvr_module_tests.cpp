// The server data module over a fake gateway: channel rules, failure texts, calls, change sets,
// paging and chunked files.
#include "core/tests/FailureText.h"
#include "core/tests/rmtsvr_fake_gateway.h"

#include "core/StdGlbal.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace rmtsvr_module_tests {

namespace {

using remoting::ChannelError;
using Kind = remoting::ChannelError::Kind;

// The second term keeps 64K blocks apart. Without it the pattern repeats after 256 bytes and all
// such blocks are equal; with it, position 0 holds 0 and position 65536 holds 1. A chunk that is
// repeated or swapped then changes the result.
QByteArray Bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 65536) & 0xff);
    return data;
}

// A file that cannot be opened reads as empty, the same as an empty file. Comparing with content
// that is not empty therefore proves that the file exists as well.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. A failure ends this
// helper only; the calling test goes on, marked as failed.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// An invalid variant gives a packet with the column but no row, which is how the tests produce a
// count query without an answer.
QByteArray CountPacket(const QVariant& count)
{
    TPacketWriter writer({TFieldDef{QStringLiteral("CNT"), ftInteger}});
    if (count.isValid())
        writer.AddRow({count});
    return writer.Packet();
}

// Builds a complete login answer. Its length is LoginResultCount, and positions not set below stay
// empty. The login test finds item 0 in UserId, item 10 in the school's XXDM and item 34 in
// SessionGuid.
QStringList LoginItems()
{
    QStringList items;
    for (int i = 0; i < LoginResultCount; ++i)
        items << QString();
    items[0] = QStringLiteral("U1");
    items[1] = QStringLiteral("张老师");
    items[2] = QStringLiteral("3");
    items[3] = QStringLiteral("3");
    items[5] = QStringLiteral("2023/2024");
    items[6] = QStringLiteral("上");
    items[7] = QStringLiteral("470102");
    items[10] = QStringLiteral("201001");
    // Sent with braces on purpose: the session is expected to hold the text without them.
    items[34] = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    return items;
}

// Records the progress reports of a transfer and can play a user who presses stop.
class CountingProgress : public IProgressSink {
public:
    int StopAt = 0; // step number at which the user presses stop; 0 never
    // The positions in the order they were reported, which shows that no step was skipped or
    // repeated.
    QList<int> Steps;
    int Started = 0, Hidden = 0;
    void Start(int, bool) override { ++Started; }
    bool Step(int position, const QString&) override
    {
        Steps << position;
        // True asks the transfer to stop. With StopAt at 2, step 1 goes on and step 2 stops; later
        // steps would stop too.
        return StopAt != 0 && position >= StopAt;
    }
    void Hide() override { ++Hidden; }
};

// Each test gets a new module over a new fake, a private client directory and empty session
// globals, so the tests do not depend on their order.
class RmtSvrModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldClientDir = qgetenv("TEQA_CLIENT_DIR");
        // Set before the module is built, so the settings it reads and writes belong to this
        // test's directory.
        qputenv("TEQA_CLIENT_DIR", m_dir.path().toUtf8());
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        module = std::make_unique<TRemoteServerDataModule>();
        auto fake = std::make_unique<FakeGateway>();
        // Taken before the move, since the unique pointer is empty afterwards. The module owns the
        // fake, and gw is valid until TearDown resets the module.
        gw = fake.get();
        module->SetGateway(std::move(fake));
    }
    void TearDown() override
    {
        // The module is destroyed before the globals are reset and the old directory setting
        // returns.
        module.reset();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        qputenv("TEQA_CLIENT_DIR", m_oldClientDir);
    }
    // Writes the session by hand instead of logging in, so the call log stays empty and a test
    // sees just the calls it causes.
    void SignedIn()
    {
        SysInfo.UserId = QStringLiteral("U1");
        SysInfo.UserType = QStringLiteral("3");
        SysInfo.SXM = QStringLiteral("470102");
        SysInfo.XN = QStringLiteral("2023/2024");
        SysInfo.XQ = QStringLiteral("上");
        SysInfo.ServerIP = QStringLiteral("10.0.0.1");
    }
    QString Local(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QByteArray m_oldClientDir;
    std::unique_ptr<TRemoteServerDataModule> module;
    FakeGateway* gw = nullptr;
};

} // namespace

// ---------------------------------------------------------------- channel rules

TEST_F(RmtSvrModule, HomeServerAndAddressRules)
{
    const QString badIp = QStringLiteral("服务器IP(abc)地址不正确，请咨询教育局管理员或软件技术支持部门!");
    const QString noAppId = QStringLiteral("应用服务器序号(AppId)设置不能为空，请咨询软件技术支持部门!");
    const QString noAddress = QStringLiteral("服务器IP地址不能为空，请咨询教育局管理员或软件技术支持部门!");
    // Holds plain character pointers, so the texts they point to must live as long as the table.
    struct Case {
        const char* serverIp;
        const char* appId;
        const char* address;
        const char* expected; // "home", "other" or the failure text
    };
    // These strings are named variables because the cases keep their c_str() pointers. Temporaries
    // would be gone before the loop reads them.
    const std::string bad = badIp.toStdString(), app = noAppId.toStdString(), addr = noAddress.toStdString();
    // Home means application id 2 together with an address that is empty or equal to the
    // session's, or no session address yet. The rows also fix the order of the checks: a malformed
    // address is reported before an empty id.
    const Case cases[] = {
        {"", "2", "10.0.0.1", "home"}, // during the login itself
        {"10.0.0.1", "2", "", "home"},
        {"10.0.0.1", "2", "10.0.0.1", "home"},
        {"10.0.0.1", "2", "10.0.0.2", "other"},
        {"10.0.0.1", "3", "10.0.0.1", "other"}, // another application id is always another server
        {"10.0.0.1", "3", "", addr.c_str()},
        {"10.0.0.1", "", "10.0.0.2", app.c_str()},
        {"10.0.0.1", "2", "abc", bad.c_str()},
        {"10.0.0.1", "", "abc", bad.c_str()}, // the address is checked first
        {"10.0.0.1", "2", "10.0.0.256", "服务器IP(10.0.0.256)地址不正确，请咨询教育局管理员或软件技术支持部门!"},
    };
    for (const Case& c : cases) {
        // The session address is part of the case, so it is set anew for each row.
        SysInfo.ServerIP = QString::fromUtf8(c.serverIp);
        QString got;
        // A refusal arrives as an exception. Turning it into its text lets one comparison cover
        // both outcomes.
        try {
            got = module->IsHomeServer(QString::fromUtf8(c.appId), QString::fromUtf8(c.address))
                ? QStringLiteral("home")
                : QStringLiteral("other");
        } catch (const AppError& e) {
            got = e.message();
        }
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.serverIp << " / " << c.appId << " / " << c.address;
    }

    SysInfo.ServerIP.clear();
    // Neither the call nor the session names an address here, and that is an error. Below, a given
    // address is used as it is, and an empty one falls back to the session's.
    EXPECT_EQ(FailureText([&] { module->GetServerAddress(QString()); }), noAddress);
    EXPECT_EQ(module->GetServerAddress(QStringLiteral("10.0.0.9")), QStringLiteral("10.0.0.9"));
    SysInfo.ServerIP = QStringLiteral("10.0.0.1");
    EXPECT_EQ(module->GetServerAddress(QString()), QStringLiteral("10.0.0.1"));
}

TEST_F(RmtSvrModule, SelectChannelTakesRouteAndPortFromSettings)
{
    SysInfo.ServerIP = QStringLiteral("10.0.0.1");
    // Two different ports, so that the port in the target shows which route was taken.
    module->ChannelConfig().DirectPort = 2120;
    module->ChannelConfig().ProxyRoutePort = 2130;

    // An empty address stands for the session's own server, which makes the target home and
    // direct.
    TServerTarget t = module->SelectChannel(QStringLiteral("2"), QString());
    EXPECT_TRUE(t.Home);
    EXPECT_EQ(t.Address, QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(t.UseProxy);
    EXPECT_EQ(t.Port, 2120);

    // The proxy's own port 3128 must not turn up in the target: with the proxy on, the port comes
    // from ProxyRoutePort, here 2130.
    module->SetProxy(true, true, 3128, QStringLiteral("10.9.9.9"), QStringLiteral("u"), QStringLiteral("p"));
    t = module->SelectChannel(QStringLiteral("2"), QStringLiteral("10.0.0.2"));
    EXPECT_FALSE(t.Home);
    EXPECT_TRUE(t.UseProxy);
    EXPECT_EQ(t.Port, 2130);
    EXPECT_EQ(module->ChannelConfig().ProxyHost, QStringLiteral("10.9.9.9"));
    EXPECT_FALSE(module->WaitChannelIdle()); // proxy mode answers at once
}

TEST_F(RmtSvrModule, WaitChannelIdleWaitsForABusyChannel)
{
    SysInfo.ServerIP = QStringLiteral("10.0.0.1");
    // The wait takes no target of its own, so a channel is selected beforehand.
    module->SelectChannel(QStringLiteral("2"), QString());
    gw->BusyPolls = 3;
    EXPECT_TRUE(module->WaitChannelIdle());
    // Three busy answers and the idle one that ends the wait make four polls.
    EXPECT_EQ(gw->BusyAsked, 4);
}

TEST_F(RmtSvrModule, PortsAndPinnedCertificatesComeFromTheSettingsFile)
{
    module->PinCertificate(QStringLiteral("10.0.0.1"), QStringLiteral("AB:CD"));
    {
        // The block matters: the destructor of QSettings writes the values to disk, and that has
        // to happen before the second module reads them.
        QSettings ini(module->CcRegIni.FileName, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Common/ServerPort"), QStringLiteral("2120"));
        ini.setValue(QStringLiteral("Common/HttpServerPort"), QStringLiteral("99999")); // out of range: default
    }
    // Neither the group nor other users may read the settings file, even after it was written
    // again through a separate QSettings.
    EXPECT_EQ(QFile::permissions(module->CcRegIni.FileName) & (QFile::ReadOther | QFile::ReadGroup), 0);
    // A module built now has only the file to go by, so what it knows was really stored.
    TRemoteServerDataModule second;
    // Pinned as "AB:CD" and found as "abcd": fingerprints are kept in lower case without colons,
    // so both spellings compare as equal.
    EXPECT_EQ(second.CertificatePins().fingerprint(QStringLiteral("10.0.0.1")), QStringLiteral("abcd"));
    EXPECT_EQ(second.ChannelConfig().DirectPort, 2120);
    // 99999 is above 65535, the highest port number, so the default applies instead of the stored
    // value.
    EXPECT_EQ(second.ChannelConfig().ProxyRoutePort, 213);
    EXPECT_EQ(second.CcRegIni.ItemByName(QStringLiteral("Path"))->GetStringValue(), AppPath);
}

TEST_F(RmtSvrModule, ShowCodeSettingPerStage)
{
    // The values are given in mixed case and with one that has no meaning here, XH, to cover the
    // fallback.
    module->CcRegIni.ItemByName(QStringLiteral("ShowCode1"))->SetStringValue(QStringLiteral("SFZ"));
    module->CcRegIni.ItemByName(QStringLiteral("ShowCode2"))->SetStringValue(QStringLiteral("xjfh"));
    module->CcRegIni.ItemByName(QStringLiteral("ShowCode3"))->SetStringValue(QStringLiteral("XH"));
    // The first digit of the grade picks the setting: "16" reads ShowCode1, "21" reads ShowCode2
    // and "31" reads ShowCode3. A known value gets the suffix Calc to form the field name; the
    // rest ends at the number within the class.
    struct Case {
        const char* grade;
        const char* caption;
        const char* field;
    } const cases[] = {
        {"", "学籍主号", "SFZCalc"}, // no grade counts as "11"
        {"16", "学籍主号", "SFZCalc"},
        {"21", "学籍辅号", "xjfhCalc"},
        {"31", "班内编号", "BNBHCalc"}, // an unknown value
        {"01", "班内编号", "BNBHCalc"}, // a stage without a key
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a result left over from the case before cannot hide a
        // missing assignment.
        QString caption, field;
        module->GetShowCodeSetting(QString::fromUtf8(c.grade), caption, field);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.grade;
        EXPECT_EQ(field, QString::fromUtf8(c.field)) << c.grade;
    }
}

// ---------------------------------------------------------------- failure texts

TEST(RmtSvrTranslate, FailuresGetTheirFixedTexts)
{
    const QString prefix = QStringLiteral("数据操作失败！详细信息如下:\r\n\r\n");
    // The error class matters for server exceptions only: ServerError and EDatabaseError get the
    // general prefix, while UnknownOperation passes its message through. Busy and HTTP errors also
    // keep their own text, and the remaining kinds have their message replaced.
    struct Case {
        Kind kind;
        const char* message;
        const char* errorClass;
        QString expected;
    } const cases[] = {
        {Kind::ConnectionFailed, "Connection refused", "",
         QStringLiteral("连接失败：请确认学籍服务器是否开机或输入的地址是否正确, \r\n\r\n"
                        "如果您的机器或校园网上安装有防火墙，请检查是否开放了访问8212端口的权限")},
        {Kind::Timeout, "no answer", "", QStringLiteral("操作超时，可能服务器繁忙, 请稍后再试")},
        {Kind::TlsFailure, "handshake", "", QStringLiteral("服务端与客户端的加密算法不一致")},
        {Kind::UnknownCertificate, "not trusted", "", QStringLiteral("服务器的证书未被信任，连接没有建立。")},
        {Kind::CertificateMismatch, "differs", "",
         QStringLiteral("服务器的证书与本机以前信任的证书不一致，未被信任，连接没有建立。\r\n"
                        "如果服务器确实更换了证书，请向教育局管理员核实证书指纹。")},
        {Kind::SessionNotFound, "session not found", "SessionNotFound", QStringLiteral("请先登录服务器")},
        {Kind::ServerException, "学校代码不存在", "ServerError", prefix + QStringLiteral("学校代码不存在")},
        {Kind::ServerException, "boom", "EDatabaseError", prefix + QStringLiteral("boom")},
        {Kind::ServerException, "unknown operation", "UnknownOperation", QStringLiteral("unknown operation")},
        {Kind::Busy, remoting::kChannelBusyText, "", QString::fromLatin1(remoting::kChannelBusyText)},
        {Kind::HttpError, "HTTP 502", "", QStringLiteral("HTTP 502")},
    };
    for (const Case& c : cases) {
        ChannelError in(c.kind, QString::fromUtf8(c.message), QString::fromUtf8(c.errorClass));
        // Address and fingerprint are attached so that the checks below can show they survive the
        // translation.
        in.withAddress(QStringLiteral("10.0.0.1")).withFingerprint(QStringLiteral("ff"));
        // The connection text names the port the call used.
        const ChannelError out = TRemoteServerDataModule::TranslateChannelError(in, 8212);
        EXPECT_EQ(out.message(), c.expected) << c.message;
        // Only the text may change. Callers still decide by kind, for example when a certificate
        // has to be confirmed.
        EXPECT_EQ(out.kind(), c.kind);
        EXPECT_EQ(out.errorClass(), QString::fromUtf8(c.errorClass));
        EXPECT_EQ(out.address(), QStringLiteral("10.0.0.1"));
        EXPECT_EQ(out.fingerprint(), QStringLiteral("ff"));
    }
    // A server other than the record server is named when it cannot be reached.
    const QString upper = TRemoteServerDataModule::TranslateChannelError(ChannelError(Kind::ConnectionFailed, QString()), 212,
                                                                         QStringLiteral("上级服务器"))
                              .message();
    // The third argument takes the place of the usual server name in the sentence; without it, the
    // text names the record server as in the first case above.
    EXPECT_TRUE(upper.startsWith(QStringLiteral("连接失败：请确认上级服务器是否开机"))) << upper.toStdString();
}

TEST_F(RmtSvrModule, CallsFailWithTranslatedTextsAndEmptyAppIdNeverReachesTheServer)
{
    SignedIn();
    // Thrown by the fake at the point where a real channel would report that the server does not
    // know the session.
    gw->Failures.insert(QStringLiteral("ExecMidasProc"), [] {
        throw ChannelError(Kind::SessionNotFound, QStringLiteral("session not found"),
                           QStringLiteral("SessionNotFound"));
    });
    QStringList result;
    EXPECT_EQ(FailureText([&] { module->ExecServerProc(QStringLiteral("pub_x"), {}, QStringLiteral("2"), {}, result); }),
              QStringLiteral("请先登录服务器"));

    // Emptied so that the last check speaks only about the call with the empty application id.
    gw->Calls.clear();
    EXPECT_EQ(FailureText([&] { module->OpenServerProc(QStringLiteral("pub_x"), {}, QString(), {}); }),
              QStringLiteral("应用服务器序号(AppId)设置不能为空，请咨询软件技术支持部门!"));
    // The id is checked before a channel is used, so not even an attempt is logged.
    EXPECT_TRUE(gw->Calls.isEmpty());
}

TEST_F(RmtSvrModule, BusyCursorIsRestoredOnEveryPath)
{
    SignedIn();
    QList<bool> cursor;
    // The handler is told true when the cursor should show and false when it should go.
    module->OnBusyCursor = [&](bool busy) { cursor << busy; };
    gw->OpenAnswer = [](const QString&, const QVariantList&) { return CountPacket(250); };
    // Counting pages runs an open call inside it, and both want the cursor. Only the outermost one
    // may switch it, hence one pair of values and not two.
    module->QueryPageCount(QStringLiteral("XS"), QString(), QStringLiteral("2"), QString(), 100);
    EXPECT_EQ(cursor, (QList<bool>{true, false})); // nested calls show it once

    cursor.clear();
    gw->Failures.insert(QStringLiteral("OpenMidasProc"),
                        [] { throw ChannelError(Kind::Timeout, QStringLiteral("slow")); });
    // The exception leaves through the same cursor handling, so the false still comes after the
    // true.
    EXPECT_THROW(module->OpenServerProc(QStringLiteral("pub_x"), {}, QStringLiteral("2"), {}), AppError);
    EXPECT_EQ(cursor, (QList<bool>{true, false}));
}

// ---------------------------------------------------------------- calls

TEST_F(RmtSvrModule, ForeignServerCallsSignInThereWithAFreshTicketFirst)
{
    SignedIn();
    // Links the address to a county and its display name. The county goes into the ticket request,
    // and the name appears in failure texts.
    module->NoteRemoteCounty(QStringLiteral("10.0.0.7"), QStringLiteral("470103"), QStringLiteral("南湖区"));
    // An index loader names its function (position 5) in the ticket; other calls name none.
    module->OpenServerProc(QStringLiteral("pub_open_data_third"), {355, QStringLiteral("U1"), QStringLiteral("3"),
                                                                   QStringLiteral("470102"), QString(), 1431},
                           QStringLiteral("2"), QStringLiteral("10.0.0.7"));
    // The order is the rule under test: the home server issues the ticket, the foreign one accepts
    // it, and only then does the procedure run there.
    ASSERT_EQ(gw->Operations(), (QStringList{QStringLiteral("IssueDelegationTicket"), QStringLiteral("ServerLoginTicket"),
                                             QStringLiteral("OpenMidasProc")}));
    // The ticket comes from the home server, the one that already knows this user.
    EXPECT_TRUE(gw->Calls[0].Target.Home);
    EXPECT_EQ(gw->Calls[0].Name, QStringLiteral("470103"));
    // Position 5 counts from 0, so the sixth parameter, 1431, is the function named in the ticket.
    EXPECT_EQ(gw->Calls[0].Params, QVariantList{1431});
    EXPECT_FALSE(gw->Calls[1].Target.Home);
    EXPECT_EQ(gw->Calls[1].Target.Address, QStringLiteral("10.0.0.7"));
    // The fake builds its ticket from the county, so this text proves that the ticket from the
    // first call was the one presented in the second.
    EXPECT_EQ(gw->Calls[1].Name, QStringLiteral("ticket-for-470103"));
    EXPECT_FALSE(gw->Calls[2].Target.Home);
    EXPECT_EQ(gw->Calls[2].Target.Address, QStringLiteral("10.0.0.7"));

    gw->Calls.clear();
    QStringList ignored;
    module->ExecServerProc(QStringLiteral("pub_return_sfz_count"), {}, QStringLiteral("2"), QStringLiteral("10.0.0.7"), ignored);
    // The first call is a ticket request again, now for function 0: the session opened for
    // function 1431 did not serve this call.
    EXPECT_EQ(gw->Calls[0].Params, QVariantList{0});

    // File transfers to it go without the sign-in.
    gw->Calls.clear();
    module->DeleteServerFile(QStringLiteral("Docs"), QStringLiteral("a.txt"), QStringLiteral("2"),
                             QStringLiteral("10.0.0.7"));
    // A single entry: neither a ticket nor a login came before the delete.
    EXPECT_EQ(gw->Operations(), QStringList{QStringLiteral("DelServerFile")});

    // A refused ticket, a home server that will not sign and an unknown address all stop the
    // call with the county's name (or the address) and the reason; nothing reaches the procedure.
    const QString prefix = QStringLiteral("无法连接到外地教育局(南湖区)：");
    // Each case makes one step of the sign-in fail and gives the full text the user must see.
    const struct {
        const char* operation;
        std::function<void()> failure;
        QString text;
    } cases[] = {
        {"ServerLoginTicket",
         [] { throw ChannelError(Kind::ServerException, QStringLiteral("委托凭证被拒绝：本服务器不信任县区470102"), QStringLiteral("ServerError")); },
         prefix + QStringLiteral("委托凭证被拒绝：本服务器不信任县区470102")},
        // The server that cannot be reached is named as the one to check.
        {"ServerLoginTicket", [] { throw ChannelError(Kind::ConnectionFailed, QStringLiteral("refused")); },
         prefix
             + TRemoteServerDataModule::TranslateChannelError(ChannelError(Kind::ConnectionFailed, QString()), remoting::kDirectPort,
                                                              QStringLiteral("南湖区"))
                   .message()},
        {"IssueDelegationTicket",
         [] { throw ChannelError(Kind::ServerException, QStringLiteral("您没有使用该功能的权限"), QStringLiteral("ServerError")); },
         prefix + QStringLiteral("您没有使用该功能的权限")},
    };
    // The session kept from the call above has had its time: each case asks for a ticket.
    qint64 now = 0;
    // Each reading of the clock is a whole reuse period later than the one before, so a kept
    // session counts as expired by the next call. Without this a reused session could skip the
    // step that is meant to fail.
    module->SessionClock = [&now] { return now += TRemoteServerDataModule::kForeignSessionReuseMs; };
    for (const auto& c : cases) {
        gw->Calls.clear();
        // The failure of the case before must go, or it would strike first and hide the new one.
        gw->Failures.clear();
        gw->Failures.insert(QLatin1String(c.operation), c.failure);
        EXPECT_EQ(FailureText([&] {
                      module->OpenServerProc(QStringLiteral("pub_x"), {}, QStringLiteral("2"), QStringLiteral("10.0.0.7"));
                  }),
                  c.text)
            << c.operation;
        // A failed sign-in has to end the call before the procedure is asked for.
        EXPECT_FALSE(gw->Operations().contains(QStringLiteral("OpenMidasProc")));
    }
    gw->Failures.clear();
    EXPECT_EQ(FailureText([&] {
                  module->OpenServerProc(QStringLiteral("pub_x"), {}, QStringLiteral("2"), QStringLiteral("10.0.0.8"));
              }),
              QStringLiteral("无法连接到外地教育局(10.0.0.8)：不知道服务器10.0.0.8服务哪个县区"));
}

TEST_F(RmtSvrModule, ExecServerProcWithoutArrayLeavesResultAlone)
{
    SignedIn();
    // A value set in advance makes the difference visible between a result left alone and one that
    // was cleared.
    QStringList result{QStringLiteral("kept")};
    // ExecAnswer is not set yet, so the fake returns nullopt and the caller's list must stay as it
    // was.
    module->ExecServerProc(QStringLiteral("pub_x"), {1}, QStringLiteral("2"), {}, result);
    EXPECT_EQ(result, QStringList{QStringLiteral("kept")});

    // An answer that does exist replaces the list as a whole, including its empty second item.
    gw->ExecAnswer = [](const QString&, const QVariantList&) { return QStringList{QStringLiteral("a"), QString()}; };
    module->ExecServerProc(QStringLiteral("pub_x"), {1}, QStringLiteral("2"), {}, result);
    EXPECT_EQ(result, (QStringList{QStringLiteral("a"), QString()}));
}

TEST_F(RmtSvrModule, QueryPageCountRoundsUpAndRefusesPageSizeBelowOne)
{
    SignedIn();
    // The answer function holds this by reference, so setting it in the loop changes what the next
    // query returns.
    QVariant count;
    gw->OpenAnswer = [&](const QString&, const QVariantList&) { return CountPacket(count); };
    struct Case {
        QVariant count;
        int pageSize;
        int pages;
    } const cases[] = {{250, 100, 3}, {0, 100, 0}, {200, 100, 2}, {1, 100, 1}, {QVariant(), 100, 0}};
    // 250 rows at 100 a page need 3 pages, 200 need exactly 2 and a single row needs 1. Zero rows,
    // and an answer without a row, both give 0 pages.
    for (const Case& c : cases) {
        count = c.count;
        EXPECT_EQ(module->QueryPageCount(QStringLiteral("XS_JBXX"), QStringLiteral("XBM='1'"), QStringLiteral("2"),
                                         QString(), c.pageSize),
                  c.pages)
            << c.count.toInt();
    }
    EXPECT_EQ(gw->Calls.last().Name, QStringLiteral("pub_open_query_page_count"));
    // Table and condition travel as separate parameters; the page size stays with the client,
    // which does the division.
    EXPECT_EQ(gw->Calls.last().Params, (QVariantList{QStringLiteral("XS_JBXX"), QStringLiteral("XBM='1'")}));

    gw->Calls.clear();
    // A page size of 0 would mean dividing by zero. It is refused before a request goes out, as
    // the empty call log shows.
    EXPECT_EQ(FailureText([&] { module->QueryPageCount(QStringLiteral("XS"), {}, QStringLiteral("2"), {}, 0); }),
              QStringLiteral("每页记录数必须大于0!"));
    EXPECT_TRUE(gw->Calls.isEmpty());

    module->OpenQueryPage(QString(), QStringLiteral("XS"), QStringLiteral("1=1"), QStringLiteral("*"),
                          QStringLiteral("GUID_ID"), QStringLiteral("2"), 2, 0, 100);
    EXPECT_EQ(gw->Calls.last().Name, QStringLiteral("pub_open_query_page"));
    // The order on the wire differs from the order of the arguments: the page size of 100 moves
    // ahead of 2 and 0, and the condition goes last. The application id selects the server and is
    // not sent as a parameter.
    EXPECT_EQ(gw->Calls.last().Params, (QVariantList{QStringLiteral("XS"), QStringLiteral("*"), QStringLiteral("GUID_ID"),
                                                     100, 2, 0, QStringLiteral("1=1")}));
}

TEST_F(RmtSvrModule, FixedCallsSendTheSessionValuesAndReadTheirAnswers)
{
    SignedIn();
    // Keyed by procedure and last parameter, as in "pub_return_sys_config:A", so one function can
    // answer several different calls.
    QHash<QString, QStringList> answers;
    // The return type is written out because the two returns have different types, which a lambda
    // cannot deduce. The last parameter is read without a check, so a procedure called in this
    // test has to send at least one.
    gw->ExecAnswer = [&](const QString& proc, const QVariantList& params) -> std::optional<QStringList> {
        const QString key = proc + QLatin1Char(':') + params.last().toString();
        if (!answers.contains(key))
            return std::nullopt;
        return answers.value(key);
    };
    answers.insert(QStringLiteral("pub_return_sys_config:A"), {QStringLiteral("x")});
    answers.insert(QStringLiteral("pub_return_sys_config:B"), {QString()});
    EXPECT_EQ(module->GetSysConfig(QStringLiteral("A"), QStringLiteral("d")), QStringLiteral("x"));
    // The session supplies user type, user id and SXM; only the last item comes from the caller.
    EXPECT_EQ(gw->Calls.last().Params, (QVariantList{1, QStringLiteral("3"), QStringLiteral("U1"),
                                                     QStringLiteral("470102"), QStringLiteral("A")}));
    // B is answered with an empty text and C with no array; in both cases the default is used.
    EXPECT_EQ(module->GetSysConfig(QStringLiteral("B"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(module->GetSysConfig(QStringLiteral("C"), QStringLiteral("d")), QStringLiteral("d"));
    // The list form takes no defaults, so B and C come back empty while the positions still match
    // the keys.
    EXPECT_EQ(module->GetSysConfigs({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
              (QStringList{QStringLiteral("x"), QString(), QString()}));

    gw->Calls.clear();
    module->SaveSysConfigs({QStringLiteral("K1"), QStringLiteral("K2")}, {QStringLiteral("v1"), QStringLiteral("v2")});
    // One call for each pair, with key and value matched by position.
    ASSERT_EQ(gw->Calls.size(), 2);
    EXPECT_EQ(gw->Calls[1].Name, QStringLiteral("pub_save_sys_Config"));
    EXPECT_EQ(gw->Calls[1].Params, (QVariantList{QStringLiteral("K2"), QStringLiteral("v2")}));

    answers.insert(QStringLiteral("pub_return_max_stu:45"), {QStringLiteral("50"), QStringLiteral("班级人数已满")});
    // Starts at a value the answer does not contain, so an output that was not written would show.
    int maxCount = -1;
    QString message;
    module->CheckMaxStudents(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("BJ1"), 45, maxCount, message);
    EXPECT_EQ(maxCount, 50);
    EXPECT_EQ(message, QStringLiteral("班级人数已满"));
    // School year and term are not arguments of the method; they are filled in from the session.
    EXPECT_EQ(gw->Calls.last().Params, (QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2023/2024"),
                                                     QStringLiteral("上"), QStringLiteral("BJ1"), 45}));

    answers.insert(QStringLiteral("pub_return_sfz_count:110101200001011234"), {QStringLiteral("张三"), QStringLiteral("x")});
    QString text;
    // The answer's second item, "x", is not a number, and the count comes out as 0 instead of
    // raising an error. The first item is the text.
    EXPECT_EQ(module->GetSfzCount(QStringLiteral("S1"), QStringLiteral("110101200001011234"), text), 0);
    EXPECT_EQ(text, QStringLiteral("张三"));

    // The check goes to a foreign server, which needs a known county before it can sign in there.
    module->NoteRemoteCounty(QStringLiteral("10.0.0.7"), QStringLiteral("470103"), QStringLiteral("南湖区"));
    module->CheckRemoteSxm(QStringLiteral("470103"), QStringLiteral("2"), QStringLiteral("2023/2024"),
                           QStringLiteral("上"), QStringLiteral("10.0.0.7"));
    // The last call is looked at because the ticket and the login are logged before the procedure.
    EXPECT_EQ(gw->Calls.last().Name, QStringLiteral("pub_return_check_sxm"));
    EXPECT_EQ(gw->Calls.last().Target.Address, QStringLiteral("10.0.0.7"));
}

TEST_F(RmtSvrModule, OpenSchoolInfoReadsStringsAndYesFlags)
{
    SignedIn();
    QList<TFieldDef> fields;
    const char* names[] = {"YJNZM", "XXLXM", "SFFSB", "SFYEB", "SFXQB", "SFXXB", "SFCZB", "SFGZB", "SFZCB",
                           "SFZGB", "SFMRB", "SFLYB", "SFRZB", "SFMK", "SFZHGZ", "SFZXXX", "QTDM"};
    // The columns are created in the order of the names, and the row below gives its values by
    // position, so the two lists must be changed together.
    for (const char* n : names)
        fields.append(TFieldDef{QString::fromLatin1(n), ftString, 20});
    TPacketWriter writer(fields);
    // Mixes yes, no, "1", an empty text and null values, to show that a flag comes out true for
    // "是" alone.
    writer.AddRow({QStringLiteral("9"), QStringLiteral("81"), QStringLiteral("是"), QStringLiteral("否"),
                   QStringLiteral("1"), QString(), QStringLiteral("是"), {}, {}, {}, {}, {}, {},
                   QStringLiteral("是"), {}, {}, QStringLiteral("Q")});
    // Packed once and captured, so the answer does not depend on the writer.
    const QByteArray packet = writer.Packet();
    gw->OpenAnswer = [&](const QString&, const QVariantList&) { return packet; };

    const TSchoolInfoResult r = module->OpenSchoolInfo(QStringLiteral("201001"));
    EXPECT_EQ(gw->Calls.last().Name, QStringLiteral("pub_open_xx_xx"));
    EXPECT_EQ(r.YJNZM, QStringLiteral("9"));
    // Derived from the second column, whose value is 81.
    EXPECT_TRUE(r.IsType81);
    EXPECT_TRUE(r.SFFSB);
    EXPECT_FALSE(r.SFYEB);
    EXPECT_FALSE(r.SFXQB); // only "是" counts
    EXPECT_TRUE(r.SFCZB);
    EXPECT_TRUE(r.SFMK);
    EXPECT_EQ(r.QTDM, QStringLiteral("Q"));
}

TEST_F(RmtSvrModule, ServerLoginFillsTheSessionOnlyFromACompleteAnswer)
{
    gw->LoginAnswer = LoginItems();
    module->ServerLogin(QStringLiteral("zhang"), QStringLiteral("d1"), 212, QStringLiteral("10.0.0.1"));
    // Before the login the session address is empty, and that is the state in which the address
    // given counts as home.
    EXPECT_TRUE(gw->Calls[0].Target.Home); // nobody signed in yet: the login address is home
    EXPECT_EQ(SysInfo.UserId, QStringLiteral("U1"));
    EXPECT_EQ(SysInfo.LoginName, QStringLiteral("zhang"));
    EXPECT_EQ(SysInfo.ServerIP, QStringLiteral("10.0.0.1"));
    // The answer carries the identifier in braces; the session keeps the 36 characters between
    // them.
    EXPECT_EQ(SysInfo.SessionGuid, QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_TRUE(SysInfo.IsSchoolUser);
    EXPECT_EQ(SchoolInfo.XXDM, QStringLiteral("201001"));

    SysInfo = TSysInfo();
    // One item short of a complete answer, although the items that are left are valid.
    gw->LoginAnswer.removeLast();
    EXPECT_THROW(module->ServerLogin(QStringLiteral("zhang"), QStringLiteral("d1"), 212, QStringLiteral("10.0.0.1")),
                 AppError);
    // Nothing of the short answer is taken over, not even the user id, which was present at
    // position 0. The length has to be checked before the first assignment.
    EXPECT_TRUE(SysInfo.UserId.isEmpty());
    EXPECT_TRUE(SysInfo.ServerIP.isEmpty());

    // Logout at the end of the run only when signed in.
    gw->Calls.clear();
    module->DataModuleDestroy();
    EXPECT_TRUE(gw->Calls.isEmpty());
    SignedIn();
    // The logout is made to fail after it is logged, so the log can prove the attempt while the
    // error itself must not come out of DataModuleDestroy.
    gw->Failures.insert(QStringLiteral("ServerLogOut"),
                        [] { throw ChannelError(Kind::ConnectionFailed, QStringLiteral("gone")); });
    module->DataModuleDestroy(); // failures are ignored
    EXPECT_EQ(gw->Operations(), QStringList{QStringLiteral("ServerLogOut")});
}

// ---------------------------------------------------------------- change sets

namespace {

// Two students, saved; the tests change them and send the log.
void TwoStudents(TClientDataSet& ds)
{
    // The fields are defined before CreateDataSet, which builds the empty data set from them.
    ds.FieldDefs().Add(QStringLiteral("XH"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("XM"), ftString, 20);
    ds.CreateDataSet();
    for (const char* xh : {"1", "2"}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("XH"))->SetAsString(QString::fromLatin1(xh));
        ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("学生") + QString::fromLatin1(xh));
        ds.Post();
    }
    // Without this the two new rows would count as inserts. After it the change log is empty, and
    // only what a test does itself is sent.
    ds.MergeChangeLog();
}

// Applies the rows whose change id is in applied; rejects the others with code 1.
QByteArray Answer(const QByteArray& delta, const QList<int>& appliedRows)
{
    // The list appliedRows holds positions in this packet, counted from 0, not change ids. With
    // {0} and two rows, the first is accepted and the second gets code 1.
    const TDeltaPacket packet = DecodeDelta(delta);
    TApplyAnswer answer;
    for (int i = 0; i < packet.Rows.size(); ++i) {
        TRowOutcome row;
        // The id is copied back because it tells the client which logged change an outcome belongs
        // to.
        row.ChangeId = packet.Rows[i].ChangeId;
        row.Applied = appliedRows.contains(i);
        if (!row.Applied) {
            row.ErrorCode = 1;
            row.Message = QStringLiteral("记录没有找到或被其它用户更改了.");
        }
        answer.Rows.append(row);
    }
    return EncodeApplyAnswer(answer);
}

} // namespace

TEST_F(RmtSvrModule, SaveWithoutChangesSendsNothing)
{
    SignedIn();
    TClientDataSet ds;
    TwoStudents(ds);
    // Both ways of saving are tried. Since SaveAnswer is not set, a save that did go out would
    // fail loudly.
    module->SaveClientData(QStringLiteral("XS_JBXX"), ds, QStringLiteral("2"), false, QString());
    module->SaveClientDataV(QStringLiteral("XS_JBXX"), ds, QStringLiteral("2"), false, QString());
    EXPECT_TRUE(gw->Calls.isEmpty());
}

TEST_F(RmtSvrModule, SaveMergesOnlyAppliedRowsAndAbortsSilentlyOverRejectedOnes)
{
    SignedIn();
    TClientDataSet ds;
    TwoStudents(ds);
    // A pending edit is posted by the save itself.
    ds.First();
    // The first edit is posted here, while the second one below is left open on purpose.
    ds.Edit();
    ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("改一"));
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("改二"));

    QList<int> applied{0};
    // The list of accepted positions is held by reference, so the second save can use the same
    // function with a new list.
    gw->SaveAnswer = [&](const QString&, const QByteArray& delta) { return Answer(delta, applied); };
    QList<int> codes;
    module->OnReconcileError = [&](TClientDataSet&, TUpdateKind kind, int code, const QString&) {
        EXPECT_EQ(kind, ukModify);
        codes << code;
        // Skip keeps the change in the log, so the user can correct it and save again.
        return raSkip;
    };
    // The user has already been told about the rejected row through the handler, so the save ends
    // with the exception that shows no further message.
    EXPECT_THROW(module->SaveClientData(QStringLiteral("XS_JBXX"), ds, QStringLiteral("2"), true, QString()),
                 SilentAbort);
    EXPECT_EQ(gw->Calls.last().Name, QStringLiteral("XS_JBXX"));
    // The fourth argument of the save reaches the gateway as refreshId.
    EXPECT_EQ(gw->Calls.last().Params, QVariantList{true});
    // Only the row that was still open for editing is rejected; that it was judged at all shows
    // that the save posted it first.
    EXPECT_EQ(codes, QList<int>{1});
    EXPECT_EQ(ds.ChangeCount(), 1); // the rejected row stays modified

    // Saving again sends the remaining row only; all applied ends the save normally.
    applied = {0};
    // Position 0 now means the remaining student, who was at position 1 in the first packet,
    // because the accepted row is no longer in the log.
    codes.clear();
    module->SaveClientDataV(QStringLiteral("XS_JBXX"), ds, QStringLiteral("2"), false, QString());
    EXPECT_EQ(gw->Calls.last().Operation, QStringLiteral("SaveMidasDataV"));
    // Decodes what was really sent: one row, so the accepted change did not travel twice.
    EXPECT_EQ(DecodeDelta(gw->Calls.last().Data).Rows.size(), 1);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST_F(RmtSvrModule, RejectedRowsAreSkippedWithoutAReconcileHandler)
{
    SignedIn();
    TClientDataSet ds;
    TwoStudents(ds);
    ds.First();
    // A deletion this time, so the rule is also covered for a row that is no longer visible in the
    // data set.
    ds.Delete();
    // An empty list of positions rejects what arrives.
    gw->SaveAnswer = [&](const QString&, const QByteArray& delta) { return Answer(delta, {}); };
    EXPECT_THROW(module->SaveClientData(QStringLiteral("XS_JBXX"), ds, QStringLiteral("2"), false, QString()),
                 SilentAbort);
    // The deletion is still in the log, neither merged nor dropped, although no handler was there
    // to choose.
    EXPECT_EQ(ds.ChangeCount(), 1);
}

// ---------------------------------------------------------------- files

TEST(RmtSvrSlice, ChunksOfAnInMemoryFile)
{
    // Two full chunks and a short one of 10 bytes, so that a partial last chunk is covered.
    const QByteArray file = Bytes(2 * FileChunkSize + 10);
    // Chunk n starts at (n - 1) * FileChunkSize: chunk 3 starts after two full chunks and has the
    // last 10 bytes. Numbers below 1 or past the end give an empty chunk.
    struct Case {
        qint64 n;
        qint64 offset;
        int size;
    } const cases[] = {{0, 0, 0}, {1, 0, FileChunkSize}, {2, FileChunkSize, FileChunkSize},
                       {3, 2 * FileChunkSize, 10}, {4, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        const QByteArray chunk = TRemoteServerDataModule::SliceChunk(file, c.n);
        EXPECT_EQ(chunk, c.size ? file.mid(c.offset, c.size) : QByteArray()) << c.n;
    }
    // An empty file has no first chunk either; its content is the end mark alone.
    EXPECT_TRUE(TRemoteServerDataModule::SliceChunk(QByteArray(), 1).isEmpty());
}

TEST_F(RmtSvrModule, FileMovesAsChunksOneAndTwoBothWays)
{
    SignedIn();
    const QByteArray content = Bytes(131072);
    WriteFile(Local(QStringLiteral("up.bin")), content);
    CountingProgress progress;
    // The module reports to this object through a pointer, so the object has to outlive the
    // transfers that use it.
    module->SetProgress(&progress);

    // A full path is passed as the server's file name, to show that its folders are cut off.
    // Overwriting is not allowed, and that does no harm because the file area is still empty.
    EXPECT_EQ(module->UploadFile(QStringLiteral("News"), QStringLiteral("C:\\x\\a.bin"), Local(QStringLiteral("up.bin")),
                                 QStringLiteral("2"), true, false, QString()),
              0);
    QList<qint64> sequences;
    for (const FakeCall& c : gw->Calls)
        sequences << c.Sequence;
    // Two chunks with data and the empty third one that makes the server publish the file.
    EXPECT_EQ(sequences, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(gw->Calls[0].Name, QStringLiteral("a.bin")); // only the name part travels
    EXPECT_EQ(gw->Calls[0].Data.size(), FileChunkSize);
    EXPECT_TRUE(gw->Calls[2].Data.isEmpty()); // the end mark
    EXPECT_EQ(gw->Files.value(QStringLiteral("News|a.bin")), content);
    // Only chunks with content are reported as progress; the end mark is not a step.
    EXPECT_EQ(progress.Steps, (QList<int>{1, 2}));
    // The display is closed once, after the transfer.
    EXPECT_EQ(progress.Hidden, 1);

    gw->Calls.clear();
    progress.Steps.clear();
    // These folders do not exist yet, so the download has to create them before it can write.
    const QString target = Local(QStringLiteral("sub/dir/down.bin"));
    EXPECT_EQ(module->DownloadFile(QStringLiteral("News"), QStringLiteral("a.bin"), target, QStringLiteral("2"), true,
                                   false, QString()),
              0);
    sequences.clear();
    for (const FakeCall& c : gw->Calls)
        sequences << c.Sequence;
    // The third request gets an empty chunk, which tells the client that nothing follows.
    EXPECT_EQ(sequences, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(progress.Steps, (QList<int>{1, 2}));
}

TEST_F(RmtSvrModule, UploadFailures)
{
    SignedIn();
    WriteFile(Local(QStringLiteral("a.bin")), Bytes(10));
    // Put there directly, as if another upload had published it before.
    gw->Files.insert(QStringLiteral("News|a.bin"), QByteArray("old"));
    EXPECT_EQ(FailureText([&] {
                  module->UploadFile(QStringLiteral("News"), QStringLiteral("a.bin"), Local(QStringLiteral("a.bin")),
                                     QStringLiteral("2"), false, false, QString());
              }),
              QStringLiteral("服务器上已存在相同的文件：News\\a.bin"));
    // The refusal comes at the first chunk, so the older content is untouched.
    EXPECT_EQ(gw->Files.value(QStringLiteral("News|a.bin")), QByteArray("old"));

    // The path is kept in a variable because the failure text has to end with exactly this path.
    const QString missing = Local(QStringLiteral("none.bin"));
    EXPECT_EQ(FailureText([&] {
                  module->UploadFile(QStringLiteral("News"), QStringLiteral("n.bin"), missing, QStringLiteral("2"),
                                     false, true, QString());
              }),
              QStringLiteral("找不到要上传的文件: ") + missing);

    // Stopped by the user: nothing is published.
    WriteFile(Local(QStringLiteral("big.bin")), Bytes(3 * FileChunkSize));
    CountingProgress progress;
    // With three chunks in the file, stopping at step 2 falls in the middle: some data has already
    // been sent, but the end mark has not.
    progress.StopAt = 2;
    module->SetProgress(&progress);
    EXPECT_EQ(FailureText([&] {
                  module->UploadFile(QStringLiteral("News"), QStringLiteral("big.bin"), Local(QStringLiteral("big.bin")),
                                     QStringLiteral("2"), true, true, QString());
              }),
              QStringLiteral("文件上传已终止!"));
    // The chunks sent so far stay in the pending area, because only the empty chunk publishes
    // them.
    EXPECT_FALSE(gw->Files.contains(QStringLiteral("News|big.bin")));
    // The display is also closed when the transfer ends with an exception.
    EXPECT_EQ(progress.Hidden, 1);
}

TEST_F(RmtSvrModule, DownloadNeverKeepsAnIncompleteFile)
{
    SignedIn();
    gw->Files.insert(QStringLiteral("Docs|f.bin"), Bytes(131072));
    const QString target = Local(QStringLiteral("f.bin"));

    // Stopped by the user.
    CountingProgress progress;
    // Stops at the first report, after one chunk has arrived.
    progress.StopAt = 1;
    module->SetProgress(&progress);
    // A stopped download returns 1, while a stopped upload raises its text as an exception.
    EXPECT_EQ(module->DownloadFile(QStringLiteral("Docs"), QStringLiteral("f.bin"), target, QStringLiteral("2"), true,
                                   false, QString()),
              1);
    // Part of the content had already arrived, but no file may appear under the final name.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(progress.Hidden, 1);
    // Takes the sink that asks to stop out of the steps that follow.
    module->SetProgress(nullptr);

    // A total that differs from what arrives; an older local file is not passed off as the download.
    WriteFile(target, QByteArray("older"));
    // One total is a byte more than the 131072 that arrive, the other is smaller. A file that is
    // too long for its total is as wrong as one that is too short.
    for (qint64 total : {qint64(131073), qint64(100000)}) {
        gw->AnnouncedTotal = total;
        // Overwriting is allowed here, so the older file survives because of the failed check and
        // not because it was protected.
        EXPECT_EQ(FailureText([&] {
                      module->DownloadFile(QStringLiteral("Docs"), QStringLiteral("f.bin"), target, QStringLiteral("2"),
                                           false, true, QString());
                  }),
                  QStringLiteral("文件下载失败"))
            << total;
        EXPECT_EQ(ReadFile(target), QByteArray("older"));
    }

    // A later chunk that fails.
    gw->AnnouncedTotal = -1;
    // Chunk 1 still arrives, so the failure hits a download that has already received data.
    gw->FailingChunk = 2;
    // The fake returns 1 here just as for a missing file. Since it comes at chunk 2, the text
    // speaks of a failed download and not of a file that cannot be found.
    EXPECT_EQ(FailureText([&] {
                  module->DownloadFile(QStringLiteral("Docs"), QStringLiteral("f.bin"), target, QStringLiteral("2"),
                                       false, true, QString());
              }),
              QStringLiteral("文件下载失败"));
    // The data from chunk 1 must not have reached the older file.
    EXPECT_EQ(ReadFile(target), QByteArray("older"));

    // Not there on the server; an existing local file without Overwrite fails before any request.
    EXPECT_EQ(FailureText([&] {
                  module->DownloadFile(QStringLiteral("Docs\\"), QStringLiteral("x\\none.bin"), Local("n.bin"),
                                       QStringLiteral("2"), false, false, QString());
              }),
              QStringLiteral("服务器上找不到文件：Docs\\none.bin"));
    // Cleared so that the last check covers only the refused call.
    gw->Calls.clear();
    // The file exists on the server, so only the local copy can be the reason. It is tested first,
    // which saves a transfer that could not be stored.
    EXPECT_EQ(FailureText([&] {
                  module->DownloadFile(QStringLiteral("Docs"), QStringLiteral("f.bin"), target, QStringLiteral("2"),
                                       false, false, QString());
              }),
              QStringLiteral("本地文件已存在: ") + target);
    EXPECT_TRUE(gw->Calls.isEmpty());
}

} // namespace rmtsvr_module_tests
