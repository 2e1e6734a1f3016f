/*
 * Runs the pupil-record rules over tables of typed-in values and compares the verdict, the numeric
 * code and the message text that come back. The fixture puts a known county, school year and
 * region choice into the global SysInfo, because entry years, county digits and local-entry rules
 * are judged against the session and not against an argument. Most functions return their verdict
 * and write code and message through reference parameters, so the tests also look at what those
 * variables hold after a pass. Table rows that differ in one value mark where a rule changes its
 * answer, and the codes show which of several failing checks is reported first.
 */
#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/StdGlbal.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace jbxx_util_tests {

namespace {

// A signed-in county user of county 470102 in school year 2008/2009.
class JbxxUtil : public ::testing::Test {
protected:
    // Entry years are counted back from the 2008 in XN, and the county digits 0102 come from SXM,
    // so the numbers in the tables hold only for these values.
    void SetUp() override
    {
        // The copy must be taken before the three fields change; otherwise TearDown would put the
        // test county back into the shared session.
        saved = SysInfo;
        SysInfo.SXM = QStringLiteral("470102");
        SysInfo.XN = QStringLiteral("2008/2009");
        SysInfo.SelectRegion = QStringLiteral("否");
    }
    // GoogleTest calls this even after a failed assertion, so a broken row cannot leak its session
    // into the next test.
    void TearDown() override { SysInfo = saved; }
    TSysInfo saved;
};

} // namespace

// Several rows fix the order of the checks. The 30 February number also has a wrong last digit:
// its weighted sum is 173, remainder 8 modulo 11, which asks for 4 and not 0. Code 4 instead of 5
// therefore shows that the date is tested before the check digit.
TEST_F(JbxxUtil, IdCardNumbers)
{
    struct Case {
        const char* gatqm;
        const char* sfz;
        const char* csrq;
        const char* xbm;
        bool ok;
        // Code -1 means a mainland number passed all checks. Codes 0 (empty) and 10 (not mainland)
        // are accepted as well, so ok is true for three different codes. Among the refusals 1 is
        // the length, 2 a wrong character, 4 the date, 5 the check digit and 6 a conflict with the
        // entered birth date or sex.
        int code;
    };
    // The check digit is the weighted sum of the first 17 digits modulo 11, looked up in a fixed
    // row. 470102200503150011 sums to 187, remainder 0, which gives 1, so the same number ending
    // in 2 fails with code 5. The digit before the check digit, or the last one of a 15-digit
    // number, carries the sex: odd agrees with "0", even with "1".
    const Case cases[] = {
        {"", "", "", "", true, 0},                                // empty number is allowed
        {"1", "abc", "", "", true, 10},                           // non-mainland: nothing checked
        {"0", "11010519491231002", "", "", false, 1},             // 17 digits
        {"", "11010519491231002X", "", "1", true, -1},
        {"", "11010519491231002x", "", "", true, -1},             // small x counts as X
        {"", "110105 19491231002X", "1949-12-31", "", true, -1},  // blanks removed
        {"", "11010519491231002X", "", "0", false, 6},            // even sequence digit, entered male
        {"", "11010519491231002X", "1949-12-30", "", false, 6},
        {"", "1101051949123100AX", "", "", false, 2},
        {"", "11010519491231002Y", "", "", false, 2},
        {"", "470102189912310018", "", "", false, 4},             // born before 1900
        {"", "470102200502300010", "", "", false, 4},             // 30 February
        {"", "470102200503150012", "", "", false, 5},             // wrong check digit
        {"", "470102200503150011", "2005/03/15", "0", true, -1},
        {"", "470102050315001", "2005-03-15", "0", true, -1},     // 15 digits, "05" is 2005
        {"", "470102950315001", "1995-03-15", "", true, -1},      // "95" is 1995
        {"", "470102050315001", "1905-03-15", "", false, 6},
        {"", "470102050315002", "", "0", false, 6},
        {"", "47010205031500A", "", "", false, 2},
        {"", "470102051315001", "", "", false, 4},                // month 13
        {"", "1234567890123456789", "", "", false, 1},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a call that forgets to set the code fails its row.
        int code = 99;
        QString msg;
        EXPECT_EQ(CheckIdCardNo(U(c.gatqm), U(c.sfz), U("张三"), code, msg, U(c.csrq), U(c.xbm)), c.ok) << c.sfz;
        EXPECT_EQ(code, c.code) << c.sfz;
        // Acceptance alone does not empty the message: codes 0 and 10 return true and still
        // explain why nothing was checked.
        EXPECT_EQ(msg.isEmpty(), c.code == -1) << c.sfz;
    }

    int code = 0;
    QString msg;
    // The birth date and sex are left to their defaults here. Only the start and the end of the
    // long explanatory text are compared.
    CheckIdCardNo(QString(), U("123"), QString(), code, msg);
    EXPECT_TRUE(msg.startsWith(U("学生的学籍主号(身份证号)长度不正确，应为15或18位!\r\n\r\n注: 如是非大陆学生")))
        << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(U("顺序码最后一个数字必须是男奇女偶。")));
    // "0" is treated like an empty gatqm, as a mainland pupil, so the empty number gets its own
    // text. The same msg is reused, which means each call has to replace the earlier text and not
    // append to it.
    CheckIdCardNo(U("0"), U(""), QString(), code, msg);
    EXPECT_EQ(msg, U("学籍主号(身份证号)为空!"));
    // X1 would fail on length for a mainland pupil; the answer shows that gatqm is looked at
    // before the number.
    CheckIdCardNo(U("2"), U("X1"), QString(), code, msg);
    EXPECT_EQ(msg, U("非大陆籍学生无法检查身份证!"));

    // The sum for this number is 167, remainder 2 modulo 11, and remainder 2 stands for X. The
    // same number ending in 1 is refused, and so is the 17-digit text without a check digit.
    EXPECT_TRUE(IdCardCheckDigitOk(U("11010519491231002X")));
    EXPECT_FALSE(IdCardCheckDigitOk(U("110105194912310021")));
    EXPECT_FALSE(IdCardCheckDigitOk(U("11010519491231002")));
}

// A valid number has 13 characters: X, four county digits, two digits of the entry year, three of
// the school sort number and three more. X010206015001 splits into X, 0102, 06, 015, 001. The
// codes follow the order of the checks: 1 for the school's own settings, 2 length, 3 characters, 4
// county, 5 year, 6 sort number.
TEST_F(JbxxUtil, CompulsoryAuxiliaryNumbers)
{
    // Grade 13 entered primary school in 2006; county digits 0102; school sort number 015.
    struct Case {
        const char* xjfh;
        const char* sortNo;
        // The year system matters for junior grades alone: grade 13 passes with it empty, while
        // grade 21 is refused with code 1 although its number may be good.
        const char* yearSystem;
        const char* njm;
        bool ok;
        int code;
    };
    const Case cases[] = {
        {"", "015", "", "13", true, 0},
        {"X010206015001", "015", "", "13", true, -1},
        {"X01020601 5001", "015", "", "13", true, -1},  // blanks removed
        {"X010206015001", "15", "", "13", false, 1},
        {"X010206015001", "0a5", "", "13", false, 1},    // the sort number must be three digits
        {"X010206015001", "015", "", "21", false, 1},    // junior needs the year system
        {"X01020601500", "015", "", "13", false, 2},
        {"Y010206015001", "015", "", "13", false, 3},
        {"X01020601500a", "015", "", "13", false, 3},
        {"x010206015001", "015", "", "13", false, 3},
        {"X999906015001", "015", "", "13", false, 4},
        {"X010207015001", "015", "", "13", false, 5},
        {"X010206016001", "015", "", "13", false, 6},
        // Junior grade 21 entered in 2008: five-four system 2003, otherwise 2002.
        {"X010203015001", "015", "2", "21", true, -1},
        {"X010203015001", "015", "1", "21", false, 5},
        {"X010202015001", "015", "1", "21", true, -1},
    };
    for (const Case& c : cases) {
        // As before, 99 is a value outside the table, so an unset code is noticed.
        int code = 99;
        QString msg;
        EXPECT_EQ(CheckXjfhCompulsory(U(c.xjfh), U("李四"), U(c.sortNo), code, msg, U(c.yearSystem), U(c.njm)), c.ok)
            << c.xjfh << " " << c.sortNo;
        EXPECT_EQ(code, c.code) << c.xjfh << " " << c.sortNo;
    }
    int code = 0;
    QString msg;
    CheckXjfhCompulsory(U("X1"), QString(), U("015"), code, msg, QString(), U("13"));
    EXPECT_TRUE(msg.startsWith(U("学生的学籍辅号长度不正确，义务段学生的学籍辅号应为13位! \r\n\r\n注: 义务段学生")));
    // X1 is also too short, yet the settings text is returned: a wrong sort number is reported
    // before the pupil's number is looked at.
    CheckXjfhCompulsory(U("X1"), QString(), U("1"), code, msg, QString(), U("13"));
    EXPECT_TRUE(msg.startsWith(U("当前学校的排序号或义教年制设置错误，请咨询教育局学籍管理员！\r\n\r\n注:")));
}

// A senior number has 12 digits: two of the entry year, the six-digit exam code and four more, so
// 084700010001 reads as 08, 470001, 0001. For grade 33 the year is 2008 - 2 = 2006, hence the
// leading 06.
TEST_F(JbxxUtil, SeniorAuxiliaryNumbers)
{
    // Grade 31 entered in 2008, grade 33 in 2006; the school's exam code is 470001.
    struct Case {
        const char* xjfh;
        const char* examCode;
        const char* njm;
        bool ok;
        // Code 1 blames the school's exam code, here one of five digits, and not the pupil's
        // number. Codes 5 and 6 mean a well-formed number whose year or exam code belongs
        // elsewhere.
        int code;
    };
    const Case cases[] = {
        {"", "470001", "31", true, 0},
        {"084700010001", "470001", "31", true, -1},
        {"064700010001", "470001", "33", true, -1},
        {"084700010001", "47001", "31", false, 1},
        {"08470001000", "470001", "31", false, 2},
        {"08470001000X", "470001", "31", false, 3},
        {"074700010001", "470001", "31", false, 5},
        {"084700020001", "470001", "31", false, 6},
    };
    for (const Case& c : cases) {
        int code = 99;
        QString msg;
        EXPECT_EQ(CheckXjfhSenior(U(c.xjfh), U("王五"), U(c.examCode), code, msg, U(c.njm)), c.ok) << c.xjfh;
        EXPECT_EQ(code, c.code) << c.xjfh;
    }
}

// Typing and reading out are two halves of one input field: the filter decides which characters
// can enter the number, and SfzToBirthDate fills sex and birth date from it.
TEST_F(JbxxUtil, IdCardKeyAndBirthDate)
{
    struct Case {
        const char* gatqm;
        char16_t key;
        // Zero marks a swallowed key. Backspace and return must pass unchanged, or the field could
        // not be edited or left.
        char16_t expected;
    };
    const Case cases[] = {
        {"", u'5', u'5'}, {"0", u'x', u'X'}, {"", u'X', u'X'}, {"", u'\b', u'\b'}, {"", u'\r', u'\r'},
        {"", u'a', 0},    {"", u'-', 0},     {"1", u'a', u'a'},
    };
    for (const Case& c : cases) {
        // The filter changes its argument in place, which is why a local copy is handed over and
        // compared afterwards.
        QChar key(c.key);
        FilterIdCardKey(U(c.gatqm), key);
        EXPECT_EQ(key, QChar(c.expected)) << c.gatqm << " " << char(c.key);
    }

    QString xbm, birth;
    SfzToBirthDate(U("11010519491231002X"), xbm, birth);
    EXPECT_EQ(xbm, U("1"));
    EXPECT_EQ(birth, U("1949/12/31"));
    SfzToBirthDate(U("470102050315001"), xbm, birth);
    EXPECT_EQ(xbm, U("0"));
    EXPECT_EQ(birth, U("2005/03/15"));
    // xbm still holds "0" from the call before, so the empty result proves that a short number
    // clears it and does not keep the last pupil's sex.
    SfzToBirthDate(U("4701"), xbm, birth); // too short: no sex, no crash
    EXPECT_EQ(xbm, QString());
}

// These rules depend on the first digit of the grade for the stage and on the second for the year
// within it; the class type is a separate code. The default given for a class type has to agree
// with what the check for that class accepts.
TEST_F(JbxxUtil, StageAndClassRules)
{
    // Each function needs both a senior grade and a fitting class type, so 21 with an otherwise
    // matching type is false in both.
    EXPECT_TRUE(IsGeneralHighClass(U("31"), U("01")));
    EXPECT_FALSE(IsGeneralHighClass(U("31"), U("04")));
    EXPECT_FALSE(IsGeneralHighClass(U("21"), U("01")));
    EXPECT_TRUE(IsVocationalHighClass(U("31"), U("04")));
    EXPECT_FALSE(IsVocationalHighClass(U("31"), U("03")));
    EXPECT_FALSE(IsVocationalHighClass(U("21"), U("04")));

    // Grade 13 is in its third year, so it entered in 2008 - 2 = 2006; grade 31 is in its first
    // year.
    EXPECT_EQ(GetEntryYear(U("13")), U("2006"));
    EXPECT_EQ(GetEntryYear(U("31")), U("2008"));
    EXPECT_EQ(GetEntryYear2(U("13"), QString()), U("06"));
    // For a junior grade the primary years come off as well: grade 23 started junior school in
    // 2006, minus five gives 01 and minus six gives 00. A senior grade has no such year and yields
    // an empty text.
    EXPECT_EQ(GetEntryYear2(U("23"), U("2")), U("01"));
    EXPECT_EQ(GetEntryYear2(U("23"), U("1")), U("00"));
    EXPECT_EQ(GetEntryYear2(U("31"), U("1")), QString());

    // The values change between grades 12 and 13 and again between 21 and 22, so both sides of
    // each step are listed. The first pair names the element type; the bare braces after it are
    // converted to the same type.
    for (auto [njm, zzmm] : {std::pair{"11", "98"}, {"12", "98"}, {"13", "04"}, {"16", "04"}, {"21", "04"},
                             {"22", "03"}, {"31", "03"}}) {
        EXPECT_EQ(GetDefaultZzmm(U(njm)), U(zzmm)) << njm;
    }
    for (auto [bjlxm, tjm] : {std::pair{"21", "11"}, {"22", "12"}, {"23", "13"}, {"01", "00"}}) {
        EXPECT_EQ(GetDefaultStudentKind(U(bjlxm)), U(tjm)) << bjlxm;
    }

    QString msg;
    // 19 is accepted although the default for this class type is 11, so the check is wider than
    // the default.
    EXPECT_TRUE(CheckStudentKindForClass(U("21"), U("19"), msg));
    EXPECT_FALSE(CheckStudentKindForClass(U("21"), U("12"), msg));
    EXPECT_EQ(msg, U("盲生班的学生类别只能为有视力残疾学生!"));
    EXPECT_FALSE(CheckStudentKindForClass(U("22"), U("13"), msg));
    EXPECT_EQ(msg, U("聋哑生班的学生类别只能为有听力语言残疾学生!"));
    EXPECT_FALSE(CheckStudentKindForClass(U("23"), U("14"), msg));
    EXPECT_EQ(msg, U("弱智班的学生类别只能为有智力残疾学生!"));
    EXPECT_TRUE(CheckStudentKindForClass(U("01"), U("12"), msg));
    // msg held the refusal of the line before; a pass has to empty it, or the caller would show an
    // old error.
    EXPECT_TRUE(msg.isEmpty());

    struct ScoreCase {
        const char* score;
        bool ok;
        const char* msg;
    };
    const ScoreCase scores[] = {
        {"", true, ""},
        {"9999", true, ""},
        {"650.5", true, ""},
        {"10000", false, "学生赵六的入学总分过大!"},
        {"abc", false, "学生的赵六入学总分格式不正确!"},
        {"inf", false, "学生的赵六入学总分格式不正确!"},
    };
    for (const ScoreCase& c : scores) {
        EXPECT_EQ(CheckEntryScore(U(c.score), U("赵六"), msg), c.ok) << c.score;
        EXPECT_EQ(msg, U(c.msg)) << c.score;
    }
}

TEST_F(JbxxUtil, HouseholdChecks)
{
    QString msg;
    // For a county code such as 810000 or 710000 both an empty gatqm and "0" are refused; an
    // ordinary county leaves the field free.
    EXPECT_FALSE(CheckGatqForHk(U("810000"), U(""), U("甲"), msg));
    EXPECT_EQ(msg, U("学生甲是非大陆户籍的学生，港澳台侨不能为空或无，请重新设置港澳台侨信息!"));
    EXPECT_FALSE(CheckGatqForHk(U("710000"), U("0"), U("甲"), msg));
    EXPECT_TRUE(CheckGatqForHk(U("810000"), U("1"), U("甲"), msg));
    EXPECT_TRUE(CheckGatqForHk(U("470102"), U(""), U("甲"), msg));

    struct EntryCase {
        const char* selectRegion;
        const char* njm;
        const char* hksxm;
        const char* mode;
        bool ok;
    };
    // With 否 the household county must be the session's own, so 470103 fails against 470102. With
    // 是 a county of the same city, 4701, is enough and 470203 fails. An empty setting lets 110000
    // through. Grade 31 is exempt, and so is the mode 施教区外.
    const EntryCase entries[] = {
        {"否", "13", "470102", "施教区内", true},  {"否", "13", "470103", "施教区内", false},
        {"否", "13", "470103", "施教区外", true},  {"否", "31", "470103", "施教区内", true},
        {"是", "21", "470103", "施教区内", true},  {"是", "21", "470203", "施教区内", false},
        {"", "21", "110000", "施教区内", true},
    };
    for (const EntryCase& c : entries) {
        // This overwrites the value from SetUp for each row; TearDown restores the session
        // afterwards.
        SysInfo.SelectRegion = U(c.selectRegion);
        EXPECT_EQ(CheckLocalEntryMode(U(c.njm), U(c.hksxm), U(c.mode), msg, U("乙")), c.ok)
            << c.selectRegion << c.njm << c.hksxm;
        // Passing rows follow failing ones with the same msg, so the empty text shows that it is
        // cleared on success.
        EXPECT_EQ(msg, c.ok ? QString() : U("学生乙是非本地区户籍的义务段学生，入学方式不能是施教区内，请重新设置入学方式!"));
    }

    // Household and native counties by their level: home province 47, levels "0" county,
    // "1".."3" province, city, city district, "4" county under a city.
    struct CountyCase {
        const char* code;
        const char* kind;
        bool household;
        bool native;
    };
    // The two answers differ in one row: 470104 at level "4" is good as a native county but not as
    // a household one. Counties of other provinces pass at the levels "1" and "4" shown here and
    // fail at "5". A code shorter than six digits, or an empty one, is not judged and passes
    // whatever its level.
    const CountyCase counties[] = {
        {"470102", "0", true, true},  {"470100", "2", false, false}, {"470104", "4", false, true},
        {"110101", "4", true, true},  {"110000", "1", true, true},   {"110101", "5", false, false},
        {"4701", "9", true, true},    {"", "", true, true},
    };
    for (const CountyCase& c : counties) {
        EXPECT_EQ(IsValidHkCounty(U(c.code), U(c.kind)), c.household) << c.code << " " << c.kind;
        EXPECT_EQ(IsValidNativeCounty(U(c.code), U(c.kind)), c.native) << c.code << " " << c.kind;
    }

    struct KindCase {
        const char* hksxm;
        const char* expected;
    };
    // The code is compared from the left: a different 47 is another province, a different 4701
    // another city, and a different full code another county. The home county and an empty code
    // give no kind.
    const KindCase kinds[] = {
        {"110101", "省外"}, {"470201", "省内外地市"}, {"470103", "本地市外县区"}, {"470102", ""}, {"", ""},
    };
    for (const KindCase& c : kinds) {
        // The two outputs start with marker texts because the function writes an output only when
        // there is a kind to report and its flag is 是. With 是 and 否 only a may change.
        QString a = U("keepA"), b = U("keepB");
        GetHkRegionKind(U(c.hksxm), U("是"), U("否"), a, b);
        EXPECT_EQ(a, *c.expected ? U(c.expected) : U("keepA")) << c.hksxm;
        EXPECT_EQ(b, U("keepB"));
    }
}

// Three relations are checked in turn: township against county, community against township, and
// the family pair. The message shows which one failed first.
TEST_F(JbxxUtil, HouseholdRelations)
{
    struct Case {
        const char* xzSelect;
        const char* hkszdSelect;
        const char* hksxm;
        // The braces fill the codes in order: household township, its community, the township that
        // community belongs to, then the family township and the township of the family community.
        THkCodes codes;
        const char* msg; // empty = passes
    };
    const char* townMismatch = "学生丙的户籍所在省县与户籍所在镇(街)之间关系不符，请从代码表中选择!";
    const char* communityMismatch = "学生丙的户籍所在省县与户籍镇(街)或户籍社区(村)之间关系不符!";
    const char* familyMismatch = "学生丙的家庭镇(街)与家庭社区(村)的数据不符!";
    // Outside the home county a placeholder replaces the real township: 997 for 470103 (same
    // 4701), 998 for 470201 (same 47), 999 for 110101. The community must carry the matching
    // placeholder, so 999997 under township 012 fails. Each of the first two flags switches off
    // part of this, and an empty family code is not compared.
    const Case cases[] = {
        {"是", "是", "470102", {"012", "012001", "012", "", ""}, ""},
        {"是", "是", "470102", {"997", "", "", "", ""}, townMismatch},         // own county uses real codes
        {"是", "是", "470103", {"997", "999997", "997", "", ""}, ""},          // same city
        {"是", "是", "470103", {"998", "", "", "", ""}, townMismatch},
        {"是", "是", "470201", {"998", "999998", "998", "", ""}, ""},          // same province
        {"是", "是", "110101", {"999", "999999", "999", "", ""}, ""},          // another province
        {"是", "是", "110101", {"012", "", "", "", ""}, townMismatch},
        {"否", "是", "110101", {"012", "", "", "", ""}, ""},                   // township not checked
        {"是", "是", "470102", {"012", "999997", "997", "", ""}, communityMismatch},
        {"是", "是", "470102", {"012", "013001", "013", "", ""}, communityMismatch}, // community of another township
        {"否", "是", "470102", {"012", "013001", "013", "", ""}, ""},
        {"是", "否", "470102", {"012", "999999", "999", "", ""}, ""},          // community not checked
        {"是", "是", "470102", {"012", "012001", "012", "014", "015"}, familyMismatch},
        {"是", "是", "470102", {"012", "012001", "012", "014", ""}, ""},
        {"是", "是", "", {"999", "999999", "013", "", ""}, communityMismatch}, // no county: only the pair is compared
    };
    for (const Case& c : cases) {
        // The old text must be gone after a pass, so it is set to something no row expects.
        QString msg = U("stale");
        // An empty expected message stands for a pass, so the row needs no separate verdict that
        // could contradict it.
        EXPECT_EQ(CheckHkRelations(U(c.xzSelect), U(c.hkszdSelect), U(c.hksxm), msg, U("丙"), c.codes), !*c.msg)
            << c.xzSelect << c.hkszdSelect << c.hksxm << " " << c.codes.TownCode.toStdString();
        EXPECT_EQ(msg, U(c.msg));
    }
}

} // namespace jbxx_util_tests
