// The reads of pupils and grades hold a class-limited caller to his classes, called directly as a
// hostile client would: the import's look-ups, the grade entry's lists and stored rows, the record
// view; and a look-up of many rows answers within its bound.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/Exchange.h"
#include "protocol/Grades.h"
#include "protocol/Modules.h"
#include "protocol/Print.h"
#include "protocol/StudentImport.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace class_limit_reads_tests {

using namespace server;
using namespace server::test;

namespace {

namespace cj = protocol::open_xs_cj;
namespace gz = protocol::open_xs_cj_gz;
namespace lookup = protocol::pub_open_stu_import;
namespace zh = protocol::open_xs_zh;
namespace hk = protocol::open_hk_ks_jbxx_query;

// The default course of Grades, and the XKM that the module registration query spells out as a
// literal. The demo teacher teaches it in kTaught, so the course's grades there must answer him.
const QString kMaths = QStringLiteral("030");
// The demo head teacher's own class (a grade-entry grant of 语文), the class he teaches 数学 in,
// and a class of his school he has nothing to do with.
const QString kOwn = QLatin1String(demo::kHeadTeacherClass);
const QString kTaught = QStringLiteral("20241102");
const QString kOther = QStringLiteral("20241103");

// The static builders take the session whose call they describe, so one request can be put
// together for the teacher and for the administrator with nothing differing but the caller. Rows
// then turns both outcomes, an answer or a refusal, into one number that the case tables can hold.
class ClassLimitReads : public ProcsTest {
protected:
    // MIN(XH) makes the choice the same on each run. Only pupils with XSZT '01' count, so a test
    // that changes a pupil's status must pick him first: a later call would return somebody else.
    // A class without such pupils gives no number, which is why the first test asserts on it.
    QString PupilOf(const QString& bjbh) { return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {bjbh}); }
    QString KeysOf(const QString& xh)
    {
        // One row of a look-up, as a JSON object. The look-up of many rows takes a JSON array of
        // such objects, so callers join them with commas and add the brackets themselves.
        return QStringLiteral(R"({"XJFH": "%1"})").arg(Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh}));
    }
    // The grade import's look-up (function -1: either import function the caller holds).
    static QVariantList Lookup(const SessionContext& s, int op, const QString& condition, const QString& grade = QString())
    {
        // The values end up in this order, and
        // TheModuleImportFindsThePupilsOfTheTeachingClassesHeTeaches overwrites two of them by
        // index: 5 is the school and 6 the function. Inserting a value before them would shift
        // both without a compile error.
        return lookup::Values{{"operation", op}, {"id", s.UserId},      {"kind", s.UserKind}, {"year", kYear},
                              {"term", kTerm},   {"school", S1},       {"function", -1},     {"grade", grade},
                              {"condition", condition}};
    }
    // The meaning of node depends on the operation: a course code for CourseGrades, a pupil's XH
    // for StudentGrades and StoredRows, a JSON array of XH for StoredRowsOfStudents, and empty for
    // ClassStudents. The stored-row reads pass an empty class, so the server has to work out the
    // class from the pupil.
    static QVariantList Grades(const SessionContext& s, int op, const QString& bjbh, const QString& node, const QString& course = kMaths)
    {
        // Exam '10' and item '*' are repeated in the SQL that counts the expected grades of the
        // class taught (KSLXM = '10', FXM = '*'). Changing one side without the other breaks that
        // case.
        return Std(s, op, protocol::Values<cj::Proc>{{"school", S1}, {"year", kYear}, {"term", kTerm}, {"class", bjbh}, {"node", node},
                                                     {"exam", QStringLiteral("10")}, {"course", course}, {"item", QStringLiteral("*")}});
    }
    // The module grades of a module no class opens: the answers are empty, the refusals are the point.
    static QVariantList Modules(const SessionContext& s, int op, const QString& bjbh, const QString& xh)
    {
        // Here the pupil has a parameter of his own, XH, unlike Grades, where he travels in node.
        // ClassStudents passes it empty.
        return Std(s, op, protocol::Values<gz::Proc>{{"school", S1}, {"class", bjbh}, {"year", kYear}, {"term", kTerm}, {"XH", xh},
                                                     {"XKM", QStringLiteral("030")}, {"MKM", QStringLiteral("0301")}});
    }
    static QVariantList MakeUps(const SessionContext& s, const QString& xh)
    {
        // No class is sent, just the pupil. The refusal expected for it depends on who the caller
        // is and not on the class: it comes even for a pupil of the class he teaches.
        return Std(s, protocol::open_xs_cj_bk::CourseGrades,
                   protocol::Values<protocol::open_xs_cj_bk::Proc>{{"school", S1}, {"year", kYear}, {"term", kTerm}, {"XH", xh}});
    }
    static QVariantList Proficiency(const SessionContext& s, const QString& bjbh)
    {
        // The expected count in the case table joins the results to the class's pupils without
        // naming a code, so results stored under other codes for that class would make the two
        // numbers differ.
        return Std(s, hk::BySubject, protocol::Values<hk::Proc>{{"school", S1}, {"class", bjbh}, {"code", QStringLiteral("030")}, {"code2", QString()}});
    }
    static QVariantList Record(const SessionContext& s, const QString& xh)
    {
        // Positional values, the pupil first. The check of operation 14 further down sends the
        // same six places with the last five empty, so a change of the parameter list has to be
        // made in both.
        return Std(s, zh::Basic, {xh, QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("否"), QString(), QString()});
    }
    // The rows a call answers, or -1 when it is refused with the message.
    int Rows(const SessionContext& s, const QString& proc, const QVariantList& params, const QString& refusal)
    {
        try {
            // A call that should have been refused but answers returns its count here, and the
            // caller's comparison with -1 reports it.
            return Open(s, proc, params).Count();
        } catch (const AppError& e) {
            // The message is compared as well as the fact of the refusal, so being turned away for
            // the wrong reason fails although -1 is returned. Calls meant to succeed pass an empty
            // text, and the failure then prints the message that came instead. Other exception
            // types are not caught and fail the test.
            EXPECT_EQ(e.message(), refusal);
        }
        return -1;
    }
};

// Each request runs twice, for the teacher and for the school's administrator. The administrator
// is the control: where he gets a row and the teacher gets none or a refusal, the difference comes
// from the class limit and not from missing demo data.
TEST_F(ClassLimitReads, AClassLimitedCallerReadsOnlyHisClassesPupilsAndGrades)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString own = PupilOf(kOwn), taught = PupilOf(kTaught), other = PupilOf(kOther);
    // Without a pupil in the other class, the cases about him would ask for an empty number, and
    // their refusals would prove nothing about the limit.
    ASSERT_FALSE(other.isEmpty());
    const QString stu = QLatin1String(lookup::Proc.Name), cjp = QLatin1String(cj::Proc.Name);
    const QString gzp = QLatin1String(gz::Proc.Name), bkp = QLatin1String(protocol::open_xs_cj_bk::Proc.Name);
    const QString otherClass = QString::fromUtf8(rights::kOtherClass);
    // The refusal by class and course together, as opposed to otherClass, which refuses the class
    // itself. Stored rows are asked by pupil with no class named, so a pupil of another class is
    // refused with this text and not with otherClass.
    const QString noGrant = QStringLiteral("您没有录入该班级该课程成绩的权限");
    // A course of the class taught that he neither teaches nor is granted.
    const QString notHis = Text(QStringLiteral("SELECT MIN(XKM) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND COALESCE(GUID_RKJS, '') <> ? "
                                               "AND XKM NOT IN (SELECT XKM FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID = ? AND BJBH = ?)"),
                                {kTaught, kYear, kTerm, teacher.UserId, teacher.UserId, kTaught});
    // MIN over no rows would leave the course empty and the "course not his" case would then test
    // something else. The COALESCE in the query keeps courses with no teacher entered as
    // candidates, since a comparison of NULL with <> is not true and would drop them.
    ASSERT_FALSE(notHis.isEmpty());
    const struct {
        const char* Case;
        QString Proc;
        // Two lists are needed because the look-up's parameters carry the caller's own UserId and
        // UserKind; sharing one would send the teacher's identity in the administrator's session.
        QVariantList TeacherParams, AdminParams;
        // 0 and -1 are different promises. The import's look-up leaves out a pupil of another
        // class and answers 0 rows, as if he did not exist, while reads that name a class or a
        // pupil directly are refused.
        int TeacherRows; // -1: refused with Refusal
        QString Refusal;
        // -2 accepts any number of rows, zero included, but not a refusal. It stands where the
        // case is about the teacher's refusal or count and the administrator merely has to be let
        // through.
        int AdminRows;
    } cases[] = {
        {"import look-up, own class", stu, Lookup(teacher, lookup::GradeStudents, KeysOf(own)), Lookup(admin, lookup::GradeStudents, KeysOf(own)), 1, {}, 1},
        {"import look-up, class taught", stu, Lookup(teacher, lookup::GradeStudents, KeysOf(taught)), Lookup(admin, lookup::GradeStudents, KeysOf(taught)), 1, {}, 1},
        {"import look-up, another class", stu, Lookup(teacher, lookup::GradeStudents, KeysOf(other)), Lookup(admin, lookup::GradeStudents, KeysOf(other)), 0, {}, 1},
        {"class's pupils, class taught", cjp, Grades(teacher, cj::ClassStudents, kTaught, QString()), Grades(admin, cj::ClassStudents, kTaught, QString()),
         Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kTaught}), {},
         Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kTaught})},
        {"class's pupils, another class", cjp, Grades(teacher, cj::ClassStudents, kOther, QString()), Grades(admin, cj::ClassStudents, kOther, QString()),
         -1, otherClass, Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kOther})},
        {"a pupil's grades, another class", cjp, Grades(teacher, cj::StudentGrades, kOther, other), Grades(admin, cj::StudentGrades, kOther, other),
         -1, otherClass, -2},
        {"a course's grades, class taught", cjp, Grades(teacher, cj::CourseGrades, kTaught, kMaths), Grades(admin, cj::CourseGrades, kTaught, kMaths),
         Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.BJBH = ? AND s.XSZT = '01' AND c.XKM = ? "
                              "AND c.KSLXM = '10' AND c.XN = ? AND c.XQ = ? AND c.FXM = '*'"),
               {kTaught, kMaths, kYear, kTerm}),
         {}, -2},
        {"a course's grades, class taught, course not his", cjp, Grades(teacher, cj::CourseGrades, kTaught, notHis, notHis),
         Grades(admin, cj::CourseGrades, kTaught, notHis, notHis), -1, noGrant, -2},
        {"a course's grades, another class", cjp, Grades(teacher, cj::CourseGrades, kOther, kMaths), Grades(admin, cj::CourseGrades, kOther, kMaths),
         -1, otherClass, -2},
        {"stored rows, pupil taught", cjp, Grades(teacher, cj::StoredRows, QString(), taught), Grades(admin, cj::StoredRows, QString(), taught), 1, {}, 1},
        {"stored rows, pupil of another class", cjp, Grades(teacher, cj::StoredRows, QString(), other), Grades(admin, cj::StoredRows, QString(), other),
         -1, noGrant, 1},
        {"module entry, class's pupils, class taught", gzp, Modules(teacher, gz::ClassStudents, kTaught, QString()),
         Modules(admin, gz::ClassStudents, kTaught, QString()), 0, {}, 0},
        {"module entry, class's pupils, another class", gzp, Modules(teacher, gz::ClassStudents, kOther, QString()),
         Modules(admin, gz::ClassStudents, kOther, QString()), -1, otherClass, 0},
        {"module entry, a pupil's records, another class", gzp, Modules(teacher, gz::StudentRecords, kOther, other),
         Modules(admin, gz::StudentRecords, kOther, other), -1, otherClass, -2},
        {"make-ups, a pupil's grades", bkp, MakeUps(teacher, taught), MakeUps(admin, taught), -1, QString::fromUtf8(protocol::kMakeUpsAdminsOnly), -2},
        {"proficiency results, class taught", QLatin1String(hk::Proc.Name), Proficiency(teacher, kTaught), Proficiency(admin, kTaught),
         Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX h JOIN XS_JBXX s ON s.XH = h.XH WHERE s.BJBH = ?"), {kTaught}), {}, -2},
        {"proficiency results, another class", QLatin1String(hk::Proc.Name), Proficiency(teacher, kOther), Proficiency(admin, kOther),
         -1, otherClass, -2},
        {"stored rows of many pupils", cjp, Grades(teacher, cj::StoredRowsOfStudents, QString(), QStringLiteral("[\"%1\",\"%2\"]").arg(taught, other)),
         Grades(admin, cj::StoredRowsOfStudents, QString(), QStringLiteral("[\"%1\",\"%2\"]").arg(taught, other)), 1, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Cases that should answer carry an empty Refusal, so an unexpected refusal shows up
        // twice: once for its message inside Rows, once for the -1 here.
        EXPECT_EQ(Rows(teacher, c.Proc, c.TeacherParams, c.Refusal), c.TeacherRows);
        const int adminRows = Rows(admin, c.Proc, c.AdminParams, QString());
        if (c.AdminRows == -2) {
            // Rows reports a refusal as -1, so "at least 0" means the call was answered. The empty
            // text passed above also makes Rows itself fail on any refusal.
            EXPECT_GE(adminRows, 0) << "the school's administrator reads every class";
        }
        else
            EXPECT_EQ(adminRows, c.AdminRows);
    }
    // The import's look-up of many rows answers each row as its own call: the other class's pupil
    // is found for nobody but the administrator.
    const auto found = [&](const SessionContext& s) {
        QStringList pupils;
        // Two rows are asked in one call, own class first. Checking only the permission to make
        // the call would not be enough here: the limit has to hold inside it, row by row.
        const Answer rows = Open(s, stu, Lookup(s, lookup::GradeStudentsOfRows, QStringLiteral("[%1,%2]").arg(KeysOf(own), KeysOf(other))));
        for (int i = 0; i < rows.Count(); ++i) {
            // The answers are nested: the ANSWER field of an outer row holds a complete encoded
            // answer of its own, which has to be decoded again before its pupils can be read. The
            // inner rows are collected in the order of the rows asked.
            const Answer answer = Decode(rows.Value(i, QStringLiteral("ANSWER")).toByteArray());
            for (int j = 0; j < answer.Count(); ++j)
                pupils << answer.Value(j, QStringLiteral("XH")).toString();
        }
        return pupils;
    };
    EXPECT_EQ(found(teacher), QStringList{own});
    // The comparison includes the order: own was asked first, so own comes first. For the teacher
    // the same call yields own alone, with no refusal for the second row.
    EXPECT_EQ(found(admin), (QStringList{own, other}));
}

// The module import finds a pupil registered for the module for whom teaches his teaching class
// (or enters his class's grades), not for another teacher of the school.
TEST_F(ClassLimitReads, TheModuleImportFindsThePupilsOfTheTeachingClassesHeTeaches)
{
    // Takes the pupil with the lowest XH registered for module 201 of course 030, along with the
    // USER_ID of the teacher of his teaching class. The expectations below depend on who that
    // teacher is.
    const QList<QVariantList> registered = Db().Rows(QStringLiteral("SELECT e.XH, j.USER_ID FROM XS_XKC_XK e JOIN XX_BJKC_JXB j ON j.GUID_ID = e.JXB_GUID "
                                                                    "WHERE e.XKM = '030' AND e.MKM = '201' ORDER BY e.XH LIMIT 1"));
    ASSERT_EQ(registered.size(), 1);
    const QString xh = registered[0][0].toString();
    const QString school = QLatin1String(demo::kSchool3);
    // The module look-up needs the course and the module besides the pupil's number. They repeat
    // the XKM and MKM of the registration query above, so the pupil is looked up for the module he
    // is registered for.
    const QString keys = QStringLiteral(R"({"XJFH": "%1", "XKM": "030", "MKM": "201"})")
                             .arg(Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh}));
    // Both teachers enter grades.
    for (const char* login : {demo::kSchool3User, "js0301"})
        rights::GrantFunctions(Db(), Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)}), true, {1302});
    const auto found = [&](const char* login) {
        const SessionContext s = Session(QLatin1String(login));
        // Lookup fills in school S1 and function -1. Both are replaced by position, because this
        // test plays in the third school and names the import function 1302 that was granted
        // above.
        QVariantList params = Lookup(s, lookup::ModuleStudents, keys);
        params[5] = school;
        params[6] = 1302;
        return Open(s, QLatin1String(lookup::Proc.Name), params).Count();
    };
    // Makes sure the registered pupil really belongs to this teacher. If the demo data gave the
    // teaching class to somebody else, the 1 and the 0 below would be about the wrong people.
    ASSERT_EQ(Text(QStringLiteral("SELECT USER_NM FROM SYS_USER WHERE USER_ID = ?"), {registered[0][1]}), QLatin1String(demo::kSchool3User));
    EXPECT_EQ(found(demo::kSchool3User), 1);
    EXPECT_EQ(found(demo::kSchool3Admin), 1);
    // This teacher was granted function 1302 just like the first one, so the 0 cannot come from a
    // missing function: it comes from not teaching the pupil.
    EXPECT_EQ(found("js0301"), 0);
}

// The grade entry's tree offers a school user the classes its reads answer him.
TEST_F(ClassLimitReads, TheGradeEntrysTreeShowsTheClassesHeEntersGradesIn)
{
    const auto classes = [&](const SessionContext& s) {
        // Positional values for the shared tree procedure. 1302 is the function the tree is asked
        // for, the same one the module import test grants and names.
        const QVariantList params{309, s.UserId, s.UserKind, s.SXM, s.XXDM, 1302, kYear, kTerm, s.SXM, S1, QString()};
        QStringList codes;
        // A row's first value may hold more than the class code, so the text is cut at the first
        // underscore: "20241102_x" gives "20241102", and a value without an underscore stays
        // whole.
        for (const QVariantList& r : Open(s, QStringLiteral("pub_open_data_third"), params).Rows)
            codes << r.value(0).toString().section(u'_', 0, 0);
        return codes;
    };
    // The exact list, order included: one class too many would offer the teacher something that
    // the grade reads then refuse. For the administrator it is enough that the class unknown to
    // the teacher appears.
    EXPECT_EQ(classes(Session(QLatin1String(demo::kSchool1User))), (QStringList{kOwn, kTaught}));
    EXPECT_TRUE(classes(Session(QLatin1String(demo::kSchool1Admin))).contains(kOther));
}

// The record view answers whom the caller finds: a teacher who holds a query function finds any
// pupil of his school there; one who holds none, only the pupils of his classes.
TEST_F(ClassLimitReads, TheRecordViewAnswersThePupilsTheCallerFinds)
{
    const QString proc = QLatin1String(zh::Proc.Name);
    const QString own = PupilOf(kOwn), taught = PupilOf(kTaught), other = PupilOf(kOther);
    const SessionContext querying = Session(QLatin1String(demo::kSchool1User));
    // The starting point: while he holds a query function, the teacher reads a pupil of a class
    // that is not his. The refusals below are therefore due to the deletion that follows.
    EXPECT_EQ(Open(querying, proc, Record(querying, other)).Count(), 1);

    // Removes functions 600 to 699 from everybody, not just from the teacher. The administrator's
    // read at the end thus also shows that his reach does not hang on these grants.
    Db().Exec(QStringLiteral("DELETE FROM %1 WHERE CPN_ID BETWEEN 600 AND 699").arg(QLatin1String(rights::kRightFuncTable)));
    // Opened after the deletion, so the calls below run in a session made without the query
    // functions.
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    for (const auto& [xh, rows] : {std::pair{own, 1}, std::pair{taught, 1}})
        EXPECT_EQ(Open(teacher, proc, Record(teacher, xh)).Count(), rows) << xh.toStdString();
    EXPECT_EQ(Refusal(teacher, proc, Record(teacher, other)), QString::fromUtf8(rights::kOtherClass));
    // Another operation of the same procedure, with the other values left empty. The refusal has
    // to depend on the pupil asked for and not on the tab, or the limit could be passed by
    // choosing a different one.
    EXPECT_EQ(Refusal(teacher, proc, Std(teacher, 14, {other, QString(), QString(), QString(), QString(), QString()})),
              QString::fromUtf8(rights::kOtherClass))
        << "every tab";
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_EQ(Open(admin, proc, Record(admin, other)).Count(), 1);
}

// The print centre lists and prints the pupils the caller finds, as the query and the record
// view do: a head teacher without a query function, his classes only; an administrator, all.
TEST_F(ClassLimitReads, ThePrintCentreReachesOnlyThePupilsTheCallerFinds)
{
    Db().Exec(QStringLiteral("DELETE FROM %1 WHERE CPN_ID BETWEEN 600 AND 699").arg(QLatin1String(rights::kRightFuncTable)));
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    // Both pupils are picked before other's status changes below. PupilOf looks for XSZT '01'
    // only, so picking him afterwards would return a different pupil.
    const QString own = PupilOf(kOwn), other = PupilOf(kOther);
    const QString otherClass = QString::fromUtf8(rights::kOtherClass);
    // Counted before the status change, which is harmless: the pupil who leaves belongs to kOther,
    // so the size of the teacher's own class stays the same.
    const int ownSize = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kOwn});
    namespace ps = protocol::pub_open_print_select;
    // Class and key exclude each other in these cases: the class list names a class and leaves key
    // empty, while the search leaves the class empty and puts its condition in key.
    const auto select = [&](const SessionContext& s, int op, const QString& bjbh, const QString& key = QString()) {
        return Std(s, op, protocol::Values<ps::Proc>{{"school", S1}, {"class", bjbh}, {"year", kYear}, {"term", kTerm}, {"key", key}});
    };
    const auto xjk = [&](const SessionContext& s, const QString& xh) {
        return Std(s, protocol::pub_open_print_xjk::Card, protocol::Values<protocol::pub_open_print_xjk::Proc>{{"student", xh}, {"school", S1}});
    };
    const auto bymc = [&](const SessionContext& s, const QString& bjbh) {
        return Std(s, protocol::pub_open_print_bymc::ClassStudents,
                   protocol::Values<protocol::pub_open_print_bymc::Proc>{{"school", S1}, {"class", bjbh}});
    };
    // The form is asked for by pupil alone, with neither school nor class, so the server has to
    // find his class itself before it can refuse.
    const auto yd = [&](const SessionContext& s, const QString& xh) {
        return Std(s, protocol::pub_open_print_yd::ApprovalForm, protocol::Values<protocol::pub_open_print_yd::Proc>{{"XH", xh}});
    };
    // The search condition for one pupil by name. The administrator is expected to find exactly 1,
    // so the name must not be shared by another pupil who left.
    const auto nameOf = [&](const QString& xh) {
        return QStringLiteral("XM = '%1'").arg(Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}));
    };
    // A pupil of the other class who left the school, as the search of op 12 finds one.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '11' WHERE XH = ?"), {other});
    // The table is built after the pupil has left. The administrator's count for kOther is
    // therefore one lower than before and matches what the class list shows, while the search of
    // those who left finds him.
    const struct {
        const char* Case;
        QString Proc;
        QVariantList TeacherParams, AdminParams;
        int TeacherRows; // -1: refused as another class's
        // -2 means that the administrator's call is not made at all. In the first test's table the
        // same value still makes the call and accepts any count.
        int AdminRows;
    } cases[] = {
        {"class list, own class", QStringLiteral("pub_open_print_select"), select(teacher, ps::ClassStudents, kOwn),
         select(admin, ps::ClassStudents, kOwn), ownSize, ownSize},
        {"class list, another class", QStringLiteral("pub_open_print_select"), select(teacher, ps::ClassStudents, kOther),
         select(admin, ps::ClassStudents, kOther), -1, Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kOther})},
        {"search of those who left", QStringLiteral("pub_open_print_select"), select(teacher, ps::Found, QString(), nameOf(other)),
         select(admin, ps::Found, QString(), nameOf(other)), 0, 1},
        {"record card, own pupil", QStringLiteral("pub_open_print_xjk"), xjk(teacher, own), xjk(admin, own), 1, 1},
        {"record card, another class's pupil", QStringLiteral("pub_open_print_xjk"), xjk(teacher, other), xjk(admin, other), -1, 1},
        {"graduates' roll, another class", QStringLiteral("pub_open_print_bymc"), bymc(teacher, kOther), bymc(admin, kOther), -1, -2},
        {"status-change form, another class's pupil", QStringLiteral("pub_open_print_yd"), yd(teacher, other), yd(admin, other), -1, 1},
    };
    for (const auto& c : cases) {
        // One message serves all cases, since Rows compares it only when a call is refused. If a
        // case that should answer were refused with this very text, the -1 would still not match
        // its expected count.
        EXPECT_EQ(Rows(teacher, c.Proc, c.TeacherParams, otherClass), c.TeacherRows) << c.Case;
        if (c.AdminRows != -2) {
            EXPECT_EQ(Rows(admin, c.Proc, c.AdminParams, QString()), c.AdminRows) << c.Case << " (administrator)";
        }
    }
}

// One look-up call of many rows answers at most its bound, and says so past it; the wizard then
// asks row by row.
TEST_F(ClassLimitReads, ALookupOfManyRowsIsRefusedPastItsAnswersBound)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString stu = QLatin1String(lookup::Proc.Name);
    const QString school = QStringLiteral(R"({"XXDM": "%1"})").arg(S1); // every pupil of the school, each row
    // 1000 rows is the most one call may ask, so the number of rows is not what stops this one.
    // The answers do: the whole school repeated 1000 times passes 4 MB.
    EXPECT_EQ(Refusal(admin, stu, Lookup(admin, lookup::GradeStudentsOfRows, QStringLiteral("[%1]").arg(QStringList(1000, school).join(u',')))),
              QStringLiteral("查找结果超过4MB，请减少一次查找的行数"));
    // The same condition with three rows goes through. Count gives 3 because there is one outer
    // row for each row asked, however many pupils its nested answer holds.
    EXPECT_EQ(Open(admin, stu, Lookup(admin, lookup::GradeStudentsOfRows, QStringLiteral("[%1]").arg(QStringList(3, school).join(u',')))).Count(), 3);
    // The text's size is checked before it is read: a list padded past 1,000 rows' worth is refused.
    EXPECT_EQ(Refusal(admin, stu, Lookup(admin, lookup::GradeStudentsOfRows, u'[' + QString(500'000, u' ') + school + u']')),
              QStringLiteral("查找条件不正确：一次最多查找1000行"));
}

// The class limits read the grants and teaching with the store's own SQL: PostgreSQL answers and
// refuses the same calls alike.
TEST_F(ClassLimitReads, OnPostgreSQLTheLimitsHoldAlike)
{
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    // Reduces a call to one text, the number of rows or the refusal's message, so that both stores
    // can be compared with a single equality. The session is made from the store under test,
    // because the teacher's identity has to come from there.
    const auto outcome = [](Store& db, ProcedureRegistry& registry, const QString& login, const QString& proc,
                            const std::function<QVariantList(const SessionContext&)>& params) {
        const SessionContext s = DemoSession(db, login);
        try {
            return QString::number(Decode(registry.Call(db, s, proc, params(s)).Data).Count());
        } catch (const AppError& e) {
            return e.message();
        }
    };
    // The pupils are chosen in the fixture's own store and used against both. This relies on the
    // two demo counties giving pupils the same numbers.
    const QString own = PupilOf(kOwn), other = PupilOf(kOther);
    const QString teacher = QLatin1String(demo::kSchool1User);
    const struct {
        const char* Case;
        QString Proc;
        // A function and not a finished list, because the parameters contain the caller's identity
        // and each store has its own session for the teacher.
        std::function<QVariantList(const SessionContext&)> Params;
    } cases[] = {
        {"look-up, own class", QLatin1String(lookup::Proc.Name), [&](const SessionContext& s) { return Lookup(s, lookup::GradeStudents, KeysOf(own)); }},
        {"look-up, another class", QLatin1String(lookup::Proc.Name), [&](const SessionContext& s) { return Lookup(s, lookup::GradeStudents, KeysOf(other)); }},
        {"class's pupils, another class", QLatin1String(cj::Proc.Name), [&](const SessionContext& s) { return Grades(s, cj::ClassStudents, kOther, QString()); }},
        {"stored rows, class taught", QLatin1String(cj::Proc.Name),
         [&](const SessionContext& s) { return Grades(s, cj::StoredRows, QString(), PupilOf(kTaught)); }},
        {"record view, another class", QLatin1String(zh::Proc.Name), [&](const SessionContext& s) { return Record(s, other); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // This compares the two stores with each other, not with fixed values; what the right
        // answers are is asserted by the tests above. The record view case answers a row in place
        // of a refusal, because the demo teacher still holds his query function here.
        EXPECT_EQ(outcome(pg->Db(), pg->Registry, teacher, c.Proc, c.Params), outcome(Db(), Registry(), teacher, c.Proc, c.Params));
    }
}

} // namespace

} // namespace class_limit_reads_tests
