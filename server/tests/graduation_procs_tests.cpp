// Graduation's procedures over the demo county: the print picks of the graduates.
#include "server/tests/procs_fixture.h"

#include "protocol/Exchange.h"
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
