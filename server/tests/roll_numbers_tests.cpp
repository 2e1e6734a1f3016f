// The students' numbers on the server: renumbering a grade as one staged job (auxiliary numbers
// through "open_xs_jbxx_xjfh", card numbers through "open_xs_jbxx"), changing one student's
// number, the demo's number faults as the check procedures show them, and the class lists of the
// photo tools and the batch sheet within the caller's scope.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/procedures/roll/IdCardNumber.h"
#include "server/tests/demo_names.h"

#include <QSet>

#include <algorithm>

// Its own namespace: the test files of a binary are compiled together.
namespace roll_numbers_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kJbxx = QStringLiteral("open_xs_jbxx");
const QString kXjfh = QStringLiteral("open_xs_jbxx_xjfh");
const QString kSfz = QStringLiteral("open_xs_jbxx_sfz");
const QString kClass1 = QLatin1String(demo::kHeadTeacherClass);
const QString kClass2 = QStringLiteral("20241102");
const QString kClass3 = QStringLiteral("20241103");

// How one number is renumbered: its procedure, op codes and positions.
struct Renumbering {
    const char* Name;
    QString Proc;
    int OpenOp, ClassesOp, StudentsOp, StageOp, CloseOp;
    int Size;                    // parameter count
    int SchoolAt, GradeAt, ClassAt, NumberAt;
    QString Column;
    QString Base;                // of the first school's first grade
};

const QList<Renumbering>& Renumberings()
{
    static const QList<Renumbering> r{
        {"card", kJbxx, 63, 64, 65, 66, 67, 16, 5, 7, 6, 15, QStringLiteral("XNBH"), QStringLiteral("Y010224001")},
        {"auxiliary", kXjfh, 51, 21, 52, 53, 61, 11, 5, 6, 7, 10, QStringLiteral("XJFH"), QStringLiteral("X010224001")},
    };
    return r;
}

class RollNumbersTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    SessionContext User() { return Session(QLatin1String(demo::kSchool1User)); }

    // The standard head and the values at their positions.
    QVariantList At(const SessionContext& s, int op, int size, const QMap<int, QString>& values)
    {
        QVariantList rest;
        for (int i = 4; i < size; ++i)
            rest << values.value(i);
        return Std(s, op, rest);
    }
    QVariantList Jbxx(const SessionContext& s, int op, const QMap<int, QString>& values) { return At(s, op, 16, values); }
    QVariantList Check(const SessionContext& s, int op, const QMap<int, QString>& values) { return At(s, op, 11, values); }

    // Number column of every student in school of the first grade, by XH.
    QMap<QString, QString> GradeNumbers(const QString& column)
    {
        QMap<QString, QString> m;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH, %1 FROM XS_JBXX WHERE XXDM = ? AND NJM = '11'").arg(column), {S1}))
            m.insert(r[0].toString(), r[1].toString());
        return m;
    }

    // Runs a renumbering as the page does, stopping before the closing call when stopAfter >= 0
    // students were given their numbers; answers the numbers given in order.
    QStringList Run(const Renumbering& r, int stopAfter = -1)
    {
        const SessionContext admin = Admin();
        const Answer may = Open(admin, r.Proc, At(admin, r.OpenOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}}));
        EXPECT_EQ(may.Value(0, "CanCB").toString(), QStringLiteral("是")) << may.Value(0, "ERROR").toString().toStdString();
        const QString base = may.Value(0, "BASE").toString();
        EXPECT_EQ(base, r.Base);
        const Answer classes = Open(admin, r.Proc, At(admin, r.ClassesOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}}));
        QStringList given;
        int counter = 1;
        for (const QVariantList& c : classes.Rows) {
            const Answer students = Open(admin, r.Proc, At(admin, r.StudentsOp, r.Size, {{r.SchoolAt, S1}, {r.ClassAt, c[0].toString()}}));
            for (const QVariantList& s : students.Rows) {
                if (stopAfter >= 0 && given.size() == stopAfter)
                    return given;
                const QString number = base + QStringLiteral("%1").arg(counter++, 3, 10, QLatin1Char('0'));
                Call(admin, r.Proc, At(admin, r.StageOp, r.Size, {{4, s[0].toString()}, {r.ClassAt, c[0].toString()}, {r.NumberAt, number}}));
                given << s[0].toString() + QLatin1Char('=') + number;
            }
        }
        if (stopAfter < 0)
            Call(admin, r.Proc, At(admin, r.CloseOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}}));
        return given;
    }
};

TEST_F(RollNumbersTest, ARenumberingIsOneJobCommittedOnlyByItsClosingCall)
{
    for (const Renumbering& r : Renumberings()) {
        SCOPED_TRACE(r.Name);
        const QMap<QString, QString> before = GradeNumbers(r.Column);

        // Stopped halfway: every old number stays, and the closing call alone cannot finish it.
        Run(r, 45);
        EXPECT_EQ(GradeNumbers(r.Column), before);
        const SessionContext admin = Admin();
        EXPECT_TRUE(Refusal(admin, r.Proc, At(admin, r.CloseOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}}))
                        .contains(QStringLiteral("没有完成")));
        EXPECT_EQ(GradeNumbers(r.Column), before);

        // Run again to the end: serials by class, then in-class number; then never again.
        const QStringList given = Run(r);
        ASSERT_EQ(given.size(), 90);
        const QList<QVariantList> order = Db().Rows(QStringLiteral("SELECT XH, %1 FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' ORDER BY BJBH, BNBH").arg(r.Column), {S1});
        for (int i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i][1].toString(), r.Base + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        const Answer again = Open(admin, r.Proc, At(admin, r.OpenOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}}));
        EXPECT_EQ(again.Value(0, "CanCB").toString(), QStringLiteral("否"));
        EXPECT_TRUE(again.Value(0, "ERROR").toString().contains(QStringLiteral("只能重编一次")));
        EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_CB")).toInt(), 0);
    }
}

TEST_F(RollNumbersTest, WhatARenumberingRefuses)
{
    const SessionContext admin = Admin();
    for (const Renumbering& r : Renumberings()) {
        SCOPED_TRACE(r.Name);
        const auto open = [&](const SessionContext& s) {
            return Open(s, r.Proc, At(s, r.OpenOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}}));
        };
        // A class-limited user never renumbers a grade; card numbers are renumbered in primary
        // grades only, for any caller.
        EXPECT_FALSE(Refusal(User(), r.Proc, At(User(), r.OpenOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}})).isEmpty());
        if (r.Column == QLatin1String("XNBH")) {
            for (int op : {r.OpenOp, r.CloseOp})
                EXPECT_EQ(Refusal(admin, r.Proc, At(admin, op, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("21")}})),
                          QStringLiteral("只有小学年级才能重编义教卡号"));
        }
        ASSERT_EQ(open(admin).Value(0, "CanCB").toString(), QStringLiteral("是"));
        const QString xh = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {kClass1}).toString();
        const QString other = Db().Scalar(QStringLiteral("SELECT MAX(XH) FROM XS_JBXX WHERE BJBH = ?"), {kClass1}).toString();
        const auto stage = [&](const QString& student, const QString& number) {
            return Refusal(admin, r.Proc, At(admin, r.StageOp, r.Size, {{4, student}, {r.NumberAt, number}}));
        };
        // Only the job's base with a serial, and a serial only once.
        EXPECT_FALSE(stage(xh, QStringLiteral("X999999999001")).isEmpty());
        EXPECT_FALSE(stage(xh, r.Base + QStringLiteral("01")).isEmpty());
        EXPECT_FALSE(stage(xh, r.Base + QStringLiteral("000")).isEmpty());
        Call(admin, r.Proc, At(admin, r.StageOp, r.Size, {{4, xh}, {r.NumberAt, r.Base + QStringLiteral("001")}}));
        EXPECT_TRUE(stage(other, r.Base + QStringLiteral("001")).contains(QStringLiteral("另一个学生")));
    }

    // More students than three-digit serials: refused before the first number.
    Db().Exec(QStringLiteral("INSERT INTO XS_JBXX (XH, XM, XXDM, NJM, BJBH, BJMC, XSZT) "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 910) "
                             "SELECT 'T' || i, '学生', ?, '11', ?, '一年级(1)班', '01' FROM n"),
              {S1, kClass1});
    for (const Renumbering& r : Renumberings()) {
        SCOPED_TRACE(r.Name);
        const Answer refused = Open(admin, r.Proc, At(admin, r.OpenOp, r.Size, {{r.SchoolAt, S1}, {r.GradeAt, QStringLiteral("11")}}));
        EXPECT_EQ(refused.Value(0, "CanCB").toString(), QStringLiteral("否"));
        EXPECT_TRUE(refused.Value(0, "ERROR").toString().contains(QStringLiteral("1000名学生"))) << refused.Value(0, "ERROR").toString().toStdString();
        EXPECT_TRUE(Refusal(admin, r.Proc, At(admin, r.StageOp, r.Size, {{4, QStringLiteral("T1")}, {r.NumberAt, r.Base + QStringLiteral("001")}}))
                        .contains(QStringLiteral("没有正在进行")));
    }
}

TEST_F(RollNumbersTest, OneStudentsNewNumberHasItsFormAndIsUniqueInTheCounty)
{
    const SessionContext admin = Admin();
    const QString xh = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {kClass2}).toString();
    const QString heldXjfh = Db().Scalar(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE BJBH = ? AND BNBH = '20'"), {kClass2}).toString();
    const QString heldXnbh = QLatin1Char('Y') + heldXjfh.mid(1);
    struct Case {
        int Op;
        int At;
        QString Number;
        const char* Refusal; // part of the refusal; null: stored
    };
    const QList<Case> cases{
        {54, 12, QString(), "不能为空"},
        {54, 12, QStringLiteral("X0102240011"), "12位数字"},
        {54, 12, QStringLiteral("Y010224001999"), "12位数字"},
        {54, 12, heldXjfh, "不能重复"},
        {54, 12, QStringLiteral("X010224001500"), nullptr},
        {62, 15, QStringLiteral("X010224001500"), "12位数字"},
        {62, 15, heldXnbh, "不能重复"},
        {62, 15, QStringLiteral("Y010224001500"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number.toStdString() + " op " + std::to_string(c.Op));
        const QVariantList params = Jbxx(admin, c.Op, {{4, xh}, {5, S1}, {c.At, c.Number}});
        if (c.Refusal) {
            EXPECT_TRUE(Refusal(admin, kJbxx, params).contains(QString::fromUtf8(c.Refusal)));
            continue;
        }
        const Answer record = Open(admin, kJbxx, params);
        EXPECT_EQ(record.Value(0, c.Op == 54 ? "XJFH" : "XNBH").toString(), c.Number);
    }
    // The proposals: the grade's next auxiliary number, and "Y" with the student's digits.
    EXPECT_EQ(Open(admin, kJbxx, Jbxx(admin, 53, {{4, xh}})).Value(0, "XJFH").toString(), QStringLiteral("X010224001501"));
    EXPECT_EQ(Open(admin, kJbxx, Jbxx(admin, 61, {{4, xh}})).Value(0, "XNBH").toString(), QStringLiteral("Y010224001500"));
    // A senior student has no card number; another class's student is out of xxuser's scope.
    const QString senior = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE NJM = '31'")).toString();
    EXPECT_TRUE(Refusal(Session(QLatin1String(demo::kBureauAdmin)), kJbxx,
                        Jbxx(Session(QLatin1String(demo::kBureauAdmin)), 62, {{4, senior}, {15, QStringLiteral("Y010224001501")}}))
                    .contains(QStringLiteral("义务教育")));
    EXPECT_FALSE(Refusal(User(), kJbxx, Jbxx(User(), 54, {{4, xh}, {12, QStringLiteral("X010224001501")}})).isEmpty());
}

TEST_F(RollNumbersTest, TheDemoGradeOneHoldsTheNumberFaultsTheChecksFind)
{
    const SessionContext admin = Admin();
    // Identity-card numbers: each student of classes 2 and 3 through the server's own check and
    // the county count, as the check dialog does.
    QMap<QString, int> kinds;
    for (const QString& bjbh : {kClass1, kClass2, kClass3}) {
        const Answer students = Open(admin, kSfz, Check(admin, 21, {{5, S1}, {7, bjbh}}));
        ASSERT_EQ(students.Count(), 30);
        for (int i = 0; i < students.Count(); ++i) {
            const QString sfz = students.Value(i, "SFZ").toString();
            const procs::IdCardVerdict v = procs::CheckIdCardNumber(students.Value(i, "GATQM").toString(), sfz, QString());
            if (v.Code == 0 || v.Code == 10) {
                ++kinds[v.Code == 0 ? QStringLiteral("empty") : QStringLiteral("visitor")];
                continue;
            }
            if (v.Code != -1)
                ++kinds[QStringLiteral("format")];
            if (Open(admin, kSfz, Check(admin, 31, {{10, sfz}})).Count() > 1)
                ++kinds[QStringLiteral("duplicate")];
        }
    }
    EXPECT_EQ(kinds, (QMap<QString, int>{{QStringLiteral("empty"), 1}, {QStringLiteral("visitor"), 1}, {QStringLiteral("format"), 3},
                                         {QStringLiteral("duplicate"), 4}}));

    // Auxiliary numbers of class 3: one number held twice, and the one it replaced is a gap
    // nobody held; the grade's first number has school digits "009".
    const Answer third = Open(admin, kXjfh, Check(admin, 31, {{5, S1}, {7, kClass3}}));
    QMap<QString, int> holders;
    for (const QVariantList& r : third.Rows)
        holders[r[4].toString()] = Open(admin, kXjfh, Check(admin, 32, {{4, r[0].toString()}, {10, r[4].toString()}})).Count();
    EXPECT_EQ(std::count(holders.cbegin(), holders.cend(), 2), 1);
    const QString twice = holders.key(2);
    EXPECT_EQ(Open(admin, kXjfh, Check(admin, 71, {{10, twice}})).Count(), 2);
    const QString gap = QStringLiteral("X010224001072");
    EXPECT_FALSE(holders.contains(gap));
    EXPECT_EQ(Open(admin, kXjfh, Check(admin, 41, {{10, gap}})).Count(), 0);
    const Answer first = Open(admin, kXjfh, Check(admin, 31, {{5, S1}, {7, kClass1}}));
    EXPECT_EQ(first.Value(0, "XJFH").toString(), QStringLiteral("X010224009001"));
}

TEST_F(RollNumbersTest, TheToolsListsKeepToTheCallersSchoolAndClasses)
{
    const SessionContext admin = Admin();
    const SessionContext user = User();
    struct Case {
        const char* Login;
        int Op;
        QMap<int, QString> Values;
        int Rows; // -1: refused
    };
    const QList<Case> cases{
        {demo::kSchool1Admin, 81, {{5, S1}}, 1},
        {demo::kSchool1Admin, 82, {{5, S1}}, 18},
        {demo::kSchool1User, 82, {{5, S1}}, 1},
        {demo::kSchool1User, 91, {{5, S1}}, 1},
        {demo::kSchool1Admin, 83, {{5, S1}, {6, kClass2}}, 30},
        {demo::kSchool1User, 83, {{5, S1}, {6, kClass2}}, -1},
        {demo::kSchool1User, 101, {{5, S1}, {6, kClass1}}, 30},
        {demo::kSchool1Admin, 111, {{5, S1}, {7, QStringLiteral("11")}}, 3},
        {demo::kSchool1Admin, 112, {{5, S1}, {6, kClass3}}, 30},
        {demo::kSchool1User, 112, {{5, S1}, {6, kClass3}}, -1},
        {demo::kSchool2Admin, 112, {{5, S1}, {6, kClass3}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Login) + " op " + std::to_string(c.Op));
        const SessionContext s = Session(QLatin1String(c.Login));
        if (c.Rows < 0) {
            EXPECT_FALSE(Refusal(s, kJbxx, Jbxx(s, c.Op, c.Values)).isEmpty());
            continue;
        }
        EXPECT_EQ(Open(s, kJbxx, Jbxx(s, c.Op, c.Values)).Count(), c.Rows);
    }
    const Answer classes = Open(admin, kJbxx, Jbxx(admin, 111, {{5, S1}, {7, QStringLiteral("11")}}));
    EXPECT_EQ(classes.Value(0, "STU_COUNT").toInt(), 30);
    EXPECT_FALSE(classes.Value(0, "BJLXSM").toString().isEmpty());
    // A photo file's stem finds its student by each of the four keys.
    const QList<QVariantList> one = Db().Rows(QStringLiteral("SELECT XH, SFZ, XJFH, BNBH, XM FROM XS_JBXX WHERE BJBH = ? AND BNBH = '05'"), {kClass1});
    ASSERT_EQ(one.size(), 1);
    for (int op : {92, 93, 94, 95}) {
        const int at = op - 81;
        const Answer found = Open(user, kJbxx, Jbxx(user, op, {{5, S1}, {6, kClass1}, {at, one[0][op - 91].toString()}}));
        bool hit = false;
        for (const QVariantList& r : found.Rows)
            hit = hit || r[0].toString() == one[0][0].toString();
        EXPECT_TRUE(hit) << op;
    }
}

} // namespace

} // namespace roll_numbers_tests
