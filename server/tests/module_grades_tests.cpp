// The module grades on the server: one grade, study record and credit a student and module, a
// reviewed credit locked on every write path, the review only by holders of 1304 and only of a
// record with a score, and the make-up page's rules.
#include "server/tests/procs_fixture.h"
#include "server/procedures/ProcSupport.h"

#include "protocol/Grades.h"
#include "protocol/Modules.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace module_grades_tests {

using namespace server;
using namespace server::test;

namespace {

namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;
namespace bks = protocol::open_xs_cj_bk_save;

const QString kLastTerm = QStringLiteral("下");
const QString kClass = QStringLiteral("20233201"); // 高二(1)班: its 数学 is xx3user's
const QString kReviewed = QStringLiteral("成绩已审核不能修改!");

// A student's module records as the page holds them in one row.
struct Row {
    qint64 IdCj = 0, IdXx = 0, IdXf = 0;
    QString Xh, Xn, Xq, Xkm, Mkm;
};

class ModuleGradesTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool3Admin)); }
    SessionContext Teacher() { return Session(QLatin1String(demo::kSchool3User)); }

    // The demo's records of a credit of the class: reviewed or not, of this term or last.
    Row DemoRow(const QString& bjbh, const QString& xkm, bool reviewed, bool lastTerm) { return DemoRow(Db(), bjbh, xkm, reviewed, lastTerm); }
    Row DemoRow(Store& db, const QString& bjbh, const QString& xkm, bool reviewed, bool lastTerm)
    {
        const QList<QVariantList> r = db.Rows(
            QStringLiteral("SELECT f.ID, f.XH, f.XN, f.XQ, f.XKM, f.MKM, (SELECT g.ID FROM XS_CJ g WHERE g.XH = f.XH AND g.KSLXM = '24' AND "
                           "g.XKM = f.XKM AND g.FXM = f.MKM), (SELECT k.ID FROM XS_KCXX k WHERE k.XH = f.XH AND k.XKM = f.XKM AND "
                           "k.MKM = f.MKM) FROM XS_ZHSJ_XF f JOIN XS_JBXX s ON s.XH = f.XH WHERE s.BJBH = ? AND f.XKM = ? AND f.SFSH = ? "
                           "AND f.XN = ? AND f.XQ = ? ORDER BY f.ID LIMIT 1"),
            {bjbh, xkm, reviewed ? "是" : "否", lastTerm ? kLastYear : kYear, lastTerm ? kLastTerm : kTerm});
        if (r.isEmpty())
            return {};
        return {r[0][6].toLongLong(), r[0][7].toLongLong(), r[0][0].toLongLong(), r[0][1].toString(), r[0][2].toString(),
                r[0][3].toString(), r[0][4].toString(), r[0][5].toString()};
    }
    // "open_xs_cj_gz_save" of the row with these values.
    QVariantList SaveCall(const SessionContext& s, int op, const Row& r, const QString& fs, const QString& xf = QStringLiteral("-1"),
                          const QString& sfsh = QStringLiteral("否"), const QString& qqqk = QStringLiteral("无缺勤"))
    {
        return Std(s, op, {r.IdCj, r.IdXx, r.IdXf, r.Xn, r.Xq, r.Xh, "24", r.Xkm, QString(), r.Mkm, QString(), QString(), s.FullName,
                           QString(), s.FullName, QString(), 0, "0", fs, QString(), QString(), NewGuid(), "认真", "按时完成", "36", "0",
                           qqqk, xf, QString(), sfsh});
    }
    QVariantList ModuleRead(const SessionContext& s, int op, const QString& bjbh, const Row& r, const QString& xh = {})
    {
        return Std(s, op, {S3, bjbh, QString(), kYear, kTerm, xh, "24", r.Xkm, r.Mkm, bjbh});
    }
    QVariantList MakeUp(const SessionContext& s, int op, qint64 id, qint64 idxx, qint64 idxf, const QString& cjlxm, const QString& fs)
    {
        const bool module = op == bks::Module;
        return Std(s, op, {id, idxx, idxf, -1, s.FullName, QString(), QString(), cjlxm, fs, QString(), QString(), module ? "认真" : "",
                           module ? "按时完成" : "", module ? "36" : "-1", module ? "0" : "-1", module ? "无缺勤" : ""});
    }
    int Records(const QString& table, const QString& xh, const QString& xkm)
    {
        const QString module = table == QLatin1String("XS_CJ") ? QStringLiteral("KSLXM = '24' AND XKM = ?") : QStringLiteral("XKM = ?");
        return Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ? AND %2").arg(table, module), {xh, xkm});
    }
};

// A reviewed credit locks its three records on every write path but the review itself and the
// entry page's delete.
TEST_F(ModuleGradesTest, AReviewedCreditIsLockedOnEveryWritePath)
{
    const SessionContext admin = Admin();
    const Row r = DemoRow(kClass, "030", true, true);
    ASSERT_GT(r.IdCj, 0);
    ASSERT_GT(r.IdXx, 0);
    const QString fs = Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE ID = ?"), {r.IdCj});
    struct Case {
        const char* Path;
        QString Proc;
        QVariantList Params;
        QString Refusal;
    };
    const QList<Case> cases{
        {"the store", "open_xs_cj_gz_save", SaveCall(admin, save::Store, r, "99"), kReviewed},
        {"the store without ids", "open_xs_cj_gz_save", SaveCall(admin, save::Store, Row{0, 0, 0, r.Xh, r.Xn, r.Xq, r.Xkm, r.Mkm}, "99"),
         kReviewed},
        {"the import's delete", "open_xs_cj_gz_save", SaveCall(admin, save::DeleteOne, Row{0, r.IdXx, 0, r.Xh, {}, {}, {}, {}}, QString()), kReviewed},
        {"the make-up", "open_xs_cj_bk_save", MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "1", "99"), kReviewed},
        {"the grade entry's bulk delete", "open_xs_cj",
         Std(admin, protocol::open_xs_cj::DeleteAll, {S3, kLastYear, kLastTerm, kClass, QString(), "24", "030", QString(), "32", "01"}),
         QStringLiteral("*")},
    };
    for (const Case& c : cases) {
        const QString refusal = Refusal(admin, c.Proc, c.Params);
        if (c.Refusal != QLatin1String("*")) {
            EXPECT_EQ(refusal, c.Refusal) << c.Path;
        }
    }
    EXPECT_EQ(Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE ID = ?"), {r.IdCj}), fs);
    EXPECT_EQ(Records("XS_KCXX", r.Xh, r.Xkm), 2);

    // Taken back on the review page, the record changes again.
    Call(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Review, r, QString(), "-1", "否"));
    EXPECT_EQ(Text(QStringLiteral("SELECT SHUser FROM XS_ZHSJ_XF WHERE ID = ?"), {r.IdXf}), QString());
    // A save for the current term (the import's) leaves the last term's record alone; one of the
    // record's own term changes it.
    Row current = r;
    current.Xn = kYear;
    current.Xq = kTerm;
    EXPECT_EQ(Refusal(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Store, current, "98")), QStringLiteral("不能修改非当前学期的数据!"));
    Call(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Store, r, "99"));
    EXPECT_EQ(Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE ID = ?"), {r.IdCj}), QStringLiteral("99"));
}

// The entry page's bulk delete deletes a reviewed student's records as any other's.
TEST_F(ModuleGradesTest, TheEntryPagesDeleteTakesAReviewedRecordToo)
{
    const SessionContext admin = Admin();
    const Row r = DemoRow(kClass, "030", true, true);
    ASSERT_GT(r.IdXf, 0);
    ASSERT_EQ(Text(QStringLiteral("SELECT SFSH FROM XS_ZHSJ_XF WHERE ID = ?"), {r.IdXf}), QStringLiteral("是"));
    Call(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Delete, r, QString()));
    for (const auto& [table, id] : {std::pair{"XS_CJ", r.IdCj}, std::pair{"XS_KCXX", r.IdXx}, std::pair{"XS_ZHSJ_XF", r.IdXf}})
        EXPECT_EQ(Text(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = ?").arg(QLatin1String(table)), {id}), QStringLiteral("0")) << table;
}

// The review: only holders of 1304, only with a score and, where the county asks, a complete
// study record; the reviewer is the session's.
TEST_F(ModuleGradesTest, TheReviewNeedsItsRightAScoreAndWhereAskedTheStudyRecord)
{
    const SessionContext admin = Admin(), teacher = Teacher();
    const Row r = DemoRow(kClass, "030", false, false);
    ASSERT_GT(r.IdXf, 0);
    EXPECT_EQ(Refusal(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Review, r, QString(), "-1", "是")),
              QStringLiteral("您没有审核模块学分的权限"));

    // Without a score; then with an empty absence remark while the county asks for the study record.
    const QString name = Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {r.Xh});
    Call(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Store, r, QString(), "-1", "否", QString()));
    EXPECT_EQ(Refusal(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Review, r, QString(), "-1", "是")),
              QStringLiteral("学生%1尚未录入模块成绩，不能审核通过!").arg(name));
    Call(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Store, r, "85", "-1", "否", QString()));
    Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES ('SF_KCXX_NOTEMPTY', '是')"));
    EXPECT_EQ(Refusal(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Review, r, QString(), "-1", "是")),
              QStringLiteral("学生%1的课程修习情况未录入完整，不能审核通过!").arg(name));
    Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = '否' WHERE CONFIG_KEY = 'SF_KCXX_NOTEMPTY'"));
    // The store never sets the review, whatever it sends.
    Call(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Store, r, "85", "-1", "是"));
    EXPECT_EQ(Text(QStringLiteral("SELECT SFSH FROM XS_ZHSJ_XF WHERE ID = ?"), {r.IdXf}), QStringLiteral("否"));
    Call(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Review, r, QString(), "-1", "是"));
    EXPECT_EQ(Text(QStringLiteral("SELECT SFSH || SHUser FROM XS_ZHSJ_XF WHERE ID = ?"), {r.IdXf}), QStringLiteral("是") + admin.FullName);
    EXPECT_EQ(Refusal(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Store, r, "86")), kReviewed);
    // The reviewer corrects the year and term the credit is recognised in; a year of another
    // form is refused.
    Row moved = r;
    moved.Xn = kLastYear;
    moved.Xq = kLastTerm;
    Call(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Review, moved, QString(), "-1", "是"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XN || XQ FROM XS_ZHSJ_XF WHERE ID = ?"), {r.IdXf}), kLastYear + kLastTerm);
    moved.Xn = QStringLiteral("2024-2025");
    EXPECT_EQ(Refusal(admin, "open_xs_cj_gz_save", SaveCall(admin, save::Review, moved, QString(), "-1", "是")),
              QStringLiteral("学年2024-2025不是有效的学年，应如2024/2025"));
}

// A graduate's module records stay as they were on every write path, the review and the
// make-up included.
TEST_F(ModuleGradesTest, AGraduatesModuleRecordsAreFrozen)
{
    const SessionContext admin = Admin();
    const Row r = DemoRow(kClass, "030", false, false);
    ASSERT_GT(r.IdCj, 0);
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98' WHERE XH = ?"), {r.Xh});
    const QString fs = Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE ID = ?"), {r.IdCj});
    const int grades = Records("XS_CJ", r.Xh, r.Xkm);
    const QString frozen = QString::fromUtf8(procs::kGraduateFrozenText);
    struct Case {
        const char* Path;
        QString Proc;
        QVariantList Params;
    };
    const QList<Case> cases{
        {"the store", "open_xs_cj_gz_save", SaveCall(admin, save::Store, r, "99")},
        {"the delete", "open_xs_cj_gz_save", SaveCall(admin, save::Delete, r, QString())},
        {"the review", "open_xs_cj_gz_save", SaveCall(admin, save::Review, r, QString(), "-1", "是")},
        {"the module make-up", "open_xs_cj_bk_save", MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "1", "99")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(admin, c.Proc, c.Params), frozen) << c.Path;
    EXPECT_EQ(Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE ID = ?"), {r.IdCj}), fs);
    EXPECT_EQ(Records("XS_CJ", r.Xh, r.Xkm), grades);
}

// The module's teacher stores his class's module records once however often he sends them, within
// the module's credits and the score's range, and the reads answer only that module's records.
TEST_F(ModuleGradesTest, StoresAreUpsertsOfTheTeachersModuleAndReadsKeepToTheModule)
{
    const SessionContext teacher = Teacher();
    const Row r = DemoRow(kClass, "030", false, false);
    const Row fresh{0, 0, 0, r.Xh, kYear, kTerm, "030", "101"}; // opened in no class of his
    // A module the student lacks: stored from ids 0 twice, one record of each kind.
    const Row taught{0, 0, 0, r.Xh, kYear, kTerm, "030", "004"};
    Db().Exec(QStringLiteral("UPDATE XX_BJKC_MK SET MKM = '004' WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = '030'"), {kClass, kYear, kTerm});
    for (int i = 0; i < 2; ++i)
        Call(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Store, taught, QString::number(80 + i)));
    for (const char* table : {"XS_CJ", "XS_KCXX", "XS_ZHSJ_XF"})
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ? AND XKM = '030' AND %2 = '004'")
                            .arg(QLatin1String(table), QLatin1String(table) == QLatin1String("XS_CJ") ? "FXM" : "MKM"),
                        {r.Xh}),
                  1)
            << table;
    EXPECT_EQ(Text(QStringLiteral("SELECT FS FROM XS_CJ WHERE XH = ? AND FXM = '004' AND XKM = '030'"), {r.Xh}), QStringLiteral("81"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XF FROM XS_ZHSJ_XF WHERE XH = ? AND MKM = '004' AND XKM = '030'"), {r.Xh}), QStringLiteral("2"));

    struct Case {
        const char* What;
        QVariantList Params;
        QString Refusal;
    };
    const QList<Case> refused{
        {"credits neither 0 nor the module's", SaveCall(teacher, save::Store, taught, "80", "3"), "数学必修4的学分只能是0或2"},
        {"a score over 100", SaveCall(teacher, save::Store, taught, "101"), "模块测试成绩\"101\"须是0到100的整数"},
        {"a score with decimals", SaveCall(teacher, save::Store, taught, "80.5"), "模块测试成绩\"80.5\"须是0到100的整数"},
        {"another module's id", SaveCall(teacher, save::Store, Row{r.IdCj, 0, 0, r.Xh, kYear, kTerm, "030", "004"}, "80"),
         QStringLiteral("记录%1不是该学生该模块的记录，不能用它保存").arg(r.IdCj)},
        {"a module he does not teach", SaveCall(teacher, save::Store, fresh, "80"), "您没有录入该班级该课程成绩的权限"},
        {"another class's 数学", SaveCall(teacher, save::Store, DemoRow("20233202", "030", false, false), "80"),
         "您没有录入该班级该课程成绩的权限"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(Refusal(teacher, "open_xs_cj_gz_save", c.Params), c.Refusal) << c.What;

    // The reads the page deletes from answer 数学必修4 only, never the student's 语文 or 英语.
    const Answer grades = Open(teacher, "open_xs_cj_gz", ModuleRead(teacher, gz::StudentGrades, kClass, taught, r.Xh));
    ASSERT_EQ(grades.Count(), 1);
    const Answer credits = Open(teacher, "open_xs_cj_gz", ModuleRead(teacher, gz::ClassCredits, kClass, taught));
    EXPECT_EQ(credits.Count(), 1);
    Call(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Delete, Row{grades.Value(0, "ID").toLongLong(), 0, 0, r.Xh, {}, {}, {}, {}}, QString()));
    Call(teacher, "open_xs_cj_gz_save", SaveCall(teacher, save::Delete, Row{0, 0, credits.Value(0, "ID").toLongLong(), r.Xh, {}, {}, {}, {}}, QString()));
    EXPECT_EQ(Records("XS_CJ", r.Xh, "020") + Records("XS_CJ", r.Xh, "041"), 4);
    EXPECT_EQ(Records("XS_CJ", r.Xh, "030"), 2);

    // The class's students carry the module's credits.
    const Answer students = Open(teacher, "open_xs_cj_gz", ModuleRead(teacher, gz::ClassStudents, kClass, taught));
    EXPECT_EQ(students.Count(), 40);
    EXPECT_EQ(students.Value(0, "XF").toInt(), 2);
    const Answer gained = Open(teacher, "open_xs_cj_gz", ModuleRead(teacher, gz::StudentCredits, kClass, taught, r.Xh));
    EXPECT_EQ(gained.Count(), Records("XS_ZHSJ_XF", r.Xh, "030"));
}

// Make-ups: the academic office's, of the current or previous term, with a make-up, deferred or
// absent grade type, on records that are the student's own.
TEST_F(ModuleGradesTest, MakeUpsKeepToTheirTermsTypesAndStudent)
{
    const SessionContext admin = Admin(), teacher = Teacher();
    const Row r = DemoRow(kClass, "020", false, true);
    const Row other = DemoRow("20233202", "020", false, true);
    ASSERT_GT(other.IdXx, 0);
    const qint64 course = Db().Scalar(QStringLiteral("SELECT MIN(ID) FROM XS_CJ WHERE XH = ? AND KSLXM = '10' AND XN = ?"), {r.Xh, kLastYear})
                              .toLongLong();
    Db().Exec(QStringLiteral("UPDATE XS_CJ SET XN = '2022/2023' WHERE XH = ? AND KSLXM = '10' AND XN = ? AND XKM = '090'"), {r.Xh, kLastYear});
    const qint64 old = Db().Scalar(QStringLiteral("SELECT ID FROM XS_CJ WHERE XH = ? AND XN = '2022/2023'"), {r.Xh}).toLongLong();
    struct Case {
        const char* What;
        SessionContext Who;
        QVariantList Params;
        QString Refusal;
    };
    const QList<Case> cases{
        {"a school user", teacher, MakeUp(teacher, bks::Course, course, -1, -1, "1", "61"), "学校普通用户不能录入补(缓、缺)考成绩"},
        {"an ordinary grade type", admin, MakeUp(admin, bks::Course, course, -1, -1, "0", "61"), "成绩类型必须设置为补、缓或缺考"},
        {"a term before last", admin, MakeUp(admin, bks::Course, old, -1, -1, "1", "61"), "只能登记当前学期或上一学期的补(缺、缓)考成绩"},
        {"no score", admin, MakeUp(admin, bks::Course, course, -1, -1, "3", ""), "分数不能为空！"},
        {"another student's study record", admin, MakeUp(admin, bks::Module, r.IdCj, other.IdXx, r.IdXf, "1", "70"),
         QStringLiteral("记录%1不是该学生该模块的记录，不能用它保存").arg(other.IdXx)},
        {"a module's make-up without its study record", admin,
         [&] {
             QVariantList p = MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "4", "0");
             p[4 + 11] = QString(); // XXTD
             return p;
         }(),
         QStringLiteral("学生%1的成绩和课程修习情况不完整，无法保存！").arg(Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {r.Xh}))},
        {"a course grade", admin, MakeUp(admin, bks::Course, course, -1, -1, "1", "61"), {}},
        {"a module grade", admin, MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "4", "0"), {}},
    };
    for (const Case& c : cases) {
        if (c.Refusal.isEmpty())
            Call(c.Who, "open_xs_cj_bk_save", c.Params);
        else
            EXPECT_EQ(Refusal(c.Who, "open_xs_cj_bk_save", c.Params), c.Refusal) << c.What;
    }
    EXPECT_EQ(Text(QStringLiteral("SELECT CJLXM || FS FROM XS_CJ WHERE ID = ?"), {course}), QStringLiteral("161"));
    EXPECT_EQ(Text(QStringLiteral("SELECT CJLXM || FS FROM XS_CJ WHERE ID = ?"), {r.IdCj}), QStringLiteral("40"));
    const Answer modules = Open(admin, "open_xs_cj_bk", Std(admin, 2, {S3, kYear, kTerm, kLastYear, kLastTerm, r.Xh, QString(), QString()}));
    EXPECT_EQ(modules.Count(), Records("XS_ZHSJ_XF", r.Xh, "020") + Records("XS_ZHSJ_XF", r.Xh, "030") + Records("XS_ZHSJ_XF", r.Xh, "041"));
}

// The rules judged from the stored records hold alike on both engines: a record changes only by
// a save of its own term, a module's make-up stands only with its study record, and a grade type
// is one of the code table's.
TEST_F(ModuleGradesTest, RulesOfStoredRecordsHoldAlikeOnBothEngines)
{
    const QString store = QStringLiteral("open_xs_cj_gz_save"), makeUp = QStringLiteral("open_xs_cj_bk_save");
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        const Row r = DemoRow(db, kClass, "020", false, true);
        ASSERT_GT(r.IdXx, 0);
        Row current = r;
        current.Xn = kYear;
        current.Xq = kTerm;
        QVariantList oddType = SaveCall(admin, save::Store, r, "88");
        oddType[4 + 17] = QStringLiteral("9"); // CJLXM
        QVariantList otherCreditType = SaveCall(admin, save::Store, r, "88");
        otherCreditType[4 + 28] = QStringLiteral("3"); // XFLXM of a 语文 module
        QVariantList noAttitude = MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "4", "0");
        noAttitude[4 + 11] = QString(); // XXTD
        // The make-up page's remark of 400 characters, kept by the credit the review shows.
        const QString remark = QString(399, QChar(0x5907)) + u'z';
        QVariantList longRemark = MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "4", "0");
        longRemark[4 + 10] = remark + u'z'; // BZ
        QVariantList fullRemark = longRemark;
        fullRemark[4 + 10] = remark;
        // A review of a pupil without records: only the review itself is refused.
        Row none{0, 0, 0, QString(), kYear, kTerm, r.Xkm, r.Mkm};
        const QString name = db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {r.Xh}).toString();
        const struct {
            const char* Case;
            QString Proc;
            QVariantList Params;
            QString Refusal; // empty: stored
        } cases[] = {
            {"last term's record saved for this term", store, SaveCall(admin, save::Store, current, "98"), QStringLiteral("不能修改非当前学期的数据!")},
            {"a grade type the code table lacks", store, oddType, QStringLiteral("成绩类型\"9\"不在成绩类型代码表中")},
            {"a credit type its course keeps", store, otherCreditType,
             QStringLiteral("本模块课程不允许修改学分类型,只有化学、信息技术、音乐、美术、体育与健康等科目的部分模块可以修改学分类型！")},
            {"a module's make-up without its study record", makeUp, noAttitude,
             QStringLiteral("学生%1的成绩和课程修习情况不完整，无法保存！").arg(name)},
            {"the record saved in its own term", store, SaveCall(admin, save::Store, r, "99"), {}},
            {"a module's make-up with its study record", makeUp, MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "4", "0"), {}},
            {"a make-up remark of 401 characters", makeUp, longRemark, QStringLiteral("备注不能超过400个字符")},
            {"a make-up remark of 400 characters", makeUp, fullRemark, {}},
            {"the review of a pupil without records", store, SaveCall(admin, save::Review, none, QString(), "-1", "是"),
             QStringLiteral("该学生尚未录入模块成绩，不能审核")},
            {"no review of a pupil without records", store, SaveCall(admin, save::Review, none, QString(), "-1", "否"), {}},
        };
        for (const auto& c : cases) {
            QString refusal;
            try {
                registry.Call(db, admin, c.Proc, c.Params);
            } catch (const AppError& x) {
                refusal = x.message();
            }
            EXPECT_EQ(refusal, c.Refusal) << c.Case;
        }
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT CJLXM || FS FROM XS_CJ WHERE ID = ?"), {r.IdCj}).toString(), QStringLiteral("40"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT BZ FROM XS_ZHSJ_XF WHERE ID = ?"), {r.IdXf}).toString(), remark);
        // A module named with 30 characters names the grade record made for it.
        const QString longName = QString(29, QChar(0x6A21)) + u'一';
        db.Exec(QStringLiteral("UPDATE XX_KC_MK SET MKSM = ? WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {longName, S3, r.Xkm, r.Mkm});
        db.Exec(QStringLiteral("DELETE FROM XS_CJ WHERE ID = ?"), {r.IdCj});
        Row fresh = r;
        fresh.IdCj = 0;
        registry.Call(db, admin, store, SaveCall(admin, save::Store, fresh, "77"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT FXSM FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = ? AND FXM = ?"), {r.Xh, r.Xkm, r.Mkm})
                      .toString(),
                  longName);
    });
}

// The review's hint names the course's minimum credits as the school's module set-up of the
// course adds them up: its compulsory modules, and its elective IA modules for either track.
TEST_F(ModuleGradesTest, TheMinimumCreditsAreTheCoursesModuleSetUp)
{
    OnBothEngines([&](Store& engine, ProcedureRegistry& calls) {
        Store* db = &engine;
        ProcedureRegistry* registry = &calls;
        const SessionContext admin = DemoSession(*db, QLatin1String(demo::kSchool3Admin));
        const Row r = DemoRow(*db, kClass, "020", false, true);
        ASSERT_FALSE(r.Mkm.isEmpty());
        const auto need = [&] {
            const Answer a = Decode(registry->Call(*db, admin, QStringLiteral("open_xs_cj_gz"), ModuleRead(admin, gz::Requirement, kClass, r)).Data);
            return QList<int>{a.Value(0, "XF").toInt(), a.Value(0, "BXXF").toInt(), a.Value(0, "WK1AXF").toInt(), a.Value(0, "LK1AXF").toInt()};
        };
        EXPECT_EQ(need(), (QList<int>{2, 8, 2, 2}));
        // A compulsory module worth more, another elective IA module of the course and one of
        // another course: only the course's own count.
        db->Exec(QStringLiteral("UPDATE XX_KC_MK SET XF = 3 WHERE XXDM = ? AND XKM = ? AND MKM = '002'"), {S3, r.Xkm});
        for (const char* xkm : {"020", "030"})
            db->Exec(QStringLiteral("INSERT INTO XX_KC_MK (GUID_ID, XXDM, XKM, MKM, MKSM, KCLXM, XF, SFJYJ, BS, ISSEND) "
                                    "VALUES (?, ?, ?, '102', '选修1-2', '2', 3, ?, '0', '0')"),
                     {NewGuid(), S3, QLatin1String(xkm), QStringLiteral("是")});
        EXPECT_EQ(need(), (QList<int>{r.Mkm == QLatin1String("002") ? 3 : 2, 9, 5, 5}));
    });
}

// The grade entry judges a module score by the module's own credit type, as its page and import
// do; the make-up page by the type the pupil's row took. A module without a numeric score (type
// 4) whose pupil was moved to elective IB keeps a letter from the entry and refuses it from the
// make-up; the same pupil on a compulsory module has the letter refused by the entry too.
TEST_F(ModuleGradesTest, TheEntryJudgesAScoreByTheModulesTypeAndTheMakeUpByTheRows)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        // 体育 (a course whose credit type may change) of this term's opening, no records yet.
        const QString xh = DemoRow(db, kClass, "020", false, false).Xh;
        ASSERT_FALSE(xh.isEmpty());
        Row r{0, 0, 0, xh, kYear, kTerm, QStringLiteral("090"), QStringLiteral("003")};
        const auto moduleType = [&](const char* kclxm) {
            db.Exec(QStringLiteral("UPDATE XX_KC_MK SET KCLXM = ? WHERE XXDM = ? AND XKM = ? AND MKM = ?"),
                    {QLatin1String(kclxm), S3, r.Xkm, r.Mkm});
        };
        const auto outcome = [&](const QString& proc, const QVariantList& params) {
            try {
                registry.Call(db, admin, proc, params);
                return QString();
            } catch (const AppError& e) {
                return e.message();
            }
        };
        const QString store = QStringLiteral("open_xs_cj_gz_save"), makeUp = QStringLiteral("open_xs_cj_bk_save");
        const auto entry = [&](const QString& fs) {
            QVariantList p = SaveCall(admin, save::Store, r, fs);
            p[4 + 28] = QStringLiteral("3"); // XFLXM: the pupil's row as elective IB
            return outcome(store, p);
        };
        const auto makeUpOf = [&](const char* fs) { return outcome(makeUp, MakeUp(admin, bks::Module, r.IdCj, r.IdXx, r.IdXf, "1", fs)); };
        const QString refusedA = QStringLiteral("模块测试成绩\"A\"须是0到100的整数");

        moduleType("4");
        EXPECT_EQ(entry(QStringLiteral("A")), QString()) << "a letter on a type-4 module whose row is elective IB";
        const auto id = [&](const char* table, const char* module) {
            return db.Scalar(QStringLiteral("SELECT ID FROM %1 WHERE XH = ? AND XKM = ? AND %2 = ?").arg(QLatin1String(table), QLatin1String(module)),
                             {xh, r.Xkm, r.Mkm})
                .toLongLong();
        };
        r.IdCj = id("XS_CJ", "FXM");
        r.IdXx = id("XS_KCXX", "MKM");
        r.IdXf = id("XS_ZHSJ_XF", "MKM");
        ASSERT_GT(r.IdXf, 0);
        EXPECT_EQ(makeUpOf("A"), refusedA) << "the make-up's letter on that row";
        EXPECT_EQ(makeUpOf("85"), QString()) << "the make-up's number on that row";
        moduleType("1");
        EXPECT_EQ(entry(QStringLiteral("A")), refusedA) << "a letter on a compulsory module";
        EXPECT_EQ(entry(QStringLiteral("90")), QString()) << "a number on a compulsory module";
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT FS FROM XS_CJ WHERE ID = ?"), {r.IdCj}).toString(), QStringLiteral("90"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT XFLXM FROM XS_ZHSJ_XF WHERE ID = ?"), {r.IdXf}).toString(), QStringLiteral("3"));
    });
}

// The proficiency exam's letters by subject or by student; a subject is one of the exam's.
TEST_F(ModuleGradesTest, ProficiencyLettersBySubjectOrStudent)
{
    const SessionContext teacher = Teacher();
    const QString proc = QLatin1String(protocol::open_hk_ks_jbxx_query::Proc.Name);
    const Answer maths = Open(teacher, proc, Std(teacher, 1, {S3, kClass, "030", "030"}));
    EXPECT_EQ(maths.Count(), 40);
    EXPECT_EQ(maths.Fields.mid(0, 3), (QStringList{"BNBH", "XM", "DD"}));
    EXPECT_EQ(Refusal(teacher, proc, Std(teacher, 1, {S3, kClass, "XM", "XM"})), QStringLiteral("\"XM\"不是会考学科"));
    const QString xh = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {kClass});
    const Answer one = Open(teacher, proc, Std(teacher, 2, {S3, kClass, xh, xh}));
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Value(0, "DD_030"), Text(QStringLiteral("SELECT DD_030 FROM HK_KS_JBXX WHERE XH = ?"), {xh}));
    const SessionContext stranger = Session(QLatin1String(demo::kSchool7Admin));
    EXPECT_EQ(Refusal(stranger, proc, Std(stranger, 2, {S3, kClass, xh, xh})), QString::fromUtf8(rights::kOtherSchool));
}

} // namespace
} // namespace module_grades_tests
