// The term records kept per student and term on the server: positions, hardship support,
// attendance, comments and evaluation results saved as change sets within the caller's school
// and class; one attendance and one comment record a term; the comment library's shared
// sentences kept from other units; the evaluation page's whole deletes within student, class and
// term.
#include "server/tests/procs_fixture.h"

#include "protocol/TermRecords.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace term_record_entries_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kClass = QLatin1String(demo::kHeadTeacherClass);
const QString kOtherClass = QStringLiteral("20241102");
const QString kStored;
// The two expected refusals are the rights code's own constants, so rewording a message there does
// not break these tests, while a refusal for the wrong reason does.
const QString kNotInClass = QString::fromUtf8(rights::kOtherClass);
const QString kNotInSchool = QString::fromUtf8(rights::kOtherSchool);

// StudentOf picks a student, NewRow builds a row that can be stored for him, and a test overwrites
// just the field it examines before sending the row.
class TermRecordEntriesTest : public ProcsTest {
protected:
    QString StudentOf(const QString& bjbh)
    {
        // Taking the lowest student number makes the choice repeatable: two calls for one class
        // name the same student.
        return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh});
    }
    // The new row of each table for a student in the current term.
    static QVariantMap NewRow(const QString& table, const QString& xh)
    {
        // ID is left null because the server numbers the record; the first test reads the number
        // back from the outcome. GUID_ID is new on each call, so a test of a retry has to send the
        // same map again instead of calling NewRow twice.
        QVariantMap row{{"ID", QVariant()}, {"XH", xh}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", "11"}, {"BS", "1"}, {"IsSend", "1"},
                        {"GUID_ID", NewGuid()}};
        // The last branch serves XS_SZ but would take any other name as well, so a further table
        // needs a branch of its own above it.
        if (table == QLatin1String("XS_KQ"))
            row.insert({{"XXDM", S1}, {"QK", QStringLiteral("2节")}});
        else if (table == QLatin1String("XS_PY"))
            row.insert("QMPY", QStringLiteral("该生学习认真。"));
        else if (table == QLatin1String("XS_RZQK"))
            row.insert("XSZWSM", QStringLiteral("班长"));
        else if (table == QLatin1String("XS_KNBZ"))
            row.insert({{"PKLBSM", QStringLiteral("贫困")}, {"BZJE", "500"}});
        else
            row.insert({{"PJNR", QStringLiteral("诚实守信")}, {"JFDJSM", QStringLiteral("优秀")}});
        return row;
    }
};

TEST_F(TermRecordEntriesTest, ChangeSetsOfEachTableStayWithinTheCallersSchoolAndClass)
{
    struct Case {
        const char* Account;
        QString Class;
        QString Expected; // empty: stored
    };
    // The teacher's limit is the class and the administrator's is the school: class 20241102 is
    // refused to the teacher but open to the administrator of the same school. The other school's
    // administrator gets the message about the school, not the one about the class.
    const QList<Case> cases{{demo::kSchool1User, kClass, kStored},
                            {demo::kSchool1User, kOtherClass, kNotInClass},
                            {demo::kSchool1Admin, kOtherClass, kStored},
                            {demo::kSchool2Admin, kClass, kNotInSchool}};
    // The demo holds every item's result of the term: the new row's item is made free.
    Db().Exec(QStringLiteral("DELETE FROM XS_SZ WHERE PJNR = ? AND XN = ? AND XQ = ?"), {QStringLiteral("诚实守信"), kYear, kTerm});
    // Five tables with four cases each make twenty rows sent. The two stored cases of a table go
    // to students of different classes, so neither disturbs the count the other starts from.
    for (const char* table : {"XS_RZQK", "XS_KNBZ", "XS_KQ", "XS_PY", "XS_SZ"}) {
        for (const Case& c : cases) {
            const SessionContext s = Session(QLatin1String(c.Account));
            const QString xh = StudentOf(c.Class);
            const QString where = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ? AND XN = ? AND XQ = ?").arg(QLatin1String(table));
            // Counted just before the row is sent, because the demo data may already hold records
            // of this student and term.
            const int before = Count(where, {xh, kYear, kTerm});
            const TRowOutcome outcome = SendRow(s, QLatin1String(table), ukInsert, NewRow(QLatin1String(table), xh));
            const QString context = QStringLiteral("%1 %2 %3").arg(QLatin1String(table), QLatin1String(c.Account), c.Class);
            if (c.Expected.isEmpty()) {
                EXPECT_TRUE(outcome.Applied) << context.toStdString() << ": " << outcome.Message.toStdString();
                // Attendance and comments keep one record a term; the others add one.
                const bool oneATerm = QLatin1String(table) == QLatin1String("XS_KQ") || QLatin1String(table) == QLatin1String("XS_PY");
                // Attendance and comments must end at exactly one record whether or not one was
                // there, so an insert that meets a record has to update it. In the other tables a
                // student with two records goes to three.
                EXPECT_EQ(Count(where, {xh, kYear, kTerm}), oneATerm ? 1 : before + 1) << context.toStdString();
                // The row was sent without an ID, so a positive one here must have come back from
                // the server.
                EXPECT_TRUE(outcome.RefreshedValues.value(QStringLiteral("ID")).toInt() > 0) << context.toStdString();
            } else {
                EXPECT_FALSE(outcome.Applied) << context.toStdString();
                EXPECT_EQ(outcome.Message, c.Expected) << context.toStdString();
                // The message alone would not show that nothing was written; the unchanged count
                // does.
                EXPECT_EQ(Count(where, {xh, kYear, kTerm}), before) << context.toStdString();
            }
        }
    }
}

TEST_F(TermRecordEntriesTest, ARetriedInsertOfAttendanceUpdatesTheTermsRecordAndKeepsItsFirstEntry)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const QString xh = StudentOf(kClass);
    // LRR is read before anything is sent, since the inserts below must leave it as it is.
    const QString entered = Text(QStringLiteral("SELECT LRR FROM XS_KQ WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, kYear, kTerm});
    // This count covers all terms of the student, so that the record added for another year shows
    // up at the end.
    const int records = Count(QStringLiteral("SELECT COUNT(*) FROM XS_KQ WHERE XH = ?"), {xh});
    QVariantMap row = NewRow(QStringLiteral("XS_KQ"), xh);
    ASSERT_TRUE(SendRow(teacher, QStringLiteral("XS_KQ"), ukInsert, row).Applied);
    row.insert("QK", QStringLiteral("3节"));
    // The same map goes out a second time, GUID_ID included, with only QK changed, as a retry with
    // a corrected value would.
    ASSERT_TRUE(SendRow(teacher, QStringLiteral("XS_KQ"), ukInsert, row).Applied);
    const QList<QVariantList> stored =
        Db().Rows(QStringLiteral("SELECT QK, LRR, XGR FROM XS_KQ WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, kYear, kTerm});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("3节"));
    // Both inserts met the record already stored for the term and updated it, so LRR still has its
    // value from before the first of them.
    EXPECT_EQ(stored[0][1].toString(), entered);
    // Another term is another record.
    row.insert("XN", QStringLiteral("2019/2020"));
    ASSERT_TRUE(SendRow(teacher, QStringLiteral("XS_KQ"), ukInsert, row).Applied);
    // Together the sends for the current term added no record, and the one for 2019/2020 added
    // one.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_KQ WHERE XH = ?"), {xh}), records + 1);
}

TEST_F(TermRecordEntriesTest, AttendanceIsCountedInRangeAndLessonsAndTimesWhole)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const QString xh = StudentOf(kClass);
    struct Case {
        const char* Field;
        const char* Value;
        const char* Refused; // empty: stored
    };
    // Lessons (节) and times (次) must be whole while days (天) may have a fraction, so 1.5天 is
    // stored and 2.5次 refused. The unit also picks the wording: 99999节 is answered with the rule
    // for whole numbers, 1000 without a unit with the one for decimals. Text behind the unit, as
    // in 3天多, makes the value malformed.
    const Case cases[] = {
        {"QK", "99999节", "缺课应是一个不大于999且不小于0的整数!"},
        {"CD", "2.5次", "迟到应是一个不大于999且不小于0的整数!"},
        {"KK", "-1节", "旷课应是一个不大于999且不小于0的整数!"},
        {"ZT", "abc", "早退应是一个数字加单位(天、节或次)!"},
        {"BJ", "3天多", "病假应是一个数字加单位(天、节或次)!"},
        {"SJ", "1.5天", ""},
        {"KK", "3", ""}, // a plain number, as a sheet without units gives it
        {"ZT", "1000", "早退应是一个不大于999且不小于0的浮点数!"},
        {"QK", "12节", ""},
        {"CD", "", ""},
    };
    // The cases share one student and term, so each stored one updates the same record; its field
    // is read back before the next case is sent.
    for (const Case& c : cases) {
        QVariantMap row = NewRow(QStringLiteral("XS_KQ"), xh);
        row.insert(QLatin1String(c.Field), QString::fromUtf8(c.Value));
        const TRowOutcome outcome = SendRow(teacher, QStringLiteral("XS_KQ"), ukInsert, row);
        // The first character of an empty text is zero, so !*c.Refused is true for just the cases
        // that are to be stored.
        EXPECT_EQ(outcome.Applied, !*c.Refused) << c.Value;
        EXPECT_EQ(outcome.Message, QString::fromUtf8(c.Refused)) << c.Value;
        if (!*c.Refused) {
            // The value is kept as entered: 1.5天 keeps its unit, 3 is given none, and an empty
            // entry reads back empty.
            EXPECT_EQ(Text(QStringLiteral("SELECT %1 FROM XS_KQ WHERE XH = ? AND XN = ? AND XQ = ?").arg(QLatin1String(c.Field)),
                           {xh, kYear, kTerm}),
                      QString::fromUtf8(c.Value));
        }
    }
}

TEST_F(TermRecordEntriesTest, AnOverlongCommentIsRefusedNeverCut)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const QString xh = StudentOf(kClass);
    const QString ofTerm = QStringLiteral("SELECT QMPY FROM XS_PY WHERE XH = ? AND XN = ? AND XQ = ?");
    const QString before = Text(ofTerm, {xh, kYear, kTerm});
    // A change of the stored comment, as the page sends it.
    const auto modify = [&](const QString& text) {
        // The stored row is read anew on each call because the cases before it change the comment,
        // and the old values have to match what the table holds now.
        const QList<QVariantList> stored = Db().Rows(QStringLiteral("SELECT ID, QMPY FROM XS_PY WHERE XH = ? AND XN = ? AND XQ = ?"),
                                                     {xh, kYear, kTerm});
        TDeltaPacket delta;
        delta.Fields = {TFieldDef{"ID", ftInteger, 0}, TFieldDef{"XH", ftString, 21}, TFieldDef{"QMPY", ftString, 4000}};
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukModify;
        row.OldValues = {stored.value(0).value(0), xh, stored.value(0).value(1)};
        row.NewValues = {stored.value(0).value(0), xh, text};
        // Index 2 is QMPY in Fields. ID and XH go along with equal old and new values and are not
        // marked as changed.
        row.ChangedFields = {2};
        delta.Rows = {row};
        return Apply(teacher, QStringLiteral("XS_PY"), delta);
    };
    struct Case {
        bool Insert;
        int Length;
        bool Stored;
    };
    // Holds the text the table should have at this point; it moves on only when a case is stored.
    QString last = before;
    // An insert of 2001 leaves the demo's comment, one of 2000 replaces it, a change to 2001
    // leaves the 2000, and a change to 1999 is stored. Both ways of saving are thus tried on
    // either side of the limit.
    for (const Case& c : {Case{true, 2001, false}, Case{true, 2000, true}, Case{false, 2001, false}, Case{false, 1999, true}}) {
        // This character takes one UTF-16 unit but three bytes in UTF-8, so the 2000 that must be
        // stored are 6000 bytes. A limit counted in bytes would refuse them.
        const QString text(c.Length, QChar(0x597D));
        QVariantMap row = NewRow(QStringLiteral("XS_PY"), xh);
        row.insert("QMPY", text);
        const TRowOutcome outcome = c.Insert ? SendRow(teacher, QStringLiteral("XS_PY"), ukInsert, row) : modify(text);
        EXPECT_EQ(outcome.Applied, c.Stored) << c.Length << " " << outcome.Message.toStdString();
        if (c.Stored)
            last = text;
        else
            EXPECT_EQ(outcome.Message, QStringLiteral("评语内容在2000字以内（输入的内容有2001字），请删减后再保存")) << c.Length;
        // The whole text is compared, so a comment cut to fit would fail here as surely as a lost
        // one.
        EXPECT_EQ(Text(ofTerm, {xh, kYear, kTerm}), last) << c.Length;
    }
    // Counted in characters, as the column counts them: two thousand beyond the basic plane fit.
    const QString wide = QString::fromUtf8("\xF0\xA0\x80\x80").repeated(2000);
    // Each of these characters takes two UTF-16 units, so the QString has a size of 4000. A check
    // against size() would refuse a comment that has just 2000 characters.
    const TRowOutcome widened = modify(wide);
    EXPECT_TRUE(widened.Applied) << widened.Message.toStdString();
    EXPECT_EQ(Text(ofTerm, {xh, kYear, kTerm}), wide);
}

// A quality-evaluation result is a level of its item's scoring type, as the page's pick list
// offers them, whoever sends it.
TEST_F(TermRecordEntriesTest, AnEvaluationResultIsALevelOfItsItemsScoringType)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString xh = StudentOf(kClass);
    // Clearing the student's results of the term leaves the item free, so the first case can be
    // stored.
    Db().Exec(QStringLiteral("DELETE FROM XS_SZ WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, kYear, kTerm});
    // 良好 is a level of the item's scoring type and 很好 is not. The last case carries 优秀, which
    // NewRow also uses as a storable level, so its refusal is about the item and not about the
    // result.
    const struct {
        const char *Item, *Result, *Refusal;
    } cases[] = {
        {"诚实守信", "良好", ""},
        {"诚实守信", "很好", "'诚实守信'的评价结果'很好'非法, 请从下拉框中选择"},
        {"诚实守信", "", "'诚实守信'的评价结果不能为空, 请从下拉框中选择"},
        {"劳动实践", "优秀", "评价项目'劳动实践'不是该年级的评价项目"},
    };
    for (const auto& c : cases) {
        QVariantMap row = NewRow(QStringLiteral("XS_SZ"), xh);
        row.insert({{"PJNR", QString::fromUtf8(c.Item)}, {"JFDJSM", QString::fromUtf8(c.Result)}});
        const TRowOutcome o = SendRow(admin, QStringLiteral("XS_SZ"), ukInsert, row);
        // An applied row counts as an empty text, so this one comparison covers both the stored
        // case and the exact wording of each refusal.
        EXPECT_EQ(o.Applied ? QString() : o.Message, QString::fromUtf8(c.Refusal)) << c.Item << " " << c.Result;
    }
}

// A hardship support's amount is whole yuan of at most eight digits, whoever sends it.
TEST_F(TermRecordEntriesTest, AHardshipAmountIsAtMostEightDigits)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString xh = StudentOf(kClass);
    const QString refusal = QStringLiteral("补助金额只能填写不超过8位的数字");
    // Eight digits are the most that is stored, nine are refused, and an empty amount is allowed.
    // 500元, -5 and 1.5 are short enough but do not consist of digits alone.
    for (const auto& [amount, refused] : {std::pair{"12345678", false}, std::pair{"", false}, std::pair{"123456789", true},
                                          std::pair{"500元", true}, std::pair{"-5", true}, std::pair{"1.5", true}}) {
        QVariantMap row = NewRow(QStringLiteral("XS_KNBZ"), xh);
        row.insert("BZJE", QString::fromUtf8(amount));
        const TRowOutcome o = SendRow(admin, QStringLiteral("XS_KNBZ"), ukInsert, row);
        EXPECT_EQ(o.Applied, !refused) << amount << " " << o.Message.toStdString();
        if (refused) {
            EXPECT_EQ(o.Message, refusal) << amount;
        }
    }
}

TEST_F(TermRecordEntriesTest, SharedSentencesStayTheBureausAndAUnitsOwnStayItsOwn)
{
    const QString proc = QStringLiteral("open_xs_py_detail");
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const auto params = [&](const SessionContext& s, int op, int id, const QString& py, const QString& local = QStringLiteral("1")) {
        // The id is -1 for a new sentence and the number of an existing one otherwise. Op 1 adds,
        // op 2 changes and op 3 deletes.
        return Std(s, op, {id, py, "01", "02", QStringLiteral("优秀"), local, s.FullName, "2024/09/01", NewGuid()});
    };
    // A school's new sentence is its own, whatever IsLocal it sends.
    const Answer added = Open(admin, proc, params(admin, 1, -1, QStringLiteral("  你是老师的好帮手。 "), QStringLiteral("0")));
    ASSERT_EQ(added.Count(), 1);
    const int own = added.Value(0, "ID").toInt();
    // IsLocal was sent as 0 and must come back as 1; otherwise a school could place its sentence
    // among the shared ones.
    EXPECT_EQ(added.Value(0, "IsLocal").toString(), QStringLiteral("1"));
    EXPECT_EQ(added.Value(0, "PY").toString(), QStringLiteral("你是老师的好帮手。"));
    // The spaces around a sentence are removed, as the line above shows, so a text of spaces alone
    // counts as empty and is refused.
    EXPECT_EQ(Refusal(admin, proc, params(admin, 1, -1, QStringLiteral("  "))), QStringLiteral("请输入评语内容!"));
    // Collects the IDs that op 11 of either listing procedure gives a caller. The checks below ask
    // only whether an ID is among them, so the order of the list does not matter.
    const auto listed = [&](const SessionContext& s, const QString& procedure, const QVariantList& values) {
        QList<int> ids;
        const Answer a = Open(s, procedure, Std(s, 11, values));
        for (int i = 0; i < a.Count(); ++i)
            ids << a.Value(i, "ID").toInt();
        return ids;
    };
    const QVariantList ofType{QString(), QString(), QString(), QString(), QString(), QString(), "01", QString()};
    EXPECT_TRUE(listed(admin, QStringLiteral("open_xs_py"), ofType).contains(own));
    EXPECT_FALSE(listed(other, QStringLiteral("open_xs_py"), ofType).contains(own));
    // Two procedures list sentences, and the other school must not see this one through either of
    // them.
    EXPECT_FALSE(listed(other, proc, {-1, QString(), "01", "01", QString(), QString(), QString(), QString(), QString()}).contains(own));
    // Count serves here to fetch a number, the lowest ID of a shared sentence of type 01, and not
    // to count rows.
    const int shared = Count(QStringLiteral("SELECT MIN(ID) FROM XS_PY_DETAIL WHERE IsLocal = '0' AND PYLXM = '01'"));
    EXPECT_TRUE(listed(other, QStringLiteral("open_xs_py"), ofType).contains(shared));

    const QString kRefused = QStringLiteral("公共评语和其他单位的评语不能修改或删除");
    struct Case {
        const SessionContext* Session;
        int Op;
        int Id;
        QString Expected; // empty: done
    };
    // The order matters: the refusals run while both sentences exist, and the school changes its
    // own sentence before the last case deletes it. The bureau may change the shared sentence,
    // which the school's administrator may not delete.
    const QList<Case> cases{{&other, 2, shared, kRefused}, {&other, 3, shared, kRefused}, {&other, 2, own, kRefused},
                            {&other, 3, own, kRefused},    {&admin, 3, shared, kRefused}, {&admin, 2, own, kStored},
                            {&bureau, 2, shared, kStored}, {&admin, 3, own, kStored}};
    for (const Case& c : cases) {
        // Read before each call, so that a refused change or delete can be shown to have left the
        // sentence as it was.
        const QString before = Text(QStringLiteral("SELECT PY FROM XS_PY_DETAIL WHERE ID = ?"), {c.Id});
        const QString text = QStringLiteral("改过的评语%1").arg(c.Op);
        // A delete is sent without a text. A change sends one that differs from the stored
        // sentence, so an update that did nothing would be noticed.
        const QVariantList values = params(*c.Session, c.Op, c.Id, c.Op == 3 ? QString() : text);
        const QString context = QStringLiteral("%1 op %2 id %3").arg(c.Session->LoginName).arg(c.Op).arg(c.Id);
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(Refusal(*c.Session, proc, values), c.Expected) << context.toStdString();
            EXPECT_EQ(Text(QStringLiteral("SELECT PY FROM XS_PY_DETAIL WHERE ID = ?"), {c.Id}), before) << context.toStdString();
            continue;
        }
        Call(*c.Session, proc, values);
        const int left = Count(QStringLiteral("SELECT COUNT(*) FROM XS_PY_DETAIL WHERE ID = ?"), {c.Id});
        if (c.Op == 3) {
            EXPECT_EQ(left, 0) << context.toStdString();
        }
        else
            EXPECT_EQ(Text(QStringLiteral("SELECT PY FROM XS_PY_DETAIL WHERE ID = ?"), {c.Id}), text) << context.toStdString();
    }
}

TEST_F(TermRecordEntriesTest, EvaluationResultsAreReadAndDeletedWithinTheStudentClassAndTerm)
{
    const QString proc = QStringLiteral("open_xs_sz");
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    const QString item = QStringLiteral("诚实守信");
    const QString xh = StudentOf(kClass);
    // The node is a student number in ops 1 and 5, which deal with one student; the item is what
    // ops 2 and 6 go by.
    const auto params = [&](const SessionContext& s, int op, const QString& bjbh, const QString& node, const QString& theItem) {
        return Std(s, op, {S1, bjbh, kYear, kTerm, node, "11", theItem});
    };
    // A result names its student but not his class, so conditions on the class need the join. They
    // refer to the result as r and to the student as s.
    const auto results = [&](const QString& where, const QVariantList& binds) {
        return Count(QStringLiteral("SELECT COUNT(*) FROM XS_SZ r JOIN XS_JBXX s ON s.XH = r.XH WHERE ") + where, binds);
    };
    const int inClass = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {kClass});

    // What the page builds its rows from.
    const Answer items = Open(teacher, proc, params(teacher, 3, kClass, QString(), QString()));
    EXPECT_EQ(items.Count(), 5);
    // Each item's class by its name, not its code.
    const QString itemClass = items.Value(0, "PJFLSM").toString();
    // The expected name belongs to the grade's item with the lowest ID, so this also requires the
    // answer to begin with that item.
    EXPECT_EQ(itemClass, Text(QStringLiteral("SELECT c.PJFLSM FROM MB_PJFL c JOIN XS_SZ_ITEM i ON i.PJFLM = c.PJFLM "
                                             "WHERE i.NJM = '11' ORDER BY i.ID LIMIT 1"), {}));
    EXPECT_FALSE(itemClass.isEmpty());
    EXPECT_NE(itemClass.size(), 1) << itemClass.toStdString();
    // Op 4 gives one row for each student of the class, op 1 one student's five results, and op 2
    // the result of one item for each student.
    EXPECT_EQ(Open(teacher, proc, params(teacher, 4, kClass, QString(), QString())).Count(), inClass);
    EXPECT_EQ(Open(teacher, proc, params(teacher, 1, kClass, xh, QString())).Count(), 5);
    EXPECT_EQ(Open(teacher, proc, params(teacher, 2, kClass, QString(), item)).Count(), inClass);

    // (account, op, class) -> refused with the message, or deletes just its rows.
    const int lastTerm = results(QStringLiteral("r.XN = ?"), {kLastYear});
    // Both counts are taken before any delete and must be the same at the end: the rows of last
    // year, and this year's rows of the other classes.
    const int otherClasses = results(QStringLiteral("s.BJBH <> ? AND r.XN = ?"), {kClass, kYear});
    struct Case {
        const SessionContext* Session;
        int Op;
        QString Class;
        QString Expected;
    };
    // Each of the two deletes is tried by the teacher on a class that is not his and by an
    // administrator on another school's class.
    const QList<Case> refused{{&teacher, 5, kOtherClass, kNotInClass}, {&teacher, 6, kOtherClass, kNotInClass},
                              {&other, 5, kClass, kNotInSchool}, {&other, 6, kClass, kNotInSchool}};
    for (const Case& c : refused) {
        // The student is taken from the class that is asked for, so the refusal comes from the
        // caller's rights and not from a student who does not fit the class.
        const QString student = StudentOf(c.Class);
        EXPECT_EQ(Refusal(*c.Session, proc, params(*c.Session, c.Op, c.Class, student, item)), c.Expected)
            << c.Session->LoginName.toStdString() << " " << c.Op;
    }
    // Every student of the class must still have his five results, which shows that none of the
    // refused calls deleted a row.
    EXPECT_EQ(results(QStringLiteral("r.XN = ?"), {kYear}), otherClasses + inClass * 5);

    // One student's results of the term.
    Call(teacher, proc, params(teacher, 5, kClass, xh, QString()));
    EXPECT_EQ(results(QStringLiteral("r.XH = ? AND r.XN = ?"), {xh, kYear}), 0);
    // One student's five results are gone and the rest of the class is whole. A class of 40 would
    // go from 200 results to 195 here, and to 156 once one item is deleted for the 39 students
    // left.
    EXPECT_EQ(results(QStringLiteral("s.BJBH = ? AND r.XN = ?"), {kClass, kYear}), (inClass - 1) * 5);
    // One item's results of the class.
    Call(admin, proc, params(admin, 6, kClass, QString(), item));
    EXPECT_EQ(results(QStringLiteral("s.BJBH = ? AND r.XN = ? AND r.PJNR = ?"), {kClass, kYear, item}), 0);
    EXPECT_EQ(results(QStringLiteral("s.BJBH = ? AND r.XN = ?"), {kClass, kYear}), (inClass - 1) * 4);
    // A delete that took the item by its name alone would have reached into the other classes, and
    // this count would have dropped.
    EXPECT_EQ(results(QStringLiteral("s.BJBH <> ? AND r.XN = ?"), {kClass, kYear}), otherClasses);
    EXPECT_EQ(results(QStringLiteral("r.XN = ?"), {kLastYear}), lastTerm);
}

TEST_F(TermRecordEntriesTest, PositionsAndSupportOfAClassAndTheSchoolsPositionList)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const auto open = [&](const char* proc, int op, const QString& bjbh, const QString& term) {
        return Open(teacher, QLatin1String(proc), Std(teacher, op, {S1, bjbh, kYear, term, "11"}));
    };
    // A monitor and two committee members in the class this term; the query page adds the names.
    const Answer held = open("open_xs_rzqk", 1, kClass, kTerm);
    EXPECT_EQ(held.Count(), 3);
    EXPECT_TRUE(open("open_xs_rzqk", 2, kClass, kTerm).Fields.contains(QStringLiteral("XM")));
    // The teacher's limit to his class holds for reading as well as for saving.
    EXPECT_EQ(Refusal(teacher, QStringLiteral("open_xs_rzqk"), Std(teacher, 1, {S1, kOtherClass, kYear, kTerm, "11"})), kNotInClass);
    // The support query page asks by year: both terms of it.
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    // The class is left empty, so the whole school is covered. A term is sent too, but the
    // expected count below has a condition on the year alone.
    const Answer ofYear = Open(admin, QStringLiteral("open_xs_knbz"), Std(admin, 2, {S1, QString(), kLastYear, kTerm, QString()}));
    EXPECT_EQ(ofYear.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_KNBZ k JOIN XS_JBXX s ON s.XH = k.XH WHERE s.XXDM = ? AND k.XN = ?"),
                                    {S1, kLastYear}));
    // Two equal counts of zero would also pass the comparison above, so the demo must hold some
    // rows.
    EXPECT_GT(ofYear.Count(), 0);
    // Each school's positions, as the picker reads them.
    const Answer positions = Open(admin, QStringLiteral("pub_open_mb_data"),
                                  Std(admin, 1, {S1, kYear, kTerm, "MB_XSZW", QString(), QString(), QString(), QString()}));
    // The table is named in the request, and of its rows only those of the school asked for may
    // come back.
    EXPECT_EQ(positions.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_XSZW WHERE XXDM = ?"), {S1}));
    EXPECT_GT(positions.Count(), 0);
}

TEST_F(TermRecordEntriesTest, TheBureauListsASchoolsAttendanceOfATerm)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // The bureau names the school in the request and leaves the class empty, which lists the whole
    // school.
    const Answer listed = Open(bureau, QStringLiteral("open_xs_kq"),
                               Std(bureau, 11, {S1, QString(), kLastYear, QStringLiteral("下"), QString(), QString()}));
    // Here the term does count, unlike in the support query by year, so the expected number has a
    // condition on XQ as well.
    EXPECT_EQ(listed.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_KQ k JOIN XS_JBXX s ON s.XH = k.XH "
                                                   "WHERE s.XXDM = ? AND k.XN = ? AND k.XQ = ?"),
                                    {S1, kLastYear, QStringLiteral("下")}));
    EXPECT_GT(listed.Count(), 0);
    // XM is the student's name and QK a field of the attendance record, so the list has to bring
    // both together.
    EXPECT_TRUE(listed.Fields.contains(QStringLiteral("XM")) && listed.Fields.contains(QStringLiteral("QK")));
}

} // namespace

} // namespace term_record_entries_tests
