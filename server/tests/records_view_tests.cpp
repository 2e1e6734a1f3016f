// One student's whole record, tab by tab ("open_xs_zh"): the tabs' rows are the student's own,
// the senior tabs hold rows for senior general classes, and every op checks the student's school.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/rights/Rights.h"

// Its own namespace: the test files of a binary are compiled together.
namespace records_view_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kProc = QStringLiteral("open_xs_zh");

class RecordViewTest : public ProcsTest {
protected:
    // [op, kind, id, county, XH, main, change 23, graduate, stage, change key]
    QVariantList Params(const SessionContext& s, int op, const QString& xh, const QString& key = QString())
    {
        return Std(s, op, {xh, QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("否"), QString(), key});
    }
    QString FirstWhere(const QString& condition)
    {
        return Db().Scalar(QStringLiteral("SELECT MIN(s.XH) FROM XS_JBXX s JOIN XX_BJ c ON c.XXDM = s.XXDM AND c.BJBH = s.BJBH WHERE ") + condition)
            .toString();
    }
};

TEST_F(RecordViewTest, EveryTabAnswersTheStudentsOwnRows)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString senior = FirstWhere(QStringLiteral("s.NJM = '32' AND c.BJLXM = '01'"));
    const QString vocational = FirstWhere(QStringLiteral("s.NJM = '32' AND c.BJLXM = '31'"));
    const QString primary = FirstWhere(QStringLiteral("s.NJM = '13'"));
    ASSERT_FALSE(senior.isEmpty() || vocational.isEmpty() || primary.isEmpty());

    const Answer basic = Open(bureau, kProc, Params(bureau, 11, senior));
    ASSERT_EQ(basic.Count(), 1);
    EXPECT_EQ(basic.Value(0, "XXMC").toString(), QString::fromUtf8(demo::kSchool3Name));
    EXPECT_EQ(Open(bureau, kProc, Params(bureau, 4, senior)).Value(0, "BJLXM").toString(), QStringLiteral("01"));
    EXPECT_EQ(Open(bureau, kProc, Params(bureau, 1, primary)).Count(), 1); // the kindergarten
    // The tabs the demo fills for every class, and the six senior tabs only for general classes.
    const int everyClass[] = {14, 15, 22, 23};
    const int seniorTabs[] = {24, 25, 26, 27, 28, 29};
    for (int op : everyClass)
        for (const QString& xh : {senior, primary}) {
            const Answer tab = Open(bureau, kProc, Params(bureau, op, xh));
            EXPECT_GT(tab.Count(), 0) << op;
            if (tab.Fields.contains(QStringLiteral("XH"))) {
                for (int i = 0; i < tab.Count(); ++i)
                    EXPECT_EQ(tab.Value(i, "XH").toString(), xh) << op;
            }
        }
    for (int op : seniorTabs) {
        EXPECT_GT(Open(bureau, kProc, Params(bureau, op, senior)).Count(), 0) << op;
        EXPECT_EQ(Open(bureau, kProc, Params(bureau, op, vocational)).Count(), 0) << op;
        EXPECT_EQ(Open(bureau, kProc, Params(bureau, op, primary)).Count(), 0) << op;
    }
    // The tabs keep the columns their datasets declare.
    EXPECT_TRUE(Open(bureau, kProc, Params(bureau, 21, senior)).Fields.contains(QStringLiteral("M1000_FZ")));
    EXPECT_TRUE(Open(bureau, kProc, Params(bureau, 29, senior)).Fields.contains(QStringLiteral("DD_999")));
    EXPECT_TRUE(Open(bureau, kProc, Params(bureau, 24, senior)).Fields.contains(QStringLiteral("XFLXM")));

    // Op 3: the change record by its key.
    const QString changed = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_YD")).toString();
    const QString key = Db().Scalar(QStringLiteral("SELECT GUID_ID FROM XS_YD WHERE XH = ?"), {changed}).toString();
    const Answer change = Open(bureau, kProc, Params(bureau, 3, changed, key));
    ASSERT_EQ(change.Count(), 1);
    EXPECT_FALSE(change.Value(0, "XM").toString().isEmpty());
    EXPECT_EQ(Open(bureau, kProc, Params(bureau, 12, changed)).Count(), 1);
}

TEST_F(RecordViewTest, AnotherSchoolsStudentIsRefusedOnEveryTab)
{
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    const QString pupil = FirstWhere(QStringLiteral("s.XXDM = '%1'").arg(QLatin1String(demo::kSchool1)));
    QList<int> ops{1, 2, 3, 4};
    for (int op = 11; op <= 29; ++op)
        ops.append(op);
    for (int op : ops)
        EXPECT_EQ(Refusal(other, kProc, Params(other, op, pupil)), QString::fromUtf8(rights::kOtherSchool)) << op;
    EXPECT_EQ(Refusal(other, kProc, Params(other, 13, QStringLiteral("nobody"))), QStringLiteral("学号为nobody的学生不存在"));
    EXPECT_EQ(Refusal(other, kProc, Params(other, 30, pupil)), QStringLiteral("过程open_xs_zh不支持操作30"));
}

} // namespace

} // namespace records_view_tests
