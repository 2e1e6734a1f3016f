// The server data module between two county servers in this process, 470102 on 127.0.0.1 and
// 470103 on 127.0.0.2 (one port, as the client reaches every county's server on its own): a call
// with the neighbour's address gets a ticket at home and signs in there first (and keeps that session
// for the calls of the same function for a while), the certificate question is asked for the other
// server too, and a refused or unreachable server stops the call with the county's name.
#include "core/tests/FailureText.h"
#include "core/RmtSvrDm.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remoting/SessionStore.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/host/DelegationTicket.h"
#include "server/host/FileArea.h"
#include "server/host/ServerRuntime.h"
#include "server/rights/Rights.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

// Its own namespace: the test files of a binary are compiled together.
namespace rmtsvr_counties_tests {

namespace {

using namespace server;

const QString kPassword = QStringLiteral("Counties-Pass-3");
const QString kHomeAddress = QStringLiteral("127.0.0.1");
const QString kOtherAddress = QStringLiteral("127.0.0.2");

ServerRuntime* StartCounty(const QTemporaryDir& dir, const char* county, const QString& address, int port)
{
    auto* runtime = new ServerRuntime(
        demoCountyOptions(dir.filePath(QLatin1String(county)), QLatin1String(county), address, port, kPassword),
        [](const QString&) {});
    runtime->start();
    return runtime;
}

class RmtSvrCounties : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_home = StartCounty(*s_dir, demo::kCounty, kHomeAddress, 0);
        s_other = StartCounty(*s_dir, demo::kNeighbourCounty, kOtherAddress, s_home->port());
        TrustCounty(s_other->db(), QLatin1String(demo::kCounty), s_home->ticketKey());
    }
    static void TearDownTestSuite()
    {
        delete s_other;
        delete s_home;
        delete s_dir;
    }

    void SetUp() override
    {
        m_oldClientDir = qgetenv("TEQA_CLIENT_DIR");
        qputenv("TEQA_CLIENT_DIR", m_clientDir.path().toUtf8());
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        module = std::make_unique<TRemoteServerDataModule>();
        module->ChannelConfig().DirectPort = s_home->port();
        module->ChannelConfig().TimeoutMs = 30000;
        module->SetGateway(module->MakeRemoteGateway(&m_context));
        module->OnConfirmCertificate = [this](const QString& address, const QString& fingerprint) {
            asked << address;
            return fingerprint == (address == kHomeAddress ? s_home : s_other)->fingerprint();
        };
        const QString name = QLatin1String(demo::kBureauUser);
        module->ServerLogin(name, LoginDigest(name, kPassword), int(s_home->port()), kHomeAddress);
        SessionContext user;
        user.UserId = SysInfo.UserId;
        user.UserKind = SysInfo.UserType;
        user.SXM = SysInfo.SXM;
        user.XXDM = QStringLiteral("999990");
        const QSet<int> held = rights::EffectiveFunctions(s_home->db(), user);
        function = *std::min_element(held.begin(), held.end());
        module->NoteRemoteCounty(kOtherAddress, QLatin1String(demo::kNeighbourCounty), QStringLiteral("南湖区"));
    }
    void TearDown() override
    {
        module.reset();
        SysInfo = TSysInfo();
        qputenv("TEQA_CLIENT_DIR", m_oldClientDir);
    }

    // The neighbour's primary schools as the navigator asks for them (kind 355 at level 2).
    QStringList OtherSchools(const QString& address = kOtherAddress)
    {
        const QVariantList params{355, SysInfo.UserId, SysInfo.UserType, SysInfo.SXM, QStringLiteral("999990"), function,
                                  SysInfo.XN, SysInfo.XQ, QLatin1String(demo::kNeighbourCounty),
                                  QLatin1String(demo::kNeighbourCounty), QString()};
        TClientDataSet ds;
        ds.SetData(module->OpenServerProc(QStringLiteral("pub_open_data_third"), params, SysInfo.AppId, address));
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names.append(ds.Fields(1)->AsString());
        return names;
    }
    // The tickets the neighbour accepted (each spends its nonce) and the sign-ins it logged since
    // the test began (the suite's servers count on across tests).
    std::pair<int, int> OtherSignIns()
    {
        Store& db = s_other->db();
        const std::pair<int, int> total{
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_TICKET_NONCE")).toInt(),
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE EVENTSM = ?"), {QString::fromUtf8(rights::kEventLogin)})
                .toInt()};
        if (!m_signInBase)
            m_signInBase = total;
        return {total.first - m_signInBase->first, total.second - m_signInBase->second};
    }
    // The clock that ages the session at the neighbour, in the test's hands.
    qint64& Clock()
    {
        module->SessionClock = [this] { return m_now; };
        return m_now;
    }
    // The signed-in user's groups and own grants at home, gone until the returned guard ends.
    std::shared_ptr<void> TakeAwayRightsAtHome()
    {
        Store& db = s_home->db();
        const QString user = SysInfo.UserId;
        db.Exec(QStringLiteral("CREATE TABLE HELD_GROUP_USER AS SELECT * FROM SYS_GROUP_USER WHERE USER_ID = ?"), {user});
        db.Exec(QStringLiteral("CREATE TABLE HELD_RIGHT_FUNC AS SELECT * FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {user});
        db.Exec(QStringLiteral("DELETE FROM SYS_GROUP_USER WHERE USER_ID = ?"), {user});
        db.Exec(QStringLiteral("DELETE FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {user});
        return std::shared_ptr<void>(nullptr, [&db](void*) {
            db.Exec(QStringLiteral("INSERT INTO SYS_GROUP_USER SELECT * FROM HELD_GROUP_USER"));
            db.Exec(QStringLiteral("INSERT INTO SYS_RIGHT_FUNC SELECT * FROM HELD_RIGHT_FUNC"));
            db.Exec(QStringLiteral("DROP TABLE HELD_GROUP_USER"));
            db.Exec(QStringLiteral("DROP TABLE HELD_RIGHT_FUNC"));
        });
    }

    static QTemporaryDir* s_dir;
    static ServerRuntime* s_home;
    static ServerRuntime* s_other;
    QTemporaryDir m_clientDir;
    QByteArray m_oldClientDir;
    remoting::ClientContext m_context;
    std::unique_ptr<TRemoteServerDataModule> module;
    QStringList asked;
    int function = 0;
    qint64 m_now = 1000000;
    std::optional<std::pair<int, int>> m_signInBase;
};

QTemporaryDir* RmtSvrCounties::s_dir = nullptr;
ServerRuntime* RmtSvrCounties::s_home = nullptr;
ServerRuntime* RmtSvrCounties::s_other = nullptr;

} // namespace

TEST_F(RmtSvrCounties, TheNeighboursSchoolsComeThroughATicketAfterItsCertificateQuestion)
{
    EXPECT_TRUE(SysInfo.RemoteUser.isEmpty() && SysInfo.RemotePass.isEmpty()) << "no shared account";
    EXPECT_EQ(OtherSchools(), QStringList{QString::fromUtf8(demo::kNeighbourSchool1Name)});
    EXPECT_EQ(asked, (QStringList{kHomeAddress, kOtherAddress}));
    module->CheckRemoteSxm(QLatin1String(demo::kNeighbourCounty), SysInfo.AppId, SysInfo.XN, SysInfo.XQ, kOtherAddress);
    // The home session stays beside the one at the neighbour.
    EXPECT_EQ(OtherSchools().size(), 1);
    EXPECT_EQ(module->GetSysConfig(QStringLiteral("DQXN"), QString()), QString::fromUtf8(demo::kSchoolYear));
}

// Each demo county's server offers its own upgrade, and its notes name the county it serves.
TEST_F(RmtSvrCounties, EachDemoCountysUpgradeNamesItsOwnCounty)
{
    ASSERT_EQ(OtherSchools().size(), 1); // signed in at both: their demo files are written
    for (const auto& [server, county] : {std::pair{s_home, "示范县"}, {s_other, "南湖区"}}) {
        QFile manifest(server->files().root() + QStringLiteral("/upgrade.json"));
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly)) << county;
        const QString notes = QJsonDocument::fromJson(manifest.readAll()).object().value(QStringLiteral("2")).toObject()
                                  .value(QStringLiteral("notes")).toString();
        EXPECT_TRUE(notes.startsWith(QString::fromUtf8(county) + QStringLiteral("的升级"))) << notes.toStdString();
    }
}

TEST_F(RmtSvrCounties, ARefusedOrUnreachableServerStopsTheCallWithTheCountysName)
{
    DistrustCounty(s_other->db(), QLatin1String(demo::kCounty));
    const QString refused = FailureText([&] { OtherSchools(); });
    TrustCounty(s_other->db(), QLatin1String(demo::kCounty), s_home->ticketKey());
    EXPECT_EQ(refused, QStringLiteral("无法连接到外地教育局(南湖区)：委托凭证被拒绝：本服务器不信任县区470102"));

    module->NoteRemoteCounty(QStringLiteral("127.0.0.3"), QStringLiteral("470104"), QStringLiteral("北山区"));
    // The server that is down is named, not the user's own record server.
    EXPECT_TRUE(FailureText([&] { OtherSchools(QStringLiteral("127.0.0.3")); })
                    .startsWith(QStringLiteral("无法连接到外地教育局(北山区)：连接失败：请确认北山区的服务器是否开机")));
    // A declined certificate of the other server is a refusal too, never a silent success.
    module->OnConfirmCertificate = [](const QString& address, const QString&) { return address == kHomeAddress; };
    module->CertificatePins().unpin(kOtherAddress);
    EXPECT_EQ(FailureText([&] { OtherSchools(); }),
              QStringLiteral("无法连接到外地教育局(南湖区)：服务器的证书未被信任，连接没有建立。"));
}

// A query page's calls name no function: the page's scope gives its function to the ticket, and
// without it the other server refuses the query.
TEST_F(RmtSvrCounties, AQueryOfTheNeighbourCarriesThePagesFunctionInItsTicket)
{
    const QString admin = QLatin1String(demo::kBureauAdmin);
    module->ServerLogin(admin, LoginDigest(admin, kPassword), int(s_home->port()), kHomeAddress);
    const auto count = [&] {
        return module->QueryPageCount(QStringLiteral("VQ_XS_JBXX"), QString(), SysInfo.AppId, kOtherAddress, 100);
    };
    EXPECT_TRUE(FailureText(count).endsWith(QString::fromUtf8(rights::kNoFunctionRight)));
    {
        const TRemoteServerDataModule::TFunctionScope scope(*module, 610);
        EXPECT_EQ(count(), (demo::kNeighbourStudentCount + 99) / 100);
    }
    EXPECT_FALSE(FailureText(count).isEmpty()) << "the scope ended";
}

// A run of calls to the neighbour costs one ticket and one sign-in there, not one a call; a call
// for another function, a new home session or the end of the reuse window gets a fresh one.
TEST_F(RmtSvrCounties, OneTicketServesTheCallsOfOneFunctionForAWhile)
{
    qint64& now = Clock();
    OtherSignIns();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(OtherSchools().size(), 1);
    EXPECT_EQ(OtherSignIns(), std::make_pair(1, 1)) << "five calls of one function";

    module->CheckRemoteSxm(QLatin1String(demo::kNeighbourCounty), SysInfo.AppId, SysInfo.XN, SysInfo.XQ, kOtherAddress);
    EXPECT_EQ(OtherSignIns(), std::make_pair(2, 2)) << "a call that serves no function";
    OtherSchools();
    EXPECT_EQ(OtherSignIns(), std::make_pair(3, 3)) << "the address keeps one session: the last function's";

    now += TRemoteServerDataModule::kForeignSessionReuseMs - 1;
    OtherSchools();
    EXPECT_EQ(OtherSignIns(), std::make_pair(3, 3)) << "inside the window";
    now += 1;
    OtherSchools();
    EXPECT_EQ(OtherSignIns(), std::make_pair(4, 4)) << "the window ran out";

    const QString name = QLatin1String(demo::kBureauUser);
    module->ServerLogin(name, LoginDigest(name, kPassword), int(s_home->port()), kHomeAddress);
    OtherSchools();
    EXPECT_EQ(OtherSignIns(), std::make_pair(5, 5)) << "a new home session";
}

// The neighbour forgot the session (it restarted or let it expire): the call signs in there once
// more and goes through; when that sign-in is refused, the refusal names the county.
TEST_F(RmtSvrCounties, ASessionTheNeighbourForgotIsSignedInToAgainOnce)
{
    OtherSignIns();
    OtherSchools();
    ASSERT_TRUE(s_other->sessions().remove(m_context.sessionToken(kOtherAddress)));
    EXPECT_EQ(OtherSchools(), QStringList{QString::fromUtf8(demo::kNeighbourSchool1Name)});
    EXPECT_EQ(OtherSignIns(), std::make_pair(2, 2));

    ASSERT_TRUE(s_other->sessions().remove(m_context.sessionToken(kOtherAddress)));
    DistrustCounty(s_other->db(), QLatin1String(demo::kCounty));
    const QString refused = FailureText([&] { OtherSchools(); });
    TrustCounty(s_other->db(), QLatin1String(demo::kCounty), s_home->ticketKey());
    EXPECT_EQ(refused, QStringLiteral("无法连接到外地教育局(南湖区)：委托凭证被拒绝：本服务器不信任县区470102"));
}

// Two calls to the two servers at once: the neighbour's goes out while home's answer is awaited
// once a session there stands; before that its ticket would need home's busy channel, so it goes
// after. A failure of either is thrown once both have ended.
TEST_F(RmtSvrCounties, TheTwoServersWorkAtOnceOnceTheNeighboursSessionStands)
{
    const QString key = QStringLiteral("MOVE_STU_COUNT_PER");
    const QString alone = module->GetSysConfig(key, QStringLiteral("-"));
    OtherSignIns();
    TServerTarget home;
    home.Home = true;
    QString setting;
    QStringList schools;
    bool homeBusy = false;
    const auto both = [&](const QString& proc, const QString& otherProc) {
        setting.clear();
        schools.clear();
        return FailureText([&] {
            module->Overlap(
                [&] {
                    QStringList result{QStringLiteral("-")};
                    module->ExecServerProc(proc, teqa::sessionParams(1, {key}), SysInfo.AppId, QString(), result);
                    setting = result.value(0);
                },
                [&] {
                    homeBusy = module->Gateway().ChannelBusy(home);
                    schools = otherProc.isEmpty() ? OtherSchools()
                                                  : QStringList{QString::fromUtf8(module->OpenServerProc(otherProc, {}, SysInfo.AppId, kOtherAddress))};
                });
        });
    };
    const QStringList expected{QString::fromUtf8(demo::kNeighbourSchool1Name)};
    EXPECT_EQ(both(QStringLiteral("pub_return_sys_config"), QString()), QStringLiteral("<no failure>"));
    EXPECT_FALSE(homeBusy) << "the first call there waits for its ticket";
    EXPECT_EQ(schools, expected);
    EXPECT_EQ(setting.isEmpty() ? QStringLiteral("-") : setting, alone);

    EXPECT_EQ(both(QStringLiteral("pub_return_sys_config"), QString()), QStringLiteral("<no failure>"));
    EXPECT_TRUE(homeBusy) << "sent while home's answer was awaited";
    EXPECT_EQ(schools, expected);
    EXPECT_EQ(setting.isEmpty() ? QStringLiteral("-") : setting, alone);
    EXPECT_EQ(OtherSignIns(), std::make_pair(1, 1));

    const QString homeFailure = both(QStringLiteral("no_such_procedure"), QString());
    EXPECT_NE(homeFailure, QStringLiteral("<no failure>"));
    EXPECT_EQ(schools, expected) << "sent before home's failure came";
    const QString otherFailure = both(QStringLiteral("pub_return_sys_config"), QStringLiteral("no_such_procedure"));
    EXPECT_NE(otherFailure, QStringLiteral("<no failure>"));
    EXPECT_EQ(setting.isEmpty() ? QStringLiteral("-") : setting, alone) << "home's answer was read first";
    EXPECT_EQ(OtherSchools(), expected) << "both channels stay in step";
}

// A right taken away at home holds at the neighbour once the window has run out: the next ticket
// is refused.
TEST_F(RmtSvrCounties, ARightTakenAwayAtHomeRefusesTheNextTicket)
{
    qint64& now = Clock();
    ASSERT_EQ(OtherSchools().size(), 1);
    const auto restore = TakeAwayRightsAtHome();
    now += TRemoteServerDataModule::kForeignSessionReuseMs;
    EXPECT_EQ(FailureText([&] { OtherSchools(); }),
              QStringLiteral("无法连接到外地教育局(南湖区)：%1").arg(QString::fromUtf8(rights::kNoFunctionRight)));
}

} // namespace rmtsvr_counties_tests
