// The senior-high quality evaluation on the server: the level sets and the derived levels of the
// checks, the switches that hold an item to its derived level, the guards of the evaluation rows'
// change sets (review lock, forged review, scope, term, the class's A and E maxima), the class
// counts of a grade and the rounding of the maxima.
#include "server/tests/procs_fixture.h"

#include "protocol/Evaluation.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/procedures/evaluation/Evaluation.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace evaluation_tests {

using namespace server;
using namespace server::test;
namespace ev = server::procs::evaluation;

namespace {

// NewRow puts this school into XXDM, so a session of kSchool2Admin that saves such a row is
// refused with kOtherSchool.
const QString kSchool = QLatin1String(demo::kSchool3);
// The count tests rest on this class having 40 students, 35 of them with a level in 1110: 12 A, 23
// P and no E. Changing its demo data moves the maxima, the percentages and the row counts expected
// below.
const QString kFirst = QStringLiteral("20223301");  // 高三(1)班: twelve A of 1110, its limit
// The school user may read and save this class, and it lends its students to the tests of derived
// levels, which leaves the numbers of the first class alone.
const QString kSecond = QStringLiteral("20223302"); // 高三(2)班
const QString kThird = QStringLiteral("20223303");  // not granted to the school user
// The tests compare refusals as whole strings, so this text must match the server's answer to the
// last character. The placeholder takes the student's name, not the number.
const QString kLock = QStringLiteral("学生%1的数据已审核，学校无法修改！");

// Helpers of all the tests here: they read names, rows and counts straight from the tables and
// build the sides of a change set. Expectations are thus taken from what is stored rather than
// from the procedures being tested.
class EvaluationTest : public ProcsTest {
protected:
    // The class's students in number order.
    QStringList StudentsOf(const QString& bjbh)
    {
        QStringList xh;
        // The tests pick students by their position in this list, so the order matters as much as
        // the content. Sorting by BNBH and then XH keeps a position on the same student from call
        // to call, and a student whose XSZT is not '01' takes no position.
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"), {bjbh}))
            xh << r[0].toString();
        return xh;
    }
    // The refusals name the student, so the expected texts are built from the stored name.
    QString Name(const QString& xh) { return Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}); }

    // The stored evaluation row as a change set's old side.
    QVariantMap Stored(const QString& xh, const QString& item)
    {
        // The same list makes the SELECT and the keys of the map, so the value at position i
        // belongs to columns[i]. A column added here reaches both sides at once.
        static const QStringList columns{QStringLiteral("ID"),     QStringLiteral("XH"),  QStringLiteral("XXDM"),
                                         QStringLiteral("PJFLGZM"), QStringLiteral("JFDJSM"), QStringLiteral("SFSH"),
                                         QStringLiteral("XN"),     QStringLiteral("XQ"),  QStringLiteral("NJM")};
        // Only the current term's row is read. The column names are put into the text because a
        // placeholder can stand for a value but not for a column.
        const QList<QVariantList> rows = Db().Rows(QStringLiteral("SELECT %1 FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? AND XN = ? AND XQ = ?")
                                                       .arg(columns.join(QStringLiteral(", "))),
                                                   {xh, item, kYear, kTerm});
        QVariantMap row;
        // The size is part of the loop's condition: with no row, or with more than one, the map
        // stays empty. A caller that then asks for SFSH gets an empty string, so its comparison
        // with 是 or 否 fails instead of testing the wrong row.
        for (int i = 0; rows.size() == 1 && i < columns.size(); ++i)
            row.insert(columns[i], rows[0][i].toString());
        return row;
    }
    // The new side of an insert for the current term, not reviewed and without an ID. A fresh GUID
    // is made on each call, and a test that needs a forbidden row overwrites one field of the map,
    // as the forged review does with SFSH.
    static QVariantMap NewRow(const QString& xh, const QString& item, const QString& level)
    {
        return {{"XH", xh}, {"XXDM", kSchool}, {"PJFLGZM", item}, {"JFDJSM", level}, {"SFSH", QStringLiteral("否")},
                {"XN", kYear}, {"XQ", kTerm}, {"NJM", "33"}, {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", NewGuid()}};
    }
    // Counts the students of a class who have the given level in the current term. The class comes
    // from the join with the student table, as the query finds it by BJBH there. The method hides
    // the fixture's Count, so the call inside has to be qualified.
    int Count(const QString& bjbh, const QString& item, const QString& level)
    {
        return ProcsTest::Count(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_DD d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND "
                                               "d.PJFLGZM = ? AND d.JFDJSM = ? AND d.XN = ? AND d.XQ = ?"),
                                {bjbh, item, level, kYear, kTerm});
    }
    void SetSetting(const QString& key, const QString& value)
    {
        // Deleting first leaves one row for the key whether or not the setting was there before,
        // so a test can switch the same key on and off again, as is done with 3100.
        Db().Exec(QStringLiteral("DELETE FROM %1 WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)), {key});
        Db().Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)), {key, value});
    }
    // op 1 or 11 of a check procedure with the student, item, values and level.
    QVariantList CheckParams(const SessionContext& s, int op, const QString& xh, const QString& item, QStringList values,
                             const QString& level, int count)
    {
        // The order is student, name, item, values, level. The procedures take their parameters by
        // position, so this order must agree with theirs.
        QVariantList p{xh, Name(xh), item};
        // Short lists are filled with empty strings up to the count of the procedure, which keeps
        // the level in its place: with a count of 3, the values P and P become P, P and an empty
        // one before the level. A list longer than the count is not cut and would push the level
        // back.
        while (values.size() < count)
            values << QString();
        for (const QString& v : values)
            p << v;
        p << level;
        return Std(s, op, p);
    }
};

// Calls the rule function directly with the components in the order of the item's values. An empty
// answer means that no level can be derived, which is different from the failing level E.
TEST_F(EvaluationTest, DerivedLevelsFollowTheTableOfRules)
{
    // Expected is written in UTF-8 because one level, 未达M, is not Latin-1. An empty string stands
    // for no level, and QString compares an empty and a null string as equal.
    struct Case {
        const char* Item;
        QStringList Values;
        const char* Expected;
    };
    // The rows show where a rule tips over. Three N of five make N for 3510 and two make only M,
    // while a single 未达M decides the result. For 3000 two A beside three P make A and one A makes
    // P, but one E gives E whatever the rest. For 1100 the award matters only together with an A:
    // A, P and 2次 make A, while P, P and 1次 of 1200 stay P.
    const QList<Case> cases{
        {"1110", {"111"}, "A"},
        {"1110", {"101"}, "P"},
        {"1110", {"000"}, "E"},
        {"1110", {"11"}, ""},
        {"1000", {"A", "A"}, "A"},
        {"1000", {"a", "P"}, "P"},
        {"1000", {"A", "E"}, "E"},
        {"1000", {"A", ""}, ""},  // a missing component
        {"1100", {"A", "P", "无"}, "P"},
        {"1100", {"A", "P", "2次"}, "A"}, // half A and an award
        {"1200", {"P", "P", "1次"}, "P"},
        {"3100", {"P", "P"}, "P"},
        {"3100", {"P", "E"}, "E"},
        {"3100", {"P", ""}, ""},
        {"3510", {"N", "N", "N", "M", "M"}, "N"},
        {"3510", {"N", "N", "M", "M", "M"}, "M"},
        {"3510", {"N", "N", "N", "N", "未达M"}, "未达M"},
        {"3510", {"N", "N", "N", "N"}, ""},
        {"3000", {"P", "P", "P", "A", "A"}, "A"},
        {"3000", {"P", "P", "P", "A", "P"}, "P"},
        {"3000", {"P", "E", "P", "A", "A"}, "E"},
        {"4000", {"P", "P", "E", "3次"}, "E"},
        {"4000", {"P", "P", "P", "无"}, "P"},
        {"4000", {"P", "P", "P", "1次"}, "A"},
        {"3400", {"4", "2", "A", "无"}, "A"},   // credits and the exam letter read as levels
        {"3400", {"3", "0", "B", "无"}, "P"},
        {"3400", {"1", "2", "A", "无"}, "E"},
        {"3400", {"", "", "", ""}, ""},         // the client's derive sends nothing for 3400
        {"3500", {"4", "N", "无"}, "A"},
        {"3500", {"4", "M", "1次"}, "A"},
        {"3500", {"2", "未达M", "1次"}, "E"},
        {"1120", {"A"}, ""},                    // an item that combines nothing
    };
    // EXPECT lets the remaining rows run after a mismatch, and the item with its values in the
    // message tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(ev::DeriveLevel(QLatin1String(c.Item), c.Values), QString::fromUtf8(c.Expected))
            << c.Item << " " << c.Values.join(u',').toStdString();
}

// Sends a level without components, so that only the level set of the item decides. The answer
// carries the form to store, which is why a lower-case a comes back as A.
TEST_F(EvaluationTest, ValidationTakesTheItemsLevelSetAndAnswersTheStoredForm)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString xh = StudentsOf(kFirst).value(36);
    // Values is the number of component values the procedure takes: 3 for the arts, 6 for labour
    // and skills, 4 for 4000 and its kin. CheckParams fills up to it, so a wrong number would
    // shift the level to another position.
    struct Case {
        const char* Proc;
        int Values;
        const char* Item;
        const char* Level;
        const char* Stored; // empty: refused with the item's message
    };
    // Neither 1000 nor an item whose switch was turned on appears here. With empty components a
    // held item would be refused for its missing parts instead of being judged by its level set.
    // The set differs by item: A is taken for 3400 but not for 3110 or 4100, and P is not a level
    // of 3510.
    const QList<Case> cases{{"open_pj_smys_check", 3, "1120", "a", "A"},     {"open_pj_smys_check", 3, "1210", "E", "E"},
                            {"open_pj_smys_check", 3, "1220", "B", ""},      {"open_pj_ldjn_check", 6, "3110", "A", ""},
                            {"open_pj_ldjn_check", 6, "3200", "p", "P"},     {"open_pj_ldjn_check", 6, "3510", "未达M", "未达M"},
                            {"open_pj_ldjn_check", 6, "3510", "P", ""},      {"open_pj_ldjn_check", 6, "3400", "A", "A"},
                            {"open_pj_tjsj_check", 4, "4100", "A", ""},      {"open_pj_tjsj_check", 4, "4300", "E", "E"},
                            {"open_pj_tjsj_check", 4, "4000", "P", "P"}};
    for (const Case& c : cases) {
        const QVariantList params = CheckParams(admin, protocol::pj_check::Validate, xh, QLatin1String(c.Item), {},
                                                QString::fromUtf8(c.Level), c.Values);
        const QString context = QStringLiteral("%1 %2").arg(QLatin1String(c.Item), QString::fromUtf8(c.Level));
        // The first character tells an empty Stored from a filled one, so the same table holds
        // accepted and refused levels.
        if (*c.Stored) {
            EXPECT_EQ(Open(admin, QLatin1String(c.Proc), params).Value(0, QStringLiteral("JFDJSM")).toString(), QString::fromUtf8(c.Stored))
                << context.toStdString();
        } else {
            const QString refusal = Refusal(admin, QLatin1String(c.Proc), params);
            // The expected refusal is built from the item's own definition, so it follows the
            // level set when that changes. The lookup is dereferenced without a test, so a refused
            // row must name an item that exists.
            EXPECT_EQ(refusal, protocol::WrongLevelText(*protocol::FindEvaluationItem(QLatin1String(c.Item)), Name(xh)))
                << context.toStdString();
        }
    }
    // A part of the project outside its set, and an item of another domain.
    EXPECT_EQ(Refusal(admin, QStringLiteral("open_pj_ldjn_check"),
                      CheckParams(admin, 1, xh, QStringLiteral("3510"), {"N", "A"}, QStringLiteral("N"), 6)),
              protocol::WrongLevelText(*protocol::FindEvaluationItem(QStringLiteral("3510")), Name(xh)));
    // A is a level that 1000 can have, so the refusal can only come from the domain: the item is
    // the arts total and the procedure is that of another domain.
    EXPECT_EQ(Refusal(admin, QStringLiteral("open_pj_tjsj_check"), CheckParams(admin, 1, xh, QStringLiteral("1000"), {}, "A", 4)),
              QStringLiteral("评价项目1000不属于本领域"));
}

// Sends the same values before and after a switch is changed, so that the switch alone explains
// the different answers. This covers the check before a save, which judges the components the page
// sends and not stored ones.
TEST_F(EvaluationTest, ValidationHoldsAnItemToItsDerivedLevelOnlyWhileItsSwitchIsOn)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString xh = StudentsOf(kFirst).value(36);
    const QString check = QStringLiteral("open_pj_smys_check");
    // Builds op 1, the validation, with the three values of the arts procedure. The derivation at
    // the end uses op 11 and sends an empty level, since there the level is what is asked for.
    const auto validate = [&](const char* item, const QStringList& values, const char* level) {
        return CheckParams(admin, 1, xh, QLatin1String(item), values, QLatin1String(level), 3);
    };
    // 1000 is held by default: P and P make P, not A; a missing component makes no level at all.
    EXPECT_EQ(Refusal(admin, check, validate("1000", {"P", "P"}, "A")),
              QStringLiteral("学生%1的审美与艺术总等第合成按认定条件应为'P'，不能是'A'").arg(Name(xh)));
    EXPECT_EQ(Refusal(admin, check, validate("1000", {"P", ""}, "P")),
              QStringLiteral("学生%1的审美与艺术总等第合成缺少组成等第，不能认定等第").arg(Name(xh)));
    // The same components pass with the level they derive, so the first refusal was about the A
    // and not about the parts.
    EXPECT_EQ(Open(admin, check, validate("1000", {"P", "P"}, "P")).Count(), 1);
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_1000"), QStringLiteral("否"));
    // This is the call that was refused first, with P and P for an A. With the switch at 否 the
    // level is returned as given, and the change of the setting works on the very next call.
    EXPECT_EQ(Open(admin, check, validate("1000", {"P", "P"}, "A")).Value(0, QStringLiteral("JFDJSM")).toString(), QStringLiteral("A"));
    // 1100 is not held until the county turns its switch on.
    EXPECT_EQ(Open(admin, check, validate("1100", {"A", "A", "无"}, "E")).Count(), 1);
    // The values and the E are those just accepted, so only the switch can cause the refusal that
    // follows.
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_1100"), QStringLiteral("是"));
    // Only the fact of a refusal is checked here. Its wording is covered by the exact comparisons
    // for 1000 above.
    EXPECT_FALSE(Refusal(admin, check, validate("1100", {"A", "A", "无"}, "E")).isEmpty());
    // The derive answers the rule's level.
    EXPECT_EQ(Open(admin, check, CheckParams(admin, 11, xh, QStringLiteral("1100"), {"A", "P", "1次"}, QString(), 3))
                  .Value(0, QStringLiteral("JFDJSM")).toString(),
              QStringLiteral("A"));
}

// A combined level is held to the level its rule derives from what the server has stored (the
// student's latest component levels, the project's own content levels) while its check is on, as
// the check before the page's save holds it: the arts total by default, the others once switched on.
TEST_F(EvaluationTest, StoredCombinedLevelsAreTheirDerivedLevelsWhileTheirChecksAreOn)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QStringList second = StudentsOf(kSecond);
    // One student for each situation: both parts of the arts total, music without fine art,
    // physics with a failed part, and a project with content levels. Keeping them apart means that
    // a level stored in one case cannot become a component in another.
    const QString both = second.value(30), musicOnly = second.value(31), physics = second.value(32), project = second.value(33);
    // Demo levels are cleared with direct SQL, so that the rows saved next are the only
    // components. The totals 1000 and 3100 go too, because the cases insert them anew.
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH IN (?, ?, ?) AND PJFLGZM IN ('1000', '1100', '1200', '3100', '3110', '3120')"),
              {both, musicOnly, physics});
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_LDJN_TYJSCP WHERE XH = ?"), {project});
    // ASSERT, because the cases below derive their levels from these rows and would say nothing if
    // one were missing. The rows go through the save like a page's, and are taken because the
    // checks of 1100 and 1200 are not on here.
    ASSERT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"),
                   {{ukInsert, {}, NewRow(both, QStringLiteral("1100"), QStringLiteral("P"))},
                    {ukInsert, {}, NewRow(both, QStringLiteral("1200"), QStringLiteral("P"))},
                    {ukInsert, {}, NewRow(musicOnly, QStringLiteral("1100"), QStringLiteral("A"))},
                    {ukInsert, {}, NewRow(physics, QStringLiteral("3110"), QStringLiteral("P"))},
                    {ukInsert, {}, NewRow(physics, QStringLiteral("3120"), QStringLiteral("E"))}}),
              QString());
    // Saves one new level and returns the refusal, or an empty string when it was stored. It does
    // not remove an earlier row of the item, so a case that follows a stored one must delete that
    // row itself.
    const auto level = [&](const QString& xh, const char* item, const char* value) {
        return Save(admin, QStringLiteral("XS_PJ_DD"), {{ukInsert, {}, NewRow(xh, QLatin1String(item), QLatin1String(value))}});
    };
    // The content levels are fixed at three N and two M, which the rule of 3510 turns into N. Only
    // the level of the project varies, so M is below what the contents derive.
    const auto projectLevel = [&](const char* value) {
        const QVariantMap row{{"XH", project},  {"XXDM", kSchool},  {"NR_FXWT", "N"}, {"NR_ZDFA", "N"}, {"NR_GZTY", "N"},
                              {"NR_ZZMX", "M"}, {"NR_JSBG", "M"},   {"JFDJSM", QLatin1String(value)},   {"XN", kYear},
                              {"XQ", kTerm},    {"SFSH", "否"},     {"GUID_ID", NewGuid()}};
        return Save(admin, QStringLiteral("XS_PJ_LDJN_TYJSCP"), {{ukInsert, {}, row}});
    };
    const QString arts = QStringLiteral("学生%1的审美与艺术总等第合成");
    // While its check is off, a level of the item's set is stored as given.
    EXPECT_EQ(level(physics, "3100", "P"), QString());
    EXPECT_EQ(projectLevel("M"), QString());
    // From here on, the same two saves are judged against the stored parts, so the P and the M
    // accepted above must now be refused.
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_3100"), QStringLiteral("是"));
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_3510"), QStringLiteral("是"));
    // The two levels stored while the checks were off are removed, so that the cases insert a new
    // row instead of adding to an old one.
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = '3100'"), {physics});
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_LDJN_TYJSCP WHERE XH = ?"), {project});
    // Save is a function so that each change set is built and sent when the loop reaches its row,
    // not while the table is being made. The refused levels stand before the accepted ones of the
    // same student, who therefore has no stored total when the right level arrives.
    const struct {
        const char* Case;
        std::function<QString()> Save;
        QString Refusal; // empty: stored
    } cases[] = {
        {"an arts total above its parts", [&] { return level(both, "1000", "A"); }, arts.arg(Name(both)) + QStringLiteral("按认定条件应为'P'，不能是'A'")},
        {"an arts total without fine art", [&] { return level(musicOnly, "1000", "A"); },
         arts.arg(Name(musicOnly)) + QStringLiteral("缺少组成等第，不能认定等第")},
        {"physics passed with a failed skills test", [&] { return level(physics, "3100", "P"); },
         QStringLiteral("学生%1的物理实验总评按认定条件应为'E'，不能是'P'").arg(Name(physics))},
        {"a project below its content levels", [&] { return projectLevel("M"); },
         QStringLiteral("学生%1的通用技术项目测评按认定条件应为'N'，不能是'M'").arg(Name(project))},
        {"the arts total of its parts", [&] { return level(both, "1000", "P"); }, {}},
        {"physics of its parts", [&] { return level(physics, "3100", "E"); }, {}},
        {"the project of its content levels", [&] { return projectLevel("N"); }, {}},
    };
    // The whole text is compared, which separates a wrong level (应为) from a missing component
    // (缺少组成等第).
    for (const auto& c : cases)
        EXPECT_EQ(c.Save(), c.Refusal) << c.Case;
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_1000"), QStringLiteral("否"));
    // This student still has no fine art level. The A refused above for that reason is now stored,
    // because the switch of the arts total is off.
    EXPECT_EQ(level(musicOnly, "1000", "A"), QString());

    // The labour-and-skills total of the five stored levels, once its tick is on: of A, P and E
    // only the one they derive is stored.
    const QString labour = second.value(34);
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM IN ('3000', '3100', '3200', '3300', '3400', '3500')"), {labour});
    // The check of 3100 was turned on above. It goes off again so that the P saved next is stored
    // as given, whatever this student has in 3110 and 3120.
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_3100"), QStringLiteral("否"));
    // The five parts of the total, P, P, P, A and A. The table of rules above makes A of these
    // values.
    ASSERT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"),
                   {{ukInsert, {}, NewRow(labour, QStringLiteral("3100"), QStringLiteral("P"))},
                    {ukInsert, {}, NewRow(labour, QStringLiteral("3200"), QStringLiteral("P"))},
                    {ukInsert, {}, NewRow(labour, QStringLiteral("3300"), QStringLiteral("P"))},
                    {ukInsert, {}, NewRow(labour, QStringLiteral("3400"), QStringLiteral("A"))},
                    {ukInsert, {}, NewRow(labour, QStringLiteral("3500"), QStringLiteral("A"))}}),
              QString());
    // Turned on only after the parts are stored, so the total is the first thing it can judge.
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_3000"), QStringLiteral("是"));
    int stored = 0;
    // Tries the three levels one after another against the same parts. A refusal has to contain
    // 按认定条件应为, which shows that a level was derived. A text about missing components would mean
    // that the five rows were not found.
    for (const char* total : {"A", "P", "E"}) {
        const QString refusal = level(labour, "3000", total);
        if (refusal.isEmpty())
            ++stored;
        else
            EXPECT_TRUE(refusal.contains(QStringLiteral("按认定条件应为"))) << refusal.toStdString();
        // Runs after a refusal as well, where it finds nothing. After a stored level it clears the
        // way, so that the next one is judged as a first total and not beside another.
        Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = '3000'"), {labour});
    }
    // A save that took any level would give 3 and one that refused them all would give 0, so
    // exactly one shows that the check really chooses.
    EXPECT_EQ(stored, 1);
}

// The information and general technology levels are held by the save, while their ticks are on,
// to what the student's stored credits, proficiency letter, project level and awards derive.
TEST_F(EvaluationTest, TechnologyLevelsAreWhatTheStoredRowsDeriveWhileTheirTicksAreOn)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString xh = StudentsOf(kSecond).value(35), name = Name(xh);
    // The item levels, the project and the awards of type 03 are cleared, so that demo data cannot
    // supply a part. A leftover award would lift 3500 to A in the case that expects P.
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM IN ('3400', '3500')"), {xh});
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_LDJN_TYJSCP WHERE XH = ?"), {xh});
    Db().Exec(QStringLiteral("DELETE FROM XS_JL WHERE XH = ? AND JLLXM = '03'"), {xh});
    // Writes a credit row directly, in the current term. The compulsory modules below are given
    // type 1 and the elective one type 3, so the two kinds of credits can be told apart.
    const auto credit = [&](const char* module, const char* type, const char* xf) {
        Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, XN, XQ, NJM, MKSM, XFLXM, XF) VALUES (?, ?, ?, '33', ?, ?, ?)"),
                  {xh, kYear, kTerm, QString::fromUtf8(module), QLatin1String(type), QLatin1String(xf)});
    };
    // Only compulsory credits exist at first. The elective credits of information technology are
    // left out on purpose, since the first case expects a missing component.
    credit("信息技术必修一", "1", "4");
    credit("通用技术必修一", "1", "4");
    // An UPDATE creates nothing, so the student must already have a row in this table. The letter
    // B is what keeps 3400 at P although the credits are sufficient.
    Db().Exec(QStringLiteral("UPDATE HK_KS_JBXX SET DD_101 = 'B' WHERE XH = ?"), {xh});
    // Inserted directly with the level M and without content levels. Only the level of the project
    // counts as a part of 3500 here.
    Db().Exec(QStringLiteral("INSERT INTO XS_PJ_LDJN_TYJSCP (XH, XXDM, JFDJSM, XN, XQ, SFSH) VALUES (?, ?, 'M', ?, ?, '否')"), {xh, kSchool, kYear, kTerm});
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_3400"), QStringLiteral("是"));
    SetSetting(QStringLiteral("SF_GZPJ_RESULT_CHECK_3500"), QStringLiteral("是"));
    // Unlike the helper of the same name in the test before, this one first deletes the item's
    // row, so each call saves a first level.
    const auto level = [&](const char* item, const char* value) {
        Db().Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ?"), {xh, QLatin1String(item)});
        return Save(admin, QStringLiteral("XS_PJ_DD"), {{ukInsert, {}, NewRow(xh, QLatin1String(item), QLatin1String(value))}});
    };
    // The order of the rows matters because some of them add data when they run. The second adds
    // two elective credits, which the third needs to be accepted with P, and the last adds the
    // award that turns the refused A of 3500 into an accepted one.
    const struct {
        const char* Case;
        std::function<QString()> Save;
        QString Refusal; // empty: stored
    } cases[] = {
        {"information technology without elective credits", [&] { return level("3400", "A"); },
         QStringLiteral("学生%1的信息技术测评缺少组成等第，不能认定等第").arg(name)},
        {"information technology above a letter B", [&] { credit("信息技术选修一", "3", "2"); return level("3400", "A"); },
         QStringLiteral("学生%1的信息技术测评按认定条件应为'P'，不能是'A'").arg(name)},
        {"information technology of its parts", [&] { return level("3400", "P"); }, {}},
        {"general technology above a project of M", [&] { return level("3500", "A"); },
         QStringLiteral("学生%1的通用技术等第认定按认定条件应为'P'，不能是'A'").arg(name)},
        {"general technology with an award", [&] {
             // The award is the only thing that changes between the two cases of 3500. With 4
             // credits and a project of M the level is P, and one award makes it A.
             Db().Exec(QStringLiteral("INSERT INTO XS_JL (XH, JLLXM, XN, XQ) VALUES (?, '03', ?, ?)"), {xh, kYear, kTerm});
             return level("3500", "A");
         }, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Save(), c.Refusal) << c.Case;
}

// Sends one change at a time under different accounts, so each refusal belongs to a single guard:
// the lock, the forged review, the term, the level set, an unknown item, the school or the class.
TEST_F(EvaluationTest, ChangeSetsOfTheLevelsKeepTheReviewLockScopeTermAndSets)
{
    const QStringList first = StudentsOf(kFirst);
    // The positions stand for states of the demo data: a reviewed level, one that is not reviewed
    // yet, and a student for whom the test inserts levels itself.
    const QString reviewed = first.value(1), open = first.value(20), fresh = first.value(37);
    // Stops the test if the demo data no longer has these states. Without a reviewed row the lock
    // would have nothing to refuse, and a missing row fails here as well, because Stored then
    // gives an empty map.
    ASSERT_EQ(Stored(reviewed, QStringLiteral("1110")).value("SFSH").toString(), QStringLiteral("是"));
    ASSERT_EQ(Stored(open, QStringLiteral("1110")).value("SFSH").toString(), QStringLiteral("否"));
    // Picks a level that differs from the stored one, so the change is a real one: E becomes P and
    // anything else becomes E. It does not produce an A, as that could meet the maximum of A. Two
    // of these changes are saved, which takes the class from no E to at most 2, just its maximum.
    const auto lower = [&](const QString& xh) {
        const QVariantMap old = Stored(xh, QStringLiteral("1110"));
        return Change{ukModify, old, {{"JFDJSM", old.value("JFDJSM").toString() == QLatin1String("E") ? "P" : "E"}}};
    };
    // An otherwise valid row that already claims to be reviewed. A school that could insert it
    // would do the bureau's part of the work.
    QVariantMap forged = NewRow(fresh, QStringLiteral("1120"), QStringLiteral("P"));
    forged.insert("SFSH", QStringLiteral("是"));
    // Valid except for XQ, which names the other term of the same year.
    QVariantMap lastTerm = NewRow(fresh, QStringLiteral("1120"), QStringLiteral("P"));
    lastTerm.insert("XQ", QStringLiteral("下"));
    struct Case {
        const char* Account;
        Change Row;
        QString Expected; // empty: saved
    };
    // The old sides are read while the list is built, so the changes to the reviewed row all start
    // from the same stored state. The last two rows differ only in the class, which shows that the
    // school user is refused for the third class and not for inserting.
    const QList<Case> cases{
        {demo::kSchool3Admin, lower(reviewed), kLock.arg(Name(reviewed))},
        {demo::kSchool3Admin, {ukDelete, Stored(reviewed, QStringLiteral("1110")), {}}, kLock.arg(Name(reviewed))},
        {demo::kBureauAdmin, lower(reviewed), QString()},
        {demo::kSchool3Admin, lower(open), QString()},
        {demo::kSchool3Admin, {ukInsert, {}, forged}, QStringLiteral("学校不能审核评价数据")},
        {demo::kSchool3Admin, {ukInsert, {}, lastTerm}, QStringLiteral("只能保存当前学期(%1%2)的评价数据").arg(kYear, kTerm)},
        {demo::kSchool3Admin, {ukInsert, {}, NewRow(fresh, QStringLiteral("1120"), QStringLiteral("X"))},
         protocol::WrongLevelText(*protocol::FindEvaluationItem(QStringLiteral("1120")), Name(fresh))},
        {demo::kSchool3Admin, {ukInsert, {}, NewRow(fresh, QStringLiteral("9999"), QStringLiteral("P"))}, QStringLiteral("评价项目9999不存在")},
        {demo::kSchool2Admin, {ukInsert, {}, NewRow(fresh, QStringLiteral("1120"), QStringLiteral("P"))},
         QString::fromUtf8(rights::kOtherSchool)},
        {demo::kSchool3User, {ukInsert, {}, NewRow(StudentsOf(kThird).value(0), QStringLiteral("1120"), QStringLiteral("P"))},
         QString::fromUtf8(rights::kOtherClass)},
        {demo::kSchool3User, {ukInsert, {}, NewRow(StudentsOf(kSecond).value(38), QStringLiteral("1120"), QStringLiteral("P"))}, QString()},
    };
    for (const Case& c : cases) {
        const QString context = QStringLiteral("%1 %2 %3").arg(QLatin1String(c.Account)).arg(int(c.Row.Kind)).arg(c.Expected);
        // Each row is its own save under its own session, and a saved one stays in place for the
        // rows after it. The bureau's change to the reviewed row thus comes after the two refusals
        // of the school.
        EXPECT_EQ(Save(Session(QLatin1String(c.Account)), QStringLiteral("XS_PJ_DD"), {c.Row}), c.Expected) << context.toStdString();
    }
    // A sports-and-health level is stored as typed, a lower-case letter too; another domain's is
    // sent upper-cased.
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"), {{ukInsert, {}, NewRow(fresh, QStringLiteral("2200"), QStringLiteral("a"))}}), QString());
    // Reading the row back shows that the letter was kept in lower case and not only accepted.
    EXPECT_EQ(Stored(fresh, QStringLiteral("2200")).value("JFDJSM").toString(), QStringLiteral("a"));
    // The save does not raise the letter for this item. The check procedure does, answering A for
    // an a in 1120, so a page has to send the form which that check answered.
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"), {{ukInsert, {}, NewRow(fresh, QStringLiteral("1120"), QStringLiteral("a"))}}),
              protocol::WrongLevelText(*protocol::FindEvaluationItem(QStringLiteral("1120")), Name(fresh)));
}

// The criteria row is guarded by the review state of the student's 1110 level, so a school cannot
// undermine a reviewed level by changing what it was based on.
TEST_F(EvaluationTest, TheCriteriaOfAReviewedLevelAreLockedForSchoolsAsTheLevelIs)
{
    const QStringList first = StudentsOf(kFirst);
    // Each student has one role, so that a row removed or saved for one does not disturb another.
    // The first three must be reviewed, and open must not be.
    const QString reviewed = first.value(1), bare = first.value(2), rewritten = first.value(5), open = first.value(20),
                  fresh = first.value(37);
    // Reads the criteria row, while the fixture's Stored with a capital S reads the level row. A
    // student without criteria gives an empty map.
    const auto stored = [&](const QString& xh) {
        const QList<QVariantList> r = Db().Rows(QStringLiteral("SELECT ID, XH, SelectZ, XN, XQ, BS FROM XS_PJ_YY_RESULT WHERE XH = ?"), {xh});
        return r.isEmpty() ? QVariantMap()
                           : QVariantMap{{"ID", r[0][0].toString()}, {"XH", r[0][1].toString()}, {"SelectZ", r[0][2].toString()},
                                         {"XN", r[0][3].toString()}, {"XQ", r[0][4].toString()}, {"BS", r[0][5].toString()}};
    };
    // Produces criteria that are sure to differ from the stored ones: 000 becomes 100 and all
    // others become 000. An unchanged value would pass the lock and test nothing.
    const auto flip = [&](const QString& xh) {
        const QString z = stored(xh).value("SelectZ").toString();
        return Change{ukModify, stored(xh), {{"SelectZ", z == QLatin1String("000") ? "100" : "000"}}};
    };
    // A complete new criteria row for the current term, with the three flags as the only value
    // that varies.
    const auto insert = [&](const QString& xh, const char* z) {
        return Change{ukInsert, {}, {{"XH", xh}, {"SelectZ", z}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", "33"}, {"BS", "1"},
                                     {"ISSEND", "1"}, {"GUID_ID", NewGuid()}}};
    };
    // The lock depends on SFSH of the level row, so these states are checked there and not in the
    // criteria table.
    ASSERT_EQ(Stored(reviewed, QStringLiteral("1110")).value("SFSH").toString(), QStringLiteral("是"));
    ASSERT_EQ(Stored(bare, QStringLiteral("1110")).value("SFSH").toString(), QStringLiteral("是"));
    ASSERT_EQ(Stored(rewritten, QStringLiteral("1110")).value("SFSH").toString(), QStringLiteral("是"));
    ASSERT_EQ(Stored(open, QStringLiteral("1110")).value("SFSH").toString(), QStringLiteral("否"));
    // A reviewed student whose level was given without criteria.
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_YY_RESULT WHERE XH = ?"), {bare});
    struct Case {
        const char* Account;
        Change Row;
        QString Expected; // empty: saved
    };
    // For the reviewed student without criteria, 101 is refused but 000 is stored: no criterion
    // met says the same as having no row, so nothing changes for the reviewed level. The row moved
    // to another student is refused because the lock also looks at the student on the old side.
    const QList<Case> cases{
        {demo::kSchool3Admin, flip(reviewed), kLock.arg(Name(reviewed))},
        {demo::kSchool3User, flip(reviewed), kLock.arg(Name(reviewed))},
        {demo::kSchool3Admin, {ukDelete, stored(reviewed), {}}, kLock.arg(Name(reviewed))},
        // Moving his row to a student without one takes his criteria away.
        {demo::kSchool3Admin, {ukModify, stored(reviewed), {{"XH", fresh}}}, kLock.arg(Name(reviewed))},
        {demo::kSchool3Admin, insert(bare, "101"), kLock.arg(Name(bare))},
        // The page's save rewrites every student's row: unchanged criteria pass.
        {demo::kSchool3Admin, {ukModify, stored(rewritten), {{"BS", "2"}}}, QString()},
        {demo::kSchool3Admin, insert(bare, "000"), QString()},
        {demo::kSchool3Admin, flip(open), QString()},
        {demo::kBureauAdmin, flip(reviewed), QString()},
    };
    // The bureau's row has to stay the last of the list, because its new value is what the final
    // comparison expects to find stored.
    const Case& bureaus = cases.last();
    for (const Case& c : cases) {
        const QString context = QStringLiteral("%1 %2 %3").arg(QLatin1String(c.Account)).arg(int(c.Row.Kind)).arg(c.Expected);
        EXPECT_EQ(Save(Session(QLatin1String(c.Account)), QStringLiteral("XS_PJ_YY_RESULT"), {c.Row}), c.Expected) << context.toStdString();
    }
    // Confirms that the bureau's change reached the table, beyond the empty answer that reports a
    // save without refusal.
    EXPECT_EQ(stored(reviewed).value("SelectZ"), bureaus.Row.New.value("SelectZ"));
}

// The maxima are judged by the state the change set would leave behind, so the tests vary what
// comes together in one save.
TEST_F(EvaluationTest, AClassKeepsItsANumberWithinTheMaximumAfterTheWholeChangeSet)
{
    // 30% of 40 students: 12 A, the number 高三(1)班 has in 1110; 5%: 2 E.
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    // The class must stand exactly at its maximum. With 11 A the first save below would be
    // allowed.
    ASSERT_EQ(Count(kFirst, QStringLiteral("1110"), QStringLiteral("A")), 12);
    const QStringList first = StudentsOf(kFirst);
    QString anA, aP;
    // Looks for one student with an A and one without. A student who has no A goes into aP, and a
    // later find replaces an earlier one until both are set. Both must be unreviewed, or the lock
    // would refuse the admin's change. The upper bound keeps the index within the 40 students.
    for (int i = 10; i < 35 && (anA.isEmpty() || aP.isEmpty()); ++i) {
        const QString level = Stored(first[i], QStringLiteral("1110")).value("JFDJSM").toString();
        (level == QLatin1String("A") ? anA : aP) = first[i];
    }
    // Reads the old side at the time of the call, so a later save starts from the levels the
    // earlier ones left.
    const auto set = [&](const QString& xh, const char* level) {
        return Change{ukModify, Stored(xh, QStringLiteral("1110")), {{"JFDJSM", QLatin1String(level)}}};
    };
    // The maximum is 40 × 30% = 12, and the 13 is the number the class would have after the save,
    // not the one it has before.
    const QString over = QStringLiteral("高三(1)班的音乐鉴赏模块测评：A等比例不能超过30%（本班最多12人，现为13人）");
    // One more A is refused; one A given for another taken back stays at the maximum.
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"), {set(aP, "A")}), over);
    // A new row counts like a changed one: 12 stored and 1 inserted make 13, and the text is the
    // same.
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"), {{ukInsert, {}, NewRow(first[36], QStringLiteral("1110"), QStringLiteral("A"))}}), over);
    // The A is given before the other is taken back. Counting row by row would find 13 after the
    // first change and refuse, while the count after both is 12.
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"), {set(aP, "A"), set(anA, "P")}), QString());
    // Shows that both changes were written, as one alone would leave 13 or 11.
    EXPECT_EQ(Count(kFirst, QStringLiteral("1110"), QStringLiteral("A")), 12);
    // Two E are allowed, a third is not; the bureau is held to the maxima too.
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_DD"), {set(first[20], "E"), set(first[21], "E")}), QString());
    // The maximum is 40 × 5% = 2, and two E were stored just before, so this one makes 3. The
    // bureau may pass the review lock, but not this limit.
    EXPECT_EQ(Save(Session(QLatin1String(demo::kBureauAdmin)), QStringLiteral("XS_PJ_DD"), {set(first[22], "E")}),
              QStringLiteral("高三(1)班的音乐鉴赏模块测评：E等比例不能超过5%（本班最多2人，现为3人）"));
    // The limit check of the page's counts says the same before a save.
    const QString limit = QStringLiteral("open_pj_limit_check");
    // The numbers of A and E are passed in by the caller, so the check can judge what a page shows
    // before anything is stored.
    const auto counts = [&](int a, int e) {
        return Std(admin, 1, {kSchool, "33", kYear, kTerm, kFirst, "1110", a, e});
    };
    // 12 and 2 are exactly the maxima, and reaching them is allowed. Only a number above is
    // refused, as the 13 shows.
    EXPECT_TRUE(Exec(admin, limit, counts(12, 2)).isEmpty());
    EXPECT_EQ(Refusal(admin, limit, counts(13, 0)), over);
}

// A project row may be saved piece by piece, with one content level and no level of its own. A row
// in which nothing is set is refused.
TEST_F(EvaluationTest, TheProjectKeepsARowWhileAnyOfItsSixLevelsIsSet)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const QString xh = StudentsOf(kFirst).value(5);
    // Has a single content level and no JFDJSM, which matters again at the end, where the test
    // level is expected to be empty.
    QVariantMap row{{"XH", xh}, {"XXDM", kSchool}, {"NR_ZDFA", "N"}, {"XN", kYear}, {"XQ", kTerm}, {"SFSH", "否"}, {"GUID_ID", NewGuid()}};
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_LDJN_TYJSCP"), {{ukInsert, {}, row}}), QString());
    // Moved to another student, so that the refusal cannot come from the row stored just before.
    QVariantMap none = row;
    none.insert("NR_ZDFA", QString());
    none.insert("XH", StudentsOf(kFirst).value(6));
    EXPECT_EQ(Save(admin, QStringLiteral("XS_PJ_LDJN_TYJSCP"), {{ukInsert, {}, none}}),
              QStringLiteral("学生%1的通用技术项目测评没有任何等第").arg(Name(StudentsOf(kFirst).value(6))));
    // One level is now set, so the row is no longer empty, but P is not among N, M and 未达M. The
    // refusal therefore comes from the level set.
    none.insert("NR_JSBG", QStringLiteral("P"));
    EXPECT_FALSE(Save(admin, QStringLiteral("XS_PJ_LDJN_TYJSCP"), {{ukInsert, {}, none}}).isEmpty());
    // The page reads the stored row back and the general technology level sees it as the test level.
    const QVariantList load{kSchool, kYear, kTerm, "33", kFirst, "3510"};
    // One row, as only the first student's project was stored and both saves for the other student
    // were refused.
    EXPECT_EQ(Open(admin, QStringLiteral("open_pj_ldjn"), Std(admin, 21, load)).Count(), 1);
    const Answer levels = Open(admin, QStringLiteral("open_pj_ldjn"), Std(admin, 23, load));
    ASSERT_EQ(levels.Count(), 1);
    EXPECT_EQ(levels.Value(0, QStringLiteral("XH")).toString(), xh);
    // The student is listed because the project row exists, though it was saved without a JFDJSM,
    // so the test level is empty. A filled content level is not taken in its place.
    EXPECT_EQ(levels.Value(0, QStringLiteral("CSSP")).toString(), QString());
}

// Checks the number of rows, the fields and the class rights of the reading modes for a user who
// was granted only some classes.
TEST_F(EvaluationTest, DomainModesAnswerTheGrantedClassesRows)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool3User));
    // All these modes share the order school, year, term, grade, class, item, so the mode number
    // alone decides what is answered.
    const auto load = [&](int mode, const QString& bjbh, const char* item) {
        return Std(user, mode, {kSchool, kYear, kTerm, "33", bjbh, QLatin1String(item)});
    };
    const QString smys = QStringLiteral("open_pj_smys");
    // Mode 1 answers the whole class of 40 and mode 7 the 35 with a stored level. The difference
    // of 5 is the number the count test finds as W_COUNT.
    EXPECT_EQ(Open(user, smys, load(1, kFirst, "1110")).Count(), 40);
    EXPECT_EQ(Open(user, smys, load(7, kFirst, "1110")).Count(), 35);
    const Answer levels = Open(user, smys, load(8, kSecond, "1110"));
    EXPECT_EQ(levels.Count(), 35);
    // ID and SFSH have to be in the answer because a page sends these rows back as the old side of
    // a change.
    EXPECT_TRUE(levels.Fields.contains(QStringLiteral("SFSH")) && levels.Fields.contains(QStringLiteral("ID")));
    // The rows a page saves back carry their table's columns alone.
    EXPECT_FALSE(levels.Fields.contains(QStringLiteral("XM")));
    EXPECT_FALSE(Open(user, smys, load(7, kFirst, "1110")).Fields.contains(QStringLiteral("XM")));
    EXPECT_EQ(Open(user, smys, load(21, kFirst, "1100")).Count(), 35);
    EXPECT_EQ(Refusal(user, smys, load(1, kThird, "1110")), QString::fromUtf8(rights::kOtherClass));
    EXPECT_EQ(Open(user, QStringLiteral("open_pj_tjsj"), load(5, kFirst, "4100")).Count(), 80); // two terms' research records
    EXPECT_EQ(Open(user, QStringLiteral("open_pj_ldjn"), load(5, kFirst, "3110")).Count(), 35);
    // The sports functions are not his.
    EXPECT_EQ(Refusal(user, QStringLiteral("open_pj_ldjn"), load(1, kThird, "3110")), QString::fromUtf8(rights::kOtherClass));
}

// The students' own and peers' evaluations come from their tables: the class's rows of the item
// in the term (or the year's latest), within the caller's classes.
TEST_F(EvaluationTest, SelfAndPeerEvaluationsAreTheStoredLevelsOfTheClassItemAndTerm)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool3User)), admin = Session(QLatin1String(demo::kSchool3Admin));
    const QStringList first = StudentsOf(kFirst);
    // A later term's peer level of the year is the one the year's modes answer.
    Db().Exec(QStringLiteral("INSERT INTO XS_PJ_HP (XH, PJFLGZM, JFDJSM, XN, XQ) VALUES (?, '2000', 'E', ?, '下')"), {first[0], kYear});
    // The two terms of this student are given different levels, A and E. The answer at the end can
    // then tell the later term from the earlier one.
    Db().Exec(QStringLiteral("UPDATE XS_PJ_HP SET JFDJSM = 'A' WHERE XH = ? AND PJFLGZM = '2000' AND XQ = '上'"), {first[0]});
    // Reads the level directly from the evaluation table, so that the expected value does not
    // depend on the procedure under test.
    const auto stored = [&](const char* table, const QString& xh, const char* item) {
        return Text(QStringLiteral("SELECT JFDJSM FROM %1 WHERE XH = ? AND PJFLGZM = ? AND XN = ? AND XQ = ?").arg(QLatin1String(table)),
                    {xh, QLatin1String(item), kYear, kTerm});
    };
    // Column is the field of the answer and Table the place its level must come from. Who points
    // to one of the sessions above, which live until the end of the test.
    struct Case {
        const char* Proc;
        int Mode;
        const SessionContext* Who;
        QString Class;
        const char* Item;
        const char* Column;
        const char* Table;
        int Rows;
    };
    const Case cases[] = {
        {"open_pj_smys", 5, &user, kFirst, "1110", "DD_ZP", "XS_PJ_ZP", 35},
        {"open_pj_smys", 6, &user, kFirst, "1000", "DD_HP", "XS_PJ_HP", 35},
        {"open_pj_tjsj", 2, &user, kFirst, "4100", "DD_ZP", "XS_PJ_ZP", 35},
        {"open_pj_ldjn", 3, &user, kFirst, "3110", "DD_HP", "XS_PJ_HP", 35},
        {"open_pj_smys", 5, &user, kSecond, "1110", "DD_ZP", "XS_PJ_ZP", 0}, // nobody of this class evaluated himself yet
        {"open_pj_ydjk", 2, &admin, kFirst, "2000", "DD_ZP", "XS_PJ_ZP", 35},
    };
    // The sports domain's calls carry its four values more.
    const auto values = [](const char* proc, const QString& bjbh, const QString& item) {
        QVariantList v{kSchool, kYear, kTerm, "33", bjbh, item};
        // Procedures take their values by position, so the sports call needs its four extra places
        // even when they are empty: ten values instead of six.
        if (QLatin1String(proc) == QLatin1String("open_pj_ydjk"))
            v << QString() << QString() << QString() << QString();
        return v;
    };
    for (const Case& c : cases) {
        const Answer a = Open(*c.Who, QLatin1String(c.Proc), Std(*c.Who, c.Mode, values(c.Proc, c.Class, QLatin1String(c.Item))));
        // ASSERT, because the lines below read row 0. A class without evaluations is a proper
        // answer with no rows, and its case ends at the continue.
        ASSERT_EQ(a.Count(), c.Rows) << c.Proc << " " << c.Mode;
        if (c.Rows == 0)
            continue;
        const QString xh = a.Value(0, QStringLiteral("XH")).toString();
        // Two empty strings would be equal too, so the level must first be shown to be there.
        EXPECT_FALSE(a.Value(0, QLatin1String(c.Column)).toString().isEmpty()) << c.Proc << " " << c.Mode;
        EXPECT_EQ(a.Value(0, QLatin1String(c.Column)).toString(), stored(c.Table, xh, c.Item)) << c.Proc << " " << c.Mode;
    }
    // By year: the latest term's level.
    const Answer year = Open(admin, QStringLiteral("open_pj_ydjk"),
                             Std(admin, protocol::open_pj_ydjk::YearPeerEvaluations, values("open_pj_ydjk", kFirst, QStringLiteral("2000"))));
    // The first student has two peer levels for the item in this year, and still the count is 35.
    // The year's mode gives one row to a student, not one to a term.
    ASSERT_EQ(year.Count(), 35);
    EXPECT_EQ(year.Value(0, QStringLiteral("XH")).toString(), first[0]);
    EXPECT_EQ(year.Value(0, QStringLiteral("DD_HP")).toString(), QStringLiteral("E"));
    // Another teacher's class stays closed.
    EXPECT_EQ(Refusal(user, QStringLiteral("open_pj_smys"), Std(user, 5, {kSchool, kYear, kTerm, "33", kThird, QStringLiteral("1110")})),
              QString::fromUtf8(rights::kOtherClass));
}

// The course study and the electives' detail are the courses area's study records and module
// grades of the item's subject: the compulsory module's of the term, each elective credit's.
TEST_F(EvaluationTest, TheCourseStudyAndElectivesAreTheSubjectsStudyRecordsAndModuleGrades)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool3User));
    const QString xh = StudentsOf(kFirst).value(3), other = StudentsOf(kFirst).value(4);
    // Builds the school year before the current one from its first four digits: a year beginning
    // with 2022 gives 2021/2022.
    const QString lastYear = QStringLiteral("%1/%2").arg(kYear.left(4).toInt() - 1).arg(kYear.left(4).toInt());
    // Writes one study record. The hours missed, the reason and the two remarks are the same in
    // all of them, so the rows differ by student, subject, module, year and hours.
    const auto study = [&](const QString& who, const char* xkm, const char* mkm, const char* name, const QString& xn, int hours) {
        Db().Exec(QStringLiteral("INSERT INTO XS_KCXX (XH, XXDM, XKM, MKM, MKSM, XXTD, ZYQK, XXKS, QQKS, QQQK, XN, XQ, NJM) "
                                 "VALUES (?, ?, ?, ?, ?, '认真', '按时完成', ?, 2, '病假2课时', ?, ?, '33')"),
                  {who, kSchool, QLatin1String(xkm), QLatin1String(mkm), QString::fromUtf8(name), hours, xn, kTerm});
    };
    // The only record that the course study of 1110 should find. The two after it each miss one
    // condition, the term or the subject.
    study(xh, "120", "001", "音乐必修1", kYear, 36);
    study(other, "120", "002", "音乐必修2", lastYear, 30); // another term's
    study(other, "110", "001", "美术必修1", kYear, 34);    // another subject's
    // An elective credit of music with its grade and study record, and one without either.
    for (const char* mkm : {"101", "201"})
        Db().Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, XN, XQ, NJM, XKM, MKM, MKSM, XFLXM, XF) VALUES (?, ?, ?, '33', '120', ?, ?, '2', '2')"),
                  {xh, kYear, kTerm, QLatin1String(mkm), QStringLiteral("音乐") + QLatin1String(mkm)});
    // The grade is given to module 101 only, with the module's code in FXM. Module 201 gets a
    // credit but no grade.
    Db().Exec(QStringLiteral("INSERT INTO XS_CJ (XH, XXDM, KSLXM, XN, XQ, NJM, XKM, FXM, FS) VALUES (?, ?, '24', ?, ?, '33', '120', '101', '88')"),
              {xh, kSchool, kYear, kTerm});
    // This record has the same student, subject and term as the compulsory one, yet the course
    // study below expects a single row with 36 hours. It would show up there if elective modules
    // were not kept out.
    study(xh, "120", "101", "音乐选修1-1", kYear, 18);

    const auto load = [&](int mode, const char* item) {
        return Open(user, QStringLiteral("open_pj_smys"), Std(user, mode, {kSchool, kYear, kTerm, "33", kFirst, QLatin1String(item)}));
    };
    const Answer course = load(4, "1110");
    // A count of 1 excludes last year's record, the one of the other subject and the elective
    // module.
    ASSERT_EQ(course.Count(), 1);
    QStringList row;
    for (const char* f : {"XH", "XXTD", "ZYQK", "XXKS", "QQKS", "QQQK"})
        row << course.Value(0, QLatin1String(f)).toString();
    EXPECT_EQ(row, (QStringList{xh, "认真", "按时完成", "36", "2", "病假2课时"}));
    EXPECT_EQ(load(4, "1210").Count(), 1); // 美术's
    const Answer electives = load(11, "1120");
    // Both credits are listed, including the one without grade and study record. A query that
    // needed a matching grade would lose the second.
    ASSERT_EQ(electives.Count(), 2);
    QStringList detail;
    for (int i = 0; i < electives.Count(); ++i)
        detail << QStringList{electives.Value(i, QStringLiteral("MKSM")).toString(), electives.Value(i, QStringLiteral("FS")).toString(),
                              electives.Value(i, QStringLiteral("XXKS")).toString(), electives.Value(i, QStringLiteral("QQKS")).toString()}
                      .join(u'/');
    // Module 101 shows its grade 88, 18 hours and 2 missed. Module 201 has three empty fields
    // after its name, so nothing of 101 is carried over to it.
    EXPECT_EQ(detail, (QStringList{QStringLiteral("音乐101/88/18/2"), QStringLiteral("音乐201///")}));
}

TEST_F(EvaluationTest, TheGradesCountsShowEachClassAndTheMaximaRoundHalfToEven)
{
    // 41 × 30% is 12.3, which goes down to 12.
    EXPECT_EQ(protocol::LevelMaximum(41, QStringLiteral("30")), 12);
    // 10 × 25% is 2.5 and goes to the even 2. Rounding halves up would give 3, so this is the row
    // that tells the two ways apart.
    EXPECT_EQ(protocol::LevelMaximum(10, QStringLiteral("25")), 2);
    EXPECT_EQ(protocol::LevelMaximum(30, QStringLiteral("5")), 2);  // 1.5 goes to 2
    EXPECT_EQ(protocol::LevelMaximum(10, QStringLiteral("35")), 4); // 3.5 goes to 4
    // Without a percentage the answer is -1, which cannot be mistaken for a maximum of 0.
    EXPECT_EQ(protocol::LevelMaximum(40, QString()), -1);

    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    // The number of students is a parameter, and the class may be empty for the calls that concern
    // the whole grade.
    const auto call = [&](int op, const QString& bjbh, int students) {
        return Std(admin, op, {kSchool, "33", kYear, kTerm, bjbh, QString(), students, "1110"});
    };
    const QString result = QStringLiteral("open_pj_result");
    const Answer maxima = Open(admin, result, call(1, QString(), 0));
    EXPECT_EQ(maxima.Value(0, QStringLiteral("A_MAX")).toString(), QStringLiteral("30"));
    EXPECT_EQ(maxima.Value(0, QStringLiteral("E_MAX")).toString(), QStringLiteral("5"));
    EXPECT_EQ(maxima.Value(0, QStringLiteral("STU_COUNT")).toInt(), 160);
    EXPECT_EQ(Open(admin, result, call(2, QString(), 0)).Count(), 3); // the general classes
    const Answer row = Open(admin, result, call(3, kFirst, 40));
    // The 5 without a level are what remains of the 40 passed in: 40 - 12 - 23 - 0.
    EXPECT_EQ(row.Value(0, QStringLiteral("W_COUNT")).toInt(), 5);
    // The share is taken of all 40 students and not of the 35 with a level: 12 / 40 is 30.00%,
    // where 12 / 35 would be 34.29%.
    EXPECT_EQ(row.Value(0, QStringLiteral("A_BL")).toString(), QStringLiteral("12(30.00%)"));
    EXPECT_EQ(row.Value(0, QStringLiteral("P_BL")).toString(), QStringLiteral("23(57.50%)"));
    EXPECT_EQ(row.Value(0, QStringLiteral("E_BL")).toString(), QStringLiteral("0(0.00%)"));

    // The technology project is counted from its own table, its N, M and 未达M as A, P and E.
    const QStringList pupils = [&] {
        QStringList xhs;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY XH LIMIT 3"), {kFirst}))
            xhs << r[0].toString();
        return xhs;
    }();
    ASSERT_EQ(pupils.size(), 3);
    // Clears the project rows of the whole class, so that the three inserted next are the only
    // ones counted.
    Db().Exec(QStringLiteral("DELETE FROM XS_PJ_LDJN_TYJSCP WHERE XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = ?)"), {kFirst});
    // One student for each level. Equal numbers in the three columns then show that none of the
    // levels is dropped or counted twice.
    const char* const levels[] = {"N", "M", "未达M"};
    for (int i = 0; i < 3; ++i)
        Db().Exec(QStringLiteral("INSERT INTO XS_PJ_LDJN_TYJSCP (XH, XXDM, JFDJSM, XN, XQ) VALUES (?, ?, ?, ?, ?)"),
                  {pupils[i], kSchool, QString::fromUtf8(levels[i]), kYear, kTerm});
    const auto projectCall = [&](int students) {
        return Std(admin, 3, {kSchool, "33", kYear, kTerm, kFirst, QString(), students, "3510"});
    };
    const Answer project = Open(admin, result, projectCall(40));
    // 40 students less the 3 with a project level.
    EXPECT_EQ(project.Value(0, QStringLiteral("W_COUNT")).toInt(), 37);
    // 1 of 40 is 2.50%. The three levels appear under the names A_BL, P_BL and E_BL although none
    // of them is an A, P or E.
    EXPECT_EQ(project.Value(0, QStringLiteral("A_BL")).toString(), QStringLiteral("1(2.50%)"));
    EXPECT_EQ(project.Value(0, QStringLiteral("P_BL")).toString(), QStringLiteral("1(2.50%)"));
    EXPECT_EQ(project.Value(0, QStringLiteral("E_BL")).toString(), QStringLiteral("1(2.50%)"));
}

} // namespace
} // namespace evaluation_tests
