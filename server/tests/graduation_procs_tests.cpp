// Graduation's procedures over the demo county: the print picks of the graduates, the bureau's
// conversion of completed students and its search for a reissue, and the destinations.
#include "server/tests/procs_fixture.h"

#include "protocol/Exchange.h"
#include "protocol/Graduation.h"
#include "protocol/TextRules.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"

// Its own namespace: the test files of a binary are compiled together.
namespace graduation_procs_tests {

using namespace server;
using namespace server::test;

namespace {

const QString S1 = QLatin1String(demo::kSchool1);
const QString S2 = QLatin1String(demo::kSchool2);
const QString kLastYear = QStringLiteral("2023/2024");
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

    const Answer graduates = Open(admin, proc, PrintPick(admin, ps::ClassGraduates, S1, kGraduatedClass, kLastYear));
    ASSERT_EQ(graduates.Count(), 30);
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
