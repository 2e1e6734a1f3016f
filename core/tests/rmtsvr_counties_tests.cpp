// The server data module between two county servers in this process, 470102 on 127.0.0.1 and
// 470103 on 127.0.0.2 (one port, as the client reaches every county's server on its own): a call
// with the neighbour's address gets a ticket at home and signs in there first, the certificate
// question is asked for the other server too, and a refused or unreachable server stops the call
// with the county's name.
#include "core/tests/FailureText.h"
#include "core/RmtSvrDm.h"

#include "core/StdGlbal.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "server/rights/Rights.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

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

    static QTemporaryDir* s_dir;
    static ServerRuntime* s_home;
    static ServerRuntime* s_other;
    QTemporaryDir m_clientDir;
    QByteArray m_oldClientDir;
    remoting::ClientContext m_context;
    std::unique_ptr<TRemoteServerDataModule> module;
    QStringList asked;
    int function = 0;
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
    // Every call signs in again with a fresh ticket; the home session stays.
    EXPECT_EQ(OtherSchools().size(), 1);
    EXPECT_EQ(module->GetSysConfig(QStringLiteral("DQXN"), QString()), QString::fromUtf8(demo::kSchoolYear));
}

TEST_F(RmtSvrCounties, ARefusedOrUnreachableServerStopsTheCallWithTheCountysName)
{
    DistrustCounty(s_other->db(), QLatin1String(demo::kCounty));
    const QString refused = FailureText([&] { OtherSchools(); });
    TrustCounty(s_other->db(), QLatin1String(demo::kCounty), s_home->ticketKey());
    EXPECT_EQ(refused, QStringLiteral("无法连接到外地教育局(南湖区)：委托凭证被拒绝：本服务器不信任县区470102"));

    module->NoteRemoteCounty(QStringLiteral("127.0.0.3"), QStringLiteral("470104"), QStringLiteral("北山区"));
    EXPECT_TRUE(FailureText([&] { OtherSchools(QStringLiteral("127.0.0.3")); })
                    .startsWith(QStringLiteral("无法连接到外地教育局(北山区)：连接失败")));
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

} // namespace rmtsvr_counties_tests
