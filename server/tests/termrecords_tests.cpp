// Awards and punishments on the server: the described open procedures within the caller's school
// and class, the punishments still in force, and change sets placed by their student.
#include "server/tests/procs_fixture.h"

#include "protocol/TermRecords.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace termrecords_tests {

using namespace server;
using namespace server::test;

namespace {

// The class that the school's head-teacher login is held to; the tests below take their pupils and
// expected counts from it, and any other class of the school stands for the one he is refused.
const QString kClass = QLatin1String(demo::kHeadTeacherClass);

// Each test reads through Open and writes through Resolver().Apply, then sets the answer against a
// direct query of the tables. The helpers build the parameter lists and change sets, so a test
// names just the caller, the school or class and the student.
class TermRecordsTest : public ProcsTest {
protected:
    // [op, kind, id, county, school, class, year, term, grade]
    QVariantList Params(const SessionContext& s, int op, const QString& xxdm, const QString& bjbh,
                        const QString& year = kYear, const QString& term = kTerm)
    {
        // The list is positional: Std takes the operation and these five values follow in the
        // order above. An empty class asks at the school node, and the grade stays empty in every
        // call.
        return Std(s, op, {xxdm, bjbh, year, term, QString()});
    }
    // The class of a student of another class of the first school.
    QString OtherClass()
    {
        // MIN over no rows is NULL and becomes an empty string, which Params would pass as the
        // school node. The refusals expected for another class therefore need a second class in
        // the demo school.
        return Db().Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XS_JBXX WHERE XXDM = ? AND BJBH <> ?"), {S1, kClass}).toString();
    }
    QString StudentOf(const QString& bjbh)
    {
        // MIN picks the same student on every call for a class, so a test can save twice for one
        // pupil and find the row again by a GUID built from the number.
        return Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh}).toString();
    }
    // A new award of the student, with the value of blank left empty.
    TRowOutcome SaveAward(const SessionContext& s, const QString& xh, const QString& blank = QString())
    {
        // Names and values are matched by position: a field added here needs its value at the same
        // place in NewValues.
        const QStringList fields{"XH", "JLNRSM", "JLJBM", "JLLXM", "XN", "XQ", "NJM", "BS", "ISSEND", "GUID_ID"};
        TDeltaPacket delta;
        for (const QString& f : fields)
            delta.Fields.append(TFieldDef{f, ftString, 50});
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukInsert;
        // The GUID takes in the blanked field's name, so awards of one student with different
        // blanks stay apart, while the complete award has just "g-" and the student number.
        row.NewValues = {xh, QStringLiteral("三好学生"), "05", "01", kYear, kTerm, "11", "1", "1", "g-" + xh + blank};
        // Blank means a single space, not an empty string. The name must be one of the fields
        // above, since indexOf answers -1 for any other and the index would then be out of range.
        if (!blank.isEmpty())
            row.NewValues[fields.indexOf(blank)] = QStringLiteral(" ");
        delta.Rows = {row};
        return Resolver().Apply(s, QStringLiteral("XS_JL"), delta, true).Rows.value(0);
    }
};

TEST_F(TermRecordsTest, AwardsOfAClassOrSchoolWithinTheCallersScope)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    // Counted straight from the tables, so the expectation follows the demo data. The text ends
    // inside its WHERE clause, which lets the class condition be appended with its value last.
    const QString awardsOfTerm = QStringLiteral("SELECT COUNT(*) FROM XS_JL j JOIN XS_JBXX s ON s.XH = j.XH "
                                                "WHERE s.XXDM = ? AND j.XN = ? AND j.XQ = ?");
    const Answer school = Open(admin, QStringLiteral("open_xs_jl"), Params(admin, 1, S1, QString()));
    EXPECT_EQ(school.Count(), Count(awardsOfTerm, {S1, kYear, kTerm}));
    const Answer inClass = Open(admin, QStringLiteral("open_xs_jl"), Params(admin, 1, S1, kClass));
    EXPECT_EQ(inClass.Count(), Count(awardsOfTerm + QStringLiteral(" AND s.BJBH = ?"), {S1, kYear, kTerm, kClass}));
    // Without a row in the class the equal counts would prove nothing; the smaller count below
    // then shows that the class really narrows the school's answer.
    ASSERT_GT(inClass.Count(), 0);
    EXPECT_LT(inClass.Count(), school.Count());
    // The entry page answers the table's own columns only (its change sets name no others); the
    // query page adds the student's.
    EXPECT_FALSE(inClass.Fields.contains(QStringLiteral("XM")));
    // Guards the check before it: an answer with no fields at all would also lack XM.
    EXPECT_TRUE(inClass.Fields.contains(QStringLiteral("JLNRSM")));
    const Answer query = Open(admin, QStringLiteral("open_xs_jl"), Params(admin, 2, S1, kClass));
    EXPECT_TRUE(query.Fields.contains(QStringLiteral("XM")) && query.Fields.contains(QStringLiteral("BNBH")));

    // Another school's code is refused, whoever asks for it.
    EXPECT_EQ(Refusal(admin, QStringLiteral("open_xs_jl"), Params(admin, 1, S2, QString())), QString::fromUtf8(rights::kOtherSchool));
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(Refusal(other, QStringLiteral("open_xs_cf"), Params(other, 1, S1, kClass)), QString::fromUtf8(rights::kOtherSchool));
    // Operation 11 is the student list that open_xs_cf answers; the awards procedure has none, and
    // the refusal names both the procedure and the operation.
    EXPECT_EQ(Refusal(admin, QStringLiteral("open_xs_jl"), Params(admin, 11, S1, kClass)),
              QStringLiteral("过程open_xs_jl不支持操作11"));
}

TEST_F(TermRecordsTest, AHeadTeacherSeesAndSavesOnlyHisClass)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    // At the school node he gets his class's rows, not the school's.
    const Answer school = Open(teacher, QStringLiteral("open_xs_jl"), Params(teacher, 1, S1, QString()));
    // Counted before the save below, which must raise this number by exactly one.
    const Answer own = Open(teacher, QStringLiteral("open_xs_jl"), Params(teacher, 1, S1, kClass));
    ASSERT_GT(own.Count(), 0);
    EXPECT_EQ(school.Count(), own.Count());
    // With class, year and term all empty the student list still holds just his class: the
    // caller's own scope narrows it, not the parameters.
    const Answer students = Open(teacher, QStringLiteral("open_xs_cf"), Params(teacher, 11, S1, QString(), QString(), QString()));
    EXPECT_EQ(students.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {kClass}));
    EXPECT_EQ(students.Fields, (QStringList{"XH", "XM", "XJFH", "SFZ", "BNBH", "XBM"}));
    EXPECT_EQ(Refusal(teacher, QStringLiteral("open_xs_jl"), Params(teacher, 1, S1, OtherClass())),
              QString::fromUtf8(rights::kOtherClass));

    // A change set is placed by its student's school and class.
    const TRowOutcome saved = SaveAward(teacher, StudentOf(kClass));
    ASSERT_TRUE(saved.Applied) << saved.Message.toStdString();
    EXPECT_EQ(Open(teacher, QStringLiteral("open_xs_jl"), Params(teacher, 1, S1, kClass)).Count(), own.Count() + 1);
    // The change set carries no class or school, only the student number, so this refusal can come
    // only from looking the student up.
    EXPECT_EQ(SaveAward(teacher, StudentOf(OtherClass())).Message, QString::fromUtf8(rights::kOtherClass));
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(SaveAward(other, StudentOf(kClass)).Message, QString::fromUtf8(rights::kOtherSchool));
    EXPECT_FALSE(SaveAward(teacher, QStringLiteral("no-such-student")).Applied);
}

// An award needs none of its fields (a sheet without the level or type columns imports), but a
// level or type it carries is a code of its table, whoever saves it.
TEST_F(TermRecordsTest, AnAwardWithoutContentLevelOrTypeIsStoredAndItsCodesAreChecked)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString xh = StudentOf(kClass);
    // One field is blanked per round and the other two keep valid values, so a refusal would point
    // at that field alone.
    for (const char* blank : {"JLNRSM", "JLJBM", "JLLXM"}) {
        const TRowOutcome saved = SaveAward(admin, xh, QLatin1String(blank));
        EXPECT_TRUE(saved.Applied) << blank << ": " << saved.Message.toStdString();
    }
    ASSERT_TRUE(SaveAward(admin, xh).Applied);
    // Finds the complete award just saved: the three blanked ones have the field's name at the end
    // of their GUID.
    const QVariant id = Db().Scalar(QStringLiteral("SELECT ID FROM XS_JL WHERE GUID_ID = ?"), {"g-" + xh});
    // Sends a change of one field to the stored award; ID and XH go along among the old values to
    // name the row and its student.
    const auto change = [&](const char* field, const QString& value) {
        return Resolver()
            .Apply(admin, QStringLiteral("XS_JL"), RowModified({"ID", "XH", field}, {id, xh, "01"}, {{QLatin1String(field), value}}), true)
            .Rows.value(0);
    };
    // Clearing a type that was set is accepted, just as leaving it out of a new award is; the code
    // table is held only against a value that is there.
    const TRowOutcome emptied = change("JLLXM", QString());
    EXPECT_TRUE(emptied.Applied) << emptied.Message.toStdString();
    EXPECT_EQ(change("JLLXM", QStringLiteral("99")).Message, QStringLiteral("奖励类型的值“99”不是代码表中的值"));
    EXPECT_EQ(change("JLJBM", QStringLiteral("99")).Message, QStringLiteral("奖励级别的值“99”不是代码表中的值"));
}

TEST_F(TermRecordsTest, PunishmentsOfTheEntryPageAreTheTermsAndThoseStillInForce)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const Answer entry = Open(admin, QStringLiteral("open_xs_cf"), Params(admin, 1, S1, QString()));
    // Counts the rows from outside the current term. It must end above zero, or the page's second
    // group, the punishments still in force, would go untested.
    int earlier = 0;
    for (int i = 0; i < entry.Count(); ++i) {
        const bool ofTerm = entry.Value(i, "XN").toString() == kYear && entry.Value(i, "XQ").toString() == kTerm;
        earlier += ofTerm ? 0 : 1;
        // A row of the current term passes whatever its SFCX; one from another term passes only
        // with "否".
        EXPECT_TRUE(ofTerm || entry.Value(i, "SFCX").toString() == QStringLiteral("否")) << i;
    }
    EXPECT_GT(earlier, 0);
    // The loop shows that no row is out of place; this count shows that none is missing.
    EXPECT_EQ(entry.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_CF c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? "
                                                  "AND ((c.XN = ? AND c.XQ = ?) OR c.SFCX = '否')"),
                                   {S1, kYear, kTerm}));
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM XS_CF c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? AND c.SFCX = '是'"),
                    {S1}),
              0)
        << "cancelled punishments exist and are left out";

    // An earlier term's punishment is cancelled, never deleted.
    const QList<QVariantList> old = Db().Rows(
        QStringLiteral("SELECT c.ID, c.XH, c.XN, c.XQ FROM XS_CF c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? AND c.XN <> ?"),
        {S1, kYear});
    // old[0] is read below. The query takes another year, so the row is outside the current term
    // whatever its XQ.
    ASSERT_FALSE(old.isEmpty());
    TDeltaPacket delta;
    // The fields stand in the order of the query's columns, because its first row is used whole as
    // the old values.
    delta.Fields = {TFieldDef{"ID", ftInteger, 0}, TFieldDef{"XH", ftString, 21}, TFieldDef{"XN", ftString, 9},
                    TFieldDef{"XQ", ftString, 2}};
    TDeltaRow row;
    row.ChangeId = 1;
    // A delete is described by its old values alone; NewValues stays empty.
    row.UpdateKind = ukDelete;
    row.OldValues = old[0];
    delta.Rows = {row};
    const TRowOutcome refused = Resolver().Apply(admin, QStringLiteral("XS_CF"), delta, false).Rows.value(0);
    EXPECT_FALSE(refused.Applied);
    EXPECT_EQ(refused.Message, QStringLiteral("操作失败！不能删除非当前学期的记录，如要撤消处分，请填写撤消日期。"));
}

// A new punishment needs its date, and its expiry and cancellation fall on or after it, whoever
// sends the change set.
TEST_F(TermRecordsTest, APunishmentsDatesHoldForEveryChangeSet)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString xh = StudentOf(kClass);
    // Answers an empty string when the row is stored and the refusal otherwise, so a case with an
    // empty Refusal expects success.
    const auto save = [&](const char* cfrq, const char* dqrq, const char* cxrq) {
        const QStringList fields{"XH", "XSCFSM", "CFRQ", "DQRQ", "CXRQ", "SFCX", "XN", "XQ", "NJM", "BS", "ISSEND", "GUID_ID"};
        TDeltaPacket delta;
        for (const QString& f : fields)
            delta.Fields.append(TFieldDef{f, ftString, 50});
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukInsert;
        // An empty text becomes a null value, a date left out, rather than an invalid QDate.
        const auto date = [](const char* d) { return *d ? QVariant(QDate::fromString(QLatin1String(d), Qt::ISODate)) : QVariant(); };
        // The GUID is made of the three dates, which keeps the two rows that are stored apart.
        row.NewValues = {xh, QStringLiteral("警告"), date(cfrq), date(dqrq), date(cxrq), QStringLiteral("否"), kYear, kTerm, "11", "1", "1",
                         QStringLiteral("g-cf-%1%2%3").arg(QLatin1String(cfrq), QLatin1String(dqrq), QLatin1String(cxrq))};
        delta.Rows = {row};
        const TRowOutcome o = Resolver().Apply(admin, QStringLiteral("XS_CF"), delta, true).Rows.value(0);
        return o.Applied ? QString() : o.Message;
    };
    // Both limits include the punishment's own day: against 2024-10-08, an expiry or cancellation
    // on the 7th is refused and one on the 8th is stored. The first case has an expiry but no
    // punishment date, and the missing date is what gets reported.
    const struct {
        const char *Cfrq, *Dqrq, *Cxrq, *Refusal;
    } cases[] = {
        {"", "2024-10-08", "", "处分日期不能为空!"},
        {"2024-10-08", "2024-10-07", "", "到期日期不能小于处分日期！"},
        {"2024-10-08", "", "2024-10-07", "撤消日期不能小于处分日期！"},
        {"2024-10-08", "2024-10-08", "2024-10-08", ""},
        {"2024-10-08", "2025-10-08", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(save(c.Cfrq, c.Dqrq, c.Cxrq), QString::fromUtf8(c.Refusal)) << c.Cfrq << " " << c.Dqrq << " " << c.Cxrq;
}

} // namespace

} // namespace termrecords_tests
