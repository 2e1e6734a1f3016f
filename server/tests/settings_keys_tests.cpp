// The county's settings: "pub_save_sys_Config" takes only the keys an area registered, each value
// in its key's form, from the bureau's administrator only, and logs what each save changed; a key
// not set reads as its default.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"

// Its own namespace: the test files of a binary are compiled together.
namespace settings_keys_tests {

using namespace server;
using namespace server::test;

namespace {

class SettingsKeys : public ProcsTest {
protected:
    QString Read(const QString& key)
    {
        const SessionContext user = Session(QLatin1String(demo::kSchool1User));
        return Exec(user, QStringLiteral("pub_return_sys_config"), Std(user, 1, {key})).value(0);
    }
};

const QString kSave = QStringLiteral("pub_save_sys_Config");
const QString kRefused = QStringLiteral("系统设置的名称或值不正确");

TEST_F(SettingsKeys, OnlyRegisteredKeysInTheirForm)
{
    const struct {
        const char* Account;
        const char* Key;
        const char* Value;
        const char* Refusal; // nullptr: stored
    } cases[] = {
        {demo::kBureauAdmin, "SF_MOD_BYZS", "是", nullptr},
        {demo::kBureauAdmin, "休学", "否", nullptr},
        {demo::kBureauAdmin, "SF_INPUT_SFZ_XX", "maybe", "系统设置的名称或值不正确"},
        {demo::kBureauAdmin, "SF_INPUT_SFZ_XX", "", "系统设置的名称或值不正确"},
        {demo::kBureauAdmin, "NOT_A_SETTING", "是", "系统设置的名称或值不正确"},
        // The term and the county move only with the rollover.
        {demo::kBureauAdmin, "DQXN", "2030/2031", "系统设置的名称或值不正确"},
        {demo::kBureauAdmin, "DQXQ", "下", "系统设置的名称或值不正确"},
        {demo::kBureauAdmin, "BX_SXM", "470103", "系统设置的名称或值不正确"},
        {demo::kBureauAdmin, "SHENG_SXM", "460000", "系统设置的名称或值不正确"},
        // The server's addresses are free text on one line: an IPv4 or IPv6 address, an intranet
        // host name or a domain name, with or without a port.
        {demo::kBureauAdmin, "IP_LOCAL_1", "192.168.1.10:2120", nullptr},
        {demo::kBureauAdmin, "IP_LOCAL_1", "xjserver", nullptr},
        {demo::kBureauAdmin, "IP_LOCAL_2", "[fe80::20c:29ff:fe12:3456]:2120", nullptr},
        {demo::kBureauAdmin, "IP_LOCAL_2", "", nullptr},
        {demo::kBureauAdmin, "IP_DOMAIN_NAME", "xj.example.cn:2120", nullptr},
        {demo::kBureauAdmin, "IP_DOMAIN_NAME", "records.example\nDROP", "系统设置的名称或值不正确"},
        {demo::kBureauAdmin, "IP_DOMAIN_NAME", "x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789x",
         "系统设置的名称或值不正确"},
        // An area's own key keeps its own check.
        {demo::kBureauAdmin, "HK_BKXNXQ", "2008/2009", "系统设置HK_BKXNXQ的值2008/2009不正确，应为学年加“上”或“下”，如2024/2025上"},
            };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Account) + " " + c.Key + "=" + c.Value);
        const SessionContext s = Session(QLatin1String(c.Account));
        const QString key = QString::fromUtf8(c.Key), value = QString::fromUtf8(c.Value);
        const QString before = Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key});
        if (c.Refusal) {
            EXPECT_EQ(Refusal(s, kSave, {key, value}), QString::fromUtf8(c.Refusal));
            EXPECT_EQ(Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key}), before);
        } else {
            Call(s, kSave, {key, value});
            EXPECT_EQ(Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key}), value);
        }
    }
}

TEST_F(SettingsKeys, AKeyNotSetReadsAsItsDefaultAndEachChangeIsLogged)
{
    Db().Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY IN ('休学', 'YD_RIGHT_JYJ_SP_ZXX', 'IP_LOCAL_1', "
                             "'SF_GZPJ_RESULT_CHECK_1000')"));
    EXPECT_EQ(Read(QStringLiteral("休学")), QStringLiteral("是"));
    EXPECT_EQ(Read(QStringLiteral("YD_RIGHT_JYJ_SP_ZXX")), QStringLiteral("否"));
    EXPECT_EQ(Read(QStringLiteral("SF_GZPJ_RESULT_CHECK_1000")), QStringLiteral("是"));
    EXPECT_EQ(Read(QStringLiteral("IP_LOCAL_1")), QString());
    EXPECT_EQ(Read(QStringLiteral("NOT_A_SETTING")), QString());

    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const auto logged = [&] {
        return Db().Rows(QStringLiteral("SELECT CZLX, JZ, XZ, CZR FROM SYS_XGRZ WHERE BM = 'SYS_CONFIG' AND JLZJ = ? ORDER BY RZID"),
                         {QStringLiteral("休学")});
    };
    Call(bureau, kSave, {QStringLiteral("休学"), QStringLiteral("否")});
    Call(bureau, kSave, {QStringLiteral("休学"), QStringLiteral("否")}); // unchanged: no row
    Call(bureau, kSave, {QStringLiteral("休学"), QStringLiteral("是")});
    const QList<QVariantList> rows = logged();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("I"), QVariant(), QStringLiteral("否"), QLatin1String(demo::kBureauAdmin)}));
    EXPECT_EQ(rows[1], (QVariantList{QStringLiteral("U"), QStringLiteral("否"), QStringLiteral("是"), QLatin1String(demo::kBureauAdmin)}));
    EXPECT_EQ(Read(QStringLiteral("休学")), QStringLiteral("是"));
}

} // namespace

} // namespace settings_keys_tests
