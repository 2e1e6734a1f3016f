// The exam's registration on the server: the exam routines' statements, the settings of the
// periods, the candidates' pages, import and deletion rule, the registration states, the parsed
// conditions, the transfers' list changes, the period on every write, the subject rows with both
// categories of 自选综合, the orders' totals, the report guard and the school scope.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "server/core/DemoData.h"

#include <QDate>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace exam_tests {

using namespace server;
using namespace server::test;

namespace {

// Turns a UTF-8 literal into a QString; the Chinese messages and flags below are compared with the
// server's texts character by character.
QString U(const char* s) { return QString::fromUtf8(s); }

const QString kFirst = QLatin1String(demo::kSchool3);  // exam code 470123
const QString kExempt = QLatin1String(demo::kSchool7); // exam code 470124
const QString kFirstCode = QStringLiteral("470123");
// The text every write is refused with outside the registration period. The period test compares
// it exactly, so a write stopped for another reason would not pass.
const QString kOutside = QStringLiteral("不在会考报名时间内，不能修改报名信息！");
const QStringList kStates{"KSCS_014", "KSCS_020", "KSCS_030", "KSCS_041", "KSCS_050", "KSCS_060",
                          "KSCS_073", "KSCS_074", "KSCS_075", "KSCS_101", "KSCS_103", "KSCS_999"};

// The first group of helpers builds the parameter lists of the procedures, the second sends change
// sets through the resolver as a page would, and the rest read stored rows for comparison.
class ExamTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool3Admin)); }

    QVariantList Candidates(const SessionContext& s, int op, const QString& grade, const QString& key = QString(),
                            const QString& school = kFirst)
    {
        // The second and third places are the exam code and the entry year. They stay blank here;
        // where a test fills them with values that do not fit the school or the grade, the call is
        // refused.
        return Std(s, op, {school, QString(), QString(), grade, key, s.FullName, QString()});
    }
    QVariantList Changes(const SessionContext& s, const QString& key, const QString& table, const QString& origin,
                         const QString& grade = QStringLiteral("32"))
    {
        // Op 6 changes a transfer list. The origin decides the direction: 是 adds the numbers in
        // key to the table, 否 takes them off again.
        return Std(s, 6, {kFirst, kFirstCode, QString(), key, table, origin, QString(), grade});
    }
    QVariantList Check(const SessionContext& s, int op, const QString& condition, const QString& grade = QStringLiteral("32"))
    {
        // The condition goes in the last place, as the text the page would build; the server
        // parses it.
        return Std(s, op, {kFirst, kFirstCode, grade, QString(), condition});
    }
    QVariantList Summary(const SessionContext& s, int op, const QStringList& subject = {})
    {
        // The subject list is read as subject, grade, category. value() gives an empty string for
        // places that are not there, so the ops for a whole school can leave the list out.
        return Std(s, op, {kFirst, kFirstCode, subject.value(0), subject.value(1), QString(), subject.value(2), s.FullName, QString()});
    }
    QVariantList Choices(const SessionContext& s, int op, const QString& school, const QString& key = QString(),
                         const QString& extra = QString())
    {
        // The key is a subject code and extra the two digits of an entry year, for example "075"
        // and "23". The ops for the whole county pass an empty school.
        return Std(s, op, {school, QString(), key, extra});
    }
    void SetPeriod(const QDate& start, const QDate& end)
    {
        // The dates are written in the form yyyy/MM/dd, the one the settings procedure accepts,
        // and go straight into the table so that a test can set any period.
        Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'HK_BMKSRQ'"), {start.toString("yyyy/MM/dd")});
        Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'HK_BMJSRQ'"), {end.toString("yyyy/MM/dd")});
    }
    QVariantList CandidateRow(const QString& kh, const QStringList& columns)
    {
        // ID is put in front of the requested columns, so index 0 is the key and the columns start
        // at 1. The names are pasted into the statement and must be plain column names. An unknown
        // number gives an empty list.
        return Db().Rows(QStringLiteral("SELECT ID, %1 FROM HK_KS_JBXX WHERE KH = ?").arg(columns.join(", ")), {kh}).value(0);
    }
    // A change of the candidate's columns (or its deletion) as the page's change set sends it.
    TRowOutcome SaveCandidate(const SessionContext& s, const QString& kh, const QVariantMap& changes, bool remove = false)
    {
        // XXDM comes along although it does not change, because the row's school is what the
        // server checks a change set by. The changed columns follow in the sorted order of the
        // map.
        const QStringList columns = QStringList{"XXDM"} + changes.keys();
        TDeltaPacket delta;
        delta.Fields.append(TFieldDef{"ID", ftLargeint, 0});
        for (const QString& c : columns)
            delta.Fields.append(TFieldDef{c, c.startsWith("KSCS_") ? ftInteger : ftString, 10});
        TDeltaRow row;
        row.ChangeId = 1;
        // The old values are read from the table just before sending, so they match what is
        // stored.
        row.OldValues = CandidateRow(kh, columns);
        if (remove) {
            row.UpdateKind = ukDelete;
        } else {
            // The key and the school are repeated unchanged; only the columns after them take new
            // values.
            row.NewValues.append(row.OldValues.value(0));
            row.NewValues.append(row.OldValues.value(1));
            // Starts at 1 to pass over XXDM. The field position is i + 1 because ID takes field 0:
            // a change of KSCS_030 alone gives the fields ID, XXDM, KSCS_030 and the changed
            // position 2.
            for (int i = 1; i < columns.size(); ++i) {
                row.NewValues.append(changes.value(columns[i]));
                row.ChangedFields.append(i + 1);
            }
        }
        delta.Rows = {row};
        // The packet has one row, so the first outcome is the whole answer.
        return Resolver().Apply(s, QStringLiteral("HK_KS_JBXX"), delta, false).Rows.value(0);
    }
    // A subject row inserted or deleted as the choice page saves it.
    TRowOutcome SaveChoice(const SessionContext& s, const QStringList& row, bool remove = false)
    {
        // Callers give the first six values in this order; the state and the key at the end are
        // filled in below.
        const QStringList fields{"HKXXDM", "NJM", "XKM", "ZXZHLB", "XN", "XQ", "BS", "GUID_ID"};
        TDeltaPacket delta;
        for (const QString& f : fields)
            delta.Fields.append(TFieldDef{f, ftString, 40});
        TDeltaRow r;
        r.ChangeId = 1;
        QVariantList values;
        for (const QString& v : row)
            values.append(v);
        if (remove) {
            r.UpdateKind = ukDelete;
            // A deletion needs the stored BS and GUID_ID in its old values, so the row is looked
            // up by its six known values instead of being built from them.
            values = Db().Rows(QStringLiteral("SELECT %1 FROM hk_xx_xk WHERE HKXXDM = ? AND NJM = ? AND XKM = ? AND ZXZHLB = ? AND XN = ? "
                                              "AND XQ = ?")
                                   .arg(fields.join(", ")),
                               {row[0], row[1], row[2], row[3], row[4], row[5]})
                         .value(0);
            r.OldValues = values;
        } else {
            r.UpdateKind = ukInsert;
            // A new row starts with state "0" and a fresh key, which completes the eight fields.
            values.append("0");
            values.append(NewGuid());
            r.NewValues = values;
        }
        delta.Rows = {r};
        return Resolver().Apply(s, QStringLiteral("hk_xx_xk"), delta, false).Rows.value(0);
    }
    // A stored subject row of the school, its columns as texts (nulls as they are).
    QVariantMap ChoiceRow(const QString& njm, const QString& xkm)
    {
        // The lookup goes by school, grade and subject without year, term or category, and takes
        // the first match, so it suits a subject of which one row is stored.
        const QStringList columns{"GUID_ID", "HKXXDM", "NJM", "XKM", "ZXZHLB", "XN", "XQ", "BS", "SJ_DD", "SJ_XD", "SJ_BY", "DTK_DD", "DTK_XD"};
        const QVariantList r = Db().Rows(QStringLiteral("SELECT %1 FROM hk_xx_xk WHERE HKXXDM = ? AND NJM = ? AND XKM = ?").arg(columns.join(", ")),
                                         {kFirstCode, njm, xkm})
                                   .value(0);
        QVariantMap row;
        // A null column stays a null QVariant. As an empty text it would no longer equal the
        // stored value when the map serves as the old values of a change.
        for (int i = 0; i < columns.size(); ++i)
            row.insert(columns[i], r.value(i).isNull() ? QVariant() : QVariant(r.value(i).toString()));
        return row;
    }
    // A new subject row of the school, as the choice page makes it.
    static Change NewChoice(const QString& njm, const QString& xkm, const QString& term)
    {
        // Subject 999 needs a category, and "1" is taken for it; other subjects carry "*".
        return {ukInsert, {},
                {{"HKXXDM", kFirstCode}, {"NJM", njm}, {"XKM", xkm}, {"ZXZHLB", xkm == "999" ? "1" : "*"}, {"XN", "2024/2025"},
                 {"XQ", term}, {"BS", "0"}, {"GUID_ID", NewGuid()}}};
    }
    QString FirstCandidate(const QString& entryAndCode, const QString& extra = QString())
    {
        // The first argument is the entry year and the exam code, eight digits such as 23470123.
        // The condition on SFKH keeps empty numbers out, and extra is appended to the WHERE clause
        // as it stands.
        return Text(QStringLiteral("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = ? AND SFKH = '否'%1").arg(extra), {entryAndCode});
    }
};

// The client sends whole statements as text. The server recognises a few shapes, answers those
// from its own tables, and refuses the rest.
TEST_F(ExamTest, ExamRoutinesStatementsAreAnsweredByTheirShapeWithinScope)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("pub_open_execsql");
    const auto text = [&](const QString& t) { return Std(admin, 1, {t}); };
    // The statement asks by the school's own code and gets back the exam code, so the two kinds of
    // code are kept apart here.
    const Answer school = Open(admin, proc, text("select XXDM, SFMK, SFZHGZ from dbo.v_HK_XX_XX where XJXXDM='" + kFirst + "'"));
    ASSERT_EQ(school.Count(), 1);
    EXPECT_EQ(school.Value(0, "XXDM").toString(), kFirstCode);
    EXPECT_EQ(school.Value(0, "SFMK").toString(), U("否"));
    // Another school's code or a text that only looks like the shape is refused.
    EXPECT_FALSE(Refusal(admin, proc, text("select XXDM, SFMK, SFZHGZ from dbo.v_HK_XX_XX where XJXXDM='" + kExempt + "'")).isEmpty());
    // The quotes here close the value and add a second comparison, so the text starts like the
    // known shape but is not one.
    EXPECT_FALSE(Refusal(admin, proc, text("select XXDM, SFMK, SFZHGZ from dbo.v_HK_XX_XX where XJXXDM='' or ''=''")).isEmpty());

    const Answer period = Open(admin, proc, text("select * from SYS_CONFIG where CONFIGNAME IN ('HK_BMKSRQ','HK_BMJSRQ')"));
    ASSERT_EQ(period.Count(), 2);
    // The answer uses the column names of the statement; the server's own table calls them
    // CONFIG_KEY and CONFIG_VALUE.
    EXPECT_EQ(period.Fields, (QStringList{"CONFIGNAME", "CONFIGVALUE"}));
    // A setting that is not stored gives one row less, not a row with an empty value.
    Db().Exec("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = 'HK_BKJSRQ'");
    EXPECT_EQ(Open(admin, proc, text("select * from SYS_CONFIG where CONFIGNAME IN ('HK_BKKSRQ','HK_BKJSRQ')")).Count(), 1);
    const Answer term = Open(admin, proc, text("select CONFIGVALUE from SYS_CONFIG where CONFIGNAME='HK_BKXNXQ'"));
    ASSERT_EQ(term.Count(), 1);
    EXPECT_EQ(term.Value(0, "CONFIGVALUE").toString(), U("2024/2025上"));
}

TEST_F(ExamTest, ExamSettingsAreSavedByTheBureauAdministratorInTheirForm)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString proc = QStringLiteral("pub_save_sys_Config");
    // Fixes the end of the period, because the start dates in the cases are judged against it.
    Db().Exec("UPDATE SYS_CONFIG SET CONFIG_VALUE = '2025/03/15' WHERE CONFIG_KEY = 'HK_BMJSRQ'");
    // The order of the cases matters, since accepted values stay stored. A start on 2025/03/15
    // equals the end and passes, one day later does not. That stored start then makes an end of
    // 2025/02/28 too early.
    const struct {
        const char* Key;
        const char* Value;
        bool Accepted;
    } cases[] = {
        {"HK_BMKSRQ", "2025/03/01", true},  {"HK_BMKSRQ", "2025/03/15", true},  {"HK_BMKSRQ", "2025/03/16", false},
        {"HK_BMKSRQ", "2025/3/1", false},   {"HK_BMKSRQ", "2025/02/30", false}, {"HK_BMJSRQ", "2025/02/28", false},
        {"HK_BKXNXQ", "2008/2009下", true}, {"HK_BKXNXQ", "2008/2009", false},  {"HK_BKXNXQ", "2008/2010上", false},
        {"HK_BKKSRQ", "2025-03-01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " " + c.Value);
        // The procedure takes the key and the value as its only two parameters.
        const QVariantList params{QLatin1String(c.Key), U(c.Value)};
        if (c.Accepted) {
            Call(bureau, proc, params);
            EXPECT_EQ(Text("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?", {QLatin1String(c.Key)}), U(c.Value));
        } else {
            EXPECT_FALSE(Refusal(bureau, proc, params).isEmpty());
        }
    }
    // The value itself is acceptable, so it is the school administrator's role that gets the call
    // refused.
    EXPECT_FALSE(Refusal(Admin(), proc, {QStringLiteral("HK_BMKSRQ"), QStringLiteral("2025/03/01")}).isEmpty());
}

TEST_F(ExamTest, CandidatesArePagedByTheLastNumberAHundredAtATime)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("open_hk_ks_jbxx");
    // The sizes lie on and between the page limits: nothing, exactly one page, two and a half
    // pages, and three full pages.
    for (int total : {0, 100, 250, 300}) {
        SCOPED_TRACE(total);
        Db().Exec("DELETE FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123'");
        // The numbers are inserted from the highest down, so an answer in order of insertion would
        // fail the comparison with the sorted list.
        for (int i = 0; i < total; ++i)
            Db().Exec("INSERT INTO HK_KS_JBXX (XH, KH, XXDM, XM) VALUES (?, ?, ?, 'x')",
                      {QStringLiteral("P%1").arg(i), QStringLiteral("23470123%1").arg(total - i, 4, 10, QChar('0')), kFirst});
        // Op 3 gives the whole grade without paging, and the page count below is worked out from
        // it.
        const int rows = Open(admin, proc, Candidates(admin, 3, "32")).Count();
        ASSERT_EQ(rows, total);
        // As the step page asks: row count div 100 + 1 pages, each after the last number.
        QStringList seen;
        // An empty key asks for the first page.
        QString last;
        int calls = 0;
        // 250 rows give 250 / 100 + 1 = 3 pages of 100, 100 and 50. 300 rows give 4, the last of
        // them empty, and 0 rows still give one call.
        for (int page = 0; page < rows / 100 + 1; ++page, ++calls) {
            const Answer a = Open(admin, proc, Candidates(admin, 4, "32", last));
            EXPECT_LE(a.Count(), 100);
            for (int r = 0; r < a.Count(); ++r) {
                seen << a.Value(r, "KH").toString();
                // The page's change sets are checked by the row's school.
                EXPECT_EQ(a.Value(r, "XXDM").toString(), kFirst);
            }
            // An empty page leaves the key alone; taking the last element with nothing seen yet
            // would fail when the grade is empty.
            if (a.Count())
                last = seen.last();
        }
        EXPECT_EQ(calls, total / 100 + 1);
        QStringList sorted = seen;
        sorted.sort();
        // Equal to its sorted copy, of the full size and without repeats: together these show that
        // no number is skipped or repeated where one page ends and the next begins.
        EXPECT_EQ(seen, sorted);
        EXPECT_EQ(seen.size(), total);
        EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), total);
    }
}

// Follows the candidates from the student records: op 2 brings in those who are missing, op 5
// lists the ones that could not be taken, and op 1 brings the existing rows up to date.
TEST_F(ExamTest, ImportTakesTheGeneralClassesAndUpdateMarksStudentsWhoLeft)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("open_hk_ks_jbxx");
    // The expected number comes straight from the roll: students in state 01 whose class of the
    // current term is of type 01.
    const int general = Count("SELECT COUNT(*) FROM XS_JBXX s JOIN XX_BJ c ON c.XXDM = s.XXDM AND c.BJBH = s.BJBH AND c.XN = '2024/2025' "
                              "AND c.XQ = ? WHERE s.XXDM = ? AND s.NJM = '31' AND c.BJLXM = '01' AND s.XSZT = '01'",
                              {U(demo::kTerm), kFirst});
    // The year has to start empty, or the counts after the import would include older rows.
    ASSERT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '24470123'"), 0);
    Exec(admin, proc, Candidates(admin, 2, "31"));
    // The two students whose auxiliary number the roll mistyped are left to op 5.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '24470123'"), general - 2);
    // The candidate number is the student's auxiliary number from the roll, so a joined pair that
    // differs would be an error.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX k JOIN XS_JBXX s ON s.XH = k.XH WHERE k.KH <> s.XJFH"), 0);
    EXPECT_EQ(Open(admin, proc, Candidates(admin, 5, "31")).Count(), 2);
    Exec(admin, proc, Candidates(admin, 2, "31")); // nothing twice
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '24470123'"), general - 2);

    const QString kh = FirstCandidate("24470123");
    // Any state other than 01 would no longer have been imported; here the student changes after
    // the import.
    Db().Exec("UPDATE XS_JBXX SET XSZT = '03' WHERE XJFH = ?", {kh});
    // The number of a student who left is not deleted but marked as empty, so it keeps its place
    // in the sequence.
    Exec(admin, proc, Candidates(admin, 1, "31"));
    EXPECT_EQ(Text("SELECT SFKH FROM HK_KS_JBXX WHERE KH = ?", {kh}), U("是"));
    // The import alone has to leave at least general - 2 entries, one for each candidate it added.
    EXPECT_GT(Count("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'HK_KS_JBXX'"), general - 3);
    // An entry year that does not go with the grade is refused.
    EXPECT_FALSE(Refusal(admin, proc, Std(admin, 3, {kFirst, QString(), "22", "31", QString(), QString(), QString()})).isEmpty());
}

// Deleting a candidate needs two things at once: the number is empty, and it was transferred in or
// out. Each condition is also tried by itself.
TEST_F(ExamTest, OnlyEmptyNumbersWithATransferFlagAreDeleted)
{
    const SessionContext admin = Admin();
    const struct {
        const char* Sfkh;
        const char* Sfzr;
        const char* Sfzc;
        bool Deleted;
    } cases[] = {{"否", "否", "否", false}, {"是", "否", "否", false}, {"否", "是", "否", false},
                 {"否", "否", "是", false}, {"是", "是", "否", true},  {"是", "否", "是", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Sfkh) + c.Sfzr + c.Sfzc);
        // FirstCandidate takes only numbers still marked 否, so a number an earlier case turned
        // into an empty one is passed over and the next case gets a fresh row.
        const QString kh = FirstCandidate("23470123");
        Db().Exec("UPDATE HK_KS_JBXX SET SFKH = ?, SFZR = ?, SFZC = ? WHERE KH = ?", {U(c.Sfkh), U(c.Sfzr), U(c.Sfzc), kh});
        // No columns are changed, so the packet carries just the key and the school.
        const TRowOutcome out = SaveCandidate(admin, kh, {}, true);
        EXPECT_EQ(out.Applied, c.Deleted);
        if (!c.Deleted) {
            // The message is fixed, without a name or number, so it can be compared as a whole.
            EXPECT_EQ(out.Message, U("只能删除空号且有转入或转出标志的考生信息"));
        }
    }
}

// Sends one change after another for the same candidate and checks both the allowed steps of the
// states and the link between 自选综合 and its category.
TEST_F(ExamTest, RegistrationStatesMoveOnlyBetweenNotRegisteredAndRegistered)
{
    const SessionContext admin = Admin();
    const QString kh = FirstCandidate("22470123");
    // The refusal begins with the candidate's name, so the name is read first to check the
    // complete message at the end.
    const QString name = Text("SELECT XM FROM HK_KS_JBXX WHERE KH = ?", {kh});
    // Sets a known start: 030 and 999 not registered, and 050 at 1, which stands for an exam
    // already sat and must not go back to 3.
    Db().Exec("UPDATE HK_KS_JBXX SET KSCS_030 = 0, KSCS_050 = 1, KSCS_999 = 0, ZXZHLB = '' WHERE KH = ?", {kh});
    // The cases build on each other. Category "2" alone is accepted because the case before
    // registered 999. Setting 999 to 0 alone is refused because a category would remain, and the
    // next case clears both.
    const struct {
        QVariantMap Changes;
        const char* Refused; // nullptr: saved
    } cases[] = {
        {{{"KSCS_030", 3}}, nullptr},
        {{{"KSCS_030", 0}}, nullptr},
        {{{"KSCS_050", 3}}, "同学的历史科目已参加过会考,不能再次报名！"},
        {{{"KSCS_030", 2}}, "报名状态只能为0或3"},
        {{{"KSCS_999", 3}, {"ZXZHLB", "1"}}, nullptr},
        {{{"ZXZHLB", "2"}}, nullptr},
        {{{"ZXZHLB", "3"}}, "自选综合类别不正确"},
        {{{"KSCS_999", 0}}, "自选综合类别不正确"},
        {{{"KSCS_999", 0}, {"ZXZHLB", ""}}, nullptr},
        {{{"XM", "改名"}}, "不能在此修改"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Changes.keys().join(' ').toStdString());
        const TRowOutcome out = SaveCandidate(admin, kh, c.Changes);
        // An outcome must be applied exactly when the case names no refusal.
        EXPECT_EQ(out.Applied, c.Refused == nullptr) << out.Message.toStdString();
        if (c.Refused) {
            EXPECT_TRUE(out.Message.contains(U(c.Refused))) << out.Message.toStdString();
        }
    }
    EXPECT_EQ(SaveCandidate(admin, kh, {{"KSCS_050", 3}}).Message, name + U("同学的历史科目已参加过会考,不能再次报名！"));
    // State and category joined give "0" only if the category is an empty text; a null would make
    // the whole expression null.
    EXPECT_EQ(Text("SELECT KSCS_999 || ZXZHLB FROM HK_KS_JBXX WHERE KH = ?", {kh}), "0");
}

// A registration is stored as it was checked, and a subject goes only to a candidate whose grade
// (or a lower one, for a special candidate) the school chose it for where the term offers it.
TEST_F(ExamTest, ARegistrationIsStoredAsCheckedAndHeldToTheCandidatesGrade)
{
    const SessionContext admin = Admin();
    const QString senior = FirstCandidate("22470123"), junior = FirstCandidate("23470123");
    // Clears the states the cases use, so that each registration is a real change from 0 to 3 for
    // both candidates.
    Db().Exec("UPDATE HK_KS_JBXX SET KSCS_999 = 0, ZXZHLB = '', KSCS_041 = 0, KSCS_075 = 0 WHERE KH IN (?, ?)", {senior, junior});
    const struct {
        const char* What;
        // A reference to one of the two numbers above, which live until the end of the test.
        const QString& Kh;
        QVariantMap Changes;
        const char* Refused; // nullptr: saved
    } cases[] = {
        {"高二 for 自选综合, a subject of 高三", junior, {{"KSCS_999", 3}, {"ZXZHLB", "1"}}, "同学是高二的考生，本学期不能报考自选综合！"},
        {"a subject the term does not offer", senior, {{"KSCS_075", 3}}, "同学是高三的考生，本学期不能报考生物！"},
        {"高三 for a subject of 高二 (a special candidate)", senior, {{"KSCS_041", 3}}, nullptr},
        {"a category sent with a blank", senior, {{"KSCS_999", 3}, {"ZXZHLB", " 1"}}, nullptr},
    };
    for (const auto& c : cases) {
        const TRowOutcome out = SaveCandidate(admin, c.Kh, c.Changes);
        EXPECT_EQ(out.Applied, c.Refused == nullptr) << c.What << ": " << out.Message.toStdString();
        if (c.Refused) {
            // Only the end is compared, because the message starts with the candidate's name.
            EXPECT_TRUE(out.Message.endsWith(U(c.Refused))) << c.What << ": " << out.Message.toStdString();
        }
    }
    // The value was sent as " 1". The stored one has no blank, so what was checked and what is
    // stored are the same.
    EXPECT_EQ(Text("SELECT ZXZHLB FROM HK_KS_JBXX WHERE KH = ?", {senior}), "1");
    // The refused registration of the younger candidate must not have left the state behind.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KH = ? AND KSCS_999 = 3", {junior}), 0);
}

// The page sends its filter as text. Each accepted text is compared with a count made by a plain
// query, and texts outside the small grammar are refused.
TEST_F(ExamTest, CandidateFiltersAreParsedOverTheNumberAndStatesOnly)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("open_hk_bmxxhd");
    const int grade32 = Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123'");
    const int specials = Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123' AND KSCS_041 = 3");
    // A null state counts as 0, just as isnull(...,0) does in the page's texts.
    const int notYet33 = Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123' AND (COALESCE(KSCS_041, 0) = 0 "
                               "OR COALESCE(KSCS_073, 0) = 0)");
    // The number of special candidates must not be zero, or the filter with "or" would give the
    // same result as the one for the year alone.
    ASSERT_EQ(specials, 4);
    // The texts the step page builds: normal and special view, no, one and two subjects.
    const struct {
        // The filter with two subjects expects the same rows as the one with a single subject,
        // since 073 adds no candidate of the older year. The empty text filters nothing and gives
        // all candidates of the school.
        const char* Condition;
        int Rows;
    } cases[] = {
        {"", Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123'")},
        {"(left(kh,2)='23' or ( (isnull(kscs_041,0)=3)))", grade32 + specials},
        {"(left(kh,2)='23' or ( (isnull(kscs_041,0)=3)or (isnull(kscs_073,0)=3)))", grade32 + specials},
        {" left(kh,2)<'23'", Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123'")},
        {"( (isnull(kscs_041,0)=0)or (isnull(kscs_073,0)=0))and  left(kh,2)<'23'", notYet33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Condition);
        // Ops 2 and 4 take the same condition and must agree on the number of rows.
        EXPECT_EQ(Open(admin, proc, Check(admin, 2, U(c.Condition))).Count(), c.Rows);
        EXPECT_EQ(Open(admin, proc, Check(admin, 4, U(c.Condition))).Count(), c.Rows);
    }
    // The stored rows go back as change sets, which are checked by the row's school.
    EXPECT_EQ(Open(admin, proc, Check(admin, 2, QString())).Value(0, "XXDM").toString(), kFirst);
    // Each of these leaves the grammar at another point: a subquery, a column that is not allowed,
    // an addition after a valid part, a comparison of constants, and a second statement.
    for (const char* forged : {"KH IN (SELECT KH FROM HK_KS_JBXX)", "XM = 'a'", "left(kh,2)='23' OR 1=1", "1=1",
                               "kh = '1'; DELETE FROM HK_KS_JBXX"}) {
        SCOPED_TRACE(forged);
        // Only the beginning is compared, so the message may go on after it.
        EXPECT_TRUE(Refusal(admin, proc, Check(admin, 2, U(forged))).startsWith(U("查询条件不正确")));
    }
}

// The numbers arrive as one text of quoted items. The test goes from malformed lists and wrong
// tables over the condition on the kind of number to adding and removing.
TEST_F(ExamTest, TransferListsTakeBoundNumbersOfTheOwnExamSchool)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("open_hk_kjbg");
    const QString kh = FirstCandidate("23470123");
    // A valid number of another school: well formed, but outside the exam school of the caller.
    const QString other = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470124'");
    // The first key is one digit short, the second has a quote in place of the seventh digit and
    // so keeps its length of twelve, and the third carries text behind the closing quote.
    const struct {
        QString Key;
        QString Table;
    } refused[] = {
        {"'" + kh.left(11) + "'", "HK_KS_ZCXX"},
        {"'" + kh.left(6) + "'" + kh.mid(7) + "'", "HK_KS_ZCXX"},
        {"'" + kh + "' OR '1'='1'", "HK_KS_ZCXX"},
        {"'" + other + "'", "HK_KS_ZCXX"},
        {"'" + kh + "'", "XS_JBXX"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Key.toStdString() + " " + c.Table.toStdString());
        EXPECT_FALSE(Refusal(admin, proc, Changes(admin, c.Key, c.Table, U("是"))).isEmpty());
    }
    // A refused call must not have written part of its list.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_ZCXX WHERE KH = ?", {kh}), 0);
    // As the pick dialog offers them: empty numbers go out, sitting candidates come in.
    const QString empty = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND SFKH = ?", {U("是")});
    ASSERT_FALSE(empty.isEmpty());
    // The first candidate still sits the exam, so the number cannot go out; the message names the
    // number.
    EXPECT_EQ(Refusal(admin, proc, Changes(admin, "'" + kh + "'", "HK_KS_ZCXX", U("是"))), U("考号为%1的考生不是空号，不能列入本次转出信息").arg(kh));
    EXPECT_EQ(Refusal(admin, proc, Changes(admin, "'" + empty + "'", "HK_KS_ZRXX", U("是"))), U("考号为%1的考生是空号，不能列入本次转入信息").arg(empty));
    Exec(admin, proc, Changes(admin, "'" + empty + "'", "HK_KS_ZCXX", U("是")));
    // Adding to the list also sets the flag on the candidate, in the same call.
    EXPECT_EQ(Text("SELECT SFZC FROM HK_KS_JBXX WHERE KH = ?", {empty}), U("是"));

    // The next number of the same school and year, for a list of two.
    const QString second = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND KH > ?", {kh});
    // Several numbers are quoted one by one and separated by commas. The table name is accepted in
    // lower case as well.
    Exec(admin, proc, Changes(admin, "'" + kh + "','" + second + "'", "hk_ks_zrxx", U("是")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_ZRXX WHERE KH IN (?, ?) AND NJM = '32'", {kh, second}), 2);
    EXPECT_EQ(Text("SELECT SFZR FROM HK_KS_JBXX WHERE KH = ?", {kh}), U("是"));
    // Op 3 with 否 lists the transfers in, which is why the next line counts HK_KS_ZRXX.
    const int listed = Open(admin, proc, Std(admin, 3, {kFirst, kFirstCode, QString(), QString(), QString(), U("否"), QString(), "32"})).Count();
    EXPECT_EQ(listed, Count("SELECT COUNT(*) FROM HK_KS_ZRXX WHERE SUBSTR(KH, 1, 8) = '23470123'"));
    // Taking a number off the list works without quotes too. The row goes and the flag on the
    // candidate returns to 否.
    Exec(admin, proc, Changes(admin, kh, "HK_KS_ZRXX", U("否")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_ZRXX WHERE KH = ?", {kh}), 0);
    EXPECT_EQ(Text("SELECT SFZR FROM HK_KS_JBXX WHERE KH = ?", {kh}), U("否"));
}

// A transfer the school adds from the pick dialog takes from the candidate's status change why,
// how and when he left or came, and for one who came his former school and number, so that the
// lists, the report and the former-number check read them; without a change they stay empty. The
// kinds are the county's own codes: here 省内转入 is "3".
TEST_F(ExamTest, AnAddedTransferTakesItsStatusChange)
{
    OnBothEngines([&](Store& engine, ProcedureRegistry& calls) {
        // The lambdas below work on these two, so reads and calls stay on the engine of the
        // current run.
        Store* db = &engine;
        ProcedureRegistry* registry = &calls;
        const SessionContext admin = DemoSession(*db, QLatin1String(demo::kSchool3Admin));
        const auto text = [&](const QString& sql, const QVariantList& binds) { return db->Scalar(sql, binds).toString(); };
        const auto day = [&](const QString& table, const QString& kh) {
            // The engines store dates differently, so FromDb converts the value before it is
            // compared. A null gives a null QDate.
            return db->FromDb(ColumnType::Date, db->Scalar(QStringLiteral("SELECT ydrq FROM %1 WHERE KH = ?").arg(table), {kh})).toDate();
        };
        // A change that took effect, with its registration where it has one.
        // The registration keeps the sending school's name as its registration writes it.
        const auto changed = [&](const QString& xh, const char* ydm, const char* reason, const QDate& on, const QString& from, const QString& xjfh,
                                 const QString& fromName = QString()) {
            // The status change and its registration are tied together by this one key.
            const QString guid = NewGuid();
            db->Exec(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, NJM, YDM, YY, LRRQ, GUID_ID) VALUES (?, '2024/2025', ?, '32', ?, ?, ?, ?)"),
                     {xh, U("上"), QLatin1String(ydm), U(reason), db->ToDb(ColumnType::Date, on), guid});
            // Without a sending school there is no registration row. With one, its date is three
            // days before the change, so the result shows which of the two dates was taken.
            if (!from.isEmpty())
                db->Exec(QStringLiteral("INSERT INTO XS_YD_ZX_TMP (XH, YDM, ZXLXM, YXXDM, XXXDM, XJFH, YDRQ, SPLXM, XN, XQ, GUID_ID, LRXXMC) "
                                        "VALUES (?, ?, '43', ?, ?, ?, ?, '33333333', '2024/2025', ?, ?, ?)"),
                         {xh, QLatin1String(ydm), from, kFirst, xjfh, db->ToDb(ColumnType::Date, on.addDays(-3)), U("上"), guid,
                          fromName.isEmpty() ? QVariant() : QVariant(fromName)});
        };
        // Empty numbers not yet marked as transferred out, in number order; the first gets a move
        // within the province, the second a departure abroad.
        const QList<QVariantList> empty = db->Rows(QStringLiteral("SELECT KH, XH FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND SFKH = ? "
                                                                  "AND COALESCE(SFZC, '') <> ? ORDER BY KH"),
                                                   {U("是"), U("是")});
        // Three candidates who sit the exam and are not yet marked as transferred in: one from a
        // known school, one from an unknown school, and one without any change.
        const QList<QVariantList> sitting = db->Rows(QStringLiteral("SELECT KH, XH FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND "
                                                                    "COALESCE(SFKH, '') <> ? AND COALESCE(SFZR, '') <> ? ORDER BY KH LIMIT 3"),
                                                     {U("是"), U("是")});
        ASSERT_GE(empty.size(), 2);
        ASSERT_EQ(sitting.size(), 3);
        // The third must have no status change at all, so whatever the demo data holds for the
        // student is removed.
        db->Exec(QStringLiteral("DELETE FROM XS_YD WHERE XH = ?"), {sitting[2][1]});
        const QString exemptName = text(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {kExempt});
        // Gives the kind another code, so the expected 3 can only come from looking it up by its
        // name.
        db->Exec(QStringLiteral("UPDATE MB_HKZRLX SET HKZRLXM = '3' WHERE HKZRLXSM = ?"), {U("省内转入")});
        changed(empty[0][1].toString(), "22", "", QDate(2024, 10, 20), kFirst, QString());
        changed(empty[1][1].toString(), "51", "出国(境)", QDate(2024, 11, 2), QString(), QString());
        changed(sitting[0][1].toString(), "04", "", QDate(2024, 9, 9), kExempt, QStringLiteral("234701240077"));
        // One from a school of another county of the province, which this county's schools lack.
        const QString otherCounty = U("邻县第二中学");
        // Makes sure the code is unknown here, so the school's name can only come from the
        // registration.
        ASSERT_TRUE(db->Scalar(QStringLiteral("SELECT 1 FROM XX_XX WHERE XXDM = '305002'")).isNull());
        changed(sitting[1][1].toString(), "04", "", QDate(2024, 9, 10), QStringLiteral("305002"), QString(), otherCounty);
        // Op 5 offers the candidates of the pick dialog, and the name shown there must already be
        // the one that is stored later.
        const Answer offered = Decode(registry->Call(*db, admin, QStringLiteral("open_hk_kjbg"),
                                                     Std(admin, 5, {kFirst, kFirstCode, QString(), QString(), QString(), QString(), QString(), "32"}))
                                          .Data);
        QString offeredName;
        for (int i = 0; i < offered.Count(); ++i)
            if (offered.Value(i, QStringLiteral("KH")).toString() == sitting[1][0].toString())
                offeredName = offered.Value(i, QStringLiteral("YXXMC")).toString();
        EXPECT_EQ(offeredName, otherCounty);
        // Builds the key the way the dialog does, each number in quotes and joined by commas, from
        // the first count rows.
        const auto add = [&](const QList<QVariantList>& rows, int count, const char* table) {
            QStringList keys;
            for (int i = 0; i < count; ++i)
                keys << "'" + rows[i][0].toString() + "'";
            registry->Call(*db, admin, QStringLiteral("open_hk_kjbg"), Changes(admin, keys.join(','), QLatin1String(table), U("是")));
        };
        add(empty, 2, "HK_KS_ZCXX");
        add(sitting, 3, "HK_KS_ZRXX");

        // Reason and kind in one text; an empty half stays visible as nothing beside the slash.
        const QString out = QStringLiteral("SELECT COALESCE(HKZCYYM, '') || '/' || COALESCE(HKZCLXM, '') FROM HK_KS_ZCXX WHERE KH = ?");
        EXPECT_EQ(text(out, {empty[0][0]}), QStringLiteral("01/1"));
        // The change is dated 20 October and its registration three days earlier, so the 17th
        // shows that the registration's date wins.
        EXPECT_EQ(day(QStringLiteral("HK_KS_ZCXX"), empty[0][0].toString()), QDate(2024, 10, 17));
        // Going abroad gives reason 03 and leaves the kind empty.
        EXPECT_EQ(text(out, {empty[1][0]}), QStringLiteral("03/"));
        // There is no registration here, so the date of the change itself is taken.
        EXPECT_EQ(day(QStringLiteral("HK_KS_ZCXX"), empty[1][0].toString()), QDate(2024, 11, 2));
        const QString in = QStringLiteral("SELECT COALESCE(HKZRYYM, '') || '/' || COALESCE(HKZRLXM, '') || '/' || COALESCE(YXXMC, '') || '/' || "
                                          "COALESCE(YKH, '') FROM HK_KS_ZRXX WHERE KH = ?");
        EXPECT_EQ(text(in, {sitting[0][0]}), QStringLiteral("01/3/%1/234701240077").arg(exemptName));
        EXPECT_EQ(day(QStringLiteral("HK_KS_ZRXX"), sitting[0][0].toString()), QDate(2024, 9, 6));
        // The former number was not registered and stays empty, which is what holds back the
        // report below.
        EXPECT_EQ(text(in, {sitting[1][0]}), QStringLiteral("01/3/%1/").arg(otherCounty));
        // Without a status change all four columns stay empty, yet the row is added.
        EXPECT_EQ(text(in, {sitting[2][0]}), QStringLiteral("///"));
        EXPECT_TRUE(day(QStringLiteral("HK_KS_ZRXX"), sitting[2][0].toString()).isNull());
        // The one who came from inside the province without his former number holds the report.
        const Answer missing = Decode(registry->Call(*db, admin, QStringLiteral("open_hk_bmxx_tj"), Summary(admin, 9)).Data);
        QStringList numbers;
        for (int i = 0; i < missing.Count(); ++i)
            numbers << missing.Value(i, QStringLiteral("KH")).toString();
        EXPECT_TRUE(numbers.contains(sitting[1][0].toString())) << numbers.join(' ').toStdString();
        // The first one brought a former number along and so must not appear in the list.
        EXPECT_FALSE(numbers.contains(sitting[0][0].toString()));
        // Stays empty if the call does not throw, and the comparison below then fails.
        QString refusal;
        try {
            registry->Call(*db, admin, QStringLiteral("open_hk_bmxx_tj"), Summary(admin, 5));
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, U("入表中有部分省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写"));
    });
}

TEST_F(ExamTest, EveryWriteIsRefusedOneDayOutsideThePeriod)
{
    const SessionContext admin = Admin();
    const QDate today = QDate::currentDate();
    const QString kh = FirstCandidate("23470123");
    // Starts from 0 so that the registration to 3 at the end is a real change.
    Db().Exec("UPDATE HK_KS_JBXX SET KSCS_074 = 0 WHERE KH = ?", {kh});
    // One period starts tomorrow and the other ended yesterday, so today misses each by a single
    // day.
    for (const auto& [start, end] : {std::pair{today.addDays(1), today.addDays(30)}, std::pair{today.addDays(-30), today.addDays(-1)}}) {
        SCOPED_TRACE(start.toString().toStdString());
        SetPeriod(start, end);
        EXPECT_EQ(Refusal(admin, "open_hk_ks_jbxx", Candidates(admin, 1, "32")), kOutside);
        EXPECT_EQ(Refusal(admin, "open_hk_ks_jbxx", Candidates(admin, 2, "32")), kOutside);
        EXPECT_EQ(Refusal(admin, "open_hk_kjbg", Changes(admin, "'" + kh + "'", "HK_KS_ZCXX", U("是"))), kOutside);
        EXPECT_EQ(Refusal(admin, "open_hk_xx_xk", Choices(admin, 3, kFirst, "075", "23")), kOutside);
        // Change sets are held to the same period as the procedures, and both must give the same
        // text.
        EXPECT_EQ(SaveCandidate(admin, kh, {{"KSCS_074", 3}}).Message, kOutside);
        EXPECT_EQ(SaveChoice(admin, {kFirstCode, "32", "075", "*", "2024/2025", U("上")}).Message, kOutside);
        // Reading goes on.
        EXPECT_GT(Open(admin, "open_hk_ks_jbxx", Candidates(admin, 3, "32")).Count(), 0);
    }
    // A period of one day has today as both start and end, so neither limit may be exclusive.
    SetPeriod(today, today); // both ends inside
    EXPECT_TRUE(SaveCandidate(admin, kh, {{"KSCS_074", 3}}).Applied);
}

// Covers how rows of chosen subjects and registrations depend on each other: counts follow the
// registrations, a deleted choice clears them, and op 3 needs a saved choice.
TEST_F(ExamTest, ChoicesKeepOneRowPerCategoryAndDeletingOneTakesBackItsRegistrations)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("open_hk_xx_xk");
    const QString year = QStringLiteral("2024/2025");
    // Clears the demo rows of 999 so that both inserts below are new.
    Db().Exec("DELETE FROM hk_xx_xk WHERE HKXXDM = ? AND XKM = '999'", {kFirstCode});
    EXPECT_TRUE(SaveChoice(admin, {kFirstCode, "33", "999", "1", year, U("上")}).Applied);
    EXPECT_TRUE(SaveChoice(admin, {kFirstCode, "33", "999", "2", year, U("上")}).Applied);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM hk_xx_xk WHERE HKXXDM = ? AND XKM = '999'", {kFirstCode}), 2);
    // Categories other than "1"/"2" for 自选综合 and "*" for the others, another school's rows.
    EXPECT_FALSE(SaveChoice(admin, {kFirstCode, "33", "999", "*", year, U("上")}).Applied);
    EXPECT_FALSE(SaveChoice(admin, {kFirstCode, "32", "075", "1", year, U("上")}).Applied);
    EXPECT_FALSE(SaveChoice(admin, {"470124", "32", "075", "*", year, U("上")}).Applied);

    // Op 11 gives the number of registered candidates per chosen subject.
    const Answer counts = Open(admin, proc, Choices(admin, 11, kFirst));
    QHash<QString, int> byKey;
    // The two categories of 999 come back under the codes 997 and 998, while other subjects keep
    // their own code.
    for (int r = 0; r < counts.Count(); ++r)
        byKey[counts.Value(r, "XKM").toString()] = counts.Value(r, "KSRS").toInt();
    const int first = Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_999 = 3 AND ZXZHLB = '1'", {kFirstCode});
    EXPECT_EQ(byKey.value("997"), first);
    // There must be candidates in the second category, or the check after the deletion would
    // compare zero with zero.
    EXPECT_GT(byKey.value("998"), 0);
    EXPECT_EQ(byKey.value("041"), Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_041 = 3", {kFirstCode}));

    // Deletes the choice for category "1" alone; the registrations of category "2" are counted
    // afterwards to show that they stayed.
    ASSERT_TRUE(SaveChoice(admin, {kFirstCode, "33", "999", "1", year, U("上")}, true).Applied);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_999 = 3 AND ZXZHLB = '1'", {kFirstCode}), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_999 = 3 AND ZXZHLB = '2'", {kFirstCode}),
              byKey.value("998"));

    // Op 3 takes only a subject the school's saved choices of the term hold for the grade (which
    // keep the choice rules); then it registers the grade's candidates still at 0 in the subject,
    // no one who sat it.
    Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'DQXQ'"), {U("下")});
    // With the term now 下, a stored row for 075 would let the call through, so the rows of that
    // subject are removed first.
    Db().Exec("DELETE FROM hk_xx_xk WHERE HKXXDM = ? AND NJM = '32' AND XKM = '075'", {kFirstCode});
    EXPECT_EQ(Refusal(admin, proc, Choices(admin, 3, kFirst, "075", "23")), U("本校本学期没有选报高二的生物，不能报名"));
    EXPECT_EQ(Refusal(admin, proc, Choices(admin, 3, kFirst, "041", "23")), U("本校本学期没有选报高二的英语，不能报名"));
    // Inserted directly, so the choice rules do not run and only the condition of op 3 is tested.
    Db().Exec("INSERT INTO hk_xx_xk (HKXXDM, NJM, XKM, ZXZHLB, XN, XQ, BS, GUID_ID) VALUES (?, '32', '075', '*', ?, ?, '0', ?)",
              {kFirstCode, year, U("下"), NewGuid()});
    // One candidate gets state 1 and must keep it, which is the one subtracted from the expected
    // number below.
    Db().Exec("UPDATE HK_KS_JBXX SET KSCS_075 = 1 WHERE KH = ?", {FirstCandidate("23470123")});
    Exec(admin, proc, Choices(admin, 3, kFirst, "075", "23"));
    // Empty numbers are left out as well: with 40 numbers marked 否, 39 must end up at 3.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND KSCS_075 = 3"),
              Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND SFKH = '否'") - 1);
    // The subject becomes part of a column name, so anything but a known code has to be refused.
    EXPECT_FALSE(Refusal(admin, proc, Choices(admin, 3, kFirst, "075 = 3, XM", "23")).isEmpty());
}

// Op 21 sums the orders of all schools, while op 22 lists the subjects of the bureau's own orders.
TEST_F(ExamTest, CountyOrdersAddTheSchoolsTotals)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString proc = QStringLiteral("open_hk_xx_xk");
    const Answer totals = Open(bureau, proc, Choices(bureau, 21, QString()));
    QHash<QString, int> papers;
    // The rows are keyed by grade and subject in one code, such as 32041.
    for (int r = 0; r < totals.Count(); ++r)
        papers[totals.Value(r, "XKM").toString()] = totals.Value(r, "SJXX").toInt();
    // The columns count packs and the answer counts sheets, at 30, 15 and 5 a pack. Two, one and
    // one packs give 60 + 15 + 5 = 80.
    EXPECT_EQ(papers.value("32041"), Count("SELECT 30 * SJ_DD + 15 * SJ_XD + 5 * SJ_BY FROM hk_xx_xk WHERE HKXXDM = ? AND XKM = '041'",
                                           {kFirstCode}));
    EXPECT_TRUE(papers.contains("33997"));
    EXPECT_TRUE(papers.contains("33998"));
    const Answer own = Open(bureau, proc, Choices(bureau, 22, QString()));
    // Grade, subject and category together make one line, however many schools ordered it. A null
    // flag counts the same as one that is not 是.
    EXPECT_EQ(own.Count(), Count("SELECT COUNT(DISTINCT NJM || XKM || ZXZHLB) FROM hk_xx_xk WHERE SFJYJ IS NULL OR SFJYJ <> '是'"));
    // The county's ops name no school and are the bureau's.
    EXPECT_FALSE(Refusal(bureau, proc, Choices(bureau, 21, kFirst)).isEmpty());
    // The school's administrator is refused even with the parameters that the bureau uses.
    EXPECT_FALSE(Refusal(Admin(), proc, Choices(Admin(), 21, QString())).isEmpty());
}

// The steps run in the order the page needs: compute the summary of each subject, report it, then
// withdraw it. The last two are blocked while a transfer within the province lacks a former
// number.
TEST_F(ExamTest, ReportAndWithdrawalWaitForTheFormerNumbersOfTransfersIn)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("open_hk_bmxx_tj");
    // Op 3 computes one subject at a time, so it is called for each chosen row. The query gives
    // the grade first and Summary wants the subject first, hence r[1] before r[0].
    for (const QVariantList& r : Db().Rows("SELECT NJM, XKM, ZXZHLB FROM hk_xx_xk WHERE HKXXDM = ?", {kFirstCode}))
        Exec(admin, proc, Summary(admin, 3, {r[1].toString(), r[0].toString(), r[2].toString()}));
    const Answer summary = Open(admin, proc, Summary(admin, 2));
    ASSERT_EQ(summary.Count(), 7);
    EXPECT_EQ(Count("SELECT KHS FROM HK_XX_BMJK WHERE HKXXDM = ? AND XKM = '041'", {kFirstCode}), 6);
    // Four special candidates of twelve digits each, joined by three commas, make 51 characters.
    EXPECT_EQ(Count("SELECT LENGTH(TSKSLB) FROM HK_XX_BMJK WHERE HKXXDM = ? AND XKM = '041'", {kFirstCode}), 4 * 12 + 3);

    const QString moved = Text("SELECT MIN(KH) FROM HK_KS_ZRXX WHERE SUBSTR(KH, 3, 6) = ?", {kFirstCode});
    // Turns one transfer into the blocked kind: from within the province and with an empty former
    // number.
    Db().Exec("UPDATE HK_KS_ZRXX SET YKH = '', HKZRLXM = '1' WHERE KH = ?", {moved});
    // Op 9 lists the transfers that hold the report, here just the one.
    EXPECT_EQ(Open(admin, proc, Summary(admin, 9)).Count(), 1);
    const QString blocked = U("入表中有部分省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写");
    EXPECT_EQ(Refusal(admin, proc, Summary(admin, 5)), blocked);
    Db().Exec("UPDATE HK_KS_ZRXX SET YKH = '234701330001' WHERE KH = ?", {moved});
    Exec(admin, proc, Summary(admin, 5));
    // Reporting sets state 1 and the caller's name on all seven rows, not only on the subject of
    // the transfer.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_XX_BMJK WHERE HKXXDM = ? AND BS = '1' AND SBR = ?", {kFirstCode, admin.FullName}), 7);
    // A reported summary is not computed again; withdrawing is guarded the same way.
    EXPECT_FALSE(Refusal(admin, proc, Summary(admin, 4)).isEmpty());
    // Uses a null this time; it must block just like the empty text did before.
    Db().Exec("UPDATE HK_KS_ZRXX SET YKH = NULL WHERE KH = ?", {moved});
    EXPECT_EQ(Refusal(admin, proc, Summary(admin, 6)), blocked);
    Db().Exec("UPDATE HK_KS_ZRXX SET YKH = '234701330001' WHERE KH = ?", {moved});
    Exec(admin, proc, Summary(admin, 6));
    // Withdrawing takes the state back on every row of the school.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_XX_BMJK WHERE HKXXDM = ? AND BS = '1'", {kFirstCode}), 0);
}

// Reported: no change of the school's registration goes in, by change set or procedure, until the
// report is withdrawn.
TEST_F(ExamTest, NothingOfARegistrationChangesWhileItStandsReported)
{
    const SessionContext admin = Admin();
    const QString tj = QStringLiteral("open_hk_bmxx_tj");
    // The summaries have to exist before op 5 can report them.
    for (const QVariantList& r : Db().Rows("SELECT NJM, XKM, ZXZHLB FROM hk_xx_xk WHERE HKXXDM = ?", {kFirstCode}))
        Exec(admin, tj, Summary(admin, 3, {r[1].toString(), r[0].toString(), r[2].toString()}));
    Exec(admin, tj, Summary(admin, 5));
    const QString kh = FirstCandidate("22470123");
    // The registration tried below then changes a value, and the state can be checked as still 0
    // afterwards.
    Db().Exec("UPDATE HK_KS_JBXX SET KSCS_030 = 0 WHERE KH = ?", {kh});
    // Kept as the old values for both the deletion and the changed order. No case may succeed, so
    // the map stays valid for all of them.
    const QVariantMap english = ChoiceRow("32", "041");
    ASSERT_FALSE(english.value("GUID_ID").toString().isEmpty());
    const struct {
        const char* What;
        // A function rather than a text, so the attempt runs inside the loop and a failure is
        // reported under the name of its case.
        std::function<QString()> Refusal;
    } cases[] = {
        {"a candidate registered", [&] { return SaveCandidate(admin, kh, {{"KSCS_030", 3}}).Message; }},
        {"a chosen subject deleted", [&] { return Save(admin, "hk_xx_xk", {{ukDelete, english, {}}}); }},
        {"a paper order changed", [&] { return ModifyRow(admin, "hk_xx_xk", english, {{"SJ_DD", "40"}}).Message; }},
        {"the grade updated from the records", [&] { return Refusal(admin, "open_hk_ks_jbxx", Candidates(admin, 1, "32")); }},
        {"the grade's students imported", [&] { return Refusal(admin, "open_hk_ks_jbxx", Candidates(admin, 2, "32")); }},
        {"a subject registered for a grade", [&] { return Refusal(admin, "open_hk_xx_xk", Choices(admin, 3, kFirst, "075", "23")); }},
        {"a transfer out added", [&] { return Refusal(admin, "open_hk_kjbg", Changes(admin, "'" + kh + "'", "HK_KS_ZCXX", U("是"))); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Refusal(), U("报名信息已上报，请先取消上报")) << c.What;
    // The refusal alone is not enough; the candidate's row must be untouched.
    EXPECT_EQ(Count("SELECT COALESCE(KSCS_030, 0) FROM HK_KS_JBXX WHERE KH = ?", {kh}), 0);

    Exec(admin, tj, Summary(admin, 6));
    // The same change passes after the withdrawal, so the report was the only thing that stopped
    // it.
    const TRowOutcome registered = SaveCandidate(admin, kh, {{"KSCS_030", 3}});
    EXPECT_TRUE(registered.Applied) << registered.Message.toStdString();
}

// The subject choice page's rules over what a change set leaves stored, whatever its rows' order.
TEST_F(ExamTest, SubjectChoicesHoldThePagesRulesWhoeverSendsThem)
{
    const SessionContext admin = Admin();
    // The cases are choices for the term 下, and choices are only accepted for the current term.
    Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'DQXQ'"), {U("下")});
    // The current 高二 took 地理 in 高一 last year.
    Db().Exec("INSERT INTO hk_xx_xk (HKXXDM, NJM, XKM, ZXZHLB, XN, XQ, BS, GUID_ID) VALUES (?, '31', '060', '*', '2023/2024', ?, '0', ?)",
              {kFirstCode, U("下"), NewGuid()});
    const QString down = U("下");
    // The placeholder stands in the text twice, and one call of arg fills both with the subject's
    // name.
    const QString twice = U("高一高二同时报了%1！\r\n请去掉高二%1前面的勾，在\"第四步:核对报名信息\"中，以\"特殊学生报名\"的形式进行报名 ");
    // The first two cases show that the rule on 101 and 103 holds within each grade. The last one
    // passes because 103 is chosen without 101 and no subject appears in both grades.
    const struct {
        QList<Change> Rows;
        QString Refused; // empty: stored
    } cases[] = {
        {{NewChoice("31", "101", down), NewChoice("31", "103", down)}, U("信息技术与通用技术只能选报一门！")},
        {{NewChoice("32", "101", down), NewChoice("32", "103", down)}, U("信息技术与通用技术只能选报一门！")},
        {{NewChoice("31", "050", down), NewChoice("32", "050", down)}, twice.arg(U("历史"))},
        {{NewChoice("33", "020", down)}, U("本学期不能选报高三的语文！")},
        {{NewChoice("32", "041", down)}, U("本学期不能选报高二的英语！")},
        {{NewChoice("32", "060", down)}, U("本届高二在高一时已报考地理，不能再次选报！")},
        {{NewChoice("31", "103", down), NewChoice("32", "050", down), NewChoice("32", "014", down)}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refused.toStdString());
        // Each case starts without rows of this term. The row of the year before stays, as the
        // case with 060 depends on it.
        Db().Exec("DELETE FROM hk_xx_xk WHERE HKXXDM = ? AND XN = '2024/2025' AND XQ = ?", {kFirstCode, down});
        EXPECT_EQ(Save(admin, "hk_xx_xk", c.Rows), c.Refused);
        // A change set is stored whole or not at all: the case with 101 and 103 must leave no row,
        // not one of the two.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM hk_xx_xk WHERE HKXXDM = ? AND XN = '2024/2025' AND XQ = ?", {kFirstCode, down}),
                  c.Refused.isEmpty() ? int(c.Rows.size()) : 0);
    }
    // 通用技术 traded for 信息技术 in one save: the new row may come before the old one goes.
    const QVariantMap general = ChoiceRow("31", "103");
    // Uses the row of 103 that the last case stored, so that case has to remain the last one.
    // Judged row by row, the insert would clash with it; judged after both rows, it does not.
    EXPECT_EQ(Save(admin, "hk_xx_xk", {NewChoice("31", "101", down), {ukDelete, general, {}}}), QString());
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(XKM) FROM hk_xx_xk WHERE HKXXDM = ? AND NJM = '31' AND XN = '2024/2025'", {kFirstCode}),
              QStringLiteral("101"));
    // A row of another term is no choice of this one.
    Change earlier = NewChoice("31", "050", down);
    // Everything else about the row is valid, so only the year can cause the refusal.
    earlier.New["XN"] = QStringLiteral("2023/2024");
    EXPECT_EQ(Save(admin, "hk_xx_xk", {earlier}), U("只能设置本学期的报考科目"));
}

// A school's papers and answer cards cover its candidates of the subject, more packs than they
// need passing; an emptied order, and an order without candidates, pass.
TEST_F(ExamTest, PaperOrdersCoverTheCandidatesWhoeverSendsThem)
{
    const SessionContext admin = Admin();
    const int candidates = Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_041 = 3", {kFirstCode});
    // With more than 15 candidates, one pack of 15 less than needed is still an order of at least
    // one pack and not an empty one.
    ASSERT_GT(candidates, 15);
    // Rounds up to whole packs: 38 candidates need (38 + 4) / 5 = 8 packs of five and (38 + 14) /
    // 15 = 3 packs of fifteen. One pack less covers 35 or 30 and falls short.
    const QString fives = QString::number((candidates + 4) / 5), fifteens = QString::number((candidates + 14) / 15);
    const QString papers = U("预定的试卷数必须大于考生人数！"), cards = U("预定的答题卡数必须大于考生人数！");
    const struct {
        // The order of 99999999 large packs stands for 2,999,999,970 papers, more than a signed
        // 32-bit number holds. It has to pass, so the total must not wrap round to a negative one.
        QVariantMap Order;
        QString Refused; // empty: stored
    } cases[] = {
        {{{"SJ_DD", ""}, {"SJ_XD", ""}, {"SJ_BY", QString::number((candidates + 4) / 5 - 1)}, {"DTK_DD", ""}, {"DTK_XD", fifteens}}, papers},
        {{{"SJ_DD", ""}, {"SJ_XD", ""}, {"SJ_BY", fives}, {"DTK_DD", ""}, {"DTK_XD", QString::number((candidates + 14) / 15 - 1)}}, cards},
        {{{"SJ_DD", "-1"}, {"SJ_XD", ""}, {"SJ_BY", ""}, {"DTK_DD", ""}, {"DTK_XD", ""}}, U("预定的数量不能为负数")},
        {{{"SJ_DD", "99999999"}, {"SJ_XD", ""}, {"SJ_BY", ""}, {"DTK_DD", ""}, {"DTK_XD", fifteens}}, QString()},
        {{{"SJ_DD", ""}, {"SJ_XD", ""}, {"SJ_BY", QString::number((candidates + 4) / 5 + 1)}, {"DTK_DD", ""}, {"DTK_XD", fifteens}}, QString()},
        {{{"SJ_DD", ""}, {"SJ_XD", ""}, {"SJ_BY", fives}, {"DTK_DD", ""}, {"DTK_XD", fifteens}}, QString()},
        {{{"SJ_DD", ""}, {"SJ_XD", ""}, {"SJ_BY", ""}, {"DTK_DD", ""}, {"DTK_XD", ""}}, QString()}, // 清空
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refused.toStdString());
        // The row is read again for each case, because an accepted order has changed the stored
        // values that the next change must start from.
        const TRowOutcome out = ModifyRow(admin, "hk_xx_xk", ChoiceRow("32", "041"), c.Order);
        EXPECT_EQ(out.Message, c.Refused);
        EXPECT_EQ(out.Applied, c.Refused.isEmpty());
    }
    // Takes back every registration in the subject, so there is nobody left for the order to
    // cover.
    Db().Exec("UPDATE HK_KS_JBXX SET KSCS_041 = 0 WHERE SUBSTR(KH, 3, 6) = ?", {kFirstCode});
    const TRowOutcome none = ModifyRow(admin, "hk_xx_xk", ChoiceRow("32", "041"),
                                       {{"SJ_DD", "2"}, {"SJ_XD", ""}, {"SJ_BY", ""}, {"DTK_DD", "2"}, {"DTK_XD", ""}});
    EXPECT_TRUE(none.Applied) << none.Message.toStdString();
}

// An order holds what its subject orders: listening tapes for 英语 alone, dongles and discs for
// 信息技术 alone, as the order page opens its edits; no quantity is negative.
TEST_F(ExamTest, AnOrderHoldsOnlyTheQuantitiesItsSubjectOrders)
{
    const struct {
        // The value is sent as text, as the page does, so "-1" and "0" reach the server
        // unconverted.
        const char *Njm, *Xkm, *Field, *Value;
        const char* Refused; // nullptr: stored
    } cases[] = {
        {"32", "041", "TL", "2", nullptr},
        {"32", "041", "TL", "-1", "英语听力磁带的数量不能为负数"},
        {"32", "041", "BMG", "1", "英语不能预定信息技术保密狗"},
        {"33", "030", "TL", "1", "数学不能预定英语听力磁带"},
        {"33", "030", "GP", "1", "数学不能预定信息技术光盘"},
        {"33", "030", "GP", "0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Xkm) + " " + c.Field + "=" + c.Value);
        // ChoiceRow does not read the columns of these quantities, so the stored value of the
        // tested one is added to the old values before the change is sent.
        QVariantMap old = ChoiceRow(c.Njm, c.Xkm);
        const QVariant stored = Db().Scalar(QStringLiteral("SELECT %1 FROM hk_xx_xk WHERE GUID_ID = ?").arg(QLatin1String(c.Field)), {old["GUID_ID"]});
        old.insert(QLatin1String(c.Field), stored.isNull() ? QVariant() : QVariant(stored.toString()));
        // A zero orders nothing and is therefore accepted for a subject that may not order the
        // article, while a one is refused.
        const TRowOutcome out = ModifyRow(Admin(), "hk_xx_xk", old, {{c.Field, c.Value}});
        EXPECT_EQ(out.Message, c.Refused ? U(c.Refused) : QString());
        EXPECT_EQ(out.Applied, c.Refused == nullptr);
    }
}

// The same call is tried by a user of the school, by the bureau, and through the two index
// procedures, and each must stay within what the caller may see.
TEST_F(ExamTest, SchoolsAreReachedWithinTheCallersScope)
{
    const QString proc = QStringLiteral("open_hk_ks_jbxx");
    const SessionContext user = Session(QLatin1String(demo::kSchool3User));
    EXPECT_GT(Open(user, proc, Candidates(user, 3, "32")).Count(), 0);
    // The same op and grade as the accepted call before; only the school differs.
    EXPECT_FALSE(Refusal(user, proc, Candidates(user, 3, "32", QString(), kExempt)).isEmpty());
    // The exam code the client sends must be the school's own.
    EXPECT_FALSE(Refusal(user, proc, Std(user, 3, {kFirst, "470124", QString(), "32", QString(), QString(), QString()})).isEmpty());
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // The school that was refused to the user is open to the bureau, with all 40 candidates of the
    // grade.
    EXPECT_EQ(Open(bureau, proc, Candidates(bureau, 3, "32", QString(), kExempt)).Count(), 40);

    // The index of the exam's functions: the senior schools with an exam code, within scope.
    const auto schools = [&](const SessionContext& s) {
        // The session's own values fill the parameters, so the answer depends on who asks.
        const Answer a = Open(s, "pub_open_data_second", {208, s.UserId, s.UserKind, s.SXM, s.XXDM, 910000, "2024/2025", U(demo::kTerm),
                                                          s.SXM, QString()});
        QStringList codes;
        for (const QVariantList& r : a.Rows)
            codes << r.value(0).toString();
        return codes;
    };
    EXPECT_EQ(schools(bureau), (QStringList{kFirst, kExempt}));
    // An administrator of one school finds only that school in the index.
    EXPECT_EQ(schools(Session(QLatin1String(demo::kSchool7Admin))), QStringList{kExempt});
    const Answer grades = Open(user, "pub_open_data_third", {349, user.UserId, user.UserKind, user.SXM, user.XXDM, 910000, "2024/2025",
                                                             U(demo::kTerm), user.SXM, kFirst, QString()});
    // Below the school the index goes on to its grades, one row for each of the three.
    EXPECT_EQ(grades.Count(), 3);
}

} // namespace

} // namespace exam_tests
