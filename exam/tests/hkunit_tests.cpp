// The exam's shared routines: the rules without the server as tables of cases, and the lookups
// against the demo county's server in-process (the exam school codes, the periods, the make-up
// term) and the shared county list, which every lookup leaves unfiltered.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/StdGlbal.h"
#include "exam/ExamPages.h"
#include "exam/HKBMSelectFrm.h"
#include "exam/HKUnit.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/LinkSelectFrm.h"
#include "testdata/ExamNodeCases.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace hkunit_tests {

using namespace managetest;

namespace {

QString Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

TEST(HkRules, PeriodsCompareTheZeroPaddedDateWithBothEndsInside)
{
    const struct {
        const char* Date;
        bool Inside;
    } cases[] = {{"2009/3/15", true}, {"2009/3/16", false}, {"2009/3/1", true},  {"2009/2/28", false},
                 {"2009-03-05", true}, {"2009/10/5", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(HkDateInPeriod(QStringLiteral("2009/03/01"), QStringLiteral("2009/03/15"), QLatin1String(c.Date)), c.Inside) << c.Date;
    // A key without its row reads empty: the period is closed.
    EXPECT_FALSE(HkDateInPeriod(QStringLiteral("2009/03/01"), QString(), QStringLiteral("2009/3/5")));
}

TEST(HkRules, EntryYearsDashesAndSubjectNodes)
{
    // The server reads the same table (server/tests/exam_rooms_tests.cpp).
    for (const testdata::EntryYearCase& y : testdata::kEntryYearCases)
        EXPECT_EQ(GradeEntryYear(QLatin1String(y.SchoolYear), QLatin1String(y.Njm)), QLatin1String(y.Entry))
            << y.SchoolYear << " " << y.Njm;

    EXPECT_EQ(TextAfterDash(QStringLiteral("A-B-C")), QStringLiteral("B-C"));
    EXPECT_EQ(TextAfterDash(QStringLiteral("ABC")), QStringLiteral("ABC"));

    for (const testdata::SubjectNodeCase& n : testdata::kSubjectNodeCases) {
        const THkGradeSubject s = GradeSubjectNode(QLatin1String(n.Node));
        EXPECT_EQ(s.Njm + s.Xkm + s.Zxzhlb, QLatin1String(n.Njm) + QLatin1String(n.Xkm) + QLatin1String(n.Category)) << n.Node;
        // The display key turns the node back into its code.
        EXPECT_EQ(s.Njm + HkDisplayKey(s.Xkm, s.Zxzhlb), QLatin1String(n.Node));
    }
}

class HkUnit : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        SignIn(server::demo::kSchool3Admin);
    }
    void Config(const char* key, const QString& value)
    {
        gateway->Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?"), {value, QLatin1String(key)});
    }
    TClientDataSet& Counties() { return *MBDataModule->CodeTableSource(QStringLiteral("dsKVSX"))->DataSet(); }
    void AddCounty(const char* sxm, const char* sxm2, const char* ip, const char* hkip, const char* appId)
    {
        TClientDataSet& c = Counties();
        c.Append();
        for (const auto& [f, v] : {std::pair{"SXM", sxm}, {"SXM2", sxm2}, {"IP", ip}, {"HKIP", hkip}, {"APP_ID", appId}})
            c.FieldByName(QLatin1String(f))->SetAsString(QLatin1String(v));
        c.Post();
    }
};

TEST_F(HkUnit, ExamSchoolCodesOfTheSeniorSchoolsAndTheirFailures)
{
    EXPECT_EQ(GetHkSchoolCode(QLatin1String(server::demo::kSchool3)), QStringLiteral("470123"));
    EXPECT_EQ(Failure([] { GetHkSchoolCode(QString()); }), U(kHkNoSchoolCode));
    // A code of five characters is no exam school code.
    gateway->Db().Exec(QStringLiteral("UPDATE XX_XX SET QTDM = '47012' WHERE XXDM = ?"), {QLatin1String(server::demo::kSchool3)});
    EXPECT_EQ(Failure([] { GetHkSchoolCode(QLatin1String(server::demo::kSchool3)); }), U(kHkExamCodeNotSet));
    // The bureau sees both senior schools.
    SignIn(server::demo::kBureauAdmin);
    EXPECT_EQ(GetHkSchoolCode(QLatin1String(server::demo::kSchool7)), QStringLiteral("470124"));
}

TEST_F(HkUnit, PeriodsAndTheMakeupTermAsTheServerHoldsThem)
{
    EXPECT_TRUE(InHkRegistrationPeriod());
    EXPECT_TRUE(InHkMakeupRegistrationPeriod());
    QString xn, xq;
    GetHkMakeupTerm(xn, xq);
    EXPECT_EQ(xn + u'|' + xq, kYear + u'|' + kTerm);

    const QDate today = QDate::currentDate();
    Config("HK_BMKSRQ", today.addDays(1).toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_FALSE(InHkRegistrationPeriod());
    Config("HK_BMKSRQ", today.toString(QStringLiteral("yyyy/MM/dd")));
    Config("HK_BMJSRQ", today.toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_TRUE(InHkRegistrationPeriod());

    gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY IN ('HK_BMJSRQ', 'HK_BKKSRQ', 'HK_BKXNXQ')"));
    EXPECT_EQ(Failure([] { InHkRegistrationPeriod(); }), U(kHkNoPeriod));
    EXPECT_EQ(Failure([] { InHkMakeupRegistrationPeriod(); }), U(kHkNoMakeupPeriod));
    EXPECT_EQ(Failure([&] { GetHkMakeupTerm(xn, xq); }), U(kHkNoMakeupTerm));
}

TEST_F(HkUnit, UpperServersFromTheCountyListWhichStaysUnfiltered)
{
    TClientDataSet& counties = Counties();
    // The demo lists its upper exam server; the cases begin from a list without it.
    for (const char* upper : {"470000", "470100"})
        if (counties.Locate(QStringLiteral("SXM"), QLatin1String(upper)))
            counties.Delete();
    const int all = counties.RecordCount();
    const auto unfiltered = [&] { return !counties.Filtered() && counties.RecordCount() == all; };

    // No province row nor city row yet: each lookup fails and leaves the list whole.
    EXPECT_EQ(Failure([] { GetProvinceServerAddress(); }), U(kHkUpperWrong));
    EXPECT_TRUE(unfiltered());
    EXPECT_EQ(Failure([] { GetUpperServerAddress(); }), U(kHkUpperWrong));
    EXPECT_TRUE(unfiltered());
    EXPECT_EQ(GetRegionCode2(), SysInfo.SXM);
    EXPECT_TRUE(unfiltered());

    AddCounty("470000", "470000", "", "", "1");
    EXPECT_EQ(Failure([] { GetProvinceServerAddress(); }), U(kHkUpperMissing));
    EXPECT_FALSE(counties.Filtered());
    EXPECT_EQ(counties.RecordCount(), all + 1);
    counties.Locate(QStringLiteral("SXM"), QStringLiteral("470000"));
    counties.Edit();
    counties.FieldByName(QStringLiteral("HKIP"))->SetAsString(QStringLiteral("10.0.0.7"));
    counties.Post();
    EXPECT_EQ(GetProvinceServerAddress(), QStringLiteral("10.0.0.7"));

    // The city's row names the exam server; when it is the county's own record server, a
    // county that chose its region reaches it as it signed in.
    AddCounty("470100", "470100", "", "127.0.0.1", "3");
    const int withRows = counties.RecordCount();
    SysInfo.SelectRegion = QStringLiteral("否");
    EXPECT_EQ(GetUpperServerAddress(), QStringLiteral("127.0.0.1"));
    SysInfo.SelectRegion = QStringLiteral("是");
    SysInfo.ServerIP = QStringLiteral("localhost");
    EXPECT_EQ(GetUpperServerAddress(), QStringLiteral("localhost"));
    const THkUpperTarget city = HkUpperTarget();
    EXPECT_EQ(city.AppId + QLatin1String(city.ReportProc->Name) + city.TableSuffix, QStringLiteral("6open_hk_sb_D"));
    SysInfo.SXM = QLatin1String(kHkProvinceRegion);
    const THkUpperTarget province = HkUpperTarget();
    EXPECT_EQ(province.Address + province.AppId + QLatin1String(province.MakeupProc->Name) + province.TableSuffix, QStringLiteral("10.0.0.77open_hk_bk_sb_d_S"));
    EXPECT_EQ(Failure([] { GetRegionCode2(); }), U(kHkCountyWrong));
    EXPECT_FALSE(counties.Filtered());
    EXPECT_EQ(counties.RecordCount(), withRows);
}

TEST_F(HkUnit, TheSelectorHandsItsStepTheCaptionClicked)
{
    registerExamPages(Pages());
    OpenFunction({QStringLiteral("THKBMSelectForm"), QStringLiteral("THKXSDRManForm"), QStringLiteral("THKKJBGManForm")},
                 QStringLiteral("会考报名(学校)"), 910000);
    auto* selector = Page<TLinkSelectForm>(0);
    QTest::mouseClick(selector->Link("lblKJBGHD"), Qt::LeftButton);
    EXPECT_EQ(selector->Handed<THKBMData>()->StepCaption, QStringLiteral("第二步:核对考籍变更信息 "));
    EXPECT_EQ(selector->PageParam, selector->Handed<THKBMData>());
}

} // namespace
} // namespace hkunit_tests
