// Admission of a graduate by a school of the other county, each county on its own server
// (in-process, two copies of the demo counties): the review state on both servers step by step,
// every two-server step stopped after its first server and run again, the entry with the
// archive's move, and the callers and searches the steps refuse.
#include "server/tests/procs_fixture.h"

#include "protocol/Graduation.h"
#include "server/core/DemoData.h"
#include "server/host/DelegationTicket.h"
#include "server/host/SigningKey.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/tests/demo_names.h"

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace admission_counties_tests {

using namespace server;
using namespace server::test;

namespace {

namespace zs = protocol::open_xs_byxx_zs_lq;
namespace sh = protocol::open_xs_byxx_zs_sh;
namespace rk = protocol::open_xs_byxx_zs_rk;
namespace fb = protocol::open_xs_byxx_zs_fb;

const QString A = QLatin1String(demo::kCounty);
const QString S = QLatin1String(demo::kNeighbourCounty);
const QString kJunior = QLatin1String(demo::kSchool2);
const QString lq = QLatin1String(zs::Proc.Name);
const QString shProc = QLatin1String(sh::Proc.Name);
const QString rkProc = QLatin1String(rk::Proc.Name);
const QString fbProc = QLatin1String(fb::Proc.Name);
const QString saveProc = QLatin1String(protocol::open_xs_byxx_zs_lq_save::Proc.Name);
constexpr int kAdmission = 37, kReview = 38;

QVariantList Std(const SessionContext& s, int op, const QVariantList& values)
{
    return QVariantList{op, s.UserKind, s.UserId, s.SXM} + values;
}

class CrossAdmission : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = std::make_unique<CountyServer>(A);
        s = std::make_unique<CountyServer>(S);
        school = DemoSession(*a->Db, QLatin1String(demo::kSchool2Admin));
        bureauA = DemoSession(*a->Db, QLatin1String(demo::kBureauUser));
        bureauS = DemoSession(*s->Db, QLatin1String(demo::kBureauUser));
        schoolS = DemoSession(*s->Db, QLatin1String(demo::kSchool2Admin));
        a->Trust(*s, S);
    }

    QVariantList Lq(const SessionContext& u, int op, const QString& xh = {}, int id = 0, const QString& condition = {})
    {
        return Std(u, op, {xh, QString(), u.SXM, kJunior, QString::fromUtf8(demo::kSchool2Name), QStringLiteral("21"), S,
                           QLatin1String(demo::kNeighbourSchool1), QStringLiteral("否"), kYear, QStringLiteral("上"), u.FullName,
                           QStringLiteral("2024/09/01"), condition, QString(), QStringLiteral("0000"), 1, id});
    }
    QVariantList Sh(const SessionContext& u, int op, const QString& xh, int id = 0, const QString& reason = {})
    {
        return Std(u, op, {xh, u.SXM, kJunior, QString(), QStringLiteral("21"), QString(), QStringLiteral("1"), S, kYear, QStringLiteral("上"),
                           u.FullName, QStringLiteral("2024/09/01"), reason, id});
    }
    QVariantList Rk(const SessionContext& u, int op, const QString& xh, int id = 0)
    {
        return Std(u, op, {xh, QString(), u.SXM, kJunior, QString(), ClassOf(xh), QString(), QStringLiteral("21"), QStringLiteral("01"),
                           QString(), kYear, QStringLiteral("上"), u.FullName, QStringLiteral("2024/09/01"), 1, id});
    }
    SessionContext Ticket(const SessionContext& u, int function) { return DelegatedAs(u, function); }

    // The graduates of the neighbour's primary school nobody has admitted yet.
    QStringList FreeGraduates()
    {
        QStringList free;
        for (const QVariantList& r : s->Db->Rows(QStringLiteral("SELECT XH FROM XS_BYXX WHERE BYXXMC = ? AND COALESCE(SFLQ, '否') <> '是' ORDER BY XH"),
                                                 {QString::fromUtf8(demo::kNeighbourSchool1Name)}))
            free.append(r[0].toString());
        return free;
    }
    int IdOf(const QString& xh) { return a->Count(QStringLiteral("SELECT ID FROM XS_BYXX WHERE XH = ?"), {xh}); }
    QString ClassOf(const QString& xh) { return a->Text(QStringLiteral("SELECT LQBJBH FROM XS_BYXX WHERE XH = ?"), {xh}); }
    // "ZSSPM/SFLQ" of the graduate's row on a server; "-" where it has none.
    static QString StateOn(CountyServer& c, const QString& xh)
    {
        if (c.Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE XH = ?"), {xh}) == 0)
            return QStringLiteral("-");
        return c.Text(QStringLiteral("SELECT COALESCE(ZSSPM, '') || '/' || COALESCE(SFLQ, '否') FROM XS_BYXX WHERE XH = ?"), {xh});
    }

    // The steps as the pages send them: the first server's call, then the second's.
    void AdmitAtSource(const QString& xh)
    {
        record = s->Call(Ticket(school, kAdmission), lq, Lq(school, zs::SourceAdmit, xh)).Data;
    }
    void AdmitHere(const QString& xh)
    {
        const Answer r = Decode(record);
        ASSERT_EQ(r.Count(), 1);
        a->Call(school, lq, Lq(school, zs::AdmitOther, xh, 0, r.Value(0, QStringLiteral("LQPZ")).toString()));
        const auto f = [&r](const char* name) { return r.Value(0, QLatin1String(name)).toString(); };
        a->Call(school, saveProc,
                Std(school, 1, {f("XH"), f("XDM"), f("XN"), kYear, A, kJunior, QString::fromUtf8(demo::kSchool2Name), QStringLiteral("21"),
                                school.FullName, QStringLiteral("2024/09/01"), f("XSZTM"), f("BYRQ"), f("JYRQ"), f("BYZSH"), f("BYXXMC"),
                                f("BYBJMC"), school.FullName, QString(), school.FullName, QString(), f("ZSSPM"), f("BZ"), f("SXM"),
                                f("GUID_ID"), f("XM"), f("XBM"), f("SFZ"), f("HKSXM"), f("XZSM"), f("JTDZ"), QStringLiteral("否")}));
    }
    struct Step {
        const char* Name;
        std::function<void(CrossAdmission&, const QString&)> First, Second;
    };
    static QList<Step> Steps()
    {
        using T = CrossAdmission;
        return {
            {"admit", &T::AdmitAtSource, &T::AdmitHere},
            {"allow",
             [](T& t, const QString& xh) { t.a->Call(t.Ticket(t.bureauS, kReview), shProc, t.Sh(t.bureauS, sh::AllowAtAdmitting, xh)); },
             [](T& t, const QString& xh) { t.s->Call(t.bureauS, shProc, t.Sh(t.bureauS, sh::Allow, xh)); }},
            {"approve",
             [](T& t, const QString& xh) { t.s->Call(t.Ticket(t.bureauA, kReview), shProc, t.Sh(t.bureauA, sh::ApproveAtSource, xh)); },
             [](T& t, const QString& xh) { t.a->Call(t.bureauA, shProc, t.Sh(t.bureauA, sh::ApproveOther, xh, t.IdOf(xh))); }},
            {"refuse here",
             [](T& t, const QString& xh) {
                 t.s->Call(t.Ticket(t.bureauA, kReview), shProc, t.Sh(t.bureauA, sh::RefuseAtSource, xh, 0, QStringLiteral("名额已满")));
             },
             [](T& t, const QString& xh) {
                 t.a->Call(t.bureauA, shProc, t.Sh(t.bureauA, sh::RefuseOther, xh, t.IdOf(xh), QStringLiteral("名额已满")));
             }},
            {"refuse there",
             [](T& t, const QString& xh) {
                 t.a->Call(t.Ticket(t.bureauS, kReview), shProc, t.Sh(t.bureauS, sh::RefuseAtAdmitting, xh, 0, QStringLiteral("户籍不符")));
             },
             [](T& t, const QString& xh) { t.s->Call(t.bureauS, shProc, t.Sh(t.bureauS, sh::RefuseOut, xh, 0, QStringLiteral("户籍不符"))); }},
            {"forbid",
             [](T& t, const QString& xh) {
                 t.a->Call(t.Ticket(t.bureauS, kReview), shProc, t.Sh(t.bureauS, sh::RefuseAtAdmitting, xh, 0, QStringLiteral("须在本县就读")));
             },
             [](T& t, const QString& xh) { t.s->Call(t.bureauS, shProc, t.Sh(t.bureauS, sh::Forbid, xh, 0, QStringLiteral("须在本县就读"))); }},
            {"cancel",
             [](T& t, const QString& xh) { t.s->Call(t.Ticket(t.school, kAdmission), lq, t.Lq(t.school, zs::SourceCancel, xh)); },
             [](T& t, const QString& xh) { t.a->Call(t.school, lq, t.Lq(t.school, zs::Cancel, xh, t.IdOf(xh))); }},
        };
    }
    void Run(const char* name, const QString& xh, bool stopAfterFirst = false)
    {
        for (const Step& step : Steps())
            if (QLatin1String(step.Name) == QLatin1String(name)) {
                step.First(*this, xh);
                if (stopAfterFirst)
                    step.First(*this, xh); // the run again, from its first step
                step.Second(*this, xh);
                return;
            }
        FAIL() << name;
    }

    // An admission another user of the graduate's county allowed meanwhile is neither refused nor
    // forbidden from an old list, on either server.
    void ExpectAnAllowedAdmissionKept(const QString& xh)
    {
        Run("admit", xh);
        Run("allow", xh);
        for (const char* step : {"refuse there", "forbid"})
            for (const Step& st : Steps())
                if (QLatin1String(st.Name) == QLatin1String(step)) {
                    EXPECT_THROW(st.First(*this, xh), AppError) << step;
                    EXPECT_THROW(st.Second(*this, xh), AppError) << step;
                }
        EXPECT_EQ(StateOn(*s, xh), QStringLiteral("1100/是"));
        EXPECT_EQ(StateOn(*a, xh), QStringLiteral("1100/是"));
    }

    std::unique_ptr<CountyServer> a, s;
    SessionContext school, bureauA, bureauS, schoolS;
    QByteArray record;
};

} // namespace

// Every path of the review, from a free graduate: the state each server holds after each step.
TEST_F(CrossAdmission, ReviewStatesOnBothServersStepByStep)
{
    struct Case {
        QList<const char*> Path;
        const char* OnSource;
        const char* Here;
    };
    const QList<Case> cases{
        {{"admit"}, "0000/是", "0000/是"},
        {{"admit", "allow"}, "1100/是", "1100/是"},
        {{"admit", "allow", "approve"}, "1111/是", "1111/是"},
        {{"admit", "allow", "refuse here"}, "/否", "1122/否"},
        {{"admit", "refuse there"}, "/否", "2200/否"},
        {{"admit", "forbid"}, "/否", "2200/否"},
        {{"admit", "cancel"}, "/否", "-"},
    };
    const QStringList free = FreeGraduates();
    ASSERT_EQ(free.size(), 24);
    int next = 0;
    for (const Case& c : cases) {
        const QString xh = free[next++];
        for (const char* step : c.Path)
            Run(step, xh);
        EXPECT_EQ(StateOn(*s, xh), QString::fromUtf8(c.OnSource)) << c.Path.last();
        EXPECT_EQ(StateOn(*a, xh), QString::fromUtf8(c.Here)) << c.Path.last();
    }
    // The admission row here carries the graduate as his county answered him.
    const QString approved = free[2];
    EXPECT_EQ(a->Text(QStringLiteral("SELECT SYXM || '/' || SYSFZ || '/' || BYXXMC FROM XS_BYXX WHERE XH = ?"), {approved}),
              s->Text(QStringLiteral("SELECT s.XM || '/' || s.SFZ || '/' || b.BYXXMC FROM XS_JBXX s JOIN XS_BYXX b ON b.XH = s.XH WHERE s.XH = ?"),
                      {approved}));
    // The forbidden graduate stays forbidden in his county with the reason.
    EXPECT_EQ(s->Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE SFJZ = '是' AND SPBZ = '须在本县就读'")), 1);
    ExpectAnAllowedAdmissionKept(free[next++]);
}

// With the graduate's county on PostgreSQL, whose bureau refuses and forbids: an admission another
// of its users allowed meanwhile is neither refused nor forbidden from an old list, on either
// server, while one still awaiting the review is.
TEST_F(CrossAdmission, OnlyAPendingAdmissionIsRefusedOrForbiddenOnPostgres)
{
    std::unique_ptr<CountyServer> pgS = CountyServer::OnPostgres(S);
    if (!pgS)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    a->Trust(*pgS, S);
    std::swap(s, pgS);
    bureauS = DemoSession(*s->Db, QLatin1String(demo::kBureauUser));
    const QStringList free = FreeGraduates();
    ASSERT_GE(free.size(), 3);
    ExpectAnAllowedAdmissionKept(free[0]);
    Run("admit", free[1]);
    Run("refuse there", free[1]);
    Run("admit", free[2]);
    Run("forbid", free[2]);
    EXPECT_EQ(StateOn(*a, free[1]) + QLatin1Char(' ') + StateOn(*a, free[2]), QStringLiteral("2200/否 2200/否"));
    EXPECT_EQ(StateOn(*s, free[1]) + QLatin1Char(' ') + StateOn(*s, free[2]), QStringLiteral("/否 /否"));
    std::swap(s, pgS);
}

// Each two-server step stopped after its first server and run again from the start ends as the
// uninterrupted step does: one row here, no mark lost on either side.
TEST_F(CrossAdmission, AStepStoppedBetweenTheServersCompletesWhenRunAgain)
{
    const QList<QList<const char*>> paths{{"admit"},
                                          {"admit", "allow"},
                                          {"admit", "allow", "approve"},
                                          {"admit", "allow", "refuse here"},
                                          {"admit", "refuse there"},
                                          {"admit", "cancel"}};
    const QStringList free = FreeGraduates();
    int next = 0;
    for (const auto& path : paths) {
        const QString plain = free[next], stopped = free[next + 1];
        next += 2;
        for (const char* step : path) {
            Run(step, plain);
            Run(step, stopped, true);
        }
        EXPECT_EQ(StateOn(*s, stopped), StateOn(*s, plain)) << path.last();
        EXPECT_EQ(StateOn(*a, stopped), StateOn(*a, plain)) << path.last();
        EXPECT_LE(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE XH = ?"), {stopped}), 1);
    }
}

// The demo's admissions between the counties hold the same state on both servers.
TEST_F(CrossAdmission, TheDemoAdmissionsAreTheSameOnBothServers)
{
    for (CountyServer* keeping : {s.get(), a.get()}) {
        CountyServer* admitting = keeping == s.get() ? a.get() : s.get();
        const QString county = keeping == s.get() ? S : A;
        const auto rows = admitting->Db->Rows(QStringLiteral("SELECT XH, ZSSPM FROM XS_BYXX WHERE BYSXM = ? ORDER BY XH"), {county});
        EXPECT_EQ(rows.size(), keeping == s.get() ? 6 : 3);
        for (const QVariantList& r : rows)
            EXPECT_EQ(StateOn(*keeping, r[0].toString()), r[1].toString() + QStringLiteral("/是")) << r[0].toString().toStdString();
    }
    // One of ours forbidden, three free graduates fewer on the admission page.
    EXPECT_EQ(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE SFJZ = '是'")), 1);
}

// The refusals: a graduate whom his bureau forbade or another county admitted, an approved
// admission taken back, school users in the bureaus' review, tickets for another function.
TEST_F(CrossAdmission, StepsRefuseWhatTheyDoNotCover)
{
    // Our forbidden graduate, and one the neighbour's junior school admitted, asked for by a
    // third county.
    SessionContext elsewhere = schoolS;
    elsewhere.SXM = QStringLiteral("470104");
    const SessionContext third = Ticket(elsewhere, kAdmission);
    const QStringList free = FreeGraduates();
    const QString forbidden = a->Text(QStringLiteral("SELECT XH FROM XS_BYXX WHERE SFJZ = '是'"));
    const QString taken = a->Text(QStringLiteral("SELECT XH FROM XS_BYXX WHERE LQSXM = ? ORDER BY XH"), {S});
    const auto admitByThird = [&](const QString& xh) {
        QVariantList p = Lq(third, zs::SourceAdmit, xh);
        p[7] = QLatin1String(demo::kNeighbourSchool2);
        return a->Refusal(third, lq, p);
    };
    EXPECT_TRUE(admitByThird(forbidden).contains(QStringLiteral("禁止录取")));
    EXPECT_TRUE(admitByThird(taken).contains(QStringLiteral("其他学校录取")));
    // An allowed admission is no longer the school's to take back, on either server.
    const QString xh = free[0];
    Run("admit", xh);
    Run("allow", xh);
    EXPECT_TRUE(s->Refusal(Ticket(school, kAdmission), lq, Lq(school, zs::SourceCancel, xh)).contains(QStringLiteral("审核通过")));
    EXPECT_TRUE(a->Refusal(school, lq, Lq(school, zs::Cancel, xh, IdOf(xh))).contains(QStringLiteral("审核通过")));
    // Another school's user of the admitting county acts for his own school only.
    const SessionContext primary = DemoSession(*a->Db, QLatin1String(demo::kSchool1Admin));
    EXPECT_FALSE(s->Refusal(Ticket(primary, kAdmission), lq, Lq(primary, zs::SourceAdmit, free[1])).isEmpty());
    // School users never review: not here, not through a ticket.
    for (int op : {sh::Approve, sh::Refuse, sh::ApproveOther, sh::RefuseOther})
        EXPECT_FALSE(a->Refusal(school, shProc, Sh(school, op, xh, IdOf(xh))).isEmpty()) << op;
    for (int op : {sh::ApproveAtSource, sh::RefuseAtSource})
        EXPECT_FALSE(s->Refusal(Ticket(school, kReview), shProc, Sh(school, op, xh)).isEmpty()) << op;
    for (int op : {sh::AllowAtAdmitting, sh::RefuseAtAdmitting})
        EXPECT_FALSE(a->Refusal(Ticket(schoolS, kReview), shProc, Sh(schoolS, op, xh)).isEmpty()) << op;
    // A ticket for the review does not admit; one for the admission does not review.
    EXPECT_FALSE(s->Refusal(Ticket(school, kReview), lq, Lq(school, zs::SourceAdmit, free[1])).isEmpty());
    EXPECT_FALSE(s->Refusal(Ticket(bureauA, kAdmission), shProc, Sh(bureauA, sh::ApproveAtSource, xh)).isEmpty());
    // The bureau here approves only once the graduate's county allowed it.
    const QString waiting = free[2];
    Run("admit", waiting);
    EXPECT_TRUE(a->Refusal(bureauA, shProc, Sh(bureauA, sh::ApproveOther, waiting, IdOf(waiting))).contains(QStringLiteral("生源地")));
}

// 470102's bureau has made a school of the code 103001, which 470103 has: a graduate of 470103
// whose number a student there took is refused naming both, his record never written into or
// over the other's; a graduate whose number is free is admitted. The admitting county on both
// engines.
TEST_F(CrossAdmission, AGraduateWhoseNumberThisCountyHoldsIsRefusedNamingBoth)
{
    std::unique_ptr<CountyServer> onPostgres = CountyServer::OnPostgres(A);
    if (onPostgres)
        onPostgres->Trust(*s, S);
    const QString holder = QStringLiteral("同号学生");
    for (int engine = 0; engine < (onPostgres ? 2 : 1); ++engine) {
        if (engine == 1) {
            std::swap(a, onPostgres);
            school = DemoSession(*a->Db, QLatin1String(demo::kSchool2Admin));
        }
        SCOPED_TRACE(engine == 0 ? "SQLite" : "PostgreSQL");
        const QStringList free = FreeGraduates();
        ASSERT_GE(free.size(), 2);
        const QString xh = free[0];
        const QString xm = s->Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh});
        CopyRows(*a->Db, QStringLiteral("XX_XX"), QStringLiteral("XXDM = ?"), {QLatin1String(demo::kSchool1)},
                 {{"XXDM", QLatin1String(demo::kNeighbourSchool1)}, {"XXMC", QStringLiteral("甲县同号小学")}});
        CopyRows(*a->Db, QStringLiteral("XS_JBXX"), QStringLiteral("XH = (SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ?)"), {QLatin1String(demo::kSchool1)},
                 {{"XH", xh}, {"XM", holder}, {"XXDM", QLatin1String(demo::kNeighbourSchool1)}});
        const auto held = [&] { return a->Db->Rows(QStringLiteral("SELECT XM, XXDM, BJBH, XSZT FROM XS_JBXX WHERE XH = ?"), {xh}); };
        const QList<QVariantList> before = held();

        AdmitAtSource(xh);
        QVariantList p = Lq(school, zs::AdmitOther, xh, 0, Decode(record).Value(0, QStringLiteral("LQPZ")).toString());
        p[5] = xm;
        const QString refusal = a->Refusal(school, lq, p);
        EXPECT_TRUE(refusal.contains(xm) && refusal.contains(holder) && refusal.contains(xh)) << refusal.toStdString();
        EXPECT_EQ(StateOn(*a, xh), QStringLiteral("-"));
        EXPECT_EQ(held(), before);

        AdmitAtSource(free[1]);
        AdmitHere(free[1]);
        EXPECT_NE(StateOn(*a, free[1]), QStringLiteral("-"));
    }
    if (onPostgres)
        std::swap(a, onPostgres);
}

// The admitting server stores another county's graduate only on his county's signed statement
// that it marked him for this school and grade: a row the client alone vouches for holds no seat.
TEST_F(CrossAdmission, TheAdmissionHereNeedsTheGraduatesCountysStatementOfItsMark)
{
    const QStringList free = FreeGraduates();
    const QString xh = free[0];
    const auto byS = [&](const QString& who, const QString& schoolCode, const QString& target = A) {
        return SignStatement(S, target, {QStringLiteral("admitted"), who, schoolCode, QStringLiteral("21")}, *s->Key);
    };
    const SigningKey stranger(s->Dir.filePath(QStringLiteral("stranger.key")), QStringLiteral("other"));
    const QString unconfirmed = QStringLiteral("毕业生%1的录取未经县区%2确认，请重新录取").arg(xh, S);
    const QString refused = QStringLiteral("县区的确认被拒绝：%1");
    struct Case {
        const char* What;
        QString Statement;
        QString Expected;
    };
    const QList<Case> cases{
        {"none", QString(), unconfirmed},
        {"not a statement", QStringLiteral("abc.def"), refused.arg(QStringLiteral("格式不正确"))},
        {"of another graduate", byS(free[1], kJunior), unconfirmed},
        {"for another school", byS(xh, QLatin1String(demo::kSchool1)), unconfirmed},
        {"for another county", byS(xh, kJunior, QStringLiteral("470104")), refused.arg(QStringLiteral("是发给县区470104的"))},
        {"signed here", SignStatement(A, A, {QStringLiteral("admitted"), xh, kJunior, QStringLiteral("21")}, *a->Key),
         refused.arg(QStringLiteral("不是县区%1签发的").arg(S))},
        {"another key", SignStatement(S, A, {QStringLiteral("admitted"), xh, kJunior, QStringLiteral("21")}, stranger),
         refused.arg(QStringLiteral("签名不正确"))},
    };
    const int before = a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX"));
    for (const Case& c : cases)
        EXPECT_EQ(a->Refusal(school, lq, Lq(school, zs::AdmitOther, xh, 0, c.Statement)), c.Expected) << c.What;
    EXPECT_EQ(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX")), before) << "no seat held";
    // Never marked there: his county sees him free, so another school may still admit him.
    EXPECT_EQ(StateOn(*s, xh), QStringLiteral("/否"));
    // Marked there, the statement op 14 answered stores the row here.
    AdmitAtSource(xh);
    AdmitHere(xh);
    EXPECT_EQ(StateOn(*a, xh), QStringLiteral("0000/是"));
    // A server that does not trust the county takes none of its statements.
    CountyServer elsewhere(A);
    EXPECT_EQ(elsewhere.Refusal(school, lq, Lq(school, zs::AdmitOther, free[1], 0, byS(free[1], kJunior))),
              refused.arg(QStringLiteral("本服务器不信任县区%1").arg(S)));
}

// The list import looks graduates up on their county's server by its keys, read with the
// condition grammar: a quote and "%" are text, anything but "=" and AND is refused.
// A statement admits once: replayed within its lifetime after both counties cancelled the
// admission, or after the graduate's county refused it, it admits nobody; a new mark there does.
TEST_F(CrossAdmission, AStatementAdmitsOnceAndAnEndedAdmissionNeedsANewMark)
{
    const QStringList free = FreeGraduates();
    const struct {
        const char* Ending;
        QString Xh;
    } cases[] = {{"cancel", free[0]}, {"refuse there", free[1]}};
    for (const auto& c : cases) {
        Run("admit", c.Xh);
        const QString statement = Decode(record).Value(0, QStringLiteral("LQPZ")).toString();
        Run(c.Ending, c.Xh);
        const QString ended = StateOn(*a, c.Xh);
        EXPECT_EQ(a->Refusal(school, lq, Lq(school, zs::AdmitOther, c.Xh, 0, statement)), QStringLiteral("县区的确认被拒绝：已经使用过"))
            << c.Ending;
        EXPECT_EQ(StateOn(*a, c.Xh), ended) << c.Ending;
        Run("admit", c.Xh);
        EXPECT_EQ(StateOn(*a, c.Xh), QStringLiteral("0000/是")) << c.Ending;
        EXPECT_EQ(StateOn(*s, c.Xh), QStringLiteral("0000/是")) << c.Ending;
    }
}

TEST_F(CrossAdmission, TheListImportFindsGraduatesByKeysOnly)
{
    const SessionContext caller = Ticket(school, kAdmission);
    const QString name = s->Text(QStringLiteral("SELECT s.XM FROM XS_JBXX s JOIN XS_BYXX b ON b.XH = s.XH WHERE s.XSZT = '98' ORDER BY s.XH"));
    const auto find = [&](const QString& condition) {
        return QVariantList{2, caller.UserId, caller.UserKind, kYear, QStringLiteral("上"), kJunior, -1, QStringLiteral("21"), condition};
    };
    const QString import = QStringLiteral("pub_open_stu_import");
    const Answer found = s->Open(caller, import, find(QStringLiteral("(XM='%1')").arg(name)));
    ASSERT_GE(found.Count(), 1);
    EXPECT_FALSE(found.Value(0, QStringLiteral("SFLQ")).toString().isEmpty());
    EXPECT_EQ(s->Open(caller, import, find(QStringLiteral("(XM='王''子')"))).Count(), 0);
    EXPECT_EQ(s->Open(caller, import, find(QStringLiteral("(XM='%')"))).Count(), 0);
    EXPECT_FALSE(s->Refusal(caller, import, find(QStringLiteral("(XM='x') OR 1=1"))).isEmpty());
    EXPECT_FALSE(s->Refusal(caller, import, find(QStringLiteral("XM IN (SELECT XM FROM XS_JBXX)"))).isEmpty());
    // The school and class keys of the sheet: the county's primary schools and their graduated class.
    QVariantList keys = find(QString());
    keys[0] = 22;
    const Answer schools = s->Open(caller, import, keys);
    ASSERT_EQ(schools.Count(), 1);
    EXPECT_EQ(schools.Value(0, QStringLiteral("XXDM")).toString(), QLatin1String(demo::kNeighbourSchool1));
    keys[0] = 13;
    keys[5] = QLatin1String(demo::kNeighbourSchool1);
    EXPECT_EQ(s->Open(caller, import, keys).Count(), 1);
    // Through a ticket nothing else of the import is reached.
    QVariantList other = find(QStringLiteral("(XM='%1')").arg(name));
    other[0] = 1;
    EXPECT_FALSE(s->Refusal(caller, import, other).isEmpty());
}

// Entry: a local student and a moved one, each step run again; the bureau then takes the local
// entry back. The moved student arrives once, released in his county, and is not cleared again.
TEST_F(CrossAdmission, EntryOfALocalAndAMovedStudent)
{
    const QString moved = a->Text(QStringLiteral("SELECT XH FROM XS_BYXX WHERE BYSXM = ? AND ZSSPM = '1111' AND LQBJBH IS NOT NULL"), {S});
    ASSERT_FALSE(moved.isEmpty());
    // Stopped after the archive arrived and after the release: each run again completes.
    const Migration first = MigrateArchive(*s, Ticket(school, kAdmission), *a, school, S, A, moved);
    EXPECT_FALSE(first.Saved.contains(QStringLiteral("XS_BYXX")));
    MigrateArchive(*s, Ticket(school, kAdmission), *a, school, S, A, moved);
    s->Call(Ticket(school, kAdmission), rkProc, Rk(school, rk::Release, moved));
    EXPECT_EQ(MigrateArchive(*s, Ticket(school, kAdmission), *a, school, S, A, moved).Saved.size(), 0);
    s->Call(Ticket(school, kAdmission), rkProc, Rk(school, rk::Release, moved));
    a->Call(school, rkProc, Rk(school, rk::EnterMoved, moved, IdOf(moved)));
    a->Call(school, rkProc, Rk(school, rk::EnterMoved, moved, IdOf(moved)));
    EXPECT_EQ(a->Text(QStringLiteral("SELECT XXDM || '/' || XSZT || '/' || BJBH FROM XS_JBXX WHERE XH = ?"), {moved}),
              kJunior + QStringLiteral("/01/") + ClassOf(moved));
    EXPECT_EQ(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {moved}), 1);
    EXPECT_EQ(a->Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX WHERE XH = ?"), {moved}), 1);
    EXPECT_EQ(a->Text(QStringLiteral("SELECT SFRK FROM XS_BYXX WHERE XH = ?"), {moved}), QStringLiteral("是"));
    EXPECT_EQ(s->Text(QStringLiteral("SELECT SFSF || SFRK FROM XS_BYXX WHERE XH = ?"), {moved}), QStringLiteral("是是"));
    // Entered, he is the roll's: no move clears him, no review refuses him.
    EXPECT_FALSE(a->Refusal(school, QStringLiteral("pub_open_move_stu"),
                            Std(school, 21, {S, A, moved, QStringLiteral("XS_JBXX"), QStringLiteral("XH"), QString(), 10}))
                     .isEmpty());
    EXPECT_FALSE(a->Refusal(bureauA, shProc, Sh(bureauA, sh::RefuseOther, moved, IdOf(moved))).isEmpty());
    EXPECT_FALSE(s->Refusal(Ticket(school, kAdmission), lq, Lq(school, zs::SourceCancel, moved)).isEmpty());

    // The local one, then the entry taken back by the bureau: only his.
    const QString local = a->Text(QStringLiteral("SELECT XH FROM XS_BYXX WHERE BYSXM = ? AND LQXXDM = ? AND ZSSPM = '3311' "
                                                 "AND LQBJBH IS NOT NULL AND SFRK = '否' ORDER BY XH"),
                                  {A, kJunior});
    a->Call(school, rkProc, Rk(school, rk::EnterLocal, local, IdOf(local)));
    EXPECT_EQ(a->Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {local}), QStringLiteral("01"));
    for (const QString& xh : {local, moved})
        a->Call(bureauA, shProc, Sh(bureauA, sh::CancelEntry, xh));
    EXPECT_EQ(a->Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {local}), QStringLiteral("98"));
    EXPECT_EQ(a->Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {moved}), QStringLiteral("01"));
}

} // namespace admission_counties_tests
