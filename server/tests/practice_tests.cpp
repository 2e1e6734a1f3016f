// The comprehensive practice on the server: a reviewed credit locks the student's records of its
// kind and year, a credit's range is its kind's, its review is the holders of 204's, and the
// recognition and review stamps are the saver's own.
#include "server/tests/procs_fixture.h"

#include "protocol/Modules.h"
#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace practice_tests {

using namespace server;
using namespace server::test;

namespace {

// Demo class whose students the tests work on. The list tests count 40 students in it, and the
// teacher may open it, while 20233202 is refused him.
const QString kClass = QStringLiteral("20233201");

// Helpers build rows as maps from column name to value, and a test changes the one field it is
// about before sending the row. The default rows are meant to be acceptable, so a refusal can be
// put down to that one field.
class PracticeTest : public ProcsTest {
protected:
    // The school's administrator, who in these tests also reviews credits.
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool3Admin)); }
    // The ordinary user. He may recognise kind 1 credits but not kind 3, and he does not review
    // unless a test grants it to him.
    SessionContext Teacher() { return Session(QLatin1String(demo::kSchool3User)); }
    // Takes the date from the procedures' own helper and the test's store, so the stamps a test
    // sends are not computed from a separate clock.
    QString Today() { return procs::TextOf(procs::Today(Db())); }

    // A new, unreviewed credit of this year, stamped as recognised by the session's user today.
    // The credit value is text, so that an empty, negative or too large one can be sent as a page
    // might send it.
    QVariantMap Credit(const SessionContext& s, const QString& xh, const QString& kind, const QString& xf)
    {
        // ID -1 marks a row that has no stored id yet; the fresh GUID_ID tells apart rows that are
        // otherwise alike.
        return {{"ID", -1},       {"XH", xh},          {"XN", kYear},           {"XQ", kTerm}, {"NJM", "32"},
                {"TJSJM", kind},  {"XF", xf},          {"PJ", "良好"},          {"SFSH", "否"}, {"RDUser", s.FullName},
                {"RDRQ", Today()}, {"GUID_ID", NewGuid()}};
    }
    // The year is a parameter here, unlike in Credit, because the lock depends on it: the same
    // student's record is refused for a reviewed year and taken for an open one.
    QVariantMap Research(const QString& xh, const QString& xn)
    {
        return {{"ID", -1}, {"XH", xh}, {"XN", xn}, {"XQ", kTerm}, {"NJM", "32"}, {"KTMC", "校园植物调查"}, {"KTRQ", Today()}, {"GUID_ID", NewGuid()}};
    }
    // Reads a credit back in the shape Modify takes as the old row. Called inside a case, it gives
    // the row as the earlier cases left it, with its real ID.
    QVariantMap StoredCredit(const QString& xh, const QString& kind, const QString& xn)
    {
        // The selected columns must stay in the same order as the names below, because values are
        // paired with names by position.
        const QList<QVariantList> r = Db().Rows(QStringLiteral("SELECT ID, XH, XN, TJSJM, XF, PJ, BZ, SFSH, SHUser, RDUser FROM XS_ZHSJ_XF "
                                                               "WHERE XH = ? AND TJSJM = ? AND XN = ?"),
                                                {xh, kind, xn});
        // No such credit gives an empty map, so a later lookup in it yields an invalid value
        // instead of reading past the end of the rows.
        if (r.isEmpty())
            return {};
        const QStringList names{"ID", "XH", "XN", "TJSJM", "XF", "PJ", "BZ", "SFSH", "SHUser", "RDUser"};
        QVariantMap m;
        for (int i = 0; i < names.size(); ++i)
            m.insert(names[i], r[0][i]);
        m.insert("SHRQ", QVariant()); // not yet reviewed in the cases below
        return m;
    }
    // Sends an update of a credit: the old row as the sender claims it, and only the columns that
    // change. The two are separate so that a test can send an old row that differs from the stored
    // one.
    TRowOutcome Modify(const SessionContext& s, const QVariantMap& old, const QVariantMap& changes)
    {
        return ModifyRow(s, "XS_ZHSJ_XF", old, changes);
    }
    // The i-th student of the class, counted from 0. The order by BNBH and then XH makes the
    // choice repeatable, so a test can use different indexes for students who must not share
    // credits.
    QString Student(int i) { return Text(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH LIMIT 1 OFFSET ?"), {kClass, i}); }
};

// A reviewed credit locks its kind's records of its year: adding and changing are refused,
// deleting is not; another year's records stay open.
TEST_F(PracticeTest, AReviewedCreditLocksTheRecordsOfItsKindAndYear)
{
    const SessionContext teacher = Teacher();
    // Finds a student whose kind 1 credit is already reviewed. The query does not name the year;
    // the messages below expect that credit to be of kLastYear.
    const QString xh = Text(QStringLiteral("SELECT f.XH FROM XS_ZHSJ_XF f JOIN XS_JBXX s ON s.XH = f.XH WHERE s.BJBH = ? AND f.TJSJM = '1' "
                                           "AND f.SFSH = '是' ORDER BY f.XH LIMIT 1"),
                            {kClass});
    // Stop here if the demo data has no such student, since every later step would then run on an
    // empty number.
    ASSERT_FALSE(xh.isEmpty());
    const QString locked = QStringLiteral("该学生%1学年的研究性学习学分已审核，不能修改研究性学习记录").arg(kLastYear);
    // The record itself is well formed, so the exact text shows that the refusal comes from the
    // reviewed credit and not from some other check.
    EXPECT_EQ(SendRow(teacher, "XS_ZHSJ_YJXXX", ukInsert, Research(xh, kLastYear)).Message, locked);
    // The same student and kind in the other year goes through, which shows that the lock is bound
    // to the year and not to the student.
    EXPECT_TRUE(SendRow(teacher, "XS_ZHSJ_YJXXX", ukInsert, Research(xh, kYear)).Applied);
    // The demo's record of last year: not changed, but deleted.
    const QList<QVariantList> stored = Db().Rows(QStringLiteral("SELECT ID, XH, XN FROM XS_ZHSJ_YJXXX WHERE XH = ? AND XN = ?"), {xh, kLastYear});
    // Exactly one row is needed: its ID is used next, and the count of 0 after the delete would
    // not hold with a second one.
    ASSERT_EQ(stored.size(), 1);
    // A delete needs no changed columns, so the old row carries just the ID, student and year.
    const QVariantMap old{{"ID", stored[0][0]}, {"XH", xh}, {"XN", kLastYear}};
    EXPECT_TRUE(SendRow(teacher, "XS_ZHSJ_YJXXX", ukDelete, old).Applied);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_YJXXX WHERE XH = ? AND XN = ?"), {xh, kLastYear}), 0);
}

// A credit is judged as stored, whatever the change set says it was: a reviewed module credit
// sent as an unreviewed practice credit, or turned into one, stays the module pages'; a reviewed
// practice credit sent as unreviewed stays locked.
TEST_F(PracticeTest, ACreditIsJudgedAsStoredNotAsTheChangeSetDescribesIt)
{
    const SessionContext admin = Admin(), teacher = Teacher();
    // A non-empty XKM is what tells a module credit from a practice credit here. The oldest
    // reviewed one by ID is taken, and its XF is kept to compare with at the end.
    const QList<QVariantList> module = Db().Rows(QStringLiteral("SELECT ID, XH, XN, XF FROM XS_ZHSJ_XF WHERE COALESCE(XKM, '') <> '' "
                                                                "AND SFSH = '是' ORDER BY ID LIMIT 1"));
    ASSERT_EQ(module.size(), 1);
    const QVariant id = module[0][0];
    // The false description: the real ID of the module credit, but with kind 3 and 否 for the
    // review. A server that judged by these fields would treat it as an open practice credit.
    const QVariantMap asPractice{{"ID", id}, {"XH", module[0][1]}, {"XN", module[0][2]}, {"TJSJM", "3"}, {"SFSH", "否"}};
    // A reviewed kind 1 credit of the teacher's class, so that he is refused for the review and
    // not for the class or the kind.
    const QList<QVariantList> practice =
        Db().Rows(QStringLiteral("SELECT f.ID, f.XH, f.XF FROM XS_ZHSJ_XF f JOIN XS_JBXX s ON s.XH = f.XH WHERE s.BJBH = ? AND f.TJSJM = '1' "
                                 "AND f.SFSH = '是' ORDER BY f.XH LIMIT 1"),
                  {kClass});
    ASSERT_EQ(practice.size(), 1);
    const QString moduleOnly = QStringLiteral("模块学分只能在模块成绩录入中修改");
    // Each case holds its call as a function, so nothing is sent while the list is built; the loop
    // sends them in order.
    struct Case {
        const char* What;
        std::function<TRowOutcome()> Send;
        QString Refusal;
    };
    const QList<Case> cases{
        {"module credit told as practice", [&] { return Modify(admin, asPractice, {{"XF", "1"}}); }, moduleOnly},
        {"module credit's review taken back as practice",
         [&] { return Modify(admin, asPractice, {{"SFSH", "否"}, {"SHUser", ""}, {"SHRQ", ""}}); }, moduleOnly},
        {"module credit made a practice credit",
         [&] { return Modify(admin, {{"ID", id}}, {{"TJSJM", "3"}, {"XKM", ""}, {"MKM", ""}, {"SFSH", "否"}}); }, moduleOnly},
        {"module credit deleted as practice", [&] { return SendRow(admin, "XS_ZHSJ_XF", ukDelete, asPractice); }, moduleOnly},
        {"reviewed practice credit told as unreviewed",
         [&] {
             // The old row says 否 where the store holds 是, and the update is expected to end in
             // the record-changed message. The delete below, with the same false 否, is expected to
             // name the review instead.
             return Modify(teacher, {{"ID", practice[0][0]}, {"XH", practice[0][1]}, {"TJSJM", "1"}, {"SFSH", "否"}, {"XF", practice[0][2]}},
                           {{"XF", "5"}});
         },
         QString::fromUtf8(kRecordChangedMessage)},
        {"reviewed practice credit deleted as unreviewed",
         [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukDelete, {{"ID", practice[0][0]}, {"TJSJM", "1"}, {"SFSH", "否"}}); },
         QStringLiteral("该学分已审核，不能删除")},
    };
    // A failed expectation does not stop the loop, and the case's description is printed to show
    // which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(c.Send().Message, c.Refusal) << c.What;
    // A refusal message alone does not prove that nothing was written, so the module credit is
    // read again. COALESCE turns a null kind into the empty text it is compared with.
    const QList<QVariantList> after = Db().Rows(QStringLiteral("SELECT SFSH, XF, COALESCE(TJSJM, '') FROM XS_ZHSJ_XF WHERE ID = ?"), {id});
    ASSERT_EQ(after.size(), 1);
    // Still reviewed, with the credit it had before the cases and with no kind, although the cases
    // tried to set XF to 1, SFSH to 否 and TJSJM to 3.
    EXPECT_EQ(after[0], (QVariantList{QStringLiteral("是"), module[0][3], QString()}));
}

// The credits' save, row by row: (account, row) -> stored or the refusal.
TEST_F(PracticeTest, CreditsKeepTheirRangeStampsAndReviewToTheirOwners)
{
    const SessionContext admin = Admin(), teacher = Teacher();
    // Two students: the first carries the chain of cases from recognition to review, the second
    // serves the refused kind 2 credits.
    const QString xh = Student(0), other = Student(1);
    // Acceptable but for the recogniser's name, which is the administrator's while the teacher
    // sends the row.
    QVariantMap forged = Credit(teacher, xh, "1", "3");
    forged["RDUser"] = admin.FullName;
    // Acceptable but for the review, which the teacher sets himself while recognising.
    QVariantMap selfReviewed = Credit(teacher, xh, "1", "3");
    selfReviewed["SFSH"] = "是";
    struct Case {
        const char* What;
        std::function<TRowOutcome()> Send;
        QString Refusal; // empty: stored
    };
    // The range refusals name the student, so the expected texts need his name as the database has
    // it.
    const auto name = [&](const QString& student) { return Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {student}); };
    // The order matters. The first refusals, such as 16 in a range of 0 to 15 or 7 and -1 in one
    // of 0 to 6, must leave no credit behind. Then 3 is recognised, 4 replaces it, and the
    // administrator reviews it; the cases after that need the credit to be reviewed. StoredCredit
    // is called when a case is sent, not when the list is built, so each one starts from the
    // current row.
    const QList<Case> cases{
        {"over the kind's range", [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukInsert, Credit(teacher, xh, "1", "16")); },
         QStringLiteral("学生%1的研究性学习本学年获学分须是0到15的整数").arg(name(xh))},
        {"social practice over 6", [&] { return SendRow(admin, "XS_ZHSJ_XF", ukInsert, Credit(admin, other, "2", "7")); },
         QStringLiteral("学生%1的社会实践本学年获学分须是0到6的整数").arg(name(other))},
        {"a negative credit", [&] { return SendRow(admin, "XS_ZHSJ_XF", ukInsert, Credit(admin, other, "2", "-1")); },
         QStringLiteral("学生%1的社会实践本学年获学分须是0到6的整数").arg(name(other))},
        {"a kind he does not hold", [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukInsert, Credit(teacher, xh, "3", "1")); }, "您没有认定社区服务学分的权限"},
        {"another's recognition", [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukInsert, forged); }, "认定人和认定日期须是认定人本人和当天"},
        {"reviewed by the recogniser", [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukInsert, selfReviewed); }, "只有综合实践活动学分审核人员才能审核学分"},
        {"a module's credit", [&] { return SendRow(admin, "XS_ZHSJ_XF", ukInsert, Credit(admin, xh, "", "2")); }, "模块学分只能在模块成绩录入中修改"},
        {"no credit", [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukInsert, Credit(teacher, xh, "1", "")); },
         QStringLiteral("学生%1学分不能为空！").arg(Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}))},
        {"recognised", [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukInsert, Credit(teacher, xh, "1", "3")); }, {}},
        {"recognised again", [&] { return SendRow(teacher, "XS_ZHSJ_XF", ukInsert, Credit(teacher, xh, "1", "4")); }, {}},
        {"its credit emptied", [&] { return Modify(teacher, StoredCredit(xh, "1", kYear), {{"XF", ""}}); },
         QStringLiteral("学生%1学分不能为空！").arg(Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}))},
        {"reviewed by 204 with another's stamp", [&] { return Modify(admin, StoredCredit(xh, "1", kYear), {{"SFSH", "是"}, {"SHUser", "某人"}, {"SHRQ", Today()}}); },
         "审核人和审核日期须是审核人本人和当天"},
        {"reviewed by 204", [&] { return Modify(admin, StoredCredit(xh, "1", kYear), {{"SFSH", "是"}, {"SHUser", admin.FullName}, {"SHRQ", Today()}}); }, {}},
        {"changed once reviewed", [&] { return Modify(teacher, StoredCredit(xh, "1", kYear), {{"XF", "5"}}); }, "该学分已审核，不能修改"},
        {"its remark once reviewed", [&] { return Modify(teacher, StoredCredit(xh, "1", kYear), {{"BZ", "补"}}); }, "该学分已审核，不能修改"},
        {"stamped without a review", [&] { return Modify(teacher, StoredCredit(xh, "1", kYear), {{"SHUser", teacher.FullName}, {"SHRQ", Today()}}); },
         "只有综合实践活动学分审核人员才能审核学分"},
        {"taken back by the recogniser", [&] { return Modify(teacher, StoredCredit(xh, "1", kYear), {{"SFSH", "否"}, {"SHUser", ""}, {"SHRQ", ""}}); },
         "只有综合实践活动学分审核人员才能审核学分"},
        {"a record of the reviewed year", [&] { return SendRow(teacher, "XS_ZHSJ_YJXXX", ukInsert, Research(xh, kYear)); },
         QStringLiteral("该学生%1学年的研究性学习学分已审核，不能修改研究性学习记录").arg(kYear)},
    };
    // Later cases build on the stored ones, so when several fail the first failure is the one to
    // look at.
    for (const Case& c : cases) {
        const TRowOutcome out = c.Send();
        if (c.Refusal.isEmpty()) {
            EXPECT_TRUE(out.Applied) << c.What << ": " << out.Message.toStdString();
        }
        else
            EXPECT_EQ(out.Message, c.Refusal) << c.What;
    }
    // The retried recognition replaced the first, keeping its recogniser.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"), {xh, kYear}), 1);
    // Read after all the cases, so it also shows that the refused changes left no trace.
    const QVariantMap stored = StoredCredit(xh, "1", kYear);
    // 4 is the second recognition: the first stored 3, and the change to 5 after the review was
    // refused.
    EXPECT_EQ(stored.value("XF").toString(), QStringLiteral("4"));
    // The review by the administrator must not overwrite who recognised the credit.
    EXPECT_EQ(stored.value("RDUser").toString(), teacher.FullName);
    // The administrator's own name stands, not 某人 from the refused stamp nor the teacher's from
    // his attempts afterwards.
    EXPECT_EQ(stored.value("SHUser").toString(), admin.FullName);
}

// A reviewed credit: its credit, evaluation and remark change with the review kept for all but a
// school's ordinary user who does not review; its stamps change by a review alone, the reviewer's
// own of today, a credit reviewed by another included.
TEST_F(PracticeTest, AReviewedCreditIsClosedOnlyToOrdinaryUsersAndRestampedOnlyByAReview)
{
    // Index 2 keeps clear of the students used for the recognition cases above.
    const QString xh = Student(2);
    // Written straight to the store, because a save takes only the sender's own name and today's
    // date, and this credit needs a review by someone else on a past day.
    Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, TJSJM, XFLXM, XF, PJ, SFSH, SHUser, SHRQ, RDUser, RDRQ, XN, XQ, GUID_ID) "
                             "VALUES (?, '1', '6', '3', '良好', '是', '某教师', '2024-01-05', '某教师', '2024-01-05', ?, ?, ?)"),
              {xh, kYear, kTerm, NewGuid()});
    // The teacher, a school's ordinary user, granted the review too.
    Db().Exec(QStringLiteral("INSERT INTO SYS_RIGHT_FUNC (GUID_ID, GROUP_USER_ID, SFUSER, CPN_ID, APP_ID, BS, ISSEND) VALUES (?, ?, '是', 204, '2', '1', '1')"),
              {NewGuid(), Teacher().UserId});
    // Both sessions are taken after the right has been inserted, so the teacher's session is built
    // on a database that already grants him the review.
    const SessionContext reviewingTeacher = Teacher(), admin = Admin();
    // Builds the old row afresh for each case, since an accepted case changes what is stored and
    // the next one must describe the row as it then is.
    const auto stored = [&] {
        QVariantMap m = StoredCredit(xh, "1", kYear);
        m["PJ"] = Text(QStringLiteral("SELECT PJ FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"), {xh, kYear});
        // The helper leaves the review date null, so the inserted one is filled in. It holds for
        // all four cases: only the last accepted one changes the stamp, and nothing is read
        // through here after it.
        m["SHRQ"] = QStringLiteral("2024-01-05");
        return m;
    };
    // Only the sender and the changes differ between cases, so they are plain data; the old row is
    // added in the loop. Who points to the sessions above, which outlive the list.
    struct Case {
        const char* What;
        const SessionContext* Who;
        QVariantMap Changes;
        QString Refusal; // empty: stored
    };
    // The last two cases send the same date and differ only in the name: 某教师 from the
    // administrator is refused, his own name is stored. The first two leave the stamps out, so
    // they test the content alone.
    const QList<Case> cases{
        {"an administrator's credit and remark", &admin, {{"XF", "4"}, {"BZ", "补记"}}, {}},
        {"an ordinary user who reviews, the evaluation", &reviewingTeacher, {{"PJ", "优秀"}}, {}},
        {"another's review stamped by the administrator as his", &admin, {{"SHUser", "某教师"}, {"SHRQ", Today()}},
         "审核人和审核日期须是审核人本人和当天"},
        {"the review repeated by the administrator", &admin, {{"SHUser", admin.FullName}, {"SHRQ", Today()}}, {}},
    };
    // The old row is read just before each send, so a case sees the results of the ones before it.
    for (const Case& c : cases) {
        const TRowOutcome out = Modify(*c.Who, stored(), c.Changes);
        if (c.Refusal.isEmpty())
            EXPECT_TRUE(out.Applied) << c.What << ": " << out.Message.toStdString();
        else
            EXPECT_EQ(out.Message, c.Refusal) << c.What;
    }
    // One read checks the sum of the accepted cases, which touched different columns.
    const QList<QVariantList> after =
        Db().Rows(QStringLiteral("SELECT XF, PJ, BZ, SFSH, SHUser FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"), {xh, kYear});
    ASSERT_EQ(after.size(), 1);
    // The credit went from 3 to 4 and the remark was added by the first case, the evaluation went
    // from 良好 to 优秀 by the second, and the reviewer became the administrator by the last. SFSH
    // stayed 是 throughout.
    EXPECT_EQ(after[0], (QVariantList{QStringLiteral("4"), QStringLiteral("优秀"), QStringLiteral("补记"), QStringLiteral("是"), admin.FullName}));
}

// The page's lists: within the teacher's granted class; op 20 + t the review states of the year.
TEST_F(PracticeTest, ListsKeepToTheGrantedClass)
{
    const SessionContext teacher = Teacher();
    const QString proc = QLatin1String(protocol::open_xs_zhsj::Proc.Name);
    // Fills the parameters the tests below share; the last one, the student, is left empty to ask
    // for the whole class.
    const auto call = [&](int op, const QString& bjbh, const QString& xn) { return Std(teacher, op, {S3, bjbh, xn, kTerm, "32", QString()}); };
    EXPECT_EQ(Open(teacher, proc, call(4, kClass, kYear)).Count(), 40);
    // 21 is 20 + 1, the review states of kind 1. Last year is asked for because the demo data has
    // reviewed credits there.
    const Answer states = Open(teacher, proc, call(21, kClass, kLastYear));
    EXPECT_EQ(states.Count(), 40);
    EXPECT_EQ(Open(teacher, proc, call(51, kClass, kLastYear)).Value(0, "SJJL").toInt(), 1);
    // By student: only his credit of the year.
    const Answer one = Open(teacher, proc, Std(teacher, 61, {S3, kClass, kLastYear, kTerm, "32", Student(1)}));
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Value(0, "XH").toString(), Student(1));
    // He may work with kind 1 in his own class, so the refusal here is due to the class.
    EXPECT_FALSE(Refusal(teacher, proc, call(1, QStringLiteral("20233202"), kYear)).isEmpty());
    EXPECT_FALSE(Refusal(teacher, proc, call(3, kClass, kYear)).isEmpty()); // community service is not his
}

// The review states name every student of the class: one without a credit of the kind and year
// is not reviewed, one with a reviewed credit is.
TEST_F(PracticeTest, TheReviewStatesNameEveryStudentOfTheClass)
{
    // The body runs once for each engine with that engine's store and registry, so the session and
    // the calls must use these arguments and not the fixture's own.
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext teacher = DemoSession(db, QLatin1String(demo::kSchool3User));
        // The first current student by number: the query returns all of them in order and Scalar
        // takes one value.
        const QString first = procs::TextOf(db.Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY XH"), {kClass}));
        // One reviewed credit of kind 1 for this year, written directly. The rest of the class has
        // none, which is the state the list must still report.
        db.Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, XN, XQ, NJM, TJSJM, XF, SFSH) VALUES (?, ?, ?, '32', '1', '3', '是')"),
                {first, kYear, kTerm});
        const Answer states = Decode(registry.Call(db, teacher, QLatin1String(protocol::open_xs_zhsj::Proc.Name),
                                                   Std(teacher, 21, {S3, kClass, kYear, kTerm, "32", QString()}))
                                         .Data);
        // A list that joined only to existing credits would be short; 40 means that students
        // without one are listed too.
        ASSERT_EQ(states.Count(), 40);
        QStringList reviewed;
        for (int r = 0; r < states.Count(); ++r) {
            // A missing credit must come out as a filled state, not as a null or an empty text
            // from the join.
            EXPECT_FALSE(states.Value(r, "SFSH").toString().isEmpty()) << r;
            if (states.Value(r, "SFSH").toString() == QStringLiteral("是"))
                reviewed << states.Value(r, "XH").toString();
        }
        // Compared as a whole list, so a second student marked 是 or a repeated row for the first
        // fails as well.
        EXPECT_EQ(reviewed, QStringList{first});
    });
}

// A teacher's long texts travel whole through a change set: the evaluation and remark of a
// record and of a credit (400), a topic's members and tasks (300).
TEST_F(PracticeTest, LongTextsAreStoredWhole)
{
    const SessionContext teacher = Teacher();
    const QString xh = Student(2);
    // Each text repeats a character of its own, so two columns stored in each other's place would
    // show even where the lengths are equal. The characters take three bytes each in UTF-8: 400 of
    // them are 1200 bytes, so a limit counted in bytes would show too.
    const QString members(300, QChar(0x5458)), tasks(300, QChar(0x4efb)), evaluation(400, QChar(0x597d)), remark(400, QChar(0x6ce8));
    QVariantMap topic = Research(xh, kYear);
    // These columns are not in the basic record, so they are added to it.
    topic.insert({{"KTCY", members}, {"CDRW", tasks}, {"PJ", evaluation}, {"BZ", remark}});
    ASSERT_TRUE(SendRow(teacher, "XS_ZHSJ_YJXXX", ukInsert, topic).Applied);
    // Looked up by GUID_ID, because the row was sent with ID -1 and the student may have other
    // records.
    const QList<QVariantList> stored = Db().Rows(QStringLiteral("SELECT KTCY, CDRW, PJ, BZ FROM XS_ZHSJ_YJXXX WHERE GUID_ID = ?"),
                                                 {topic.value("GUID_ID")});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], (QVariantList{members, tasks, evaluation, remark}));

    QVariantMap credit = Credit(teacher, xh, "1", "3");
    // Here the long evaluation replaces the 良好 that Credit put under the same key, and the remark
    // is new.
    credit.insert({{"PJ", evaluation}, {"BZ", remark}});
    ASSERT_TRUE(SendRow(teacher, "XS_ZHSJ_XF", ukInsert, credit).Applied);
    // Student, kind and year are enough to find it: the case of a repeated recognition above shows
    // that a second one replaces the first.
    EXPECT_EQ(Text(QStringLiteral("SELECT PJ FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"), {xh, kYear}), evaluation);
    EXPECT_EQ(Text(QStringLiteral("SELECT BZ FROM XS_ZHSJ_XF WHERE XH = ? AND TJSJM = '1' AND XN = ?"), {xh, kYear}), remark);
}

// An activity's content holds the 100 characters its page takes, and a longer one is refused
// rather than kept where no page shows it whole.
TEST_F(PracticeTest, AnActivitysContentHoldsWhatItsPageTakes)
{
    const SessionContext admin = Admin();
    const QString xh = Student(3);
    // Both activity tables follow the same rules under different column names, so the names are
    // data and one body serves both.
    const struct {
        const char* Table;
        const char* Content;
        const char* Date;
        const char* Days;
        const char* DaysLabel;
    } cases[] = {{"XS_ZHSJ_SHSJ", "SJNR", "SJRQ", "SJSJ", "实践天数"}, {"XS_ZHSJ_SQFW", "FWNR", "FWRQ", "FWSJ", "服务天数"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Table);
        // The number of days: digits and spaces, as the page's edit takes them.
        const auto days = [&](const char* value) {
            return QVariantMap{{"ID", -1}, {"XH", xh}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", "32"}, {QLatin1String(c.Date), Today()},
                               {"GUID_ID", NewGuid()}, {QLatin1String(c.Content), "敬老院"}, {QLatin1String(c.Days), QString::fromUtf8(value)}};
        };
        // The text 三天 is refused although it reads as a number of days; the label in the message
        // is the table's own.
        EXPECT_EQ(SendRow(admin, c.Table, ukInsert, days("三天")).Message, QStringLiteral("%1只能填写数字").arg(QString::fromUtf8(c.DaysLabel)));
        EXPECT_TRUE(SendRow(admin, c.Table, ukInsert, days("3")).Applied);
        // The days are left out, so the length of the content is the one thing that varies: 100
        // must pass and 101 must not.
        const auto row = [&](int length) {
            return QVariantMap{{"ID", -1},        {"XH", xh},          {"XN", kYear},
                               {"XQ", kTerm},     {"NJM", "32"},       {QLatin1String(c.Date), Today()},
                               {"GUID_ID", NewGuid()}, {QLatin1String(c.Content), QString(length, QChar(0x5185))}};
        };
        const QVariantMap whole = row(100);
        ASSERT_TRUE(SendRow(admin, c.Table, ukInsert, whole).Applied);
        // Table and column names cannot be bound as parameters, so they are put into the text from
        // the list above; the GUID_ID is bound.
        EXPECT_EQ(Text(QStringLiteral("SELECT %1 FROM %2 WHERE GUID_ID = ?").arg(QLatin1String(c.Content), QLatin1String(c.Table)),
                       {whole.value("GUID_ID")}),
                  whole.value(QLatin1String(c.Content)).toString());
        // Just past the limit. The wording is left open, but the refusal must come with some
        // message for the user.
        const TRowOutcome longer = SendRow(admin, c.Table, ukInsert, row(101));
        EXPECT_FALSE(longer.Applied);
        EXPECT_FALSE(longer.Message.isEmpty());
    }
}

// A database made when these texts were narrower takes them whole after the server starts on it
// (PostgreSQL holds a column to its declared length).
class PracticeTextsOnEngines : public ::testing::TestWithParam<Engine> {};

TEST_P(PracticeTextsOnEngines, ADatabaseOfTheNarrowColumnsIsWidened)
{
    // Each column with its width in the older database and its width now. The test fills a column
    // to Now, so a width changed in the server's schema has to be changed here too.
    const struct {
        const char* Table;
        const char* Column;
        int Before;
        int Now;
    } kWidened[] = {
        {"XS_ZHSJ_XF", "PJ", 20, 400},    {"XS_ZHSJ_XF", "BZ", 200, 400},    {"XS_ZHSJ_YJXXX", "KTCY", 200, 300},
        {"XS_ZHSJ_YJXXX", "CDRW", 200, 300}, {"XS_ZHSJ_YJXXX", "PJ", 20, 400}, {"XS_ZHSJ_YJXXX", "BZ", 200, 400},
        {"XS_ZHSJ_SHSJ", "PJ", 20, 400},  {"XS_ZHSJ_SHSJ", "BZ", 200, 400},  {"XS_ZHSJ_SQFW", "PJ", 20, 400},
        {"XS_ZHSJ_SQFW", "BZ", 200, 400},
    };
    // A copy, so that narrowing the columns leaves the schema returned by ServerSchema at its
    // present widths; it is needed again below.
    auto narrow = std::make_shared<Schema>(*ServerSchema());
    for (const auto& w : kWidened)
        for (ColumnDef& c : narrow->MutableTable(QLatin1String(w.Table))->Columns)
            if (c.Name == QLatin1String(w.Column))
                c.Size = w.Before;
    // The database is created from the narrow schema, as one from before the widening would be.
    // With no database for the engine, the test is skipped and not failed.
    const auto database = TestDatabase::Create(GetParam(), narrow);
    if (!database)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    // Run with the present schema over the narrow tables: it is the step that has to widen the
    // existing columns.
    CreateSchema(database->Db(), *ServerSchema());
    // The server starting on it knows the columns as they are now.
    const std::unique_ptr<Store> server = Store::Open(database->Target(), ServerSchema());
    Store& db = *server;
    for (const auto& w : kWidened) {
        // As long as the column now allows, for example 400 characters for PJ where the older one
        // was declared for 20.
        const QString table = QLatin1String(w.Table), column = QLatin1String(w.Column), text(w.Now, QChar(0x5b57));
        // The row holds its keys and the one long text, so a failure points to a single column.
        db.Exec(QStringLiteral("INSERT INTO %1 (XH, XN, XQ, %2) VALUES ('1', ?, ?, ?)").arg(table, column), {kYear, kTerm, text});
        // A table with several listed columns gets a row for each. MAX passes over nulls, so the
        // rows inserted for the other columns do not hide the text.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT MAX(%2) FROM %1").arg(table, column)).toString(), text) << w.Table << "." << w.Column;
    }
}

// Gives each run the engine's name instead of an index, so a failure or a skip shows which engine
// it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, PracticeTextsOnEngines, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL"; });

} // namespace
} // namespace practice_tests
