// Grade entry on the server: who may store and delete which grade row, the store as an upsert on
// the row's key with the server's own stamps and values, the rows the entry page may delete, the
// class's bulk delete and the grade import's student search.
#include "server/tests/procs_fixture.h"

#include "protocol/Grades.h"
#include "protocol/Modules.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace grades_tests {

using namespace server;
using namespace server::test;

namespace {

namespace cj = protocol::open_xs_cj;
namespace save = protocol::open_xs_cj_save;

const QString kMaths = QStringLiteral("030");
const QString kEnglish = QStringLiteral("041");
// Procedure names come from the protocol's own descriptors, the same ones whose operations and
// value names build the parameters, so a call's name and its parameter layout cannot drift apart.
const QString kCj = QLatin1String(cj::Proc.Name);
const QString kSave = QLatin1String(save::Proc.Name);

// Supplies the tests with parameter lists and with lookups in the demo database. A test picks a
// class, takes a student or a grade's ID from it with a direct query, builds the list with one of
// the Params methods and hands it to the fixture's Exec, Refusal or Open. Results are then mostly
// read back from the tables themselves rather than from the procedure's answer, so a wrong answer
// cannot hide a wrong store.
class GradesTest : public ProcsTest {
protected:
    // MIN makes the choice the same on each run, and it is also the first row of a query ordered
    // by XH. Over a class without students MIN is NULL, so a test that relies on the student
    // should first assert that the text is not empty.
    QString StudentOf(const QString& bjbh) { return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh}); }
    QString JuniorEnglishClass()
    {
        // The join keeps a class course only if XX_KC_FX has a row for the same school, grade,
        // class type, course, year and term, so the class found takes English in parts. Several
        // parts of one course repeat the class in the join; MIN reduces them to one class.
        return Text(QStringLiteral("SELECT MIN(k.BJBH) FROM XX_BJKC k JOIN XX_KC_FX f ON f.XXDM = k.XXDM AND f.NJM = k.NJM "
                                   "AND f.BJLXM = k.BJLXM AND f.XKM = k.XKM AND f.XN = k.XN AND f.XQ = k.XQ "
                                   "WHERE k.XXDM = ? AND k.XKM = ? AND k.XN = ? AND k.XQ = ?"),
                    {S2, kEnglish, kYear, kTerm});
    }
    // A store: the ID (-1 new), the row's key and its scores.
    QVariantList StoreParams(const SessionContext& s, const QString& xh, const QString& xkm, const QString& fs,
                       const QString& exam = QStringLiteral("10"), qint64 id = -1, const QString& sentName = QStringLiteral("数学"))
    {
        // FS and ZHPJ carry the same score, and FXM "*" addresses the whole-course row. XKPXH 99
        // and sentName are values the server must replace by its own. NJM is read from the
        // student's record because a store with another grade than his class's is refused. An id
        // of -1 does not force an insert: when the key already has a row, that row is updated.
        return Std(s, save::Store,
                   save::Values{{"ID", id}, {"XN", kYear}, {"XQ", kTerm}, {"XH", xh}, {"KSLXM", exam}, {"XKM", xkm},
                                {"XKSM", sentName}, {"FXM", QStringLiteral("*")}, {"FXSM", sentName},
                                {"NJM", Text(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh})}, {"XKPXH", 99},
                                {"CJLXM", QStringLiteral("0")}, {"FS", fs}, {"ZHPJ", fs}});
    }
    QVariantList DeleteParams(const SessionContext& s, qint64 id, const QString& exam = QStringLiteral("10"))
    {
        // The ID alone does not decide the delete. Year, term and exam type go with it and must
        // agree with the stored row: sending "21" for a row of type "10" is refused. The values
        // not named here have no part in the call.
        return Std(s, save::Delete, save::Values{{"ID", id}, {"XN", kYear}, {"XQ", kTerm}, {"KSLXM", exam}});
    }
    QVariantList OpenParams(const SessionContext& s, int op, const QString& xxdm, const QString& bjbh, const QString& node,
                      const QString& course = QString(), const QString& exam = QStringLiteral("10"))
    {
        // These values are positional. What node means depends on the operation: a student's XH
        // for StudentGrades, a course code for DeleteAll, SubItemGrades and HasSubItems, where the
        // callers pass the same code again as course.
        return Std(s, op, {xxdm, kYear, kTerm, bjbh, node, exam, course, QString(), QString(), QString()});
    }
    qint64 GradeId(const QString& xh, const QString& xkm, const QString& fxm = QStringLiteral("*"))
    {
        // Looks at exam type '10' of the current test term only, so a grade of type '21' is not
        // found here. Without a row the result converts to 0, which the bulk delete's check uses
        // as the sign that the grade is gone.
        return Db().Scalar(QStringLiteral("SELECT ID FROM XS_CJ WHERE XH = ? AND XKM = ? AND FXM = ? AND KSLXM = '10' AND XN = ? "
                                          "AND XQ = ?"),
                           {xh, xkm, fxm, kYear, kTerm})
            .toLongLong();
    }
};

// Runs the cases one after another on the same database. A refused call must leave both the grades
// and the change log as they were; a permitted one must add to the log.
TEST_F(GradesTest, WhoMayStoreAndDeleteWhichGrade)
{
    // Three classes separate the teacher's reasons for access: the first is granted to him, in the
    // second he only teaches maths, and in the third he has neither, so the same maths store
    // passes in the second and is refused in the third.
    const QString own = StudentOf(QLatin1String(demo::kHeadTeacherClass));
    const QString taught = StudentOf(QStringLiteral("20241102"));
    const QString other = StudentOf(QStringLiteral("20241103"));
    ASSERT_FALSE(own.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const QString noGrant = QStringLiteral("您没有录入该班级该课程成绩的权限");
    const QString otherSchool = QString::fromUtf8(rights::kOtherSchool);
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext admin2 = Session(QLatin1String(demo::kSchool2Admin));
    // The parameter lists, with the row IDs that GradeId looks up, are built while the table is
    // initialised, before the first case runs. A case therefore cannot depend on a row that an
    // earlier case creates.
    const struct {
        const char* Case;
        SessionContext Who;
        QVariantList Params;
        QString Refusal; // empty: done
    } cases[] = {
        {"granted class", teacher, StoreParams(teacher, own, QStringLiteral("020"), QStringLiteral("88")), {}},
        {"the course's teacher", teacher, StoreParams(teacher, taught, kMaths, QStringLiteral("87")), {}},
        {"neither granted nor teaching", teacher, StoreParams(teacher, other, kMaths, QStringLiteral("86")), noGrant},
        {"delete neither granted nor teaching", teacher, DeleteParams(teacher, GradeId(other, kMaths)), noGrant},
        {"another school's student", admin2, StoreParams(admin2, own, kMaths, QStringLiteral("85")), otherSchool},
        {"another school's row by its ID", admin2, DeleteParams(admin2, GradeId(own, kMaths)), otherSchool},
        {"a module grade", admin, StoreParams(admin, own, kMaths, QStringLiteral("84"), QStringLiteral("24")),
         QStringLiteral("模块成绩只能在模块成绩录入中修改，并经审核!")},
        {"a row of another exam type than sent", admin, DeleteParams(admin, GradeId(own, kMaths), QStringLiteral("21")),
         QStringLiteral("成绩记录%1不属于所选的考试类型、学期、学生或课程，不能删除").arg(GradeId(own, kMaths))},
        {"an ID of another row's key", admin, StoreParams(admin, own, kMaths, QStringLiteral("83"), QStringLiteral("10"), GradeId(own, QStringLiteral("020"))),
         QStringLiteral("成绩记录%1属于其他学生、课程或学期，不能用它保存该成绩").arg(GradeId(own, QStringLiteral("020")))},
    };
    for (const auto& c : cases) {
        // Counted anew for each case, since the permitted stores before it have already added to
        // the log.
        const int before = Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ"));
        const int logged = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ"));
        if (c.Refusal.isEmpty()) {
            EXPECT_NO_THROW(Exec(c.Who, kSave, c.Params)) << c.Case;
            EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")), logged) << c.Case;
        } else {
            EXPECT_EQ(Refusal(c.Who, kSave, c.Params), c.Refusal) << c.Case;
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")), logged) << c.Case;
        }
        // Holds for the permitted stores too: their keys already have a row, so a growing count
        // would mean that the upsert inserted a duplicate.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ")), before) << c.Case << ": the demo holds every grade already";
    }
    // 87 was stored by the second case. Finding it at the end shows that the value really reached
    // the row and that no later case touched it.
    EXPECT_EQ(Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE ID = ?"), {GradeId(taught, kMaths)}), QStringLiteral("87"));

    // The bulk delete of a class's course is checked as each row's delete.
    const QVariantList bulk = OpenParams(teacher, cj::DeleteAll, S1, QStringLiteral("20241103"), kMaths, kMaths);
    // The refusal is the one for the class as a whole, not the class-and-course message a single
    // row's store or delete gives.
    EXPECT_EQ(Refusal(teacher, kCj, bulk), QString::fromUtf8(rights::kOtherClass)) << "a class he enters no grade in";
    ProcsTest::Open(admin, kCj, OpenParams(admin, cj::DeleteAll, S1, QStringLiteral("20241103"), kMaths, kMaths));
    // GradeId's 0 means the maths row no longer exists; the next check finds the same student's
    // 020 grade still there, so the delete kept to the course it was given.
    EXPECT_EQ(GradeId(other, kMaths), 0);
    EXPECT_NE(GradeId(other, QStringLiteral("020")), 0);
}

TEST_F(GradesTest, AGradeRowHoldsOnlyWhatItsCourseGradeTypeTermAndClassAllow)
{
    // A first-grader of the head teacher's class: 语文 and 体育 (scored by four levels);
    // a junior student's English in parts, 听力 by levels and 笔试 out of a hundred.
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext admin2 = Session(QLatin1String(demo::kSchool2Admin));
    const QString xh = StudentOf(QLatin1String(demo::kHeadTeacherClass));
    const QString junior = StudentOf(JuniorEnglishClass());
    const QString chinese = QStringLiteral("020"), sport = QStringLiteral("090");
    // A check of the demo data, not of the server: the two columns are joined, so "0202" is "02"
    // followed by "02". If the course were scored in another way, the cases that store level names
    // would no longer test what they say.
    ASSERT_EQ(Text(QStringLiteral("SELECT JFLXM || JFLXM3 FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"),
                   {QLatin1String(demo::kHeadTeacherClass), kYear, kTerm, sport}),
              QStringLiteral("0202"));
    // Without values Std gives just the leading session parameters, so its size is the index at
    // which the operation's values begin.
    const int head = int(Std(admin, save::Store).size());
    // Finds a value's place in the full list by its name: the first name of Proc.Values is at
    // head, the next at head + 1. An unknown name gives -1, which is no valid index, so the cases
    // must spell names exactly as Proc.Values does.
    const auto at = [&](const char* name) {
        int i = 0;
        for (const char* v : save::Proc.Values) {
            if (QLatin1String(v) == QLatin1String(name))
                return head + i;
            ++i;
        }
        return -1;
    };
    // A sound store of the course with the values named changed.
    const auto store = [&](const SessionContext& s, const QString& student, const QString& xkm,
                           const QList<QPair<const char*, QString>>& values, const QString& fxm = QStringLiteral("*")) {
        // The scores start empty, so that each case sends just the scores it names. The overrides
        // are applied last and may replace anything set before them, including the key columns XN,
        // XQ and KSLXM.
        QVariantList p = StoreParams(s, student, xkm, QString());
        p[at("FXM")] = fxm;
        for (const auto& [name, value] : values)
            p[at(name)] = value;
        return p;
    };
    // The order of the cases matters for the checks after the loop. Stores to one key overwrite
    // each other, so what remains is the last accepted one. The entrance exam's case has KSLXM
    // "21" and so goes to a row of its own, leaving the "10" row alone.
    const struct {
        const char* Case;
        SessionContext Who;
        QVariantList Params;
        QString Refusal; // empty: stored
    } cases[] = {
        // A score is free text of one line that its column holds: a number of any size or a level's name.
        {"eleven characters", admin, store(admin, xh, chinese, {{"FS", "12345678901"}}), QStringLiteral("FS的内容\"12345678901\"超过10个字符")},
        {"two lines", admin, store(admin, xh, chinese, {{"ZHPJ", "80\n90"}}), QStringLiteral("总评成绩只能填写一行，不能含有换行")},
        {"two lines in a sub-item", admin2, store(admin2, junior, kEnglish, {{"ZHPJ", "良\n好"}}, QStringLiteral("1")),
         QStringLiteral("听力只能填写一行，不能含有换行")},
        {"a term mark over a hundred", admin, store(admin, xh, chinese, {{"FS", "115"}, {"QTPJ", "-5"}, {"ZHPJ", "95分"}}), {}},
        {"a level in a hundred-mark course", admin, store(admin, xh, chinese, {{"ZHPJ", "优秀"}}), {}},
        {"a grade type the code table lacks", admin, store(admin, xh, chinese, {{"CJLXM", "9"}}),
         QStringLiteral("成绩类型\"9\"不在成绩类型代码表中")},
        {"a term fourteen years back", admin, store(admin, xh, chinese, {{"XN", "2010/2011"}}),
         QStringLiteral("2010/2011学年上学期不是该学生在校的学期")},
        {"a term before his entry", admin, store(admin, xh, chinese, {{"XQ", "下"}, {"XN", "2022/2023"}}),
         QStringLiteral("2022/2023学年下学期不是该学生在校的学期")},
        {"a term to come", admin, store(admin, xh, chinese, {{"XQ", "下"}}), QStringLiteral("2024/2025学年下学期不是该学生在校的学期")},
        {"a term of no form", admin, store(admin, xh, chinese, {{"XN", "2024"}}), QStringLiteral("2024学年上学期不是该学生在校的学期")},
        {"another grade than his class's", admin, store(admin, xh, chinese, {{"NJM", "33"}}),
         QStringLiteral("年级\"33\"不是该学生所在班级的年级")},
        // A course the class takes, whole or by one of its sub-items.
        {"a course the class does not take", admin, store(admin, xh, QStringLiteral("514"), {{"FS", "80"}}),
         QStringLiteral("班级课程(514)不存在或无权录入!")},
        {"a sub-item the course lacks", admin, store(admin, xh, chinese, {{"ZHPJ", "80"}}, QStringLiteral("1")),
         QStringLiteral("课程020没有成绩分项1")},
        // The remark holds 40 characters, one beyond the basic plane counted once.
        {"a remark of 41 characters", admin, store(admin, xh, chinese, {{"BZ", QStringLiteral("𠮷").repeated(41)}}),
         QStringLiteral("BZ的内容\"%1…\"超过40个字符").arg(QStringLiteral("𠮷").repeated(40))},
        {"a remark of 40 characters", admin, store(admin, xh, sport, {{"BZ", QStringLiteral("𠮷").repeated(40)}}), {}},
        {"a sound score", admin, store(admin, xh, chinese, {{"FS", "87.5"}, {"QTPJ", "100"}, {"ZHPJ", "0"}}), {}},
        {"a level of its course", admin, store(admin, xh, sport, {{"FS", "优秀"}, {"ZHPJ", "不合格"}}), {}},
        {"an absence with its zero", admin, store(admin, xh, sport, {{"CJLXM", "4"}, {"FS", "0"}}), {}},
        {"an entrance exam's score over a hundred", admin, store(admin, xh, chinese, {{"KSLXM", "21"}, {"FS", "135"}}), {}},
        {"a sub-item's level", admin2, store(admin2, junior, kEnglish, {{"ZHPJ", "良好"}}, QStringLiteral("1")), {}},
        {"a word in a sub-item of levels", admin2, store(admin2, junior, kEnglish, {{"ZHPJ", "abc"}}, QStringLiteral("3")), {}},
        // Entry by student stores a divided course's whole-course grade beside its sub-items'.
        {"a whole grade of a course in parts", admin2, store(admin2, junior, kEnglish, {{"FS", "80"}}), {}},
    };
    for (const auto& c : cases) {
        const int logged = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ"));
        if (c.Refusal.isEmpty()) {
            EXPECT_NO_THROW(Exec(c.Who, kSave, c.Params)) << c.Case;
        } else {
            // The exact text is compared, as it names the offending column, value or term. A case
            // that is refused for a different reason than intended therefore fails here.
            EXPECT_EQ(Refusal(c.Who, kSave, c.Params), c.Refusal) << c.Case;
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")), logged) << c.Case;
        }
    }
    // These are the values of the "a sound score" case, the last accepted store to this key. The
    // earlier 115, -5 and 95分 were accepted too and then overwritten.
    EXPECT_EQ(Text(QStringLiteral("SELECT FS || '/' || QTPJ || '/' || ZHPJ FROM XS_CJ WHERE ID = ?"), {GradeId(xh, chinese)}),
              QStringLiteral("87.5/100/0"));
    // "40" is two columns joined, CJLXM "4" and FS "0", from the absence case, which came after
    // the case with the levels and replaced its 优秀.
    EXPECT_EQ(Text(QStringLiteral("SELECT CJLXM || FS FROM XS_CJ WHERE ID = ?"), {GradeId(xh, sport)}), QStringLiteral("40"));
    // FXM '*' picks the whole-course row. Its 80 comes from the last case and shows that the grade
    // stands as its own row although the course is divided into sub-items.
    EXPECT_EQ(Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE XH = ? AND XKM = ? AND FXM = '*' AND KSLXM = '10' AND XN = ? AND XQ = ?"),
                   {junior, kEnglish, kYear, kTerm}),
              QStringLiteral("80"));

    // A make-up takes free text of one line as its course does.
    const qint64 id = GradeId(xh, chinese);
    const auto makeUp = [&](const QString& fs) {
        // The first value is the ID of the grade row the make-up belongs to. The "1" becomes that
        // row's CJLXM and fs its score; the -1s and empty texts fill the other positions, which
        // the list must still have.
        return Std(admin, protocol::open_xs_cj_bk_save::Course, {id, -1, -1, -1, admin.FullName, QString(), QString(), QStringLiteral("1"),
                                                                 fs, QString(), QString(), QString(), QString(), -1, -1, QString()});
    };
    const QString makeUps = QStringLiteral("open_xs_cj_bk_save");
    EXPECT_EQ(Refusal(admin, makeUps, makeUp(QStringLiteral("6\n1"))), QStringLiteral("考试考查只能填写一行，不能含有换行"));
    Exec(admin, makeUps, makeUp(QStringLiteral("999")));
    // CJLXM "1" and FS "999" joined. The make-up is written into the grade row itself, replacing
    // the 87.5 stored above, and a mark over a hundred is accepted as it is for an ordinary grade.
    EXPECT_EQ(Text(QStringLiteral("SELECT CJLXM || FS FROM XS_CJ WHERE ID = ?"), {id}), QStringLiteral("1999"));
}

// Both sides of the upsert on one key: the first store has to insert, the second has to find that
// row and update it, even though both send the ID -1.
TEST_F(GradesTest, AStoreSentTwiceChangesOneRowTheServerStampsAndFills)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const QString xh = StudentOf(QLatin1String(demo::kHeadTeacherClass));
    // A course the student has no grade of yet, sent with a wrong name and order.
    const QString music = Text(QStringLiteral("SELECT MIN(XKM) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM NOT IN "
                                              "(SELECT XKM FROM XS_CJ WHERE XH = ? AND XN = ? AND XQ = ?)"),
                               {QLatin1String(demo::kHeadTeacherClass), kYear, kTerm, xh, kYear, kTerm});
    // The inner query leaves out the courses the student already has a grade of this term. If the
    // demo data had none left, the first store would be an update and the expected log below could
    // not come out.
    ASSERT_FALSE(music.isEmpty());
    const QStringList first = Exec(teacher, kSave, StoreParams(teacher, xh, music, QStringLiteral("90"), QStringLiteral("10"), -1, QStringLiteral("乱写")));
    const QStringList again = Exec(teacher, kSave, StoreParams(teacher, xh, music, QStringLiteral("91"), QStringLiteral("10"), -1, QStringLiteral("乱写")));
    // The answer holds the row's ID, which the log query below uses as JLZJ. Equal answers mean
    // that the second call reached the row the first one made.
    EXPECT_EQ(first, again);
    // Deliberately without FXM or KSLXM, so that a second row under another sub-item or exam type
    // would be counted as well.
    const QString row = QStringLiteral("FROM XS_CJ WHERE XH = ? AND XKM = ? AND XN = ? AND XQ = ?");
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) ") + row, {xh, music, kYear, kTerm}), 1);
    const QList<QVariantList> stored =
        Db().Rows(QStringLiteral("SELECT FS, XKSM, FXSM, XKPXH, LRR, XGR, LRXXMC, XXDM, GUID_ID ") + row, {xh, music, kYear, kTerm});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("91"));
    // The name is the school's own from MB_XK. Both name columns must equal it, although 乱写 was
    // sent for them twice.
    const QString name = Text(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {S1, music});
    EXPECT_EQ(stored[0][1].toString(), name);
    EXPECT_EQ(stored[0][2].toString(), name);
    // Count is used here just to read a number: the query returns the class course's XKPXH, which
    // must have replaced the 99 that StoreParams sends.
    EXPECT_EQ(stored[0][3].toInt(), Count(QStringLiteral("SELECT XKPXH FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"),
                                          {QLatin1String(demo::kHeadTeacherClass), kYear, kTerm, music}));
    // LRR and XGR are the same because one teacher made both stores. The test sends neither, so
    // the server takes them from the session.
    EXPECT_EQ(stored[0][4].toString(), teacher.FullName);
    EXPECT_EQ(stored[0][5].toString(), teacher.FullName);
    EXPECT_EQ(stored[0][6].toString(), QString::fromUtf8(demo::kSchool1Name));
    EXPECT_EQ(stored[0][7].toString(), S1);
    // 36 characters is a GUID written as 32 hexadecimal digits and 4 hyphens, without braces.
    EXPECT_EQ(stored[0][8].toString().size(), 36);
    // Each entry reads kind:column:old>new in the order of RZID. The insert logs three columns
    // with an empty old value; the update logs FS and ZHPJ, 90>91, but not CJLXM, which stayed 0.
    // COALESCE is needed because joining a NULL would make the whole entry NULL and GROUP_CONCAT
    // would drop it.
    EXPECT_EQ(Text(QStringLiteral("SELECT GROUP_CONCAT(CZLX || ':' || ZDM || ':' || COALESCE(JZ, '') || '>' || COALESCE(XZ, ''), ' ') "
                                  "FROM (SELECT * FROM SYS_XGRZ WHERE BM = 'XS_CJ' AND JLZJ = ? ORDER BY RZID)"),
                   {first.value(0)}),
              QStringLiteral("I:CJLXM:>0 I:FS:>90 I:ZHPJ:>90 U:FS:90>91 U:ZHPJ:90>91"));
}

TEST_F(GradesTest, TheEntryByStudentReachesOnlyItsOwnRows)
{
    // A junior English student with sub-item grades and a senior-entrance grade beside his term
    // grades: the page deletes every row op 1 answers that no grid row carries.
    const SessionContext admin = Session(QLatin1String(demo::kSchool2Admin));
    const QString bjbh = JuniorEnglishClass();
    ASSERT_FALSE(bjbh.isEmpty());
    const QString xh = StudentOf(bjbh);
    // Without sub-item rows to spare, the deletes below would prove nothing about them.
    ASSERT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ? AND XKM = ? AND FXM <> '*' AND XN = ? AND XQ = ?"),
                    {xh, kEnglish, kYear, kTerm}),
              0);
    // Adds the entrance grade, "21", beside the term grade of the same course. The count that
    // follows is taken after this store, so the new row is one of those that must survive.
    Exec(admin, kSave, StoreParams(admin, xh, kEnglish, QStringLiteral("120"), QStringLiteral("21"), -1, QStringLiteral("英语")));
    const int before = Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ?"), {xh});

    const Answer grades = ProcsTest::Open(admin, kCj, OpenParams(admin, cj::StudentGrades, S2, bjbh, xh));
    ASSERT_GT(grades.Count(), 0);
    // Acts as the page does: each answered row is deleted by its ID with exam type "10". A row of
    // another type among them would fail twice, at the check of KSLXM and as a refused delete.
    for (int i = 0; i < grades.Count(); ++i) {
        EXPECT_EQ(grades.Value(i, QStringLiteral("FXM")).toString(), QStringLiteral("*"));
        EXPECT_EQ(grades.Value(i, QStringLiteral("KSLXM")).toString(), QStringLiteral("10"));
        Exec(admin, kSave, DeleteParams(admin, grades.Value(i, QStringLiteral("ID")).toLongLong()));
    }
    // Counted over all the student's terms: exactly as many rows are gone as were answered, so no
    // delete took a second row with it.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ?"), {xh}), before - grades.Count());
    const QString ofTerm = QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ? AND XN = ? AND XQ = ?");
    // Compares the remaining sub-item and entrance rows with the remaining rows of the term. Equal
    // counts mean that no whole-course term grade was left behind, so op 1 had answered them all.
    EXPECT_EQ(Count(ofTerm + QStringLiteral(" AND (FXM <> '*' OR KSLXM = '21')"), {xh, kYear, kTerm}), Count(ofTerm, {xh, kYear, kTerm}));
    // At least two must be left, the entrance grade and one sub-item grade; otherwise the
    // comparison above could hold with nothing on either side.
    EXPECT_GT(Count(ofTerm, {xh, kYear, kTerm}), 1);

    // By sub-item: only the course's sub-item rows, with the class's students.
    const Answer parts = ProcsTest::Open(admin, kCj, OpenParams(admin, cj::SubItemGrades, S2, bjbh, kEnglish, kEnglish));
    // An empty answer would let the loop pass without checking a row.
    ASSERT_GT(parts.Count(), 0);
    for (int i = 0; i < parts.Count(); ++i) {
        EXPECT_NE(parts.Value(i, QStringLiteral("FXM")).toString(), QStringLiteral("*"));
        EXPECT_EQ(parts.Value(i, QStringLiteral("XKM")).toString(), kEnglish);
    }
    EXPECT_EQ(ProcsTest::Open(admin, kCj, OpenParams(admin, cj::HasSubItems, S2, bjbh, kEnglish, kEnglish)).Value(0, QStringLiteral("HasFX")),
              QStringLiteral("是"));
}

TEST_F(GradesTest, TheCourseIndexShowsATeacherTheCoursesHeMayEnter)
{
    // Level 3 of the entry by course (kind 414) under a class node: every course of the class
    // for the school's administrator, the granted or taught ones for a teacher.
    const auto courses = [&](const SessionContext& s, const QString& bjbh) {
        // The session's own identity comes first, then the term and the path of the node: county,
        // school, class. The last text is empty because the query stops at the class.
        const QVariantList p{414, s.UserId, s.UserKind, s.SXM, s.XXDM, 1302, kYear, kTerm,
                             QLatin1String(demo::kCounty), S1, bjbh, QString()};
        QStringList codes;
        for (const QVariantList& r : ProcsTest::Open(s, QStringLiteral("pub_open_data_fourth"), p).Rows)
            codes << r.value(0).toString();
        return codes;
    };
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString own = QLatin1String(demo::kHeadTeacherClass);
    const int listed = Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"), {own, kYear, kTerm});
    // The class has the same number of courses for both users, as the teacher is granted the class
    // as a whole. The two classes after it show the other cases: maths alone where he just teaches
    // it, and an empty list, not a refusal, where he has nothing.
    EXPECT_EQ(courses(admin, own).size(), listed);
    EXPECT_EQ(courses(teacher, own).size(), listed);
    EXPECT_EQ(courses(teacher, QStringLiteral("20241102")), QStringList{kMaths});
    EXPECT_EQ(courses(teacher, QStringLiteral("20241103")), QStringList());
}

TEST_F(GradesTest, TheImportFindsStudentsByKeysWhoseValuesAreBound)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    // Takes the lowest XH of the class. Others in the grade may share the name, so the search
    // below may find more than one student, but this one is expected first.
    const QList<QVariantList> student =
        Db().Rows(QStringLiteral("SELECT XM, NJM, XH FROM XS_JBXX WHERE BJBH = ? ORDER BY XH LIMIT 1"), {QLatin1String(demo::kHeadTeacherClass)});
    ASSERT_EQ(student.size(), 1);
    // The keys travel as the text of a JSON object of column and value, next to the grade that
    // narrows the search.
    const auto find = [&](const QString& keys, const QString& grade) {
        return QVariantList{4, admin.UserId, admin.UserKind, kYear, kTerm, S1, -1, grade, keys};
    };
    const QString name = student[0][0].toString();
    const Answer found = ProcsTest::Open(admin, QStringLiteral("pub_open_stu_import"),
                                         find(QStringLiteral("{\"XM\": \"%1\"}").arg(name), student[0][1].toString()));
    EXPECT_TRUE(found.Count() >= 1);
    EXPECT_EQ(found.Value(0, QStringLiteral("XH")).toString(), student[0][2].toString());
    // Another grade, a quote in a name or a condition in a value find nobody; a column outside
    // the keys is refused.
    EXPECT_EQ(ProcsTest::Open(admin, QStringLiteral("pub_open_stu_import"), find(QStringLiteral("{\"XM\": \"%1\"}").arg(name), QStringLiteral("29"))).Count(), 0);
    // Put into the statement's text, the apostrophe would end the string early and break the
    // query. Bound, it is part of a name that nobody has, so the answer is empty rather than an
    // error.
    EXPECT_EQ(ProcsTest::Open(admin, QStringLiteral("pub_open_stu_import"), find(QStringLiteral("{\"XM\": \"O'Neil\"}"), QString())).Count(), 0);
    // As statement text this would add a condition that is true for each student. Zero rows show
    // that the whole value is compared with XM as one string.
    EXPECT_EQ(ProcsTest::Open(admin, QStringLiteral("pub_open_stu_import"), find(QStringLiteral("{\"XM\": \"x' OR '1'='1\"}"), QString())).Count(), 0);
    // Values can be bound but column names cannot, so the names are held to a permitted set and
    // another one is refused before it can become part of the query.
    EXPECT_EQ(Refusal(admin, QStringLiteral("pub_open_stu_import"), find(QStringLiteral("{\"XSZT\": \"01\"}"), QString())),
              QStringLiteral("查找条件不正确：不允许使用\"XSZT\""));
}

// An import's grades stored many to a call: each as op 1 stores it, and none when one of them is
// refused, with that row's own refusal.
TEST_F(GradesTest, ManyGradesAreStoredAsEachAloneAndAllOrNone)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString bjbh = QLatin1String(demo::kHeadTeacherClass);
    const QStringList xh = {StudentOf(bjbh), Text(QStringLiteral("SELECT MAX(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh})};
    // MIN and MAX of a class with a single student would be the same row, and the two stores would
    // then overwrite each other.
    ASSERT_NE(xh[0], xh[1]);
    // Turns single stores into one batch. mid(4) cuts the session parameters off each, leaving the
    // values in Proc.Values order; they become a JSON array of strings, and the arrays together
    // form the list sent as the first value, the others staying null. The texts are quoted without
    // escaping, so test values must not contain a quote or a backslash.
    const auto many = [&](const QList<QVariantList>& rows) {
        QStringList texts;
        for (const QVariantList& r : rows) {
            QStringList values;
            for (const QVariant& v : r.mid(4))
                values << QStringLiteral("\"%1\"").arg(v.toString());
            texts << u'[' + values.join(u',') + u']';
        }
        QVariantList values(save::Proc.Values.size());
        values[0] = QString(u'[' + texts.join(u',') + u']');
        return Std(admin, save::StoreMany, values);
    };
    // Ordered by XH, so that the first row belongs to xh[0], the MIN, and the second to xh[1], the
    // MAX. The checks by index below depend on this.
    const QString grades = QStringLiteral("SELECT XH, FS FROM XS_CJ WHERE XH IN (?, ?) AND XKM = ? AND KSLXM = '10' AND XN = ? AND XQ = ? ORDER BY XH");
    const QList<QVariantList> before = Db().Rows(grades, {xh[0], xh[1], kMaths, kYear, kTerm});
    const QVariantList refused = StoreParams(admin, xh[1], kMaths, QStringLiteral("8\n1"));
    // The sound row stands first on purpose: it would be stored before the bad one is reached
    // unless the batch is undone or checked as a whole. The expected text comes from sending the
    // bad row alone, which stores nothing either.
    EXPECT_EQ(Refusal(admin, kSave, many({StoreParams(admin, xh[0], kMaths, QStringLiteral("77")), refused})),
              Refusal(admin, kSave, refused));
    EXPECT_EQ(Db().Rows(grades, {xh[0], xh[1], kMaths, kYear, kTerm}), before);

    const QStringList ids = Exec(admin, kSave, many({StoreParams(admin, xh[0], kMaths, QStringLiteral("77")),
                                                     StoreParams(admin, xh[1], kMaths, QStringLiteral("78"))}));
    // The IDs come back in the order of the rows sent, so the caller can match each to its row.
    EXPECT_EQ(ids, (QStringList{QString::number(GradeId(xh[0], kMaths)), QString::number(GradeId(xh[1], kMaths))}));
    const QList<QVariantList> after = Db().Rows(grades, {xh[0], xh[1], kMaths, kYear, kTerm});
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0][1].toString() + u'|' + after[1][1].toString(), QStringLiteral("77|78"));
    // 501 rows are one more than the 500 a call may hold.
    EXPECT_FALSE(Refusal(admin, kSave, many(QList<QVariantList>(501, StoreParams(admin, xh[0], kMaths, QStringLiteral("77"))))).isEmpty());
    // The batch's size is checked before its text is read: one row padded past the bound is refused.
    QVariantList padded = many({StoreParams(admin, xh[0], kMaths, QStringLiteral("76"))});
    // Index 4 is the first value after the four session parameters, the batch's text. The spaces
    // go in behind its opening bracket, where JSON ignores them, so the text still holds one sound
    // row and is refused for its length alone, with the same message as too many rows.
    padded[4] = padded[4].toString().insert(1, QString(2'000'000, u' '));
    EXPECT_EQ(Refusal(admin, kSave, padded), QStringLiteral("成绩记录列表不正确：一次最多保存500条"));
    // Still the 77 of the accepted batch, so the padded row's 76 was not stored.
    EXPECT_EQ(Db().Rows(grades, {xh[0], xh[1], kMaths, kYear, kTerm}).value(0).value(1).toString(), QStringLiteral("77"));
}

// The import's operation holds the term rule of the senior-entrance ("21") and graduation ("23")
// exams: refused in the first term, stored in the second; entered by hand (op 1) they are stored in
// either, and the term exam is imported in either.
TEST_F(GradesTest, AnImportStoresEntranceAndGraduationGradesOnlyInTheSecondTerm)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString xh = StudentOf(QLatin1String(demo::kHeadTeacherClass));
    // A batch of one row: the inner brackets are the row, the outer ones the list.
    const auto many = [&](const QVariantList& row) {
        QStringList values;
        for (const QVariant& v : row.mid(4))
            values << QStringLiteral("\"%1\"").arg(v.toString());
        QVariantList params(save::Proc.Values.size());
        params[0] = QStringLiteral("[[%1]]").arg(values.join(u','));
        return Std(admin, save::StoreMany, params);
    };
    // Each step of the test uses its own mark, 71 for the import in the first term, 72 by hand and
    // 73 for the import in the second, so the count tells which call wrote the row.
    const auto stored = [&](const char* exam, const QString& fs) {
        return Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ? AND XKM = ? AND KSLXM = ? AND FS = ?"),
                     {xh, kMaths, QLatin1String(exam), fs});
    };
    const struct {
        const char* Exam;
        QString Refusal; // in the first term; empty: stored
    } cases[] = {
        {"21", QStringLiteral("只能在下学期登记中考成绩！")},
        {"23", QStringLiteral("只能在下学期登记毕业考试成绩！")},
        {"10", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Exam);
        const QVariantList row = StoreParams(admin, xh, kMaths, QStringLiteral("71"), QLatin1String(c.Exam));
        if (c.Refusal.isEmpty()) {
            EXPECT_NO_THROW(Exec(admin, kSave, many(row)));
            EXPECT_EQ(stored(c.Exam, QStringLiteral("71")), 1);
            continue;
        }
        EXPECT_EQ(Refusal(admin, kSave, many(row)), c.Refusal);
        EXPECT_EQ(stored(c.Exam, QStringLiteral("71")), 0);
        // By hand it is stored.
        EXPECT_NO_THROW(Exec(admin, kSave, StoreParams(admin, xh, kMaths, QStringLiteral("72"), QLatin1String(c.Exam))));
        // The key now has a row with 72, so the import after the change of term updates it rather
        // than inserting one.
        EXPECT_EQ(stored(c.Exam, QStringLiteral("72")), 1);
    }
    // Moves the server to the second term through its configuration. The rows sent afterwards
    // still carry kTerm, so the rule goes by the configured term and not by the term in the row.
    Db().Exec(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = '下' WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)),
              {QLatin1String(core::kCfgTerm)});
    for (const char* exam : {"21", "23"}) {
        SCOPED_TRACE(exam);
        EXPECT_NO_THROW(Exec(admin, kSave, many(StoreParams(admin, xh, kMaths, QStringLiteral("73"), QLatin1String(exam)))));
        EXPECT_EQ(stored(exam, QStringLiteral("73")), 1);
    }
}

// The import asks once for many rows (op 6 of the search, op 25 of the stored rows): each row's
// answer is the one its own call gives, and a row its own call refuses has none, so that the
// wizard asks for it alone and shows why.
TEST_F(GradesTest, AnImportsRowsAskedTogetherAreAnsweredAsEachAlone)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString stu = QStringLiteral("pub_open_stu_import");
    const QList<QVariantList> pupil =
        Db().Rows(QStringLiteral("SELECT XM, NJM, XH FROM XS_JBXX WHERE BJBH = ? ORDER BY XH LIMIT 1"), {QLatin1String(demo::kHeadTeacherClass)});
    ASSERT_EQ(pupil.size(), 1);
    const QString grade = pupil[0][1].toString(), xh = pupil[0][2].toString();
    // Both operations take the same list and differ in the last value: one JSON object for op 4,
    // an array of such objects for op 6.
    const auto search = [&](int op, const QString& keys) { return QVariantList{op, admin.UserId, admin.UserKind, kYear, kTerm, S1, -1, grade, keys}; };
    // One row of each kind: a pupil who exists, a name nobody has, a column that may not be used
    // and no key at all.
    const QStringList rows{QStringLiteral("{\"XM\":\"%1\"}").arg(pupil[0][0].toString()), QStringLiteral("{\"XM\":\"O'Neil\"}"),
                           QStringLiteral("{\"XSZT\":\"01\"}"), QStringLiteral("{}")};
    const Answer together = ProcsTest::Open(admin, stu, search(6, u'[' + rows.join(u',') + u']'));
    // Finding nobody is still an answer, so the first two rows have one and the last two, which
    // are refused, do not.
    ASSERT_EQ(together.Count(), 2);
    for (int i = 0; i < together.Count(); ++i) {
        // ROW is the position in the list sent, counted from 0. The caller needs it because
        // refused rows leave gaps. ANSWER holds a complete encoded answer, whose columns are
        // compared too, so that an empty result also matches its single call.
        const int row = together.Value(i, QStringLiteral("ROW")).toInt();
        SCOPED_TRACE(row);
        const Answer alone = ProcsTest::Open(admin, stu, search(4, rows.value(row)));
        const Answer answered = Decode(together.Value(i, QStringLiteral("ANSWER")).toByteArray());
        EXPECT_EQ(answered.Fields, alone.Fields);
        EXPECT_EQ(answered.Rows, alone.Rows);
    }
    EXPECT_EQ(together.Value(0, QStringLiteral("ROW")).toInt(), 0);
    EXPECT_EQ(Decode(together.Value(0, QStringLiteral("ANSWER")).toByteArray()).Value(0, QStringLiteral("XH")).toString(), xh);
    EXPECT_FALSE(Refusal(admin, stu, search(6, rows[0])).isEmpty()); // one object, not a list
    QStringList tooMany;
    // One search repeated 1001 times: each is sound by itself, so the refusal can come only from
    // their number.
    for (int i = 0; i < 1001; ++i)
        tooMany << rows[0];
    EXPECT_FALSE(Refusal(admin, stu, search(6, u'[' + tooMany.join(u',') + u']')).isEmpty());

    // The stored rows: the school's own pupil with a grade is answered as op 24 answers him; a
    // pupil of another school and an unknown number are not.
    Exec(admin, kSave, StoreParams(admin, xh, kMaths, QStringLiteral("88")));
    const QString other = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ?"), {S2});
    const auto stored = [&](int op, const QString& node) {
        // The student's place takes one XH for op 24 and a JSON array of them for op 25. The class
        // is left empty, as the import goes by student and not by class.
        return Std(admin, op, {S1, kYear, kTerm, QString(), node, QStringLiteral("10"), kMaths, QStringLiteral("*"), grade});
    };
    // Three numbers are asked for and one answer is expected: the pupil with the stored 88. The
    // other school's pupil and "X0" are passed over without making the whole call fail.
    const Answer read = ProcsTest::Open(admin, kCj, stored(cj::StoredRowsOfStudents, QStringLiteral("[\"%1\",\"%2\",\"X0\"]").arg(xh, other)));
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Value(0, QStringLiteral("XH")).toString(), xh);
    const Answer own = ProcsTest::Open(admin, kCj, stored(cj::StoredRows, xh));
    ASSERT_EQ(own.Count(), 1);
    EXPECT_EQ(Decode(read.Value(0, QStringLiteral("ANSWER")).toByteArray()).Rows, own.Rows);
    // Asked for alone, the other school's pupil is refused openly. This is the reason the batch
    // leaves him out, and the wizard learns it by asking again with op 24.
    EXPECT_FALSE(Refusal(admin, kCj, stored(cj::StoredRows, other)).isEmpty());
}

} // namespace

} // namespace grades_tests
