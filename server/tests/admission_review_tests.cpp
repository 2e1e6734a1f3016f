// The bureaus' review of admissions within the county and the search of graduates: approval and
// refusal with the reason's cut, the entry taken back, the graduates' side forbidding, the calls
// refused to school users, and the search's condition read by the grammar.
#include "server/tests/procs_fixture.h"

#include "protocol/Graduation.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace admission_review_tests {

using namespace server;
using namespace server::test;

namespace {

namespace sh = protocol::open_xs_byxx_zs_sh;
namespace zs = protocol::open_xs_byxx_zs_lq;

// Drives the two procedures behind admission review and graduate search through their positional
// parameter lists, and checks each call by the rows it answers, the refusal text it gives, or the
// columns it leaves in XS_BYXX and related tables. The fixture opens one bureau session and one
// school session. Its helpers build the parameters, pick a demo row by review state and read
// single columns back. A test fetches its row before changing it, because the pickers query the
// live state and would answer another row afterwards. Row states run from 3300 (pending) to 3311
// (approved) or 3322 (refused).
class ReviewTest : public ProcsTest {
protected:
    void SetUp() override
    {
        ProcsTest::SetUp();
        bureau = Session(QLatin1String(demo::kBureauUser));
        school = Session(QLatin1String(demo::kSchool2Admin));
    }
    SessionContext bureau, school;
    const QString shProc = QLatin1String(sh::Proc.Name);
    const QString lqProc = QLatin1String(zs::Proc.Name);

    // Values are matched by position, so the order must not change. Lists need only the op, while
    // calls on one graduate add XH and, for approval and refusal, the row's ID. graduatesSchool is
    // filled only for the lists seen from the graduates' side.
    QVariantList Sh(const SessionContext& s, int op, const QString& xh = {}, int id = 0, const QString& reason = {},
                    const QString& graduatesSchool = {})
    {
        return Std(s, op, {xh, kCounty, S2, QString(), QStringLiteral("21"), graduatesSchool, QStringLiteral("1"), kCounty, kYear,
                           QStringLiteral("上"), QStringLiteral("教育局"), QStringLiteral("2024/09/01"), reason, id});
    }
    // The condition is the 14th value, and the text under test goes there unaltered. The slot that
    // carries S1 in the AdmitLocal calls stays empty here.
    QVariantList Search(const SessionContext& s, int op, const QString& condition, const QString& grade = QStringLiteral("21"))
    {
        return Std(s, op, {QString(), QString(), kCounty, S2, QString(), grade, kCounty, QString(), QStringLiteral("是"), kYear,
                           QStringLiteral("上"), QString(), QString(), condition, QString(), QString(), 0, 0});
    }
    // Takes the lowest XH, so the pick is repeatable. A row whose SFRK was never set counts as not
    // entered, through the COALESCE.
    QString FirstIn(const char* state, bool entered = false)
    {
        return Text(QStringLiteral("SELECT XH FROM XS_BYXX WHERE LQXXDM = ? AND ZSSPM = ? AND COALESCE(SFRK, '否') = ? ORDER BY XH"),
                    {S2, QLatin1String(state), entered ? QStringLiteral("是") : QStringLiteral("否")});
    }
    // The LQXXDM test picks the row that carries an admission.
    int IdOf(const QString& xh) { return Count(QStringLiteral("SELECT ID FROM XS_BYXX WHERE XH = ? AND LQXXDM IS NOT NULL"), {xh}); }
    // A column name cannot be a bound value, so it is put into the SQL text; pass only literals.
    // SFLQ is not tested, so the row can still be read after a refusal has set it to 否.
    QString Field(const QString& xh, const char* column)
    {
        return Text(QStringLiteral("SELECT %1 FROM XS_BYXX WHERE XH = ? AND XSZTM = '98'").arg(QLatin1String(column)), {xh});
    }
};

} // namespace

TEST_F(ReviewTest, BureauApprovesAndRefusesItsSchoolsAdmissions)
{
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::LocalPending)).Count(), 4);
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::LocalApproved)).Count(), 14);
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::LocalRefused)).Count(), 2);
    // 4 pending + 14 approved + 6 of the neighbour = 24, so the 2 refused are not part of this
    // list.
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::All)).Count(), 24); // and the neighbour county's 6

    const QString pending = FirstIn("3300");
    // The second pass repeats the approval on a row already at 3311, which must stay as it is.
    for (int run = 0; run < 2; ++run)
        Open(bureau, shProc, Sh(bureau, sh::Approve, pending, IdOf(pending)));
    EXPECT_EQ(Field(pending, "ZSSPM"), QStringLiteral("3311"));

    // A reason of 150 characters, the 100th one outside the basic plane, is kept to 100 whole ones.
    const QString wide = QString::fromUcs4(U"\U00020BB7");
    // In UTF-16 this is 99 + 2 + 50 = 151 units for 150 characters. A cut at 100 units would fall
    // between the two halves of the wide character.
    const QString reason = QString(99, QChar(u'理')) + wide + QString(50, QChar(u'由'));
    const QString approved = FirstIn("3311");
    Open(bureau, shProc, Sh(bureau, sh::Refuse, approved, IdOf(approved), reason));
    EXPECT_EQ(Field(approved, "ZSSPM"), QStringLiteral("3322"));
    // The kept text is 101 units long: 99 single ones and the whole pair.
    EXPECT_EQ(Field(approved, "SPBZ"), QString(99, QChar(u'理')) + wide);
    // Refusal also ends the admission: the flag goes back to 否 and no class number remains.
    EXPECT_EQ(Field(approved, "SFLQ"), QStringLiteral("否"));
    EXPECT_TRUE(Field(approved, "LQBJBH").isEmpty());
    // The refused graduate is offered again; a refused admission is not approved.
    EXPECT_TRUE(Refusal(bureau, shProc, Sh(bureau, sh::Approve, approved, IdOf(approved))).contains(QStringLiteral("已审核")));
    // An entered student is not refused.
    const QString entered = FirstIn("3311", true);
    EXPECT_TRUE(Refusal(bureau, shProc, Sh(bureau, sh::Refuse, entered, IdOf(entered), QStringLiteral("x"))).contains(QStringLiteral("已入库")));
}

// Tries six review ops as the school's administrator and as its ordinary user. Both rows are
// fetched first, so that the closing checks can show that the refused calls changed neither state.
TEST_F(ReviewTest, OnlyBureauUsersReview)
{
    const QString pending = FirstIn("3300"), approved = FirstIn("3311");
    const SessionContext users[] = {school, Session(QLatin1String(demo::kSchool2User))};
    for (const SessionContext& user : users) {
        for (int op : {int(sh::Approve), int(sh::Refuse), int(sh::Allow), int(sh::RefuseOut), int(sh::Forbid), int(sh::CancelEntry)}) {
            SCOPED_TRACE(op);
            // A reason is given with every op, so an empty one cannot be what causes the refusal.
            EXPECT_FALSE(Refusal(user, shProc, Sh(user, op, op == sh::Approve ? pending : approved, IdOf(approved), QStringLiteral("x")))
                             .isEmpty());
        }
    }
    EXPECT_EQ(Field(pending, "ZSSPM"), QStringLiteral("3300"));
    EXPECT_EQ(Field(approved, "ZSSPM"), QStringLiteral("3311"));
}

TEST_F(ReviewTest, EntryTakenBackInTheFirstTermOnly)
{
    const QString xh = FirstIn("3311", true);
    // Both classes are read before the entry is cancelled: the one entered, whose head count must
    // fall, and the earlier one, to which the student must return.
    const QString bjbh = Field(xh, "LQBJBH");
    const QString from = Field(xh, "YBJBH");
    // With an empty class here, the comparison of the restored student would prove little.
    ASSERT_FALSE(from.isEmpty());
    const int before = Count(QStringLiteral("SELECT XSS FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = '上'"), {S2, bjbh, kYear});
    Open(bureau, shProc, Sh(bureau, sh::CancelEntryCheck));
    // Cancelling twice must lower the head count once: the check below expects before - 1, not
    // before - 2.
    for (int run = 0; run < 2; ++run)
        Open(bureau, shProc, Sh(bureau, sh::CancelEntry, xh));
    const QList<QVariantList> student = Db().Rows(QStringLiteral("SELECT XXDM, BJBH, XSZT FROM XS_JBXX WHERE XH = ?"), {xh});
    EXPECT_EQ(student.value(0), (QVariantList{S1, from, QStringLiteral("98")}));
    EXPECT_EQ(Count(QStringLiteral("SELECT XSS FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = '上'"), {S2, bjbh, kYear}), before - 1);
    EXPECT_EQ(Field(xh, "SFRK"), QStringLiteral("否"));
    // Only the entry is undone; the approval stands.
    EXPECT_EQ(Field(xh, "ZSSPM"), QStringLiteral("3311"));

    // Moves the configured term to 下, after which both the check and the cancellation itself must
    // refuse.
    Db().Exec(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = '下' WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)),
              {QLatin1String(core::kCfgTerm)});
    // A second student is needed, since the first no longer counts as entered.
    const QString other = FirstIn("3311", true);
    EXPECT_TRUE(Refusal(bureau, shProc, Sh(bureau, sh::CancelEntryCheck)).contains(QStringLiteral("第一学期")));
    EXPECT_TRUE(Refusal(bureau, shProc, Sh(bureau, sh::CancelEntry, other)).contains(QStringLiteral("第一学期")));
}

TEST_F(ReviewTest, GraduatesSideForbidsAndTakesItBack)
{
    const QString xh = Text(QStringLiteral("SELECT MIN(XH) FROM XS_BYXX WHERE BYXXMC = ? AND SFLQ = '否' AND ZSSPM IS NULL"),
                            {QString::fromUtf8(demo::kSchool1Name)});
    // Only an admission awaiting the county's review is forbidden: a free graduate is not.
    EXPECT_TRUE(Refusal(bureau, shProc, Sh(bureau, sh::Forbid, xh, 0, QStringLiteral("户籍在本县区"))).contains(QStringLiteral("未被外地学校录取")));
    // Turns the free graduate into one admitted by a school outside the county, the precondition
    // the refusal above named.
    Db().Exec(QStringLiteral("UPDATE XS_BYXX SET SFLQ = '是', ZSSPM = '0000', LQSXM = '470103', LQXXDM = '470103001', LQXN = ? "
                             "WHERE XH = ? AND XSZTM = '98'"),
              {kYear, xh});
    Open(bureau, shProc, Sh(bureau, sh::Forbid, xh, 0, QStringLiteral("户籍在本县区")));
    EXPECT_EQ(Field(xh, "SFJZ"), QStringLiteral("是"));
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::Forbidden)).Count(), 2); // and the demo's
    // The ban also binds schools within the county: this one is refused with the ban as the
    // reason.
    EXPECT_TRUE(Refusal(school, lqProc, Std(school, zs::AdmitLocal, {xh, QString(), kCounty, S2, QString(), QStringLiteral("21"), kCounty,
                                                                      S1, QStringLiteral("是"), kYear, QStringLiteral("上"), QString(),
                                                                      QString(), QString(), QString(), QString(), 0, 0}))
                    .contains(QStringLiteral("禁止")));
    Open(bureau, shProc, Sh(bureau, sh::TakeBackForbid, xh));
    EXPECT_EQ(Field(xh, "SFJZ"), QStringLiteral("否"));
    // The school's graduates: not admitted, admitted in the county, admitted elsewhere.
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::NotAdmitted, {}, 0, {}, S1)).Count(), 39);
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::StudyInCounty, {}, 0, {}, S1)).Count(), 18);
    // The three lists of the school add up to 39 + 18 + 3 = 60.
    EXPECT_EQ(Open(bureau, shProc, Sh(bureau, sh::StudyElsewhere, {}, 0, {}, S1)).Count(), 3);
}

TEST_F(ReviewTest, SearchReadsTheKeysWithTheGrammarAndKeepsItsScope)
{
    const QString name = Text(QStringLiteral("SELECT MIN(s.XM) FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.SFLQ = '否' "
                                             "AND b.ZSSPM IS NULL AND b.BYXXMC = ?"),
                              {QString::fromUtf8(demo::kSchool1Name)});
    const QString lastYear = QStringLiteral("2023/2024");
    const QString exact = QStringLiteral("XM LIKE '%1' AND XN='%2' ").arg(name, lastYear);
    const Answer found = Open(school, lqProc, Search(school, zs::Search, exact));
    // Without a row the loop below would check nothing and still pass.
    ASSERT_GT(found.Count(), 0);
    for (int i = 0; i < found.Count(); ++i) {
        EXPECT_EQ(found.Value(i, QStringLiteral("XM")).toString(), name);
        // Holds only while no admitted graduate in the demo data shares this name.
        EXPECT_EQ(found.Value(i, QStringLiteral("SFLQ")).toString(), QStringLiteral("否"));
    }
    // "%" widens within the scope only; a doubled quote is a quote, matching nobody.
    const int wide = Open(school, lqProc, Search(school, zs::Search, QStringLiteral("XM LIKE '%' AND XN='%1'").arg(lastYear))).Count();
    // Every graduate of the year, those already admitted and the forbidden one included.
    EXPECT_EQ(wide, 60);
    // For a name N the text reads XM LIKE 'N'''. The first two of the three quotes stand for one
    // quote character and the third closes the string, so the value sought is N followed by a
    // quote.
    EXPECT_EQ(Open(school, lqProc, Search(school, zs::Search, QStringLiteral("XM LIKE '%1''' AND XN='%2'").arg(name, lastYear))).Count(), 0);
    // An injected test and a sub-select are refused, an unknown column too; a senior grade finds
    // no primary graduates.
    for (const QString& bad : {QStringLiteral("XM LIKE '%' OR 1=1"), QStringLiteral("XM LIKE '' OR '1'='1'"),
                               QStringLiteral("XH IN (SELECT XH FROM XS_JBXX)"), QStringLiteral("BZ LIKE '%'")})
        EXPECT_FALSE(Refusal(school, lqProc, Search(school, zs::Search, bad)).isEmpty()) << bad.toStdString();
    // The condition is the one that found rows above; only the grade differs, so the empty answer
    // comes from the grade.
    EXPECT_EQ(Open(school, lqProc, Search(school, zs::Search, exact, QStringLiteral("31"))).Count(), 0);
    // The school pick: primary schools for a junior grade.
    const Answer schools = Open(school, lqProc, Search(school, zs::SearchSchools, QStringLiteral("(SFXXB='是')")));
    ASSERT_GT(schools.Count(), 0);
    // Counts the same schools directly in the table, limited to the county, which the condition
    // itself does not mention.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE SFXXB = '是' AND JYJSXM = ?"), {kCounty}), schools.Count());
    // A valid bracketed test at the start is not enough; what follows it must be refused too.
    EXPECT_FALSE(Refusal(school, lqProc, Search(school, zs::SearchSchools, QStringLiteral("(SFXXB='是') OR 1=1"))).isEmpty());
}

// The search answers admitted and forbidden graduates too, with SFLQ as stored, so that the page
// shows them where they belong; admitting them stays refused.
TEST_F(ReviewTest, SearchFindsAdmittedAndForbiddenGraduatesWhomNobodyMayAdmit)
{
    // Admissions by S2 are left out because a school may repeat its own admission without being
    // refused. A row with no school code still qualifies, through the COALESCE.
    const QString admitted = Text(QStringLiteral("SELECT MIN(b.XH) FROM XS_BYXX b WHERE b.SFLQ = '是' AND b.XDM = '1' AND b.XSZTM = '98' "
                                                 "AND COALESCE(b.LQXXDM, '') <> ?"),
                                  {S2});
    const QString forbidden = Text(QStringLiteral("SELECT MIN(b.XH) FROM XS_BYXX b WHERE b.SFJZ = '是' AND b.XDM = '1' AND b.XSZTM = '98'"));
    ASSERT_FALSE(admitted.isEmpty());
    ASSERT_FALSE(forbidden.isEmpty());
    // The texts are UTF-8 literals and are converted with fromUtf8 where they are compared. The
    // Refusal member does not hide the fixture's Refusal(), which is called below.
    const struct {
        QString Xh;
        const char* Sflq;
        const char* Refusal;
    } cases[] = {{admitted, "是", "已被其他学校录取"}, {forbidden, "否", "已被禁止录取"}};
    for (const auto& c : cases) {
        const QString sfz = Text(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {c.Xh});
        const Answer found = Open(school, lqProc, Search(school, zs::Search, QStringLiteral("SFZ='%1'").arg(sfz)));
        // Stops the test unless exactly one row came back, since the checks below read row 0.
        ASSERT_EQ(found.Count(), 1) << c.Xh.toStdString();
        EXPECT_EQ(found.Value(0, QStringLiteral("XH")).toString(), c.Xh);
        // The forbidden graduate shows 否 just like a free one, so this column alone does not
        // reveal the ban; the attempt to admit him does.
        EXPECT_EQ(found.Value(0, QStringLiteral("SFLQ")).toString(), QString::fromUtf8(c.Sflq));
        EXPECT_TRUE(Refusal(school, lqProc, Std(school, zs::AdmitLocal, {c.Xh, QString(), kCounty, S2, QString(), QStringLiteral("21"), kCounty,
                                                                         S1, QStringLiteral("是"), kYear, QStringLiteral("上"), QString(),
                                                                         QString(), QString(), QString(), QString(), 0, 0}))
                        .contains(QString::fromUtf8(c.Refusal)))
            << c.Xh.toStdString();
    }
}

} // namespace admission_review_tests
