// The classes' courses and the courses' sub-items on the server: what the bureau sets up stays
// the bureau's, the unified setup holds whichever way a school writes, copies are the bureau's
// across schools and one transaction per target.
#include "server/tests/procs_fixture.h"

#include "protocol/Courses.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace courses_tests {

using namespace server;
using namespace server::test;

namespace {

namespace bjkc = protocol::open_xx_bjkc;
namespace fx = protocol::open_xx_kc_fx;

const QString kBjkc = QLatin1String(bjkc::Proc.Name);
const QString kFx = QLatin1String(fx::Proc.Name);
// The junior first year's last class has no courses yet; the junior school's are the bureau's.
const QString kEmptyJunior = QStringLiteral("20242104");
const QString kJunior = QStringLiteral("20242101");

const QString kUnifiedCourses = QStringLiteral(
    "为保证成绩录入格式的一致性，教育局需要统一设置课程，学校课程设置必须在教育局初始化完成后才能进行，请联系教育局管理员先设置好各年级统一开设的课程!");
const QString kUnifiedSubItems = QStringLiteral(
    "为保证成绩录入格式的一致性，教育局需要统一设置课程分项，课程分项设置必须在教育局初始化完成后才能进行，请联系教育局管理员先设置好各年级统一开设的课程分项!");

class CoursesTest : public ProcsTest {
protected:
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }
    SessionContext JuniorAdmin() { return Session(QLatin1String(demo::kSchool2Admin)); }
    SessionContext PrimaryAdmin() { return Session(QLatin1String(demo::kSchool1Admin)); }

    // "open_xx_bjkc" for a class of the current term.
    QVariantList Course(const SessionContext& s, int op, const QString& xxdm, const QString& bjbh, const QString& xkm = QString(),
                        const QStringList& values = {}, int number = -1)
    {
        const QList<QVariantList> c = Db().Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"),
                                                {bjbh, kYear, kTerm});
        QVariantList v{xxdm, bjbh, kYear, kTerm, c.value(0).value(0), c.value(0).value(1), s.FullName, QString(), xkm};
        for (int i = 0; i < 5; ++i)
            v.append(values.value(i));
        v.append(number);
        return Std(s, op, v);
    }
    // "open_xx_kc_fx" for a junior first-year course.
    QVariantList SubItem(const SessionContext& s, int op, const QString& xxdm, const QString& course, const QString& fxm = QString(),
                         const QString& target = QString())
    {
        return Std(s, op, {xxdm, kYear, kTerm, QStringLiteral("21"), QStringLiteral("01"), course, s.FullName, QString(), fxm, target});
    }
    // A new course row of a class as the page appends it.
    QVariantMap NewCourse(const QString& xxdm, const QString& bjbh, const QString& xkm, const QString& sfjyj)
    {
        const QList<QVariantList> c = Db().Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ?"), {bjbh, kYear});
        return {{"GUID_ID", NewGuid()}, {"XXDM", xxdm},    {"BJBH", bjbh},   {"NJM", c[0][0]}, {"BJLXM", c[0][1]},
                {"XN", kYear},          {"XQ", kTerm},     {"XKM", xkm},     {"JFLXM", "01"},  {"SFJYJ", sfjyj}};
    }
    // The stored row of a class's course, as a delete sends it.
    QVariantMap StoredCourse(const QString& bjbh, const QString& xkm)
    {
        const QList<QVariantList> r = Db().Rows(
            QStringLiteral("SELECT GUID_ID, XXDM, BJBH, SFJYJ FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"),
            {bjbh, kYear, kTerm, xkm});
        return r.isEmpty() ? QVariantMap() : QVariantMap{{"GUID_ID", r[0][0]}, {"XXDM", r[0][1]}, {"BJBH", r[0][2]}, {"SFJYJ", r[0][3]}};
    }
    QStringList CoursesOf(const QString& bjbh, const QString& column = QStringLiteral("XKM"))
    {
        QStringList out;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT %1 FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? ORDER BY XKM").arg(column),
                                               {bjbh, kYear, kTerm}))
            out.append(r[0].toString());
        return out;
    }
};

// The unified setup and the bureau's rows, per account kind, through the change set and op 3.
TEST_F(CoursesTest, UnifiedSetupAndTheBureausRowsPerAccountKind)
{
    const SessionContext school = JuniorAdmin(), bureau = Bureau();
    // The school may not start the empty class while the bureau sets up the junior courses.
    EXPECT_EQ(SendRow(school, QStringLiteral("XX_BJKC"), ukInsert, NewCourse(S2, kEmptyJunior, "120", "否")).Message, kUnifiedCourses);
    // Nor pass its row off as the bureau's, anywhere.
    EXPECT_FALSE(SendRow(school, QStringLiteral("XX_BJKC"), ukInsert, NewCourse(S2, kJunior, "120", "是")).Applied);
    EXPECT_TRUE(SendRow(bureau, QStringLiteral("XX_BJKC"), ukInsert, NewCourse(S2, kEmptyJunior, "120", "是")).Applied);
    EXPECT_TRUE(SendRow(school, QStringLiteral("XX_BJKC"), ukInsert, NewCourse(S2, kEmptyJunior, "130", "否")).Applied);

    // Deleting: the bureau's row is refused to the school before anything else, by either way.
    EXPECT_EQ(SendRow(school, QStringLiteral("XX_BJKC"), ukDelete, StoredCourse(kEmptyJunior, "120")).Message,
              QStringLiteral("该课程由教育局设置，无法删除!"));
    EXPECT_EQ(Refusal(school, kBjkc, Course(school, bjkc::Remove, S2, kEmptyJunior, "120")), QStringLiteral("该课程由教育局设置，无法删除!"));
    // Grades stand before the delete for everyone; without them the course goes with op 3.
    EXPECT_TRUE(Refusal(bureau, kBjkc, Course(bureau, bjkc::Remove, S2, kJunior, "020")).startsWith(QStringLiteral("删除失败！")));
    const Answer uses = Open(school, kBjkc, Course(school, bjkc::Dependants, S2, kJunior, "020"));
    EXPECT_EQ(uses.Value(0, "HasCj").toString(), QStringLiteral("是"));
    Call(bureau, kBjkc, Course(bureau, bjkc::Remove, S2, kEmptyJunior, "120"));
    Call(school, kBjkc, Course(school, bjkc::Remove, S2, kEmptyJunior, "130"));
    EXPECT_TRUE(CoursesOf(kEmptyJunior).isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT JLZJ) FROM SYS_XGRZ WHERE BM = 'XX_BJKC' AND CZLX = 'D'")), 2);

    // The school copies a class's courses into the empty class whatever the unified setup: they
    // are courses it has already.
    Call(school, kBjkc, Course(school, bjkc::CopyToClass, S2, kJunior, QString(), {kEmptyJunior, S2}));
    EXPECT_EQ(CoursesOf(kEmptyJunior), CoursesOf(kJunior));

    // A primary school sets up its own courses: no setting holds there.
    const SessionContext primary = PrimaryAdmin();
    EXPECT_TRUE(SendRow(primary, QStringLiteral("XX_BJKC"), ukInsert, NewCourse(S1, QStringLiteral("20241101"), "120", "否")).Applied);
    EXPECT_TRUE(SendRow(primary, QStringLiteral("XX_BJKC"), ukDelete, StoredCourse(QStringLiteral("20241101"), "120")).Applied);
}

TEST_F(CoursesTest, SubItemsFollowTheSameBansAndCopyAsAnUpsert)
{
    const SessionContext school = JuniorAdmin(), bureau = Bureau();
    const auto newPart = [&](const QString& xkm, const QString& fxm, const QString& sfjyj) {
        return QVariantMap{{"GUID_ID", NewGuid()}, {"XXDM", S2}, {"NJM", "21"}, {"BJLXM", "01"}, {"XKM", xkm}, {"XN", kYear},
                           {"XQ", kTerm},          {"FXM", fxm}, {"FXSM", "作文"}, {"JFLXM", "01"}, {"SFJYJ", sfjyj}};
    };
    EXPECT_EQ(SendRow(school, QStringLiteral("XX_KC_FX"), ukInsert, newPart("020", "1", "否")).Message, kUnifiedSubItems);
    // English has the bureau's sub-items: the school adds to them, but removes none of them.
    EXPECT_TRUE(SendRow(school, QStringLiteral("XX_KC_FX"), ukInsert, newPart("041", "4", "否")).Applied);
    EXPECT_FALSE(SendRow(school, QStringLiteral("XX_KC_FX"), ukInsert, newPart("041", "X", "否")).Applied);
    EXPECT_EQ(Refusal(school, kFx, SubItem(school, fx::Remove, S2, "041", "1")), QStringLiteral("该分项由教育局设置，无法删除!"));
    Call(school, kFx, SubItem(school, fx::Remove, S2, "041", "4"));
    EXPECT_EQ(Open(school, kFx, SubItem(school, fx::SubItems, S2, "041")).Count(), 3);

    // Copying to other schools is the bureau's; a copy sent twice leaves one row.
    EXPECT_FALSE(Refusal(school, kFx, SubItem(school, fx::CopyToSchool, S2, "041", "1", S1)).isEmpty());
    const QString copied = QStringLiteral("SELECT COUNT(*) FROM XX_KC_FX WHERE XXDM = ? AND XKM = '041' AND FXM = '1' AND SFJYJ = '是'");
    Call(bureau, kFx, SubItem(bureau, fx::CopyToSchool, S2, "041", "1", S1));
    Call(bureau, kFx, SubItem(bureau, fx::CopyToSchool, S2, "041", "1", S1));
    EXPECT_EQ(Count(copied, {S1}), 1);
}

// Every change set row holds what the course pages check: grades entered before a course or a
// sub-item goes, and evaluation types of the code table.
TEST_F(CoursesTest, ChangeSetRowsHoldTheCoursePagesRules)
{
    const SessionContext bureau = Bureau();
    const QString english = QStringLiteral("041");
    const QList<QVariantList> part = Db().Rows(QStringLiteral("SELECT GUID_ID FROM XX_KC_FX WHERE XXDM = ? AND NJM = '21' AND BJLXM = '01' "
                                                              "AND XKM = ? AND XN = ? AND XQ = ? AND FXM = '1'"),
                                               {S2, english, kYear, kTerm});
    ASSERT_EQ(part.size(), 1);
    QVariantMap course = StoredCourse(kJunior, QStringLiteral("030"));
    ASSERT_FALSE(course.isEmpty());
    course.insert(QStringLiteral("JFLXM3"), Text(QStringLiteral("SELECT JFLXM3 FROM XX_BJKC WHERE GUID_ID = ?"), {course.value("GUID_ID")}));
    QVariantMap oddType = NewCourse(S2, kJunior, "120", "是");
    oddType.insert(QStringLiteral("JFLXM"), QStringLiteral("99"));
    QVariantMap otherTeacher = NewCourse(S2, kJunior, "120", "是");
    otherTeacher.insert(QStringLiteral("GUID_RKJS"), Text(QStringLiteral("SELECT MIN(USER_ID) FROM SYS_USER WHERE XXDM = ?"), {S1}));
    const QVariantMap newPart{{"GUID_ID", NewGuid()}, {"XXDM", S2}, {"NJM", "21"},    {"BJLXM", "01"}, {"XKM", english}, {"XN", kYear},
                              {"XQ", kTerm},          {"FXM", "5"}, {"FXSM", "阅读"}, {"JFLXM", "98"}, {"SFJYJ", "是"}};
    const struct {
        const char* Case;
        QString Table;
        TUpdateKind Kind;
        QVariantMap Row;
        QVariantMap Changes; // of a modification
        QString Refusal;     // empty: stored
    } cases[] = {
        {"a course with grades entered", "XX_BJKC", ukDelete, StoredCourse(kJunior, QStringLiteral("020")), {},
         QStringLiteral("删除失败！本学期该班已录入该课程的成绩，\r\n如确要删除本课程，请先删除已录入的成绩。")},
        {"a sub-item with grades entered", "XX_KC_FX", ukDelete, {{"GUID_ID", part[0][0]}}, {},
         QStringLiteral("删除失败！本学期已有部分班级录入该分项的成绩，\r\n如确要删除该分项，请先删除已录入的成绩。")},
        {"a course of an unknown exam type", "XX_BJKC", ukInsert, oddType, {}, QStringLiteral("考试成绩评价方式\"99\"不在评价方式代码表中")},
        {"an overall type changed to an unknown one", "XX_BJKC", ukModify, course, {{"JFLXM3", "77"}},
         QStringLiteral("总评成绩评价方式\"77\"不在评价方式代码表中")},
        {"a course the school does not list", "XX_BJKC", ukInsert, NewCourse(S2, kJunior, "999", "是"), {}, QStringLiteral("课程码999不存在")},
        {"a teacher of another school", "XX_BJKC", ukInsert, otherTeacher, {}, QStringLiteral("任课教师须是本校的用户")},
        {"a sub-item of an unknown type", "XX_KC_FX", ukInsert, newPart, {}, QStringLiteral("评价方式\"98\"不在评价方式代码表中")},
        {"the overall type changed to a known one", "XX_BJKC", ukModify, course, {{"JFLXM3", "02"}}, {}},
        {"a course of a known type", "XX_BJKC", ukInsert, NewCourse(S2, kJunior, "120", "是"), {}, {}},
    };
    for (const auto& c : cases) {
        const TRowOutcome o = c.Kind == ukModify ? ModifyRow(bureau, c.Table, c.Row, c.Changes) : SendRow(bureau, c.Table, c.Kind, c.Row);
        EXPECT_EQ(o.Applied ? QString() : o.Message, c.Refusal) << c.Case;
    }
    // The copy to classes reaches only the other classes of the grade and kind.
    EXPECT_EQ(Refusal(bureau, kBjkc, Course(bureau, bjkc::CopyToClass, S2, kJunior, QString(), {QStringLiteral("20232201"), S2})),
              QStringLiteral("只能复制到本年级同类型的其它班级"));
    EXPECT_EQ(CoursesOf(kJunior, QStringLiteral("XKM || JFLXM3")).filter(QStringLiteral("030")), QStringList{QStringLiteral("03002")});
}

// A class copy replaces the target's courses in one transaction: the loop's third class fails
// and keeps its own rows, the two before it are copied.
TEST_F(CoursesTest, ACopyFailingAtItsThirdClassLeavesThatClassUnchanged)
{
    const SessionContext bureau = Bureau();
    const QString source = QStringLiteral("20232201");
    const Answer targets = Open(bureau, kBjkc, Course(bureau, bjkc::CopyClasses, S2, source));
    ASSERT_EQ(targets.Count(), 3);
    const QString third = targets.Value(2, "BJBH").toString();
    const QStringList before = CoursesOf(third, QStringLiteral("GUID_ID"));
    ASSERT_FALSE(before.isEmpty());
    Db().Exec(QStringLiteral("CREATE TRIGGER fail_third BEFORE INSERT ON XX_BJKC WHEN NEW.BJBH = '%1' "
                             "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")
                  .arg(third));
    QString failure;
    for (int i = 0; i < targets.Count() && failure.isEmpty(); ++i) {
        try {
            Call(bureau, kBjkc, Course(bureau, bjkc::CopyToClass, S2, source, QString(), {targets.Value(i, "BJBH").toString(), S2}));
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(CoursesOf(third, QStringLiteral("GUID_ID")), before);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(CoursesOf(targets.Value(i, "BJBH").toString()), CoursesOf(source));
}

TEST_F(CoursesTest, CopiesToSchoolsAreTheBureausAndReplaceTheCourse)
{
    const SessionContext bureau = Bureau(), primary = PrimaryAdmin();
    const QString bjbh = QStringLiteral("20241101");
    const QStringList types{QString(), S5, QStringLiteral("02"), QStringLiteral("02"), QStringLiteral("01")};
    EXPECT_EQ(Refusal(primary, kBjkc, Course(primary, bjkc::CopySchools, S1, bjbh)), QStringLiteral("只有教育局用户才能把课程设置复制到其他学校"));
    EXPECT_EQ(Refusal(primary, kBjkc, Course(primary, bjkc::CopyToSchool, S1, bjbh, "120", types, 7)),
              QStringLiteral("只有教育局用户才能把课程设置复制到其他学校"));
    const Answer schools = Open(bureau, kBjkc, Course(bureau, bjkc::CopySchools, S1, bjbh));
    ASSERT_EQ(schools.Count(), 1);
    EXPECT_EQ(schools.Value(0, "XXDM").toString(), S5);
    // A school lacking the course's code is given it as the copying school names it.
    Db().Exec(QStringLiteral("DELETE FROM MB_XK WHERE XXDM = ? AND XKM = '120'"), {S5});
    for (int i = 0; i < 2; ++i)
        Call(bureau, kBjkc, Course(bureau, bjkc::CopyToSchool, S1, bjbh, "120", types, 7));
    EXPECT_EQ(Text(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = '120'"), {S5}),
              Text(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = '120'"), {S1}));
    const QList<QVariantList> rows = Db().Rows(
        QStringLiteral("SELECT k.JFLXM, k.JFLXM3, k.XKPXH, k.SFJYJ FROM XX_BJKC k JOIN XX_BJ b ON b.BJBH = k.BJBH AND b.XN = k.XN AND "
                       "b.XQ = k.XQ WHERE b.XXDM = ? AND b.NJM = '11' AND k.XN = ? AND k.XQ = ? AND k.XKM = '120'"),
        {S5, kYear, kTerm});
    ASSERT_EQ(rows.size(), Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XXDM = ? AND NJM = '11' AND XN = ?"), {S5, kYear}));
    EXPECT_EQ(rows[0], (QVariantList{"02", "01", 7, "是"}));
}

// Reads stay within the caller's schools; last year's courses are the same grade's.
TEST_F(CoursesTest, ListsWithinScopeAndLastYearsCoursesOfTheGrade)
{
    const SessionContext primary = PrimaryAdmin();
    EXPECT_EQ(Refusal(primary, kBjkc, Course(primary, bjkc::Courses, S2, kJunior)), QString::fromUtf8(rights::kOtherSchool));
    EXPECT_EQ(Refusal(primary, kFx, SubItem(primary, fx::SubItems, S2, "041")), QString::fromUtf8(rights::kOtherSchool));
    EXPECT_FALSE(SendRow(primary, QStringLiteral("XX_BJKC"), ukInsert, NewCourse(S2, kJunior, "110", "否")).Applied);

    const Answer courses = Open(primary, kBjkc, Course(primary, bjkc::Courses, S1, QStringLiteral("20241101")));
    EXPECT_EQ(courses.Count(), 7);
    const int maths = courses.Fields.indexOf(QStringLiteral("XKM"));
    bool teacherFound = false;
    for (const QVariantList& r : courses.Rows)
        if (r[maths].toString() == QLatin1String("030"))
            teacherFound = r[courses.Fields.indexOf(QStringLiteral("GUID_RKJS"))].toString() == Session(QLatin1String(demo::kSchool1User)).UserId;
    EXPECT_TRUE(teacherFound);
    // The second grade's classes took, last year, the six courses and one more each.
    const Answer last = Open(primary, kBjkc, Course(primary, bjkc::LastYear, S1, QStringLiteral("20231201")));
    EXPECT_EQ(last.Count(), 9);
    EXPECT_EQ(Open(primary, kBjkc, Course(primary, bjkc::Addable, S1, QStringLiteral("20231201"))).Count(), 13);
}

} // namespace

} // namespace courses_tests
