// Graduation's procedures over the demo county: the print picks of the graduates, the bureau's
// conversion of completed students and its search for a reissue, and the destinations.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/Exchange.h"
#include "protocol/Graduation.h"
#include "protocol/Print.h"
#include "protocol/TextRules.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace graduation_procs_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kGraduatedClass = QStringLiteral("20181601");

class GraduationTest : public ProcsTest {
protected:
    // "pub_open_print_select" as the diploma dialog calls it.
    QVariantList PrintPick(const SessionContext& s, int op, const QString& school, const QString& bjbh, const QString& year,
                           const QString& stage = QStringLiteral("1"), const QString& key = QString())
    {
        return Std(s, op, {school, bjbh, year, QStringLiteral("下"), stage, QStringLiteral("%"), QStringLiteral("byzs"), 35, key});
    }
};

} // namespace

TEST_F(GraduationTest, DiplomaPrintPicksOnlyGraduatedClassesAndTheirGraduates)
{
    namespace ps = protocol::pub_open_print_select;
    const QString proc = QLatin1String(ps::Proc.Name);
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    // Last year's two graduated classes; none of this year's graduating classes has graduated yet.
    const Answer classes = Open(admin, proc, PrintPick(admin, ps::Classes, S1, QString(), kLastYear));
    ASSERT_EQ(classes.Count(), 2);
    EXPECT_EQ(classes.Value(0, "BJBH").toString(), kGraduatedClass);
    EXPECT_EQ(Open(admin, proc, PrintPick(admin, ps::Classes, S1, QString(), QLatin1String(demo::kSchoolYear))).Count(), 0);
    EXPECT_EQ(Open(admin, proc, PrintPick(admin, ps::Classes, S1, QString(), kLastYear, QStringLiteral("2"))).Count(), 0);

    // Its 30 graduates, and the 3 the junior school has entered since.
    const Answer graduates = Open(admin, proc, PrintPick(admin, ps::ClassGraduates, S1, kGraduatedClass, kLastYear));
    ASSERT_EQ(graduates.Count(), 33);
    EXPECT_EQ(graduates.Value(0, "SELECT").toInt(), 1);
    EXPECT_FALSE(graduates.Value(0, "BYRQ").isNull());
    const QString xh = graduates.Value(3, "XH").toString();
    const Answer one = Open(admin, proc, PrintPick(admin, ps::Graduate, S1, kGraduatedClass, kLastYear, QStringLiteral("1"), xh));
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Value(0, "XH").toString(), xh);
    // Another year holds no graduation of his.
    EXPECT_EQ(Open(admin, proc, PrintPick(admin, ps::Graduate, S1, kGraduatedClass, QLatin1String(demo::kSchoolYear),
                                          QStringLiteral("1"), xh))
                  .Count(),
              0);
    // Another school's user is refused.
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(Refusal(other, proc, PrintPick(other, ps::ClassGraduates, S1, kGraduatedClass, kLastYear)),
              QString::fromUtf8(rights::kOtherSchool));
}

} // namespace graduation_procs_tests

namespace graduation_procs_tests {

namespace {

namespace bf = protocol::open_xs_byxx_bf;
namespace qx = protocol::open_xs_byqx;

class BureauTest : public ProcsTest {
protected:
    QVariantList Bf(const SessionContext& s, int op, const QString& name = QString(), const QString& xh = QString(),
                    const QString& number = QString())
    {
        return Std(s, op, {S1, kLastYear, name, "1", "98", number, "2024/07/01", "2024/09/01", "补考合格", xh});
    }
    QVariantList Qx(const SessionContext& s, int op, const QString& year, const QString& xh = QString(), const QString& destination = QString())
    {
        // The second class: its last 20 graduates have no destination yet.
        return Std(s, op, {S1, year, QString::fromUtf8(demo::kTerm), QStringLiteral("20181602"), "1", xh, destination, "县一中", "", "", ""});
    }
};

} // namespace

TEST_F(BureauTest, CompletedStudentsBecomeGraduatesOnlyByTheBureau)
{
    const QString proc = QLatin1String(bf::Proc.Name);
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const Answer completed = Open(bureau, proc, Bf(bureau, bf::Completed));
    ASSERT_EQ(completed.Count(), 3);
    EXPECT_EQ(Open(bureau, proc, Bf(bureau, bf::Converted)).Count(), 1);
    const QString xh = completed.Value(0, "XH").toString();

    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_EQ(Refusal(school, proc, Bf(school, bf::Convert, {}, xh, QStringLiteral("2024000900"))), QStringLiteral("此功能只能由教育局用户使用！"));
    EXPECT_TRUE(Refusal(bureau, proc, Bf(bureau, bf::Convert, {}, xh, QStringLiteral("2024000001"))).contains(QStringLiteral("已被学生")));
    // What the dialog requires, the server requires: a number, a date, and 毕业 as the new state.
    QVariantList noDate = Bf(bureau, bf::Convert, {}, xh, QStringLiteral("2024000900")), completedAgain = noDate;
    noDate[4 + 7] = QString();
    completedAgain[4 + 4] = QStringLiteral("99");
    EXPECT_TRUE(Refusal(bureau, proc, Bf(bureau, bf::Convert, {}, xh, QString())).endsWith(QStringLiteral("的'毕业证书号'信息不能为空")));
    EXPECT_TRUE(Refusal(bureau, proc, noDate).endsWith(QStringLiteral("的'毕业日期'信息不能为空")));
    EXPECT_EQ(Refusal(bureau, proc, completedAgain), QStringLiteral("结业生只能转为毕业"));
    Open(bureau, proc, Bf(bureau, bf::Convert, {}, xh, QStringLiteral("2024000900")));
    EXPECT_EQ(Open(bureau, proc, Bf(bureau, bf::Completed)).Count(), 2);
    const Answer converted = Open(bureau, proc, Bf(bureau, bf::Converted));
    ASSERT_EQ(converted.Count(), 2);
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("98"));
    EXPECT_EQ(Text(QStringLiteral("SELECT BYZSH FROM XS_BYXX WHERE XH = ?"), {xh}), QStringLiteral("2024000900"));
    // Once converted he is no completed student to convert again.
    EXPECT_FALSE(Refusal(bureau, proc, Bf(bureau, bf::Convert, {}, xh, QStringLiteral("2024000901"))).isEmpty());
}

TEST_F(BureauTest, TheReissueSearchBindsTheTypedNameAsAPart)
{
    const QString proc = QLatin1String(bf::Proc.Name);
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString xh = Text(QStringLiteral("SELECT MIN(b.XH) FROM XS_BYXX b WHERE b.XN = ?"), {kLastYear});
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ? WHERE XH = ?"), {QStringLiteral("欧'阳%明_"), xh});
    struct Case {
        const char* Name;
        int Count;
    };
    const Case cases[] = {{"%", 1}, {"_", 1}, {"'", 1}, {"阳%明", 1}, {"' OR '1'='1", 0}, {"x%", 0}, {"!", 0}};
    for (const Case& c : cases) {
        const Answer found = Open(bureau, proc, Bf(bureau, bf::Search, QString::fromUtf8(c.Name)));
        EXPECT_EQ(found.Count(), c.Count) << c.Name;
        if (found.Count() == 1) {
            EXPECT_EQ(found.Value(0, "XH").toString(), xh) << c.Name;
        }
    }
    // A part of an ordinary name finds every former student of the school and year who has it.
    EXPECT_EQ(Open(bureau, proc, Bf(bureau, bf::Search, QStringLiteral("子涵"))).Count(),
              Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX s JOIN XS_BYXX b ON b.XH = s.XH WHERE b.XN = ? AND s.XM LIKE '%子涵%'"),
                    {kLastYear}));
    EXPECT_EQ(Refusal(bureau, proc, Bf(bureau, bf::Search)), QStringLiteral("学生姓名不能为空！"));
    // The search is the bureau's, with a year as its page asks.
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_EQ(Refusal(school, proc, Bf(school, bf::Search, QStringLiteral("子涵"))), QStringLiteral("此功能只能由教育局用户使用！"));
    QVariantList noYear = Bf(bureau, bf::Search, QStringLiteral("子涵"));
    noYear[5] = QString();
    EXPECT_EQ(Refusal(bureau, proc, noYear), QStringLiteral("毕(结)业年份不能为空！"));
}

TEST_F(BureauTest, DestinationsFitTheStageAndTheYearJustEnded)
{
    const QString proc = QLatin1String(qx::Proc.Name);
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    // In the first term: last school year's graduates.
    const Answer graduates = Open(admin, proc, Qx(admin, qx::Graduates, kLastYear));
    ASSERT_EQ(graduates.Count(), 30);
    EXPECT_FALSE(Refusal(admin, proc, Qx(admin, qx::Graduates, QLatin1String(demo::kSchoolYear))).isEmpty());
    const QString open = graduates.Value(graduates.Count() - 1, "XH").toString();
    EXPECT_TRUE(Text(QStringLiteral("SELECT COALESCE(BYQXSM, '') FROM XS_BYXX WHERE XH = ?"), {open}).isEmpty());
    struct Case {
        const char* Destination;
        bool Stored;
    };
    const Case cases[] = {{"升入普通高中", false}, {"", false}, {"不存在的去向", false}, {"升入初中", true}};
    for (const Case& c : cases) {
        const QString destination = QString::fromUtf8(c.Destination);
        if (c.Stored)
            Open(admin, proc, Qx(admin, qx::Save, kLastYear, open, destination));
        else
            EXPECT_FALSE(Refusal(admin, proc, Qx(admin, qx::Save, kLastYear, open, destination)).isEmpty()) << c.Destination;
        EXPECT_EQ(Text(QStringLiteral("SELECT COALESCE(BYQXSM, '') FROM XS_BYXX WHERE XH = ?"), {open}), c.Stored ? destination : QString())
            << c.Destination;
    }
    // The admitting school and the remark are stored whole, or refused whole past their size.
    struct Sized {
        const char* Column;
        int Position;
        int Size;
    };
    for (const Sized& c : {Sized{"LQXXMC", 11, 60}, Sized{"BZ", 12, 200}}) {
        const QString read = QStringLiteral("SELECT COALESCE(%1, '') FROM XS_BYXX WHERE XH = ?").arg(QLatin1String(c.Column));
        QVariantList params = Qx(admin, qx::Save, kLastYear, open, QStringLiteral("升入初中"));
        params[c.Position] = QString(c.Size + 1, QChar(0x5B57));
        const QString refusal = Refusal(admin, proc, params);
        EXPECT_TRUE(refusal.contains(QLatin1String(c.Column)) && refusal.contains(protocol::TextTooLongMessage(QStringLiteral("内容"), c.Size)))
            << c.Column << ": " << refusal.toStdString();
        EXPECT_NE(Text(read, {open}), params[c.Position].toString()) << c.Column;
        params[c.Position] = QString(c.Size, QChar(0x5B57));
        Open(admin, proc, params);
        EXPECT_EQ(Text(read, {open}), params[c.Position].toString()) << c.Column;
    }
    // In the second term the current year's graduates.
    Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'DQXQ'"), {QStringLiteral("下")});
    EXPECT_FALSE(Refusal(admin, proc, Qx(admin, qx::Graduates, kLastYear)).isEmpty());
    EXPECT_EQ(Open(admin, proc, Qx(admin, qx::Graduates, QLatin1String(demo::kSchoolYear))).Count(), 0);
}

} // namespace graduation_procs_tests

namespace graduation_procs_tests {

// A graduate entered at his new school has his record there; the reissue search, the destinations,
// the diploma pick and print and the graduation roll still find him under the school and class he
// graduated from, for that school's users only.
class GraduateEnteredElsewhereTest : public ProcsTest {};

TEST_F(GraduateEnteredElsewhereTest, IsStillFoundWhereHeGraduatedOnBothEngines)
{
    namespace ps = protocol::pub_open_print_select;
    namespace mc = protocol::pub_open_print_bymc;
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const auto open = [&](const SessionContext& s, const protocol::Procedure& proc, const QVariantList& params) {
            return Decode(registry.Call(db, s, QLatin1String(proc.Name), params).Data);
        };
        const auto refusal = [&](const SessionContext& s, const protocol::Procedure& proc, const QVariantList& params) {
            try {
                registry.Call(db, s, QLatin1String(proc.Name), params);
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        // The demo's graduates of the first primary school's first class entered at the junior school.
        const QString xh = db.Scalar(QStringLiteral("SELECT MIN(b.XH) FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.YXXDM = ? "
                                                    "AND b.YBJBH = ? AND b.XN = ? AND b.SFRK = '是' AND s.XXDM = ?"),
                                     {S1, kGraduatedClass, kLastYear, S2})
                               .toString();
        ASSERT_FALSE(xh.isEmpty());
        const QString name = db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}).toString();
        const auto listed = [&](const Answer& a) {
            for (int i = 0; i < a.Count(); ++i)
                if (a.Value(i, "XH").toString() == xh)
                    return i;
            return -1;
        };
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const SessionContext other = DemoSession(db, QLatin1String(demo::kSchool2Admin));

        // The reissue search, with his old class to print for.
        const Answer found = open(bureau, bf::Proc, Std(bureau, bf::Search, {S1, kLastYear, name, "", "", "", "", "", "", ""}));
        const int r = listed(found);
        ASSERT_GE(r, 0);
        EXPECT_EQ(found.Value(r, "BJBH").toString(), kGraduatedClass);

        // The destinations of his class, his own saved there.
        const auto qxParams = [&](const SessionContext& s, int op) {
            return Std(s, op, {S1, kLastYear, QString::fromUtf8(demo::kTerm), kGraduatedClass, "1", op == qx::Save ? xh : QString(),
                               op == qx::Save ? QStringLiteral("升入初中") : QString(), "", "", "", ""});
        };
        EXPECT_GE(listed(open(admin, qx::Proc, qxParams(admin, qx::Graduates))), 0);
        open(admin, qx::Proc, qxParams(admin, qx::Save));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT BYQXSM FROM XS_BYXX WHERE XH = ? AND XN = ?"), {xh, kLastYear}).toString(),
                  QStringLiteral("升入初中"));

        // The diploma pick: his class's graduates and he alone, in his old class.
        const auto pick = [&](const SessionContext& s, int op) {
            return Std(s, op, {S1, kGraduatedClass, kLastYear, QStringLiteral("下"), "1", "%", "byzs", 35, op == ps::Graduate ? xh : QString()});
        };
        const Answer graduates = open(admin, ps::Proc, pick(admin, ps::ClassGraduates));
        const int g = listed(graduates);
        ASSERT_GE(g, 0);
        EXPECT_EQ(graduates.Value(g, "BJBH").toString(), kGraduatedClass);
        EXPECT_EQ(open(admin, ps::Proc, pick(admin, ps::Graduate)).Count(), 1);

        // His diploma and his roll row carry his old school and class and his graduation.
        const auto byzs = [&](const SessionContext& s) {
            return QVariantList{"byzs", 0, s.UserKind, s.UserId, s.SXM, xh, S1, QString(), "16", kGraduatedClass, kLastYear,
                                QStringLiteral("下"), "20240701", "否"};
        };
        const Answer diploma = open(admin, protocol::pub_open_print_byzs::Proc, byzs(admin));
        ASSERT_EQ(diploma.Count(), 1);
        EXPECT_EQ(diploma.Value(0, "XXDM").toString(), S1);
        EXPECT_FALSE(diploma.Value(0, "BYZSH").toString().isEmpty());
        const auto bymc = [&](const SessionContext& s, int op) {
            return Std(s, op, {op == mc::Student ? xh : QString(), S1, QString(), kGraduatedClass, kLastYear, QStringLiteral("下"), "1", "否",
                               "23", "FS", "*"});
        };
        const Answer roll = open(admin, mc::Proc, bymc(admin, mc::ClassStudents));
        EXPECT_EQ(roll.Count(), graduates.Count());
        ASSERT_GE(listed(roll), 0);
        EXPECT_EQ(roll.Value(listed(roll), "BJBH").toString(), kGraduatedClass);
        const Answer row = open(admin, mc::Proc, bymc(admin, mc::Student));
        ASSERT_EQ(row.Count(), 1);
        EXPECT_EQ(row.Value(0, "BJBH").toString(), kGraduatedClass);
        EXPECT_FALSE(row.Value(0, "BYZSH").toString().isEmpty());

        // His new school sees him as its pupil, never as the old school's graduate.
        const QString kOther = QString::fromUtf8(rights::kOtherSchool);
        EXPECT_EQ(refusal(other, ps::Proc, pick(other, ps::ClassGraduates)), kOther);
        EXPECT_EQ(refusal(other, mc::Proc, bymc(other, mc::Student)), kOther);
        EXPECT_EQ(refusal(other, protocol::pub_open_print_byzs::Proc, byzs(other)), kOther);
        EXPECT_EQ(refusal(other, qx::Proc, qxParams(other, qx::Graduates)), kOther);
    });
}

} // namespace graduation_procs_tests
