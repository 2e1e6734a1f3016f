// The senior modules on the server: who may keep the module codes and how a province module stays
// the province's, openings checked again when written and kept once, teaching classes and
// registrations that nothing a student's records stand on loses.
#include "server/tests/procs_fixture.h"

#include "protocol/Modules.h"
#include "server/core/DemoData.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace modules_tests {

using namespace server;
using namespace server::test;

namespace {

namespace mk = protocol::open_xx_kc_mk;
namespace kk = protocol::open_xx_bjkc_mk;
namespace jxb = protocol::open_xx_bjkc_jxb;
namespace xk = protocol::open_xs_xkc_xk;
namespace xku = protocol::open_xs_xkc_xk_update;

// The openings test opens, copies and removes on kClass3, with kClass2 as the source of the copy.
// The registrations test works on kClass and takes a second teaching class of the same module from
// kClass2.
const QString kClass = QStringLiteral("20233201"); // 高二(1)班
const QString kClass2 = QStringLiteral("20233202");
const QString kClass3 = QStringLiteral("20233203");

// The helpers build each procedure's parameter list by position, so the values must stay in the
// order written here. The session is passed in, which lets one call be repeated under another
// account. Stored results are read straight from the tables through Db(), not through the
// procedures under test.
class ModulesTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool3Admin)); }
    SessionContext Teacher() { return Session(QLatin1String(demo::kSchool3User)); }
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }

    // Returns the stored row as a map keyed by column, so it can go straight into ModifyRow or a
    // ukDelete as the existing row. A module that isn't there gives an empty map, whose values
    // read as "" or 0.
    QVariantMap StoredModule(const QString& xkm, const QString& mkm)
    {
        const QList<QVariantList> r = Db().Rows(
            QStringLiteral("SELECT GUID_ID, XXDM, XKM, MKM, MKSM, KCLXM, XF, SFJYJ FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"),
            {S3, xkm, mkm});
        if (r.isEmpty())
            return {};
        // The values are taken by position, so this map and the column order of the SELECT must
        // change together.
        return {{"GUID_ID", r[0][0]}, {"XXDM", r[0][1]}, {"XKM", r[0][2]}, {"MKM", r[0][3]},
                {"MKSM", r[0][4]},    {"KCLXM", r[0][5]}, {"XF", r[0][6]},  {"SFJYJ", r[0][7]}};
    }
    // value1 and value2 depend on the op: CopyToClass takes the target class in value1, SetTeacher
    // takes the class in value1 and the teacher's USER_ID in value2.
    QVariantList Opening(const SessionContext& s, int op, const QString& bjbh, const QString& xkm = {}, const QString& mkm = {},
                         const QString& value1 = {}, const QString& value2 = {})
    {
        // Grade and class type come from the class's own row for this year and term. With no such
        // row, value(0) yields empty values where an index would fail.
        const QList<QVariantList> c = Db().Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"),
                                                {bjbh, kYear, kTerm});
        return Std(s, op, {S3, bjbh, kYear, kTerm, c.value(0).value(0), c.value(0).value(1), xkm, mkm, value1, value2, s.FullName, QString()});
    }
    // Here value1 and value2 stand before the module codes, unlike in Opening. Remove passes the
    // teaching class's GUID_ID in value1 and leaves the module empty.
    QVariantList Teaching(const SessionContext& s, int op, const QString& xkm = {}, const QString& mkm = {}, const QString& value1 = {},
                          const QString& value2 = {})
    {
        return Std(s, op, {S3, value1, value2, QStringLiteral("32"), xkm, mkm, kYear, kTerm, s.FullName, QString()});
    }
    QVariantList Registration(const SessionContext& s, int op, const QString& xh, const QString& guid)
    {
        return Std(s, op, {xh, kYear, kTerm, guid, QString(), s.FullName, QString(), QString()});
    }
    // Returns the number of rows, not a yes or no, so that a retried opening that wrote a second
    // row would show up as 2.
    int Openings(const QString& bjbh, const QString& xkm, const QString& mkm)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"),
                     {bjbh, kYear, kTerm, xkm, mkm});
    }
    // Finds the teaching class through the registrations of the class's students, so at least one
    // of them must be registered. DISTINCT folds the rows of students who share a teaching class
    // into one.
    QString ElectiveClass(const QString& bjbh)
    {
        return Text(QStringLiteral("SELECT DISTINCT JXB_GUID FROM XS_XKC_XK WHERE BJBH = ?"), {bjbh});
    }
    // A module grade of the student, as the module entry stores it.
    void GiveModuleGrade(const QString& xh, const QString& xkm, const QString& mkm)
    {
        // Written directly to the table, so no procedure's check runs. The module code goes into
        // FXM, and the openings test later finds the row by KSLXM '24' to take the grade away
        // again.
        Db().Exec(QStringLiteral("INSERT INTO XS_CJ (XH, KSLXM, XN, XQ, XKM, FXM, FS, BS, GUID_ID) VALUES (?, '24', ?, ?, ?, ?, '80', '1', ?)"),
                  {xh, kYear, kTerm, xkm, mkm, NewGuid()});
    }
    // The fixed sort order makes the picks repeatable: a limit of 1 gives the first student, and
    // last() of a limit of 20 gives the twentieth. A smaller class gives a shorter list.
    QStringList StudentsOf(const QString& bjbh, int limit)
    {
        QStringList out;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH LIMIT ?"),
                                               {bjbh, limit}))
            out << r[0].toString();
        return out;
    }
};

// The module codes' save, row by row: (account, kind, row) -> stored or the refusal.
TEST_F(ModulesTest, ModuleCodesKeepTheProvincesTypeAndCreditsAndTheSchoolsTypeRules)
{
    const SessionContext admin = Admin(), teacher = Teacher(), bureau = Bureau();
    // Read once, before the cases run. It stays a true copy of the stored row for the three cases
    // that use it, because the first two are refused and only the third changes the row.
    const QVariantMap province = StoredModule("030", "001");
    ASSERT_EQ(province.value("SFJYJ").toString(), QStringLiteral("是"));
    // Each call draws a new GUID_ID, so sending the same code twice collides on the module code
    // and not on the GUID. The name follows the code: "301" becomes "新模块301".
    const auto newModule = [&](const QString& xkm, const QString& mkm, const QString& kclxm, const QString& sfjyj, const QString& xf = "2") {
        return QVariantMap{{"GUID_ID", NewGuid()}, {"XXDM", S3},       {"XKM", xkm}, {"MKM", mkm}, {"MKSM", "新模块" + mkm},
                           {"KCLXM", kclxm},       {"XF", xf},         {"SFJYJ", sfjyj}};
    };
    const QString typeFour = QStringLiteral("普高新课程模块由管理员(教务处)设置，学校普通用户不能操作!");
    const QString lock = QStringLiteral("该模块的课程类型和学分全省统一设置，不能修改!");
    const QString provinceTypes = QStringLiteral("用户只能登记选修IB、IC和选修II模块，其他课程类型由省里设置");
    const QString local = QStringLiteral("地方课程和校本课程只能是选修II类型");
    // Send is a function so that its rows are read when the case runs. Module 303, for example,
    // doesn't exist while the list is built; an earlier case inserts it, and the last case then
    // reads and deletes it.
    struct Case {
        const char* What;
        std::function<TRowOutcome()> Send;
        // "*" asks for a refusal of whatever wording; any other text must match the message
        // exactly.
        QString Refusal; // empty: stored
    };
    // The order matters, as the cases share one database. 302 is refused twice for its credits and
    // then stored with 25, so the refusals must have left the code free. 303 is inserted, refused
    // as a duplicate and deleted.
    const QList<Case> cases{
        {"a school user adds nothing", [&] { return SendRow(teacher, "XX_KC_MK", ukInsert, newModule("030", "301", "5", "否")); }, typeFour},
        {"nor changes a remark", [&] { return ModifyRow(teacher, "XX_KC_MK", StoredModule("030", "201"), {{"MKSM", "改名"}}); }, typeFour},
        {"the province's credits", [&] { return ModifyRow(admin, "XX_KC_MK", province, {{"XF", "3"}}); }, lock},
        {"the province's type", [&] { return ModifyRow(admin, "XX_KC_MK", province, {{"KCLXM", "5"}}); }, lock},
        {"the same credits again", [&] { return ModifyRow(admin, "XX_KC_MK", province, {{"XF", province.value("XF")}, {"MKSM", "数学必修一"}}); }, {}},
        {"the bureau changes a province module's credits", [&] { return ModifyRow(bureau, "XX_KC_MK", StoredModule("030", "002"), {{"XF", "3"}}); }, lock},
        {"the bureau renames a province module", [&] { return ModifyRow(bureau, "XX_KC_MK", StoredModule("030", "002"), {{"MKSM", "数学必修二"}}); }, {}},
        {"a school module of a province type", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "301", "1", "否")); }, provinceTypes},
        {"a school module passed off as the province's", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "301", "5", "是")); }, "全省统一设置须为'否'"},
        {"a local course of type 3", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("210", "002", "3", "否")); }, local},
        {"a local course of type 5", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("210", "002", "5", "否")); }, {}},
        {"a module code of letters", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "A1", "5", "否")); }, "模块代码\"A1\"须是一到三位数字"},
        {"credits that are no number", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "302", "5", "否", "x")); }, "模块学分须是不小于0的整数"},
        {"negative credits", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "302", "5", "否", "-1")); }, "模块学分须是不小于0的整数"},
        {"a module of 25 credits", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "302", "5", "否", "25")); }, {}},
        {"a new IB module", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "303", "3", "否")); }, {}},
        {"the same module twice", [&] { return SendRow(admin, "XX_KC_MK", ukInsert, newModule("030", "303", "3", "否")); }, "*"},
        {"a module opened in classes", [&] { return SendRow(admin, "XX_KC_MK", ukDelete, StoredModule("030", "003")); }, "该模块已在班级中开设，不能删除!"},
        {"an unused module", [&] { return SendRow(admin, "XX_KC_MK", ukDelete, StoredModule("030", "303")); }, {}},
    };
    for (const Case& c : cases) {
        // Sent once per case, since a second call would repeat the write. The checks below are
        // EXPECT, so a failing case is reported by its What and the rest still run.
        const TRowOutcome out = c.Send();
        if (c.Refusal.isEmpty()) {
            EXPECT_TRUE(out.Applied) << c.What << ": " << out.Message.toStdString();
        }
        else if (c.Refusal == QLatin1String("*")) {
            EXPECT_FALSE(out.Applied) << c.What;
        }
        else
            EXPECT_EQ(out.Message, c.Refusal) << c.What;
    }
    EXPECT_NE(StoredModule("030", "002").value("XF").toInt(), 3);
    // This also proves the row exists: a missing module would read as 0 credits and pass the check
    // above.
    EXPECT_EQ(StoredModule("030", "002").value("MKSM").toString(), QStringLiteral("数学必修二"));
    EXPECT_EQ(StoredModule("030", "001").value("MKSM").toString(), QStringLiteral("数学必修一"));

    // The page's announcements refuse what the save would.
    const auto call = [&](const SessionContext& s, int op, const QString& mkm, const QString& name) {
        // The subject is fixed to 030; only the module code and the name vary between the calls.
        return Std(s, op, {S3, kYear, kTerm, s.FullName, QString(), QStringLiteral("030"), mkm, name});
    };
    EXPECT_EQ(Refusal(teacher, "open_xx_kc_mk", call(teacher, mk::AnnounceNew, "304", "建模")), typeFour);
    EXPECT_EQ(Refusal(admin, "open_xx_kc_mk", call(admin, mk::AnnounceNew, "001", "建模")), QStringLiteral("模块代码001已存在"));
    Call(admin, "open_xx_kc_mk", call(admin, mk::AnnounceNew, "304", "建模"));
    // What blocks this delete is a teaching class, while module 003 in the cases above was held by
    // its openings in classes.
    EXPECT_EQ(Refusal(admin, "open_xx_kc_mk", call(admin, mk::AnnounceDelete, "201", "")), QStringLiteral("该模块已设置教学班，不能删除!"));
    // Of the modules the cases sent for 030, only 302 is left: 301 was refused each time and 303
    // was deleted again. The stored local course belongs to 210. A new case that leaves a 030
    // module behind changes this number.
    EXPECT_EQ(Open(admin, "open_xx_kc_mk", call(admin, mk::Modules, "", "")).Count(), 7); // 302 of 25 credits among them
}

// Openings: op 3 checks what op 2 checks, a retried opening leaves one row, an opening with a
// student's records stays, a copy keeps the target's modules with records.
TEST_F(ModulesTest, OpeningsAreCheckedWhenWrittenAndKeptOnce)
{
    const SessionContext admin = Admin();
    const QString proc = QLatin1String(kk::Proc.Name);
    // 数学专题选修 of the second year is taught in teaching classes.
    EXPECT_EQ(Refusal(admin, proc, Opening(admin, kk::OpenModule, kClass3, "030", "201")),
              QStringLiteral("数学专题选修已登记为学生自选课，不能开设"));
    // OpenModule was called without asking MayOpen first, so the refusal comes from the writing op
    // itself, and it must leave no row.
    EXPECT_EQ(Openings(kClass3, "030", "201"), 0);
    EXPECT_FALSE(Refusal(admin, proc, Opening(admin, kk::MayOpen, kClass3, "030", "999")).isEmpty());
    // Both calls must be accepted: a repeated opening counts as done, not as an error. MayOpen,
    // asked about the same module below, does refuse it.
    for (int i = 0; i < 2; ++i)
        Call(admin, proc, Opening(admin, kk::OpenModule, kClass3, "020", "101"));
    EXPECT_EQ(Openings(kClass3, "020", "101"), 1);
    EXPECT_EQ(Refusal(admin, proc, Opening(admin, kk::MayOpen, kClass3, "020", "101")), QStringLiteral("语文选修1-1已在该班开设"));

    // A student's module grade keeps the opening, through op 5 and through a copy over it.
    const QString xh = StudentsOf(kClass3, 1).value(0);
    // One grade of one student is enough to hold the opening for the whole class.
    GiveModuleGrade(xh, "020", "101");
    EXPECT_EQ(Refusal(admin, proc, Opening(admin, kk::Remove, kClass3, "020", "101")),
              QStringLiteral("该班已有学生录入了该模块的成绩或修习记录，不能删除!"));
    // kClass2 is the source, kClass3 in value1 the target.
    Call(admin, proc, Opening(admin, kk::CopyToClass, kClass2, {}, {}, kClass3));
    EXPECT_EQ(Openings(kClass3, "020", "101"), 1);
    // If kClass2 has n openings, kClass3 must end with n + 1: the n copied ones and 020/101, kept
    // for its grade though the source lacks it.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ?"), {kClass3, kYear, kTerm}),
              Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ?"), {kClass2, kYear, kTerm}) + 1);
    // Without records it goes, logged.
    Db().Exec(QStringLiteral("DELETE FROM XS_CJ WHERE XH = ? AND KSLXM = '24'"), {xh});
    Call(admin, proc, Opening(admin, kk::Remove, kClass3, "020", "101"));
    EXPECT_EQ(Openings(kClass3, "020", "101"), 0);
    // The query counts all logged deletions of openings, not just this one, hence at least 1 and
    // no exact number.
    EXPECT_GE(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XX_BJKC_MK' AND CZLX = 'D'")), 1);

    // The teacher must be a user of the school; last year's openings are the grade's.
    const Answer teachers = Open(admin, proc, Opening(admin, kk::Teachers, kClass));
    EXPECT_EQ(teachers.Count(), 8); // the administrator, the user and the six enabled teachers' accounts
    // A fresh GUID belongs to no user, so it can't be accepted as a teacher.
    EXPECT_FALSE(Refusal(admin, proc, Opening(admin, kk::SetTeacher, kClass, "020", "003", kClass, NewGuid())).isEmpty());
    Call(admin, proc, Opening(admin, kk::SetTeacher, kClass, "020", "003", kClass, teachers.Value(0, "USER_ID").toString()));
    EXPECT_EQ(Text(QStringLiteral("SELECT RKJS_GUID FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = '020'"), {kClass, kYear, kTerm}),
              teachers.Value(0, "USER_ID").toString());
    EXPECT_EQ(Open(admin, proc, Opening(admin, kk::LastYear, kClass)).Count(), 0); // the demo has no 2023/2024 上
}

// Teaching classes: the server's ID, a unique name, no delete while students are registered;
// registering is idempotent and a student with a grade of the module stays registered.
TEST_F(ModulesTest, TeachingClassesAndRegistrationsKeepWhatStudentsHave)
{
    const SessionContext admin = Admin();
    const QString guid = ElectiveClass(kClass);
    // The rest of the test works on this teaching class, so it stops here if there is none.
    ASSERT_FALSE(guid.isEmpty());
    const QString name = Text(QStringLiteral("SELECT JXBMC FROM XX_BJKC_JXB WHERE GUID_ID = ?"), {guid});
    // Complete except that its name is already taken. The rows below are copies with their own
    // changes, so each refusal has one cause. The ID of -1 is a placeholder.
    const QVariantMap newClass{{"ID", -1},      {"GUID_ID", NewGuid()}, {"JXBMC", name},   {"XXDM", S3},     {"XKM", "030"},
                               {"MKM", "201"},  {"NJM", "32"},          {"XN", kYear},     {"XQ", kTerm},
                               {"USER_ID", Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kSchool3Admin)})}};
    EXPECT_EQ(SendRow(admin, "XX_BJKC_JXB", ukInsert, newClass).Message, QStringLiteral("教学班名称\"%1\"已存在").arg(name));
    QVariantMap unnamed = newClass, strangerTaught = newClass;
    unnamed["JXBMC"] = QString();
    // The name must be a free one, or the row could be refused for its name before the teacher is
    // looked at.
    strangerTaught["JXBMC"] = QStringLiteral("数学专题选修四班");
    // An existing user, but of another school.
    strangerTaught["USER_ID"] = Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kSchool1Admin)});
    EXPECT_EQ(SendRow(admin, "XX_BJKC_JXB", ukInsert, unnamed).Message, QStringLiteral("请输入教学班名称"));
    EXPECT_EQ(SendRow(admin, "XX_BJKC_JXB", ukInsert, strangerTaught).Message, QStringLiteral("任课教师须是本校的用户"));
    QVariantMap renamed = newClass;
    // Keeps the GUID_ID of the refused rows, which works because none of them was stored.
    renamed["JXBMC"] = QStringLiteral("数学专题选修三班");
    EXPECT_TRUE(SendRow(admin, "XX_BJKC_JXB", ukInsert, renamed).Applied);
    // Selects the ID itself, not a count: a value above 0 shows that the -1 sent was replaced.
    EXPECT_GT(Count(QStringLiteral("SELECT ID FROM XX_BJKC_JXB WHERE GUID_ID = ?"), {renamed["GUID_ID"]}), 0);
    EXPECT_EQ(Open(admin, "open_xx_bjkc_jxb", Teaching(admin, jxb::ModuleClasses, "030", "201")).Count(), 3);
    EXPECT_EQ(Refusal(admin, "open_xx_bjkc_jxb", Teaching(admin, jxb::CopyModule, "030", "201")),
              QStringLiteral("如要从上学年复制教学班，请先删除已有的教学班"));
    // The same call is made again further down, once a student has a grade, and then answers with
    // the message about grades.
    EXPECT_EQ(Refusal(admin, "open_xx_bjkc_jxb", Teaching(admin, jxb::Remove, {}, {}, guid)),
              QStringLiteral("该教学班已有学生选课，请先取消学生的选课后再删除!"));

    // The left list lacks those registered for the module anywhere; a retried register leaves one row.
    const QString proc = QLatin1String(xk::Proc.Name), update = QLatin1String(xku::Proc.Name);
    // Both lists take the same parameters, so the op alone decides which side is counted. The
    // student's place stays empty.
    const auto list = [&](int op) {
        return Open(admin, proc, Std(admin, op, {S3, kClass, kYear, kTerm, QString(), "030", "201", QString(), guid})).Count();
    };
    EXPECT_EQ(list(xk::Registered), 15);
    EXPECT_EQ(list(xk::Unregistered), 25);
    // The twentieth student must not be registered yet; the count going from 15 to 16 below relies
    // on it.
    const QString xh = StudentsOf(kClass, 20).last();
    for (int i = 0; i < 2; ++i)
        Call(admin, update, Registration(admin, xku::Register, xh, guid));
    // Counts the student's registrations in all modules, so 1 also means he has no other.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_XKC_XK WHERE XH = ?"), {xh}), 1);
    EXPECT_EQ(list(xk::Registered), 16);
    // Not also in the other teaching class of the module, nor from another grade.
    EXPECT_FALSE(Refusal(admin, update, Registration(admin, xku::Register, xh, ElectiveClass(kClass2))).isEmpty());
    EXPECT_FALSE(Refusal(admin, update, Registration(admin, xku::Register, StudentsOf(QStringLiteral("20243101"), 1)[0], guid)).isEmpty());

    // A grade keeps him registered and answers "是"; cancelling without one removes him.
    GiveModuleGrade(xh, "030", "201");
    // Here the student fills the place the lists leave empty.
    EXPECT_EQ(Open(admin, proc, Std(admin, xk::HasRecords, {S3, kClass, kYear, kTerm, QString(), "030", "201", xh, guid})).Value(0, "HasCj"),
              QStringLiteral("是"));
    // Only the ending is compared, as the text before it isn't fixed here.
    EXPECT_TRUE(Refusal(admin, update, Registration(admin, xku::Cancel, xh, guid)).endsWith(QStringLiteral("无法取消选课！")));
    EXPECT_EQ(Refusal(admin, "open_xx_bjkc_jxb", Teaching(admin, jxb::Remove, {}, {}, guid)), QStringLiteral("该教学班的学生已录入成绩，不能删除!"));
    // The first student is registered but has no grade, so his registration can be cancelled.
    const QString other = StudentsOf(kClass, 1)[0];
    Call(admin, update, Registration(admin, xku::Cancel, other, guid));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_XKC_XK WHERE XH = ?"), {other}), 0);
    // 15 at the start, plus the twentieth student, minus the first, is 15 again.
    EXPECT_EQ(Open(admin, proc, Std(admin, xk::AllRegistered, {S3, kClass, kYear, kTerm, QString(), "030", "201", QString(), guid})).Count(), 15);

    // Another school's administrator reaches none of it.
    const SessionContext stranger = Session(QLatin1String(demo::kSchool7Admin));
    // The administrator of school 3 could repeat this very registration without a refusal, so what
    // differs here is the account.
    EXPECT_FALSE(Refusal(stranger, update, Registration(stranger, xku::Register, xh, guid)).isEmpty());
}

} // namespace
} // namespace modules_tests
