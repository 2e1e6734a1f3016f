// The term records' change sets hold what the pages' edits hold, whoever sends them: dates as
// the date edits take them, an award's level and type from their code tables, and a punishment
// cancelled only with its cancellation date.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/tests/demo_names.h"

#include <QDate>

// Its own namespace: the test files of a binary are compiled together.
namespace term_records_rules_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kClass = QLatin1String(demo::kHeadTeacherClass);
const QString kStored;

class TermRecordsRulesTest : public ProcsTest {
protected:
    void SetUp() override
    {
        ProcsTest::SetUp();
        m_xh = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {kClass});
    }
    // A new row of the table for the class's first pupil in the current term, with what each
    // table's page requires, and the values given.
    QVariantMap NewRow(const QString& table, const QVariantMap& values) const
    {
        QVariantMap row{{"XH", m_xh}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", "11"}, {"BS", "1"}, {"GUID_ID", NewGuid()}};
        if (table == QLatin1String("XS_JL"))
            row.insert({{"JLNRSM", QStringLiteral("三好学生")}, {"JLJBM", "05"}, {"JLLXM", "01"}, {"ISSEND", "1"}});
        else if (table == QLatin1String("XS_CF"))
            row.insert({{"XSCFSM", QStringLiteral("警告")}, {"CFRQ", QDate(2024, 10, 8)}, {"SFCX", QStringLiteral("否")}, {"ISSEND", "1"}});
        else if (table == QLatin1String("XS_RZQK"))
            row.insert({{"XSZWSM", QStringLiteral("班长")}, {"ISSEND", "1"}});
        else
            row.insert({{"PKLBSM", QStringLiteral("贫困")}, {"BZJE", "500"}, {"IsSend", "1"}});
        row.insert(values);
        return row;
    }
    QString Insert(const QString& table, const QVariantMap& values)
    {
        const TRowOutcome o = SendRow(Session(QLatin1String(demo::kSchool1Admin)), table, ukInsert, NewRow(table, values));
        return o.Applied ? QString() : o.Message;
    }

    QString m_xh;
};

// Every date a term record's page types is refused before 1900 and after today (but for a
// punishment's expiry, which lies ahead), in the words of the date edit, naming the field.
TEST_F(TermRecordsRulesTest, DatesAreHeldAsTheirEditsHoldThem)
{
    const QDate today = QDate::currentDate(), tomorrow = today.addDays(1), early = QDate(1899, 12, 31);
    const QString future = QStringLiteral("输入日期不得大于当前日期"), past = QStringLiteral("输入日期不得小于1900年");
    const struct {
        const char* Table;
        const char* Field;
        const char* Label;
        QDate Date;
        QString Refusal; // without the label; empty: stored
    } cases[] = {
        {"XS_JL", "JLRQ", "奖励日期", today, kStored},
        {"XS_JL", "JLRQ", "奖励日期", tomorrow, future},
        {"XS_JL", "JLRQ", "奖励日期", early, past},
        {"XS_CF", "CFRQ", "处分日期", tomorrow, future},
        {"XS_CF", "CXRQ", "撤消日期", tomorrow, future},
        {"XS_CF", "DQRQ", "到期日期", tomorrow.addYears(1), kStored},
        {"XS_CF", "DQRQ", "到期日期", early, past},
        {"XS_RZQK", "RZKSRQ", "任职开始日期", QDate(2024, 9, 1), kStored},
        {"XS_RZQK", "RZJSRQ", "任职结束日期", tomorrow, future},
        {"XS_KNBZ", "BZRQ", "补助日期", today, kStored},
        {"XS_KNBZ", "BZRQ", "补助日期", tomorrow, future},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Date.toString(Qt::ISODate).toStdString());
        const QString expected = c.Refusal.isEmpty() ? kStored : QString::fromUtf8(c.Label) + QStringLiteral("：") + c.Refusal;
        EXPECT_EQ(Insert(QLatin1String(c.Table), {{QLatin1String(c.Field), c.Date}}), expected);
    }
    // A change that leaves the date alone is not judged by it; one that moves it is.
    const QList<QVariantList> award = Db().Rows(
        QStringLiteral("SELECT ID, XH, GUID_ID, JLRQ, BJDW FROM XS_JL WHERE XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = ?) ORDER BY ID"), {kClass});
    ASSERT_FALSE(award.isEmpty());
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QVariantMap old{{"ID", award[0][0]}, {"XH", award[0][1]}, {"GUID_ID", award[0][2]}, {"JLRQ", award[0][3]}, {"BJDW", award[0][4]}};
    EXPECT_EQ(ModifyRow(admin, QStringLiteral("XS_JL"), old, {{"BJDW", QStringLiteral("学校")}}).Message, kStored);
    EXPECT_EQ(ModifyRow(admin, QStringLiteral("XS_JL"), old, {{"JLRQ", tomorrow}}).Message, QStringLiteral("奖励日期：") + future);
}

// An award's content and a punishment's type are names shown on one line in every list and print:
// a line break is refused, the one-line text beside it stored; the record's note stays prose.
TEST_F(TermRecordsRulesTest, AnAwardsContentAndAPunishmentsTypeHoldOneLine)
{
    const struct {
        const char* Table;
        const char* Field;
        QString Value;
        bool Stored;
    } cases[] = {
        {"XS_JL", "JLNRSM", QStringLiteral("三好\n学生"), false},
        {"XS_JL", "JLNRSM", QStringLiteral("三好学生"), true},
        {"XS_CF", "XSCFSM", QStringLiteral("警\r\n告"), false},
        {"XS_CF", "XSCFSM", QStringLiteral("警告"), true},
        {"XS_CF", "BZ", QStringLiteral("第一行\n第二行"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + "." + c.Field);
        const QString refusal = Insert(QLatin1String(c.Table), {{QLatin1String(c.Field), c.Value}});
        EXPECT_EQ(refusal.isEmpty(), c.Stored) << refusal.toStdString();
        if (!c.Stored) {
            EXPECT_TRUE(refusal.endsWith(QStringLiteral("只能填写一行，不能含有换行"))) << refusal.toStdString();
        }
    }
}

// An award's level and type are codes of their tables, as the page's code edits take only those.
TEST_F(TermRecordsRulesTest, AnAwardsLevelAndTypeAreCodesOfTheirTables)
{
    const struct {
        const char* Case;
        QVariantMap Values;
        QString Refusal;
    } cases[] = {
        {"both codes known", {{"JLJBM", "01"}, {"JLLXM", "03"}}, kStored},
        {"an unknown level", {{"JLJBM", "99"}}, QStringLiteral("奖励级别的值“99”不是代码表中的值")},
        {"a level's text for its code", {{"JLJBM", QStringLiteral("国家")}}, QStringLiteral("奖励级别的值“国家”不是代码表中的值")},
        // Past the column's width the value is refused as the column's before any rule reads it.
        {"a level past its column", {{"JLJBM", QStringLiteral("国家级")}}, QStringLiteral("字段JLJBM：内容最多2字，请删减后再保存")},
        {"an unknown type", {{"JLLXM", "A1"}}, QStringLiteral("奖励类型的值“A1”不是代码表中的值")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(Insert(QStringLiteral("XS_JL"), c.Values), c.Refusal);
    }
}

// A punishment is cancelled ("是") only together with the date of its cancellation: else it would
// leave the entry page with nothing on record of when it was lifted.
TEST_F(TermRecordsRulesTest, APunishmentIsCancelledOnlyWithItsCancellationDate)
{
    const QString noDate = QStringLiteral("如要撤消处分，请填写撤消日期。");
    const QDate lifted(2024, 12, 1);
    EXPECT_EQ(Insert(QStringLiteral("XS_CF"), {{"SFCX", QStringLiteral("是")}}), noDate);
    EXPECT_EQ(Insert(QStringLiteral("XS_CF"), {{"SFCX", QStringLiteral("也许")}}), QStringLiteral("是否撤消处分只能是“是”或“否”"));
    // A new one entered with its cancellation date keeps "否", as the page sends it.
    EXPECT_EQ(Insert(QStringLiteral("XS_CF"), {{"CXRQ", lifted}}), kStored);

    // A stored one: flagged alone it is refused, with its date it is cancelled.
    const QString guid = NewGuid();
    ASSERT_EQ(Insert(QStringLiteral("XS_CF"), {{"GUID_ID", guid}}), kStored);
    const QList<QVariantList> stored = Db().Rows(QStringLiteral("SELECT ID, XH, GUID_ID, CFRQ, SFCX FROM XS_CF WHERE GUID_ID = ?"), {guid});
    ASSERT_EQ(stored.size(), 1);
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QVariantMap old{{"ID", stored[0][0]}, {"XH", stored[0][1]}, {"GUID_ID", stored[0][2]}, {"CFRQ", stored[0][3]}, {"CXRQ", QVariant()}, {"SFCX", stored[0][4]}};
    EXPECT_EQ(ModifyRow(admin, QStringLiteral("XS_CF"), old, {{"SFCX", QStringLiteral("是")}}).Message, noDate);
    EXPECT_EQ(ModifyRow(admin, QStringLiteral("XS_CF"), old, {{"SFCX", QStringLiteral("是")}, {"CXRQ", QDate::currentDate()}}).Message, kStored);
    EXPECT_EQ(Text(QStringLiteral("SELECT SFCX FROM XS_CF WHERE ID = ?"), {stored[0][0]}), QStringLiteral("是"));
}

// A comment's grade is one the student's school grades its comments by: the default type for
// one school, the type its setting names for the other.
TEST_F(TermRecordsRulesTest, ACommentsGradeIsOneOfItsSchoolsGrades)
{
    const QString otherType = Text(QStringLiteral("SELECT MIN(JFDJSM) FROM MB_JFDJ WHERE JFLXM = '02'"));
    ASSERT_FALSE(otherType.isEmpty());
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_JFDJ WHERE JFLXM = '18' AND JFDJSM = ?"), {otherType}), 0);
    const struct {
        const char* Case;
        const char* School;
        const char* Login;
        QString Grade;
        bool Stored;
    } cases[] = {
        {"a grade of the default type", demo::kSchool1, demo::kSchool1Admin, QStringLiteral("良好"), true},
        {"no grade", demo::kSchool1, demo::kSchool1Admin, QString(), true},
        {"a grade of another type", demo::kSchool1, demo::kSchool1Admin, otherType, false},
        {"a grade of no type", demo::kSchool1, demo::kSchool1Admin, QStringLiteral("很好"), false},
        {"the school's own type", demo::kSchool2, demo::kSchool2Admin, otherType, true},
        {"the default type where the school has its own", demo::kSchool2, demo::kSchool2Admin, QStringLiteral("待合格"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The term's comment of a pupil in the school, as it stands now.
        const QList<QVariantList> comment = Db().Rows(QStringLiteral("SELECT p.ID, p.XH, p.GUID_ID, p.JFDJSM FROM XS_PY p JOIN XS_JBXX s ON s.XH = p.XH WHERE s.XXDM = ? "
                                                                     "AND s.XSZT = '01' AND p.XN = ? AND p.XQ = ? ORDER BY p.ID"),
                                                      {QLatin1String(c.School), kYear, kTerm});
        ASSERT_FALSE(comment.isEmpty());
        const QVariantMap old{{"ID", comment[0][0]}, {"XH", comment[0][1]}, {"GUID_ID", comment[0][2]}, {"JFDJSM", comment[0][3]}};
        const TRowOutcome o = ModifyRow(Session(QLatin1String(c.Login)), QStringLiteral("XS_PY"), old, {{"JFDJSM", c.Grade}});
        EXPECT_EQ(o.Applied, c.Stored) << o.Message.toStdString();
        if (!c.Stored) {
            EXPECT_TRUE(o.Message.startsWith(QStringLiteral("评语等级“%1”不是本校的评语等级，只能是").arg(c.Grade))) << o.Message.toStdString();
        }
    }
}

// A library sentence is filed under a type or a category of the library's code tables, added or
// changed.
TEST_F(TermRecordsRulesTest, ALibrarySentenceIsFiledUnderItsCodeTables)
{
    const QString proc = QStringLiteral("open_xs_py_detail");
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const auto sentence = [&](int op, int id, const char* type, const char* category) {
        return Std(admin, op, {id, QStringLiteral("学习主动。"), QLatin1String(type), QLatin1String(category), QStringLiteral("优秀"), "1", admin.FullName, "2024/09/01", NewGuid()});
    };
    const int own = Open(admin, proc, sentence(1, -1, "01", "")).Value(0, "ID").toInt();
    const struct {
        const char* Case;
        int Op;
        const char *Type, *Category;
        QString Refusal;
    } cases[] = {
        {"a category alone", 1, "", "02", kStored},
        {"neither", 1, "", "", QStringLiteral("请先选择评语类型或评语类别")},
        {"an unknown type", 1, "09", "", QStringLiteral("评语类型的值“09”不是代码表中的值")},
        {"an unknown category", 1, "01", "X", QStringLiteral("评语类别的值“X”不是代码表中的值")},
        {"changed to an unknown type", 2, "99", "01", QStringLiteral("评语类型的值“99”不是代码表中的值")},
        {"changed to known codes", 2, "02", "03", kStored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const QVariantList values = sentence(c.Op, c.Op == 1 ? -1 : own, c.Type, c.Category);
        if (c.Refusal.isEmpty())
            Call(admin, proc, values);
        else
            EXPECT_EQ(Refusal(admin, proc, values), c.Refusal);
    }
    EXPECT_EQ(Text(QStringLiteral("SELECT PYLXM || PYLBM FROM XS_PY_DETAIL WHERE ID = ?"), {own}), QStringLiteral("0203"));
}

} // namespace

} // namespace term_records_rules_tests
