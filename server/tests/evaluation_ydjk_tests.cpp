// The sports-and-health domain on the server: how a fitness result is read, checked and scored
// (the rules both sides share), the server's own score in place of the client's, one personal item
// a student and year, the guards of the prescribed choices and of their deletion, the derived
// levels, and the modes the fitness pages load from over the demo county.
#include "server/tests/procs_fixture.h"

#include "protocol/Evaluation.h"
#include "protocol/FitnessScoring.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/procedures/evaluation/Evaluation.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

#include <QSqlQuery>

#include <functional>
#include <tuple>

// Its own namespace: the test files of a binary are compiled together.
namespace evaluation_ydjk_tests {

using namespace server;
using namespace server::test;
namespace tncs = protocol::tncs;

namespace {

const QString kSchool = QLatin1String(demo::kSchool3);
const QString kFirst = QStringLiteral("20223301");  // 高三(1)班: every second student has his own item
const QString kSecond = QStringLiteral("20223302"); // 高三(2)班: nobody has
const QString kResults = QStringLiteral("XS_PJ_YDJK_TNCS");
const QString kChoices = QStringLiteral("XS_PJ_YDJK_GDXC");

class YdjkTest : public ProcsTest {
protected:
    // The class's students of a sex in number order.
    QStringList StudentsOf(const QString& bjbh, const QString& sex)
    {
        QStringList xh;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XBM = ? AND XSZT = '01' "
                                                              "ORDER BY BNBH, XH"),
                                               {bjbh, sex}))
            xh << r[0].toString();
        return xh;
    }
    QString Name(const QString& xh) { return Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}); }
    static QVariantMap NewResult(const QString& xh, const QString& item, const QString& cj)
    {
        return {{"XH", xh}, {"XXDM", kSchool}, {"TNCSM", item}, {"CJ", cj}, {"DF", "100"}, {"JFDJSM", "优秀"}, {"SFSH", "否"},
                {"XN", kYear}, {"XQ", kTerm}, {"NJM", "33"}, {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", NewGuid()}};
    }
    // A change set modifying the stored row of the table found by where, as the page sends it.
    TRowOutcome Modify(const SessionContext& s, const QString& table, const QString& where, const QVariantList& binds,
                       const QVariantMap& changes)
    {
        const QStringList columns = table == kChoices
                                        ? QStringList{"GUID_ID", "XXDM", "XN", "NJM", "XBM", "TNCSM"}
                                        : QStringList{"ID", "XH", "XXDM", "TNCSM", "CJ", "DF", "JFDJSM", "SFSH", "XN", "XQ", "NJM"};
        const QList<QVariantList> stored =
            Db().Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(u','), table, where), binds);
        EXPECT_EQ(stored.size(), 1) << where.toStdString();
        // The page holds every value as a text.
        QVariantList old;
        for (int i = 0; i < columns.size(); ++i)
            old.append(stored.value(0).value(i).toString());
        return Apply(s, table, RowModified(columns, old, changes));
    }
    QVariantMap Stored(const QString& xh, const QString& item)
    {
        const QList<QVariantList> rows =
            Db().Rows(QStringLiteral("SELECT CJ, DF, JFDJSM FROM XS_PJ_YDJK_TNCS WHERE XH = ? AND TNCSM = ? AND XN = ?"), {xh, item, kYear});
        if (rows.isEmpty())
            return {};
        return {{"CJ", rows[0][0].toString()}, {"DF", rows[0][1].toString()}, {"JFDJSM", rows[0][2].toString()}};
    }
    // [school, year, term, grade, class, item, TNCSM, YDJKM, XBM, BZ_FIELD] of open_pj_ydjk.
    QVariantList Ydjk(const SessionContext& s, int mode, const QString& bjbh, const QString& item, const QString& sex,
                      const QString& grade = QStringLiteral("33"), const QString& field = QString())
    {
        return Std(s, mode, {kSchool, kYear, kTerm, grade, bjbh, QString(), item, QString(), sex, field});
    }
};

TEST_F(YdjkTest, ResultsAreReadCheckedAndScoredByOneRule)
{
    tncs::ItemRule run{QStringLiteral("1000米跑"), QLatin1String(tncs::kMinSec), 0, 150, 600, true, true};
    tncs::ItemRule jump{QStringLiteral("立定跳远"), QLatin1String(tncs::kWhole), 0, 50, 350, false, false};
    tncs::ItemRule sprint{QStringLiteral("50 米跑"), QLatin1String(tncs::kDecimal), 1, 5, 20, false, true};
    const QList<tncs::Standard> runLadder{{"3'20", "100"}, {"4'00", "60"}, {"4'10", "59"}, {"5'00", "30"}, {"5'10", "29"}};
    const QList<tncs::Standard> jumpLadder{{"250", "100"}, {"200", "60"}, {"190", "59"}, {"170", "30"}, {"160", "29"}};
    struct Case {
        const tncs::ItemRule* Item;
        const char* Result;
        const char* Fault; // empty: accepted
        int Score;         // -1: not read
        const char* Grade;
    };
    const QString format = QStringLiteral("1000米跑的格式应为\"分'秒\", 在分与秒之间加单引号''' !");
    const Case cases[] = {
        {&run, "7'05", "", 0, "不合格"},         // 425 seconds, slower than every threshold
        {&run, "4'00", "", 60, "优秀"},           // equal to a threshold of a timed item
        {&run, "4:01", "", 59, "合格"},
        {&run, "5'00", "", 30, "合格"},
        {&run, "5'01", "", 29, "不合格"},
        {&run, "3'05", "", 100, "优秀"},          // the first row reached from the top
        {&run, "7.5", "1000米跑的格式应为\"分'秒\", 在分与秒之间加单引号''' !", -1, ""},
        {&run, "4'00:3", "1000米跑的格式应为\"分'秒\", 秒必须在0到59之间", -1, ""},
        {&run, "2'10", "1000米跑不能大于600秒且不小于150秒!", -1, ""},
        {&jump, "200", "", 60, "优秀"},           // equal to a threshold, larger is better
        {&jump, "199", "", 59, "合格"},
        {&jump, "159", "", 0, "不合格"},          // no row reached
        {&jump, "201.5", "立定跳远应是一个不大于350且不小于50的整数!", -1, ""},
        {&sprint, "7.25", "50 米跑成绩小数点后保持1位！", -1, ""},
        {&sprint, "7.2", "", 0, "不合格"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Result);
        EXPECT_EQ(tncs::ResultFault(*c.Item, QString::fromUtf8(c.Result)), QString::fromUtf8(c.Fault));
        if (c.Score < 0)
            continue;
        const std::optional<tncs::Scored> scored =
            tncs::ScoreResult(*c.Item, QString::fromUtf8(c.Result), c.Item == &run ? runLadder : c.Item == &jump ? jumpLadder : QList<tncs::Standard>{});
        ASSERT_TRUE(scored.has_value());
        EXPECT_EQ(scored->Score, c.Score);
        EXPECT_EQ(scored->Grade, QString::fromUtf8(c.Grade));
    }
    // Both separators read a timed result alike; a text with both is no result at all.
    EXPECT_EQ(tncs::ParseFitnessResult(QStringLiteral("7'05"), true), 425.0);
    EXPECT_EQ(tncs::ParseFitnessResult(QStringLiteral("7:05"), true), 425.0);
    EXPECT_FALSE(tncs::ParseFitnessResult(QStringLiteral("7'05:1"), true).has_value());
}

TEST_F(YdjkTest, TheServerStoresItsOwnScoreAndRefusesWhatTheItemDoesNotTake)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString boy = StudentsOf(kSecond, QStringLiteral("0")).value(0);
    // A forged score of a new row is replaced by the standards' score, and the page gets it back.
    const TRowOutcome inserted = SendRow(admin, kResults, ukInsert, NewResult(boy, QStringLiteral("41"), QStringLiteral("60")));
    ASSERT_TRUE(inserted.Applied) << inserted.Message.toStdString();
    const QString df = Text(QStringLiteral("SELECT MAX(DF) FROM MB_TNCS_BZ WHERE TNCSM = '41' AND NJM = '33' AND XBM = '0' AND CAST(CJ AS INTEGER) <= 60"));
    EXPECT_EQ(Stored(boy, QStringLiteral("41")), (QVariantMap{{"CJ", "60"}, {"DF", df}, {"JFDJSM", tncs::FitnessGrade(df.toInt())}}));
    EXPECT_EQ(inserted.RefreshedValues.value(QStringLiteral("DF")).toString(), df);
    EXPECT_NE(df, QStringLiteral("100"));
    // A changed result is scored again whatever score the page sends; a cleared one keeps none.
    const QString where = QStringLiteral("XH = ? AND TNCSM = '01'");
    const TRowOutcome slower = Modify(admin, kResults, where, {boy}, {{"CJ", "9'59"}, {"DF", "95"}, {"JFDJSM", "优秀"}});
    ASSERT_TRUE(slower.Applied) << slower.Message.toStdString();
    EXPECT_EQ(Stored(boy, QStringLiteral("01")), (QVariantMap{{"CJ", "9'59"}, {"DF", "0"}, {"JFDJSM", "不合格"}}));
    // What the item does not take is refused with the page's own message.
    struct Refused {
        const char* Cj;
        QString Message;
    };
    const QList<Refused> refused{{"7.5", QStringLiteral("1000米跑的格式应为\"分'秒\", 在分与秒之间加单引号''' !")},
                                 {"4'10:2", QStringLiteral("1000米跑的格式应为\"分'秒\", 秒必须在0到59之间")},
                                 {"4'75", QStringLiteral("1000米跑的格式应为\"分'秒\", 秒必须在0到59之间")}};
    for (const Refused& r : refused)
        EXPECT_EQ(Modify(admin, kResults, where, {boy}, {{"CJ", QLatin1String(r.Cj)}}).Message, r.Message) << r.Cj;
    EXPECT_EQ(Stored(boy, QStringLiteral("01")).value("CJ").toString(), QStringLiteral("9'59"));
    // A reviewed result stays as it is for the school.
    const QString reviewed = Text(QStringLiteral("SELECT MIN(r.XH) FROM XS_PJ_YDJK_TNCS r WHERE r.SFSH = '是' AND r.TNCSM IN ('01', '02')"));
    EXPECT_EQ(Modify(admin, kResults, QStringLiteral("XH = ? AND TNCSM IN ('01', '02')"), {reviewed}, {{"CJ", "4'00"}}).Message,
              QStringLiteral("学生%1的数据已审核，学校无法修改！").arg(Name(reviewed)));
}

// A result is of an item of the student's sex and, of the second class, of the item the school
// prescribed for his grade and sex this year, as the page's tree offers them.
TEST_F(YdjkTest, AResultIsOfHisSexsItemAndOfHisGroupsPrescribedChoice)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString boy = StudentsOf(kSecond, QStringLiteral("0")).value(1);
    const QString younger = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM = '32' AND XBM = '0' AND XSZT = '01'"), {kSchool});
    ASSERT_FALSE(younger.isEmpty());
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK_TNCS WHERE XH = ? AND TNCSM = '25'"), {boy});
    QVariantMap youngerResult = NewResult(younger, QStringLiteral("25"), QStringLiteral("200"));
    youngerResult.insert("NJM", QStringLiteral("32"));
    const struct {
        const char* Case;
        QVariantMap Row;
        QString Refusal; // empty: stored
    } cases[] = {
        {"a girls' item", NewResult(boy, QStringLiteral("22"), QStringLiteral("8.5")),
         QStringLiteral("50 米跑是女生的测试项目，学生%1不能测试").arg(Name(boy))},
        {"a second-class item not prescribed", NewResult(boy, QStringLiteral("21"), QStringLiteral("8.5")),
         QStringLiteral("高三男生%1学年的规定选测项目不是50 米跑").arg(kYear)},
        {"a group that has not chosen", youngerResult, QStringLiteral("请先设置本校%1学年高二男生第二类规定选测项目！").arg(kYear)},
        {"the prescribed item", NewResult(boy, QStringLiteral("25"), QStringLiteral("200")), {}},
    };
    for (const auto& c : cases) {
        const TRowOutcome o = SendRow(admin, kResults, ukInsert, c.Row);
        EXPECT_EQ(o.Applied ? QString() : o.Message, c.Refusal) << c.Case;
    }
}

TEST_F(YdjkTest, AStudentTakesOnePersonalItemAYear)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString girl = StudentsOf(kSecond, QStringLiteral("1")).value(0);
    const auto choosable = [&] {
        QStringList xh;
        for (const QVariantList& r : Open(admin, QStringLiteral("open_pj_ydjk"), Ydjk(admin, 14, kSecond, QStringLiteral("42"), "1")).Rows)
            xh << r[2].toString();
        return xh;
    };
    EXPECT_TRUE(choosable().contains(girl));
    ASSERT_TRUE(SendRow(admin, kResults, ukInsert, NewResult(girl, QStringLiteral("42"), QStringLiteral("12.0"))).Applied);
    EXPECT_FALSE(choosable().contains(girl));
    EXPECT_EQ(SendRow(admin, kResults, ukInsert, NewResult(girl, QStringLiteral("43"), QStringLiteral("30"))).Message,
              QStringLiteral("学生%1本学年已选测篮球运球，每个学生只能选测一项个人选测项目").arg(Name(girl)));
}

TEST_F(YdjkTest, PrescribedChoicesAndTheirDeletionAreTheSchoolAdministratorsOnly)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const SessionContext user = Session(QLatin1String(demo::kSchool3User));
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString refusal = QStringLiteral("您没有权限设置规定选测项目，只有管理员级以上用户才能操作!");
    const QVariantMap boys32{{"GUID_ID", NewGuid()}, {"XXDM", kSchool}, {"XN", kYear}, {"NJM", "32"}, {"XBM", "0"}, {"TNCSM", "21"}};
    QVariantMap otherSchool = boys32;
    otherSchool.insert("XXDM", QLatin1String(demo::kSchool2));
    QVariantMap girlsItem = boys32;
    girlsItem.insert("TNCSM", "22");
    EXPECT_EQ(SendRow(user, kChoices, ukInsert, boys32).Message, refusal);
    EXPECT_EQ(SendRow(admin, kChoices, ukInsert, otherSchool).Message, QString::fromUtf8(rights::kOtherSchool));
    EXPECT_EQ(SendRow(admin, kChoices, ukInsert, girlsItem).Message, QStringLiteral("规定选测项目22不能用于高二男生"));
    EXPECT_TRUE(SendRow(admin, kChoices, ukInsert, boys32).Applied);

    // 高三's boys have results of 立定跳远: their choice holds until those are deleted.
    const QString boys33 = QStringLiteral("XXDM = ? AND XN = ? AND NJM = '33' AND XBM = '0'");
    const QString held = QStringLiteral("高三男生已有规定选测项目的成绩，请先删除已有的选测数据再重新设置！");
    EXPECT_EQ(Modify(admin, kChoices, boys33, {kSchool, kYear}, {{"TNCSM", "27"}}).Message, held);
    // Mode 19: not by a school user nor for another school, not over reviewed rows for the school.
    const auto remove = [&](const SessionContext& s, const QString& school) {
        return Std(s, protocol::open_pj_ydjk::DeleteGroupResults, {school, kYear, kTerm, "33", QString(), QString(), QString(), QString(), "0", QString()});
    };
    const QString ydjk = QStringLiteral("open_pj_ydjk");
    EXPECT_EQ(Refusal(user, ydjk, remove(user, kSchool)), refusal);
    EXPECT_EQ(Refusal(admin, ydjk, remove(admin, QLatin1String(demo::kSchool2))), QString::fromUtf8(rights::kOtherSchool));
    const int boysResults = Count(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YDJK_TNCS WHERE TNCSM = '25'"));
    ASSERT_GT(boysResults, 0);
    const bool anyReviewed = Count(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YDJK_TNCS WHERE TNCSM = '25' AND SFSH = '是'")) > 0;
    if (anyReviewed) {
        EXPECT_TRUE(Refusal(admin, ydjk, remove(admin, kSchool)).endsWith(QStringLiteral("的数据已审核，学校无法修改！")));
    }
    const Answer listed = Open(bureau, ydjk, Std(bureau, protocol::open_pj_ydjk::GroupResults,
                                                 {kSchool, kYear, kTerm, "33", QString(), QString(), QString(), QString(), "0", QString()}));
    EXPECT_EQ(listed.Count(), boysResults);
    EXPECT_EQ(Exec(bureau, ydjk, remove(bureau, kSchool)), QStringList{QString::number(boysResults)});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YDJK_TNCS WHERE TNCSM = '25'")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT JLZJ) FROM SYS_XGRZ WHERE BM = ? AND CZLX = 'D'"), {kResults}), boysResults);
    EXPECT_TRUE(Modify(admin, kChoices, boys33, {kSchool, kYear}, {{"TNCSM", "27"}}).Applied);
}

TEST_F(YdjkTest, TheDomainsLevelsFollowTheTableOfRules)
{
    struct Case {
        const char* Item;
        const char* Kind;
        QStringList Values;
        const char* Expected;
    };
    const QList<Case> cases{
        {"", "2", {"60", "60", "60"}, "优秀"},
        {"", "2", {"60", "59", "100"}, "合格"},
        {"", "2", {"30", "30", "30"}, "合格"},
        {"", "2", {"29", "90", "90"}, "不合格"},
        {"", "2", {"90", "90", ""}, "不合格"}, // a class without a result
        {"2100", "", {"2", "良好", "合格", "优秀", "60", "无"}, "A"},
        {"2200", "", {"2", "及格", "合格", "优秀", "80", "无"}, "P"},   // the rating below 良好
        {"2300", "", {"2", "优秀", "合格", "优秀", "59", "无"}, "P"},   // an item under 60
        {"2300", "", {"2", "优秀", "不合格", "优秀", "90", "无"}, "E"},
        {"2300", "", {"2", "优秀", "合格", "不合格", "90", "无"}, "E"},
        {"2300", "", {"2", "优秀", "", "优秀", "90", "无"}, ""},        // no extracurricular sport yet
        {"2000", "", {"A", "A", "P", "", "无"}, "A"},
        {"2000", "", {"A", "P", "P", "", "1次"}, "A"},
        {"2000", "", {"A", "P", "P", "", "无"}, "P"},
        {"2000", "", {"A", "A", "E", "", "2次"}, "E"},
        {"2000", "", {"A", "A", "", "", "无"}, ""},
        {"", "1", {"合格"}, ""}, // extracurricular sport is given by hand
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::procs::evaluation::DeriveYdjkLevel(QLatin1String(c.Item), QLatin1String(c.Kind), c.Values),
                  QString::fromUtf8(c.Expected))
            << c.Item << c.Kind << " " << c.Values.join(u',').toStdString();

    // Op 1 takes each kind's own levels and, with its switch on, only the derived one (免测 stays
    // the school's to give).
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString xh = StudentsOf(kFirst, QStringLiteral("0")).value(0);
    const auto check = [&](int op, const char* item, const char* kind, const QStringList& values, const char* level) {
        QVariantList p{xh, Name(xh), QLatin1String(item), QLatin1String(kind)};
        for (int i = 0; i < 6; ++i)
            p << values.value(i);
        return Std(admin, op, p << QString::fromUtf8(level));
    };
    const QString proc = QStringLiteral("open_pj_ydjk_check");
    EXPECT_EQ(Refusal(admin, proc, check(1, "", "1", {}, "优秀")), QStringLiteral("课外活动评价等第只能是'合格','不合格' ！请从下拉框中选择"));
    EXPECT_EQ(Refusal(admin, proc, check(1, "2300", "", {}, "合格")), QStringLiteral("%1评价等第只能是'A','P','E' ！请从下拉框中选择").arg(Name(xh)));
    EXPECT_EQ(Open(admin, proc, check(1, "", "2", {"10", "10", "10"}, "优秀")).Value(0, QStringLiteral("JFDJSM")).toString(), QStringLiteral("优秀"));
    Db().Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES ('SF_GZPJ_RESULT_CHECK_TNCS', '是')").arg(QLatin1String(core::kConfigTable)));
    EXPECT_EQ(Refusal(admin, proc, check(1, "", "2", {"10", "10", "10"}, "优秀")), QStringLiteral("学生%1按认定条件应为'不合格'，不能是'优秀'").arg(Name(xh)));
    EXPECT_EQ(Open(admin, proc, check(1, "", "2", {"10", "10", "10"}, "免测")).Count(), 1);
    EXPECT_EQ(Open(admin, proc, check(11, "2000", "", {"A", "P", "P", "", "1次"}, "")).Value(0, QStringLiteral("JFDJSM")).toString(),
              QStringLiteral("A"));
}

// While the county's ticks are on, the save itself holds the fitness total, a year level and the
// domain total to what the student's stored results, kind levels and year levels derive, naming
// the level they derive; 免测 stays the school's to give.
TEST_F(YdjkTest, SavedLevelsAreWhatTheStoredRowsDeriveWhileTheTicksAreOn)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString xh = StudentsOf(kSecond, QStringLiteral("0")).value(3);
    const QString name = Name(xh);
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK_TNCS WHERE XH = ?"), {xh});
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK WHERE XH = ?"), {xh});
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM LIKE '2%'"), {xh});
    // One result of each test class, the second under 60; a rating of 良好; A in both earlier years.
    for (const auto& [item, df] : {std::pair{"01", 70}, {"23", 40}, {"41", 80}})
        Db().Exec(QStringLiteral("INSERT INTO XS_PJ_YDJK_TNCS (XH, XXDM, TNCSM, CJ, DF, XN, XQ, NJM, SFSH) VALUES (?, ?, ?, '1', ?, ?, ?, '33', '否')"),
                  {xh, kSchool, QLatin1String(item), df, kYear, kTerm});
    Db().Exec(QStringLiteral("UPDATE XS_STSZ SET JFDJSM = '良好' WHERE XH = ? AND XN = ?"), {xh, kYear});
    for (const auto& [item, xn] : {std::pair{"2100", "2022/2023"}, {"2200", "2023/2024"}})
        Db().Exec(QStringLiteral("INSERT INTO XS_PJ_DD (XH, XXDM, PJFLGZM, JFDJSM, XN, XQ, NJM, SFSH) VALUES (?, ?, ?, 'A', ?, ?, '33', '否')"),
                  {xh, kSchool, QLatin1String(item), QLatin1String(xn), kTerm});
    for (const char* key : {"TNCS", "2100", "2000"})
        Db().Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, '是')").arg(QLatin1String(core::kConfigTable)),
                  {QStringLiteral("SF_GZPJ_RESULT_CHECK_") + QLatin1String(key)});
    const auto save = [&](const QString& table, const char* key, const char* code, const char* level) {
        Db().Exec(QStringLiteral("DELETE FROM %1 WHERE XH = ? AND %2 = ? AND XN = ?").arg(table, QLatin1String(key)), {xh, QLatin1String(code), kYear});
        const QVariantMap row{{"XH", xh}, {"XXDM", kSchool}, {QLatin1String(key), QLatin1String(code)}, {"JFDJSM", QString::fromUtf8(level)},
                              {"SFSH", QStringLiteral("否")}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", "33"}, {"BS", "1"}, {"ISSEND", "1"},
                              {"GUID_ID", NewGuid()}};
        const TRowOutcome o = SendRow(admin, table, ukInsert, row);
        return o.Applied ? QString() : o.Message;
    };
    const auto kind = [&](const char* ydjkm, const char* level) { return save(QStringLiteral("XS_PJ_YDJK"), "YDJKM", ydjkm, level); };
    const auto item = [&](const char* code, const char* level) { return save(QStringLiteral("XS_PJ_DD"), "PJFLGZM", code, level); };
    const struct {
        const char* Case;
        std::function<QString()> Save;
        QString Refusal; // empty: stored
    } cases[] = {
        {"a fitness total above the scores", [&] { return kind("2", "优秀"); },
         QStringLiteral("学生%1的体能测试总评按认定条件应为'合格'，不能是'优秀'").arg(name)},
        {"an excused student", [&] { return kind("2", "免测"); }, {}},
        {"the scores' total", [&] { return kind("2", "合格"); }, {}},
        {"a year level without extracurricular sport", [&] { return item("2300", "P"); },
         QStringLiteral("学生%1的运动与健康学年评价(高三)缺少组成等第，不能认定等第").arg(name)},
        {"extracurricular sport, given by hand", [&] { return kind("1", "合格"); }, {}},
        {"a year level above an item under 60", [&] { return item("2300", "A"); },
         QStringLiteral("学生%1的运动与健康学年评价(高三)按认定条件应为'P'，不能是'A'").arg(name)},
        {"the year's level", [&] { return item("2300", "p"); }, {}},
        {"a domain total below two years of A", [&] { return item("2000", "P"); },
         QStringLiteral("学生%1的运动与健康总等第按认定条件应为'A'，不能是'P'").arg(name)},
        {"the domain total", [&] { return item("2000", "A"); }, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Save(), c.Refusal) << c.Case;
    EXPECT_EQ(Text(QStringLiteral("SELECT JFDJSM FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = '2300' AND XN = ?"), {xh, kYear}), QStringLiteral("p"));
    // With the ticks off, the school's choice stands.
    Db().Exec(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = '否' WHERE CONFIG_KEY LIKE 'SF_GZPJ_RESULT_CHECK_%'").arg(QLatin1String(core::kConfigTable)));
    EXPECT_EQ(kind("2", "优秀"), QString());
    EXPECT_EQ(item("2300", "A"), QString());
}

TEST_F(YdjkTest, TheFitnessPagesLoadTheDemoClassesItemsResultsAndStandards)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool3User));
    const QString ydjk = QStringLiteral("open_pj_ydjk");
    const QStringList boys = StudentsOf(kFirst, QStringLiteral("0"));
    EXPECT_EQ(Open(user, ydjk, Ydjk(user, 11, kFirst, QStringLiteral("01"), "0")).Count(), boys.size());
    const Answer results = Open(user, ydjk, Ydjk(user, 12, kFirst, QStringLiteral("25"), "0"));
    EXPECT_EQ(results.Count(), boys.size());
    EXPECT_FALSE(results.Fields.contains(QStringLiteral("XM"))); // the rows the page saves back
    // The standards from the highest score down.
    const Answer standards = Open(user, ydjk, Ydjk(user, 13, kFirst, QStringLiteral("01"), "0"));
    ASSERT_EQ(standards.Count(), 10);
    EXPECT_EQ(standards.Value(0, QStringLiteral("DF")).toInt(), 100);
    EXPECT_EQ(standards.Value(9, QStringLiteral("DF")).toInt(), 10);
    // The fitness total's scores: a row a test class, 20 students with three.
    const Answer scores = Open(user, ydjk, Ydjk(user, 17, kFirst, QString(), QString()));
    EXPECT_EQ(scores.Count(), 2 * 40 + 20);
    // The import reads a known result field only.
    EXPECT_EQ(Refusal(user, ydjk, Ydjk(user, 41, kFirst, QStringLiteral("01"), "0", QStringLiteral("33"), QStringLiteral("XM FROM SYS_USER --"))),
              QStringLiteral("体质健康标准中没有测试项目XM FROM SYS_USER --"));
    EXPECT_NO_THROW(Open(user, ydjk, Ydjk(user, 41, kFirst, QStringLiteral("01"), "0", QStringLiteral("33"), QStringLiteral("M1000"))));

    // The index: the first class's run per sex, the grade's prescribed choice per sex.
    const auto nodes = [&](const char* testClass, const char* njm) {
        QStringList codes;
        for (const QVariantList& r : server::procs::evaluation::FitnessItemNodes(Db(), QLatin1String(testClass), kSchool, QLatin1String(njm), kYear))
            codes << r[0].toString();
        return codes;
    };
    EXPECT_EQ(nodes("1", "33"), (QStringList{"010", "021"}));
    EXPECT_EQ(nodes("2", "33"), (QStringList{"250", "301"}));
    EXPECT_EQ(nodes("2", "32"), QStringList{});
    EXPECT_EQ(nodes("3", "33"), (QStringList{"410", "411", "420", "421", "430", "431"}));
    // The index tree sends the class code alone: the class's grade is found by the server.
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    for (const QString& bjbh : {kFirst, kFirst + QStringLiteral("_33_01")}) {
        QStringList codes;
        for (const QVariantList& r : Open(admin, QStringLiteral("pub_open_data_fourth"),
                                          {421, admin.UserId, admin.UserKind, admin.SXM, kSchool, 1422, kYear, kTerm,
                                           QLatin1String(demo::kCounty), kSchool, bjbh, QString()})
                                         .Rows)
            codes << r.value(0).toString();
        EXPECT_EQ(codes, (QStringList{"250", "301"})) << bjbh.toStdString();
    }
}

TEST_F(YdjkTest, TheQueriesCountEachStudentsLatestLevelsAndExactNumbersOfDomains)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString query = QStringLiteral("open_pj_query");
    const auto call = [&](int op, const QString& bjbh, const QString& xh, int students, const QString& item) {
        return Std(bureau, op, {kYear, kTerm, kSchool, "33", bjbh, QString(), xh, students, item});
    };
    // Two students of 高三(2)班 get more domain levels: the first all four A, the second three
    // levels (A, A, P); the others have only 1000 of this term.
    const QStringList second = StudentsOf(kSecond, QStringLiteral("0")) + StudentsOf(kSecond, QStringLiteral("1"));
    const QString four = second.value(0), three = second.value(1);
    QSqlQuery level = Db().Prepare(QStringLiteral("INSERT INTO XS_PJ_DD (XH, XXDM, PJFLGZM, JFDJSM, SFSH, XN, XQ, NJM) VALUES (?, ?, ?, ?, '否', ?, ?, '33')"));
    Db().Exec(QStringLiteral("UPDATE XS_PJ_DD SET JFDJSM = 'A' WHERE XH IN (?, ?) AND PJFLGZM = '1000'"), {four, three});
    for (const auto& [xh, item, jfdj] : {std::tuple{four, "2000", "A"}, {four, "3000", "A"}, {four, "4000", "a"}, {three, "2000", "A"},
                                        {three, "3000", "P"}})
        Db().Run(level, {xh, kSchool, QLatin1String(item), QLatin1String(jfdj), kYear, kTerm});
    // An older row of an item counts no more once a later one is there.
    Db().Run(level, {three, kSchool, QStringLiteral("3000"), QStringLiteral("E"), QStringLiteral("2023/2024"), QStringLiteral("下")});

    const int students = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kSecond});
    const Answer row = Open(bureau, query, call(13, kSecond, QString(), students, QString()));
    ASSERT_EQ(row.Count(), 1);
    const auto share = [&](int n) { return QStringLiteral("%1(%2%)").arg(n).arg(100.0 * n / students, 0, 'f', 2); };
    const int evaluated = Count(QStringLiteral("SELECT COUNT(DISTINCT d.XH) FROM XS_PJ_DD d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? "
                                               "AND d.PJFLGZM IN ('1000', '2000', '3000', '4000')"),
                                {kSecond});
    const int oneA = Count(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_DD d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND "
                                          "d.PJFLGZM = '1000' AND d.JFDJSM = 'A' AND d.XH NOT IN (?, ?)"),
                           {kSecond, four, three});
    const int oneE = Count(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_DD d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND "
                                          "d.PJFLGZM = '1000' AND d.JFDJSM = 'E'"),
                           {kSecond});
    const QMap<QString, QString> expected{{"A4_BL", share(1)}, {"A3_BL", share(0)},    {"A2_BL", share(1)},
                                          {"A1_BL", share(oneA)}, {"E1_BL", share(oneE)}, {"E2_BL", share(0)}, {"QYP_BL", share(1)},
                                          {"YP3_BL", share(1)},   {"YP2_BL", share(0)}, {"YP1_BL", share(evaluated - 2)},
                                          {"QWP_BL", share(students - evaluated)}};
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(row.Value(0, it.key()).toString(), it.value()) << it.key().toStdString();

    // A student's levels: each item's latest; the domains alone for op 3.
    const Answer all = Open(bureau, query, call(2, kSecond, three, 0, QString()));
    QStringList items;
    for (int i = 0; i < all.Count(); ++i)
        items << all.Value(i, QStringLiteral("PJFLGZM")).toString() + all.Value(i, QStringLiteral("JFDJSM")).toString();
    EXPECT_TRUE(items.contains(QStringLiteral("3000P")));
    EXPECT_FALSE(items.contains(QStringLiteral("3000E")));
    EXPECT_EQ(Open(bureau, query, call(3, kSecond, three, 0, QString())).Count(), 3);
    EXPECT_EQ(Open(bureau, query, call(11, QString(), QString(), 0, QString())).Count(), 3);
    EXPECT_EQ(Open(bureau, query, call(12, kFirst, QString(), 40, QStringLiteral("1110"))).Value(0, QStringLiteral("A_BL")).toString(),
              QStringLiteral("12(30.00%)"));
}

// Op 13 over a class whose domain levels are only these: each student counted by his latest level
// of each domain, a level in either case, an emptied latest level not evaluated, a student who
// left not counted.
TEST_F(YdjkTest, TheDomainCountsOfAClassFollowEachStudentsLatestLevels)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    QStringList xh = StudentsOf(kSecond, QStringLiteral("0")) + StudentsOf(kSecond, QStringLiteral("1"));
    const int students = int(xh.size());
    ASSERT_GE(students, 8);
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE PJFLGZM IN ('1000', '2000', '3000', '4000') AND XH IN (SELECT XH FROM XS_JBXX "
                             "WHERE BJBH = ?)"),
              {kSecond});
    QSqlQuery level = Db().Prepare(QStringLiteral("INSERT INTO XS_PJ_DD (XH, XXDM, PJFLGZM, JFDJSM, SFSH, XN, XQ, NJM) VALUES (?, ?, ?, ?, '否', ?, ?, '33')"));
    const QString before = QStringLiteral("2023/2024");
    // Student, domain, level, school year and term of the row.
    const std::tuple<int, const char*, const char*, QString, QString> rows[] = {
        {0, "1000", "A", kYear, kTerm}, {0, "2000", "A", kYear, kTerm}, {0, "3000", "a", kYear, kTerm}, {0, "4000", "A", kYear, kTerm},
        {1, "1000", "E", kYear, kTerm}, {1, "2000", "E", kYear, kTerm}, {1, "3000", "E", kYear, kTerm}, {1, "4000", "e", kYear, kTerm},
        {2, "1000", "A", kYear, kTerm}, {2, "2000", "E", kYear, kTerm}, {2, "3000", "P", kYear, kTerm},
        {3, "1000", "A", kYear, kTerm}, {3, "2000", "A", before, QStringLiteral("下")}, {3, "2000", "P", kYear, kTerm},
        {4, "1000", "P", kYear, kTerm}, {4, "2000", "A", before, QStringLiteral("上")}, {4, "2000", "", kYear, kTerm},
        {5, "1000", "A", kYear, kTerm}, {5, "2000", "A", kYear, kTerm}, {5, "3000", "A", kYear, kTerm},
        {6, "1000", "A", kYear, kTerm}, {6, "2000", "A", kYear, kTerm}, {6, "3000", "A", kYear, kTerm}, {6, "4000", "A", kYear, kTerm},
    };
    for (const auto& [who, item, jfdj, xn, xq] : rows)
        Db().Run(level, {xh[who], kSchool, QLatin1String(item), QLatin1String(jfdj), xn, xq});
    // The last one has left the class's students: his four A count nowhere.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '02' WHERE XH = ?"), {xh[6]});
    const int now = students - 1;

    const Answer row = Open(bureau, QStringLiteral("open_pj_query"),
                            Std(bureau, 13, {kYear, kTerm, kSchool, "33", kSecond, QString(), QString(), now, QString()}));
    ASSERT_EQ(row.Count(), 1);
    const auto share = [&](int n) { return QStringLiteral("%1(%2%)").arg(n).arg(100.0 * n / now, 0, 'f', 2); };
    // Students 0 (4A), 1 (4E), 2 (A E P), 3 (A P), 4 (P; 2000 emptied), 5 (3A).
    const QMap<QString, int> expected{{"A4_BL", 1}, {"A3_BL", 1}, {"A2_BL", 0}, {"A1_BL", 2}, {"E4_BL", 1}, {"E3_BL", 0},
                                      {"E2_BL", 0}, {"E1_BL", 1}, {"QYP_BL", 2}, {"YP3_BL", 2}, {"YP2_BL", 1}, {"YP1_BL", 1},
                                      {"QWP_BL", now - 6}};
    EXPECT_EQ(row.Value(0, QStringLiteral("XSS")).toInt(), now);
    EXPECT_EQ(row.Value(0, QStringLiteral("BJBH")).toString(), kSecond);
    EXPECT_EQ(row.Value(0, QStringLiteral("BJMC")).toString(), QStringLiteral("高三(2)班"));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(row.Value(0, it.key()).toString(), share(it.value())) << it.key().toStdString();
}

} // namespace
} // namespace evaluation_ydjk_tests
