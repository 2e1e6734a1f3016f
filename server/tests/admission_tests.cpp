// Admission of last year's graduates by a school of the next stage, within the county: the review
// states the ops lead to, the quota checked inside each admission, the refusals, class assignment
// and the entry into the roll, over the demo county's admissions of the first junior school.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/Graduation.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

#include <atomic>
#include <thread>

// Its own namespace: the test files of a binary are compiled together.
namespace admission_tests {

using namespace server;
using namespace server::test;

namespace {

namespace zs = protocol::open_xs_byxx_zs_lq;
namespace fb = protocol::open_xs_byxx_zs_fb;
namespace rk = protocol::open_xs_byxx_zs_rk;

const QString kGrade = QStringLiteral("21");

class AdmissionTest : public ProcsTest {
protected:
    void SetUp() override
    {
        ProcsTest::SetUp();
        school = Session(QLatin1String(demo::kSchool2Admin));
    }
    SessionContext school;

    QVariantList Lq(const SessionContext& s, int op, const QString& xh = {}, int id = 0, int count = 0)
    {
        return Std(s, op, {xh, QString(), kCounty, S2, QString::fromUtf8(demo::kSchool2Name), kGrade, kCounty, S1, QStringLiteral("是"),
                           kYear, QStringLiteral("上"), QStringLiteral("管理员"), QStringLiteral("2024/09/01"), QString(), QString(),
                           QStringLiteral("3300"), count, id});
    }
    QVariantList Fb(const SessionContext& s, int op, const QString& xh = {}, const QString& bjbh = {}, int id = 0)
    {
        return Std(s, op, {xh, kCounty, S2, QString(), bjbh, QString(), kGrade, QString(), kYear, QStringLiteral("上"),
                           QStringLiteral("管理员"), QStringLiteral("2024/09/01"), QString(), id});
    }
    QVariantList Rk(const SessionContext& s, int op, const QString& bjbh, const QString& xh = {}, int id = 0, int count = 0)
    {
        return Std(s, op, {xh, QString(), kCounty, S2, QString(), bjbh, QString(), kGrade, QStringLiteral("01"), QString(), kYear,
                           QStringLiteral("上"), QStringLiteral("管理员"), QStringLiteral("2024/09/01"), count, id});
    }
    const QString lq = QLatin1String(zs::Proc.Name);
    const QString fbProc = QLatin1String(fb::Proc.Name);
    const QString rkProc = QLatin1String(rk::Proc.Name);

    // The admission row of a graduate: ID and state.
    int IdOf(const QString& xh) { return Count(QStringLiteral("SELECT ID FROM XS_BYXX WHERE XH = ? AND LQXXDM IS NOT NULL"), {xh}); }
    QString StateOf(const QString& xh) { return Text(QStringLiteral("SELECT ZSSPM FROM XS_BYXX WHERE XH = ? AND SFLQ = '是'"), {xh}); }
    // The first demo admission in the state (and assigned to a class or entered as asked).
    QString FirstIn(const char* state, bool assigned = false, bool entered = false)
    {
        return Text(QStringLiteral("SELECT XH FROM XS_BYXX WHERE LQXXDM = ? AND ZSSPM = ? AND (LQBJBH IS NOT NULL) = ? "
                                   "AND COALESCE(SFRK, '否') = ? ORDER BY XH"),
                    {S2, QLatin1String(state), assigned, entered ? QStringLiteral("是") : QStringLiteral("否")});
    }
    // A graduate offered to the school that no school has admitted yet.
    QString FreeGraduate(int skip = 0)
    {
        const Answer free = Open(school, lq, Lq(school, zs::Free));
        for (int i = 0; i < free.Count(); ++i)
            if (free.Value(i, QStringLiteral("ZSSPM")).isNull() && skip-- == 0)
                return free.Value(i, QStringLiteral("XH")).toString();
        return {};
    }
    void SetQuota(int max)
    {
        Db().Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ZS SET MaxStu = ? WHERE XXDM = ? AND NJM = ? AND XN = ?"), {max, S2, kGrade, kYear});
    }
    QString FirstClass()
    {
        return Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ?"), {S2, kGrade, kYear});
    }
};

} // namespace

TEST_F(AdmissionTest, DemoListsCountTheAdmissionsByStateAndTheFreeGraduates)
{
    // 4 pending, 2 refused with a reason, 14 reviewed (6 without a class, 5 in classes, 3 entered).
    EXPECT_EQ(Open(school, lq, Lq(school, zs::Pending)).Count(), 4);
    const Answer refused = Open(school, lq, Lq(school, zs::Refused));
    ASSERT_EQ(refused.Count(), 2);
    EXPECT_FALSE(refused.Value(0, QStringLiteral("SPBZ")).toString().isEmpty());
    EXPECT_EQ(Open(school, lq, Lq(school, zs::Reviewed)).Count(), 14);
    // 18 stand admitted here, 3 of them entered, and 3 by the neighbour county's junior school; of
    // the 57 graduates in no school's roll 15 are admitted here, the 2 refused free again, and
    // one is forbidden to study elsewhere.
    EXPECT_EQ(Open(school, lq, Lq(school, zs::Admitted)).Count(), 21);
    EXPECT_EQ(Open(school, lq, Lq(school, zs::Free)).Count(), 38);
    // 6 of ours and one of the neighbour's approved without a class.
    EXPECT_EQ(Open(school, fbProc, Fb(school, fb::Unassigned)).Count(), 7);
    const Answer quota = Open(school, lq, Lq(school, zs::Quota));
    // The bureau's limits of the grade this year, as stored.
    const QList<QVariantList> limits =
        Db().Rows(QStringLiteral("SELECT MaxStu, MAXZG FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {S2, kGrade, kYear});
    ASSERT_EQ(limits.size(), 1);
    EXPECT_EQ(quota.Value(0, QStringLiteral("MaxStu")).toInt(), limits[0][0].toInt());
    EXPECT_GT(quota.Value(0, QStringLiteral("MaxStu")).toInt(), 20);
    EXPECT_EQ(quota.Value(0, QStringLiteral("MaxZG")).isNull(), limits[0][1].isNull());
    EXPECT_EQ(Open(school, lq, Lq(school, zs::InitialState)).Value(0, QStringLiteral("ZSSPM")).toString(), QStringLiteral("0000"));
    // The school admits for itself only; the first primary school admits for nobody.
    const Answer schools = Open(school, lq, Lq(school, zs::Schools));
    ASSERT_EQ(schools.Count(), 1);
    EXPECT_EQ(schools.Value(0, QStringLiteral("XXDM")).toString(), S2);
    EXPECT_EQ(Open(school, lq, Lq(school, zs::Grades)).Value(0, QStringLiteral("NJM")).toString(), kGrade);
    const SessionContext primary = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_EQ(Open(primary, lq, Lq(primary, zs::Schools)).Count(), 0);
    EXPECT_EQ(Refusal(primary, lq, Lq(primary, zs::Pending)), QString::fromUtf8(rights::kOtherSchool));
}

// Each op on a row in each state: the state it leaves, or its refusal.
TEST_F(AdmissionTest, ReviewStateTransitionsOpByOp)
{
    const struct {
        const char* Case;
        int Op;
        const char* From; // demo state of the row; "" a free graduate
        bool Assigned, Entered;
        const char* To;      // state after; "" no admission left
        const char* Refused; // part of the refusal; "" none
    } cases[] = {
        {"admit", zs::AdmitLocal, "", false, false, "3300", ""},
        {"admit again", zs::AdmitLocal, "3300", false, false, "3300", ""},
        {"cancel pending", zs::Cancel, "3300", false, false, "", ""},
        {"cancel refused", zs::Cancel, "3322", false, false, "", ""},
        {"cancel approved", zs::Cancel, "3311", false, false, "3311", "已审核通过"},
        {"cancel entered", zs::Cancel, "3311", true, true, "3311", "已入库"},
        {"delete refused", zs::DeleteRefused, "3322", false, false, "", ""},
        {"delete pending", zs::DeleteRefused, "3300", false, false, "3300", "未被审核拒绝"},
        {"delete approved", zs::DeleteRefused, "3311", false, false, "3311", "未被审核拒绝"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const QString xh = *c.From ? FirstIn(c.From, c.Assigned, c.Entered) : FreeGraduate();
        ASSERT_FALSE(xh.isEmpty());
        const QVariantList params = Lq(school, c.Op, xh, *c.From ? IdOf(xh) : 0);
        if (*c.Refused) {
            EXPECT_TRUE(Refusal(school, lq, params).contains(QString::fromUtf8(c.Refused))) << Refusal(school, lq, params).toStdString();
        }
        else
            Open(school, lq, params);
        EXPECT_EQ(StateOf(xh), QString::fromUtf8(c.To));
    }
    // A cancelled graduate is free again and a re-run of the cancel finds nothing to do.
    const QString xh = FirstIn("3300");
    const int id = IdOf(xh);
    Open(school, lq, Lq(school, zs::Cancel, xh, id));
    Open(school, lq, Lq(school, zs::Cancel, xh, id));
    EXPECT_EQ(Text(QStringLiteral("SELECT SFLQ FROM XS_BYXX WHERE ID = ?"), {id}), QStringLiteral("否"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE XH = ?"), {xh}), 1);
}

TEST_F(AdmissionTest, AdmissionRefusesWhomTheSchoolMayNotAdmit)
{
    // A graduate admitted by another school, one the bureau forbade, a pupil in school, another
    // school's user.
    const QString taken = FreeGraduate(0), forbidden = FreeGraduate(1);
    Db().Exec(QStringLiteral("UPDATE XS_BYXX SET SFLQ = '是', LQXXDM = ? WHERE XH = ?"), {demo::SchoolCode(QLatin1String(demo::kCounty), 99), taken});
    Db().Exec(QStringLiteral("UPDATE XS_BYXX SET SFJZ = '是' WHERE XH = ?"), {forbidden});
    const QString pupil = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01'"), {S1});
    EXPECT_TRUE(Refusal(school, lq, Lq(school, zs::AdmitLocal, taken)).contains(QStringLiteral("已被其他学校录取")));
    EXPECT_TRUE(Refusal(school, lq, Lq(school, zs::AdmitLocal, forbidden)).contains(QStringLiteral("已被禁止录取")));
    EXPECT_TRUE(Refusal(school, lq, Lq(school, zs::AdmitLocal, pupil)).contains(QStringLiteral("不是本县区可录取")));
    const SessionContext other = Session(QLatin1String(demo::kSchool5Admin));
    EXPECT_EQ(Refusal(other, lq, Lq(other, zs::AdmitLocal, FreeGraduate(2))), QString::fromUtf8(rights::kOtherSchool));
    EXPECT_EQ(Open(school, lq, Lq(school, zs::Free)).Count(), 36); // neither the taken nor the forbidden one is offered
}

TEST_F(AdmissionTest, QuotaAtOneBelowAtAndAboveTheLimit)
{
    const int admitted = Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQXXDM = ? AND SFLQ = '是' AND ZSSPM NOT LIKE '%22%'"), {S2});
    ASSERT_EQ(admitted, 24); // 18 of the county's graduates, 6 of the neighbour's
    SetQuota(admitted + 1);
    // The advisory check: n-1 and n fit, n+1 does not.
    Open(school, lq, Lq(school, zs::QuotaCheck, {}, 0, 1));
    EXPECT_TRUE(Refusal(school, lq, Lq(school, zs::QuotaCheck, {}, 0, 2)).contains(QStringLiteral("最大招生人数(25名)")));
    // The admissions themselves: the last place is taken, the next refused.
    Open(school, lq, Lq(school, zs::AdmitLocal, FreeGraduate(0)));
    const QString next = FreeGraduate(0);
    EXPECT_TRUE(Refusal(school, lq, Lq(school, zs::AdmitLocal, next)).contains(QStringLiteral("最大招生人数")));
    EXPECT_TRUE(StateOf(next).isEmpty());
    // No limit (-1) admits.
    SetQuota(-1);
    Open(school, lq, Lq(school, zs::AdmitLocal, next));
    EXPECT_EQ(StateOf(next), QStringLiteral("3300"));
}

TEST_F(AdmissionTest, TwoAdmittersRaceForTheLastPlace)
{
    SetQuota(25);
    const QString a = FreeGraduate(0), b = FreeGraduate(1);
    std::atomic<int> admitted{0}, refused{0};
    const auto admit = [&](const QString& xh) {
        try {
            Registry().Call(Db(), school, lq, Lq(school, zs::AdmitLocal, xh));
            ++admitted;
        } catch (const AppError&) {
            ++refused;
        }
        Db().ReleaseThreadConnection();
    };
    std::thread first(admit, a), second(admit, b);
    first.join();
    second.join();
    EXPECT_EQ(admitted.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQXXDM = ? AND SFLQ = '是' AND ZSSPM NOT LIKE '%22%'"), {S2}), 25);
}

TEST_F(AdmissionTest, ClassAssignmentTakesOnlyApprovedStudentsAndLeavesEnteredOnesAlone)
{
    const QString bjbh = FirstClass();
    const QString approved = FirstIn("3311"), pending = FirstIn("3300"), entered = FirstIn("3311", true, true);
    Open(school, fbProc, Fb(school, fb::Assign, approved, bjbh, IdOf(approved)));
    Open(school, fbProc, Fb(school, fb::Assign, approved, bjbh, IdOf(approved))); // again: nothing more
    EXPECT_EQ(Text(QStringLiteral("SELECT LQBJBH FROM XS_BYXX WHERE XH = ? AND SFLQ = '是'"), {approved}), bjbh);
    EXPECT_EQ(Open(school, fbProc, Fb(school, fb::Unassigned)).Count(), 6);
    EXPECT_TRUE(Refusal(school, fbProc, Fb(school, fb::Assign, pending, bjbh, IdOf(pending))).contains(QStringLiteral("尚未审核通过")));
    // An entered student neither changes class nor leaves it.
    for (const QString& to : {bjbh, QString()})
        EXPECT_TRUE(Refusal(school, fbProc, Fb(school, fb::Assign, entered, to, IdOf(entered))).contains(QStringLiteral("已入库")));
    // Out of the class again.
    Open(school, fbProc, Fb(school, fb::Assign, approved, QString(), IdOf(approved)));
    EXPECT_EQ(Open(school, fbProc, Fb(school, fb::Unassigned)).Count(), 7);
    // A class of another grade is refused.
    const QString other = Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '22' AND XN = ?"), {S2, kYear});
    EXPECT_TRUE(Refusal(school, fbProc, Fb(school, fb::Assign, approved, other, IdOf(approved))).contains(QStringLiteral("不是新生年级")));
}

TEST_F(AdmissionTest, EntryReEnrolsTheGraduateInHisClassOnce)
{
    const QString xh = FirstIn("3311", true, false);
    const QString bjbh = Text(QStringLiteral("SELECT LQBJBH FROM XS_BYXX WHERE XH = ? AND SFLQ = '是'"), {xh});
    const int before = Count(QStringLiteral("SELECT XSS FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = '上'"), {S2, bjbh, kYear});
    EXPECT_EQ(Open(school, rkProc, Rk(school, rk::Students, bjbh)).Count(),
              Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQBJBH = ? AND SFLQ = '是'"), {bjbh}));
    Open(school, rkProc, Rk(school, rk::Check, bjbh, {}, 0, 1));
    for (int run = 0; run < 2; ++run) {
        const Answer outcome = Open(school, rkProc, Rk(school, rk::EnterLocal, bjbh, xh, IdOf(xh)));
        EXPECT_EQ(outcome.Rows.value(0).value(0).toString(), QStringLiteral("入库成功"));
    }
    const QList<QVariantList> student = Db().Rows(QStringLiteral("SELECT XXDM, NJM, BJBH, XSZT FROM XS_JBXX WHERE XH = ?"), {xh});
    ASSERT_EQ(student.size(), 1);
    EXPECT_EQ(student[0], (QVariantList{S2, kGrade, bjbh, QStringLiteral("01")}));
    EXPECT_EQ(Count(QStringLiteral("SELECT XSS FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = '上'"), {S2, bjbh, kYear}), before + 1);
    EXPECT_EQ(Text(QStringLiteral("SELECT SFRK FROM XS_BYXX WHERE XH = ? AND SFLQ = '是'"), {xh}), QStringLiteral("是"));
    // His graduation record stays a graduation record.
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZTM FROM XS_BYXX WHERE XH = ? AND SFLQ = '是'"), {xh}), QStringLiteral("98"));
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX' AND JLZJ = ?"), {xh}), 0);
    // Not before a class, nor before the review.
    const QString unassigned = FirstIn("3311"), pending = FirstIn("3300");
    EXPECT_TRUE(Refusal(school, rkProc, Rk(school, rk::EnterLocal, bjbh, unassigned, IdOf(unassigned))).contains(QStringLiteral("尚未分班")));
    EXPECT_TRUE(Refusal(school, rkProc, Rk(school, rk::EnterLocal, bjbh, pending, IdOf(pending))).contains(QStringLiteral("尚未审核通过")));
}

// PostgreSQL (skipped without TEQA_TEST_PG_URL): the lists as on SQLite, and the last place of the
// quota taken once by two admitters at the same time, whose counts a row lock puts in order.
TEST_F(AdmissionTest, OnPostgreSQLTheListsMatchAndTheQuotaHolds)
{
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    Store& db = pg->Db();
    ProcedureRegistry& registry = pg->Registry;
    const SessionContext pgSchool = DemoSession(db, QLatin1String(demo::kSchool2Admin));
    const auto pgOpen = [&](int op) { return Decode(registry.Call(db, pgSchool, lq, Lq(pgSchool, op)).Data); };
    for (int op : {int(zs::Free), int(zs::Admitted), int(zs::Pending), int(zs::Refused), int(zs::Reviewed)}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(pgOpen(op).Rows, Open(school, lq, Lq(school, op)).Rows);
    }
    const Answer free = pgOpen(zs::Free);
    QStringList candidates;
    for (int i = 0; i < free.Count(); ++i)
        if (free.Value(i, QStringLiteral("ZSSPM")).isNull())
            candidates << free.Value(i, QStringLiteral("XH")).toString();
    ASSERT_GE(candidates.size(), 2);
    const QString counted = QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE LQXXDM = ? AND LQNJM = ? AND LQXN = ? AND SFLQ = '是' "
                                           "AND ZSSPM NOT LIKE '%22%'");
    // One place left, whatever the demo has admitted already.
    const int places = db.Scalar(counted, {S2, kGrade, kYear}).toInt() + 1;
    db.Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ZS SET MaxStu = ? WHERE XXDM = ? AND NJM = ? AND XN = ?"), {places, S2, kGrade, kYear});
    std::atomic<int> admitted{0};
    const auto admit = [&](const QString& xh) {
        try {
            registry.Call(db, pgSchool, lq, Lq(pgSchool, zs::AdmitLocal, xh));
            ++admitted;
        } catch (...) {
            // refused: the quota, or the engine's own conflict of the two
        }
        db.ReleaseThreadConnection();
    };
    std::thread first(admit, candidates[0]), second(admit, candidates[1]);
    first.join();
    second.join();
    EXPECT_EQ(admitted.load(), 1);
    EXPECT_EQ(db.Scalar(counted, {S2, kGrade, kYear}).toInt(), places);
}

} // namespace admission_tests
