// The record rules over datasets and code edits: code-table filters, household texts, birth
// date and sex from the identity card, and the defaults of new records.
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "core/StdGlbal.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QRegularExpression>

// Its own namespace: the test files of a binary are compiled together.
namespace jbxx_edit_util_tests {

namespace {

// Checks the rules that fill and filter student records: defaults of new rows, birth date and sex
// from an identity number, code-table filters and texts for outside households. Session copies the
// global SysInfo, sets fixed values and puts the copy back when the test leaves its scope, even
// after a failed assertion. Tests whose results depend on those values declare a Session first. A
// typical test puts a dataset into edit or insert state, calls a rule and reads the fields back;
// some rules do nothing in browse state.
struct Session {
    TSysInfo saved = SysInfo;
    Session()
    {
        SysInfo.UserName = "王老师";
        SysInfo.ServerDate = "2009/03/01";
        SysInfo.XN = "2008/2009";
        SysInfo.SXM = "470102";
        SysInfo.SelectRegion = "否";
    }
    ~Session() { SysInfo = saved; }
};

QList<TFieldDef> StudentFields()
{
    QList<TFieldDef> fields;
    for (const char* name : {"BS", "ISSEND", "LRR", "LRRQ", "GUID_ID", "XXDM", "NJM", "BJBH", "BJMC", "RXNF", "JYJSXM",
                             "XH", "XSZT", "SFZR", "SFZS", "SFXQJY", "RXFSSM", "TJM", "MZM", "GATQM", "ZZMMM", "HKSXM",
                             "SXM", "YENJM", "YEZT", "SFZ", "XBM", "JHR", "JHRGXSM", "XZSM", "HKSZDSM"})
        fields << Def(name, ftString, 40);
    fields << Def("CSRQ", ftDate);
    return fields;
}

QString F(TClientDataSet& ds, const char* name) { return ds.FieldByName(name)->AsString(); }

} // namespace

TEST(JbxxEditUtil, NewStudentDefaultsFromSessionAndClass)
{
    Session session;
    TClientDataSet students, rxfs;
    LoadRows(students, StudentFields(), {});
    LoadRows(rxfs, {Def("RXFSSM", ftString, 20)}, {{"施教区内"}, {"择校"}});
    students.Append();
    // With true the RXFSSM text is the first row of rxfs; with false, as in the second call, it
    // stays empty. NJM 13 in the school year 2008/2009 gives the entry year 2006.
    SetNewStudentDefaults(&students, &rxfs, "201001", true, "21", "一(1)班", "0001", "13");
    const QMap<QString, QString> expected = {
        {"BS", "1"}, {"ISSEND", "1"}, {"LRR", "王老师"}, {"LRRQ", "2009/03/01"}, {"XXDM", "201001"},
        {"NJM", "13"}, {"BJBH", "0001"}, {"BJMC", "一(1)班"}, {"RXNF", "2006"}, {"JYJSXM", "470102"}, {"XH", ""},
        {"XSZT", "01"}, {"SFZR", "否"}, {"SFZS", "否"}, {"SFXQJY", "是"}, {"RXFSSM", "施教区内"}, {"TJM", "11"},
        {"MZM", "01"}, {"GATQM", "0"}, {"ZZMMM", "04"}, {"HKSXM", "470102"}, {"SXM", "470102"},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(students.FieldByName(it.key())->AsString(), it.value()) << it.key().toStdString();
    EXPECT_EQ(F(students, "GUID_ID").size(), 36);

    // With 是 the region fields start empty; with 否 they took the session's 470102.
    SysInfo.SelectRegion = "是";
    students.Append();
    SetNewStudentDefaults(&students, &rxfs, "201001", false, "01", "高一(1)班", "0101", "31");
    EXPECT_EQ(F(students, "SXM"), "");
    EXPECT_EQ(F(students, "HKSXM"), "");
    EXPECT_EQ(F(students, "RXFSSM"), "");
    EXPECT_EQ(F(students, "TJM"), "00");
    EXPECT_EQ(F(students, "ZZMMM"), "03");
}

TEST(JbxxEditUtil, NewChildDefaultsAndGuardian)
{
    Session session;
    TClientDataSet children;
    LoadRows(children, StudentFields(), {});
    children.Append();
    NewChildDefaults(&children, "4701029001", "01", "小班", "0001");
    EXPECT_EQ(F(children, "YENJM"), "01");
    EXPECT_EQ(F(children, "YEZT"), "01");
    EXPECT_EQ(F(children, "HKSXM"), "470102");
    EXPECT_EQ(F(children, "LRR"), "王老师");

    SetDefaultGuardian(&children, "张大", "", "");
    EXPECT_EQ(F(children, "JHR"), "张大");
    EXPECT_EQ(F(children, "JHRGXSM"), "父亲");
    children.FieldByName("JHR")->SetAsString("李二");
    SetDefaultGuardian(&children, "张大", "李二", "");
    EXPECT_EQ(F(children, "JHR"), "李二") << "a given guardian stays";
}

TEST(JbxxEditUtil, BirthAndSexFromTheIdentityCard)
{
    FakeCodeTables tables;
    TClientDataSet students;
    LoadRows(students, StudentFields(), {{"1"}, {"2"}});
    // An 18-character number has the birth date in characters 7 to 14 and the sex in the 17th: in
    // 11010519491231002X these are 19491231 and 2, and even gives XBM 1. A 15-character number has
    // a two-digit year and the sex digit last: 491231 falls in 1949, 050101 in 2005, and the final
    // 1, being odd, gives XBM 0.
    struct Case {
        const char* sfz;
        const char* gatq;
        const char* xbm;  // the sex already entered
        const char* csrq; // the birth date already entered
        const char* sex;  // afterwards
        const char* birth;
    } cases[] = {
        {"11010519491231002X", "", "", "", "1", "1949/12/31"},
        {"110105491231001", "", "", "", "0", "1949/12/31"},
        {"110105050101001", "无", "", "    /  /  ", "0", "2005/01/01"},
        {"110105050101001", "", "", "//", "0", "2005/01/01"}, // an empty masked date edit's text
        {"11010519491231002X", "", "0", "2001/01/01", "0", "2001/01/01"}, // entered values stay
        {"11010519491231002X", "香港同胞", "", "", "", ""},                // not a mainland student
        {"110105194913310021", "", "", "", "", ""},                        // month 13: nothing at all
        {"1101051949123100", "", "", "", "", ""},                          // 16 characters
    };
    for (const Case& c : cases) {
        students.Edit();
        students.FieldByName("XBM")->SetAsString(c.xbm);
        // A text without digits holds no date to store, so the field is cleared, while the rule
        // still gets the raw mask text and must treat it as empty.
        if (!QString(c.csrq).contains(QRegularExpression(QStringLiteral("\\d"))))
            students.FieldByName("CSRQ")->Clear(); // nothing entered yet (an empty date mask)
        else
            students.FieldByName("CSRQ")->SetAsString(c.csrq);
        FillBirthSexFromIdCard(&students, c.sfz, c.gatq, c.xbm, c.csrq);
        EXPECT_EQ(F(students, "XBM"), c.sex) << c.sfz;
        EXPECT_EQ(F(students, "CSRQ"), c.birth) << c.sfz;
        students.Cancel();
    }
    FillBirthSexFromIdCard(&students, "11010519491231002X", "", "", "");
    EXPECT_EQ(F(students, "XBM"), "") << "browse state: nothing";

    // A mistyped number corrected: the birth date and the sex the first number filled in follow
    // the second; values the user entered himself stay.
    students.Edit();
    students.FieldByName("XBM")->Clear();
    students.FieldByName("CSRQ")->Clear();
    // Remembers what the rule wrote, so that a later call can tell its own values from the user's.
    TIdCardFilled filled; // kept with the page, as an edit page keeps it
    FillBirthSexFromIdCard(&students, "11010520150301002X", "", "", "", &filled);
    ASSERT_EQ(F(students, "CSRQ"), "2015/03/01");
    ASSERT_EQ(F(students, "XBM"), "1");
    // The texts passed in match what the first number wrote, 2015/03/01 and 女 for code 1, so both
    // are replaced.
    FillBirthSexFromIdCard(&students, "110105201503110011", "", "女", "2015/03/01", &filled);
    EXPECT_EQ(F(students, "CSRQ"), "2015/03/11");
    EXPECT_EQ(F(students, "XBM"), "0");
    students.FieldByName("CSRQ")->SetAsString("2015/03/12");
    students.FieldByName("XBM")->SetAsString("1");
    // The number stands for 2015/03/13 and sex 0, but the fields now differ from what the rule
    // last wrote, so 2015/03/12 and 1 stay.
    FillBirthSexFromIdCard(&students, "110105201503130011", "", "女", "2015/03/12", &filled);
    EXPECT_EQ(F(students, "CSRQ"), "2015/03/12");
    EXPECT_EQ(F(students, "XBM"), "1");
    students.Post();

    // Another record whose stored values equal what the number wrote into the first: they are the user's.
    students.Next();
    students.Edit();
    students.FieldByName("XBM")->SetAsString("0");
    students.FieldByName("CSRQ")->SetAsString("2015/03/11");
    // The number would give 2016/04/01 and sex 1. Comparing values alone could overwrite this
    // record, because 2015/03/11 and 0 are just what the second number wrote; the record must
    // count as well.
    FillBirthSexFromIdCard(&students, "11010520160401002X", "", "男", "2015/03/11", &filled);
    EXPECT_EQ(F(students, "XBM"), "0");
    EXPECT_EQ(F(students, "CSRQ"), "2015/03/11");
    students.Cancel();
}

TEST(JbxxEditUtil, CodeTableFiltersByStageAndClassType)
{
    TClientDataSet zzmm, rxfs, tjm;
    LoadRows(zzmm, {Def("ZZMMM", ftString, 2)}, {{"01"}, {"03"}, {"04"}, {"13"}, {"98"}});
    // XD has one flag per school stage, and the first digit of NJM picks the position: for 21 the
    // second flag is 1 in 110 and 011 but 0 in 001.
    LoadRows(rxfs, {Def("RXFSSM", ftString, 20), Def("XD", ftString, 3)}, {{"施教区内", "110"}, {"考试", "011"}, {"推荐", "001"}});
    LoadRows(tjm, {Def("TJM", ftString, 2)}, {{"00"}, {"11"}, {"12"}, {"13"}, {"14"}, {"15"}, {"16"}, {"17"}, {"19"}});
    struct Case {
        const char* njm;
        QStringList zzmm, rxfs;
    } cases[] = {
        {"13", {"04", "98"}, {"施教区内"}},
        {"21", {"03", "04", "98"}, {"施教区内", "考试"}},
        {"32", {"01", "03", "98"}, {"考试", "推荐"}},
        {"", {"01", "03", "04", "13", "98"}, {"考试", "推荐"}}, // entry modes keep the last filter
    };
    // The order of the cases matters, since the tables are shared: the empty NJM lifts the ZZMMM
    // filter but leaves rxfs as 32 set it.
    for (const Case& c : cases) {
        FilterZzmmByStage(&zzmm, c.njm);
        FilterRxfsByStage(&rxfs, c.njm);
        EXPECT_EQ(Codes(zzmm), c.zzmm) << c.njm;
        EXPECT_EQ(Codes(rxfs), c.rxfs) << c.njm;
    }
    // The first row is taken under the filter still in force, so it is 考试 and not 施教区内.
    EXPECT_EQ(GetFirstRxfs(&rxfs, true), "考试");
    EXPECT_EQ(GetFirstRxfs(&rxfs, false), "");
    FilterTjmByClassType(&tjm, "22");
    EXPECT_EQ(Codes(tjm), QStringList({"12", "14", "16", "17", "19"}));
    FilterTjmByClassType(&tjm, "01");
    EXPECT_FALSE(tjm.Filtered());
    EXPECT_EQ(tjm.RecordCount(), 9);
    TDataSource source(&zzmm);
    ClearDataSetFilter(&source);
    EXPECT_EQ(zzmm.Filter(), "");
    EXPECT_FALSE(zzmm.Filtered());
}

TEST(JbxxEditUtil, TownshipsFollowTheCountyAndCommunitiesTheTownship)
{
    Session session;
    FakeCodeTables tables;
    TCcEdit county, town, community;
    town.SetKeyMode(kmMB);
    BindCodeSource(&town, tables.CodeTableSource("dsXZ"));
    community.SetKeyMode(kmMB);
    BindCodeSource(&community, tables.CodeTableSource("dsHKSZD"));
    TCcClientDataSet& xz = tables.Table("XZ");
    TCcClientDataSet& hkszd = tables.Table("HKSZD");
    xz.OnFilterRecord = nullptr; // the table's own filter only, as a filtered entry leaves it
    hkszd.OnFilterRecord = nullptr;
    // The county is compared with the session's 470102. Where it is another one, the town list
    // shrinks to a single catch-all row: 997 within the city, 998 within the province, 999 beyond
    // it or with no county at all.
    struct CountyCase {
        const char* county;
        QStringList towns;
    } countyCases[] = {
        {"甲县", {"001", "002"}}, // the own county
        {"乙市", {"997"}},        // same city
        {"丁县", {"998"}},        // same province
        {"玄武区", {"999"}},      // another province
        {"", {"999"}},
    };
    for (const CountyCase& c : countyCases) {
        county.setText(c.county);
        FilterXzByCounty(&county, &town);
        EXPECT_EQ(Codes(xz), c.towns) << c.county;
    }
    struct TownCase {
        const char* town;
        QStringList communities;
    } townCases[] = {
        {"城关镇", {"001001", "001002"}},
        {"O'Neil镇", {"002001"}}, // a quote in the township's name changes nothing
        {"省外", {"999999"}},
    };
    // The communities kept for a township share the first three digits of their code, as 001001
    // and 001002 do for 城关镇.
    for (const TownCase& c : townCases) {
        town.setText(c.town);
        SetHkTownDefaults(&community, &town);
        EXPECT_EQ(Codes(hkszd), c.communities) << c.town;
    }
    town.setText("");
    SetHkTownDefaults(&community, &town);
    EXPECT_FALSE(hkszd.Filtered());
    // A read-only edit or one without a code table is left alone.
    community.setReadOnly(true);
    // On a writable edit this name would filter to two rows, so an unfiltered table proves that
    // the rule left it alone.
    town.setText("城关镇");
    SetHkTownDefaults(&community, &town);
    EXPECT_FALSE(hkszd.Filtered());
}

TEST(JbxxEditUtil, OutsideHouseholdTextsGoIntoEmptyFields)
{
    Session session;
    FakeCodeTables tables;
    TClientDataSet students;
    LoadRows(students, StudentFields(), {{"1"}});
    SetOutsideHkTexts(&students, "玄武区", "", "是", "是", "");
    EXPECT_EQ(F(students, "XZSM"), "") << "browse state";
    students.Edit();
    // 丁县 lies in the same province, hence 省内外地市; the second flag is 否, so HKSZDSM stays empty.
    SetOutsideHkTexts(&students, "丁县", "", "是", "否", "");
    EXPECT_EQ(F(students, "XZSM"), "省内外地市");
    EXPECT_EQ(F(students, "HKSZDSM"), "");
    SetOutsideHkTexts(&students, "玄武区", "城关镇", "是", "是", "");
    EXPECT_EQ(F(students, "XZSM"), "省内外地市") << "a given text stays";
    EXPECT_EQ(F(students, "HKSZDSM"), "省外");
    // Cleared first, so the empty text afterwards shows that the own county gets none, not that an
    // old one was kept.
    students.FieldByName("XZSM")->Clear();
    SetOutsideHkTexts(&students, "甲县", "", "是", "是", "");
    EXPECT_EQ(F(students, "XZSM"), "") << "the own county";
}

} // namespace jbxx_edit_util_tests
