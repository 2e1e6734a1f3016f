// A class's graduation on the server: registration and restore in one transaction, the diploma
// numbers the server gives and checks, and the senior-high state by the county's criteria.
#include "server/tests/procs_fixture.h"

#include "protocol/Graduation.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/graduation/GraduationProcs.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace graduation_register_tests {

using namespace server;
using namespace server::test;
namespace ie = protocol::open_xs_byxx_insertedit;

namespace {

// Plays the part of the graduation page against the demo data. Rows reads a class through the open
// procedure, Request packs the rows into one positional parameter list, and Register executes it
// and turns an exception into text. Stored and NumberOf then read the tables directly, so a test
// can compare what the server answered with what it wrote. Successful steps build on each other
// within a test: a class stays registered until a restore request undoes it.
const QString kSixthA = QStringLiteral("20191601");
const QString kSixthB = QStringLiteral("20191602");
const QString kJunior = QStringLiteral("20222301");
const QString kSenior = QStringLiteral("20223301");

// One row of a registration as the page sends it.
struct Sent {
    // Rows fills either Number or Offset and leaves the other empty. A test that types a number
    // into a run clears that row's Offset as well.
    QString Xh, Xm, State, Number, Remark, Offset;
    // Stands last so that a brace list of the six strings above can leave it at its default. The
    // date lies inside the school year 2024/2025, which the server bounds at 2024/09/01 and
    // 2025/08/31.
    QString On = QStringLiteral("2025/07/01"); // the graduation date
};

// The helpers take the session as an argument, so a test can read rows as one user and send them
// as another.
class RegisterTest : public ProcsTest {
protected:
    // The class's students as op 1 answers them, registered as "98" with the numbers of mode
    // (0 XJFH, 3 BNBH, 4 the run's offsets).
    QList<Sent> Rows(const SessionContext& s, const QString& school, const QString& bjbh, int mode)
    {
        // The same "1" is sent for any class, the junior and senior ones included, so a caller has
        // to give just the class number.
        const Answer a = Open(s, QStringLiteral("open_xs_byxx"),
                              Std(s, protocol::open_xs_byxx::Students, {school, demo::kSchoolYear, QString::fromUtf8(demo::kTerm), bjbh, "1", ""}));
        QList<Sent> rows;
        for (int i = 0; i < a.Count(); ++i) {
            // The order of the values must follow the fields of Sent. Tests that need another
            // state change the rows afterwards.
            Sent r{a.Value(i, "XH").toString(), a.Value(i, "XM").toString(), QStringLiteral("98"), QString(), QString(), QString()};
            // A mode other than 0 and 3 ends in the last branch, where the row index becomes the
            // offset. Offsets count from 0, so the first student gets the start number itself and
            // the second the next one.
            if (mode == 0)
                r.Number = a.Value(i, "XJFH").toString();
            else if (mode == 3)
                r.Number = a.Value(i, "BNBH").toString();
            else
                r.Offset = QString::number(i);
            rows.append(r);
        }
        return rows;
    }
    // Builds the parameters for Register and Restore alike; the operation number alone tells them
    // apart. The start stays empty unless the rows carry offsets.
    QVariantList Request(const SessionContext& s, int op, const QString& school, const QString& bjbh, const QList<Sent>& rows,
                         const QString& start = QString())
    {
        QStringList xh, xm, state, date, number, remark, offset;
        // The seven lists run in parallel: position i in each belongs to the same student. Empty
        // values are appended too, since leaving one out would shift the later values to the wrong
        // students.
        for (const Sent& r : rows) {
            xh << r.Xh;
            xm << r.Xm;
            state << r.State;
            date << r.On;
            number << r.Number;
            remark << r.Remark;
            offset << r.Offset;
        }
        // Parameters go by position. Two of them are cut from the class number: for "20191601"
        // left(5).right(1) gives "1" and mid(4, 2) gives "16"; for "20223301" they are "3" and
        // "33".
        return Std(s, op, {school, xh, xm, demo::kSchoolYear, QString::fromUtf8(demo::kTerm), state, date, "2025/07/01", "管理员",
                           number, remark, bjbh.left(5).right(1), "学校", "班级", bjbh, bjbh.mid(4, 2), start, offset});
    }
    // An empty result means the server accepted the registration; otherwise it is the text of the
    // refusal, in which the tests look for a fragment.
    QString Register(const SessionContext& s, const QString& school, const QString& bjbh, const QList<Sent>& rows,
                     const QString& start = QString())
    {
        try {
            Exec(s, QLatin1String(ie::Proc.Name), Request(s, ie::Register, school, bjbh, rows, start));
        } catch (const std::exception& e) {
            // The messages hold Chinese text, so the bytes are read as UTF-8 before they are
            // compared with the expected fragments.
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    // The class's state as stored: students per state, graduation records of this year, the flag.
    QString Stored(const QString& bjbh)
    {
        // A registered class of 30 graduates reads "30/0/30/是", and an unregistered one "0/0/0/否".
        // Students are counted by their present state, records just for the current school year.
        // MAX makes the last query yield a row even if the class has none for that year.
        return QStringLiteral("%1/%2/%3/%4")
            .arg(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '98'"), {bjbh}))
            .arg(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '99'"), {bjbh}))
            .arg(Count(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE s.BJBH = ? AND b.XN = ?"),
                       {bjbh, demo::kSchoolYear}))
            .arg(Text(QStringLiteral("SELECT MAX(SFBY) FROM XX_BJ WHERE BJBH = ? AND XN = ?"), {bjbh, demo::kSchoolYear}));
    }
    QString NumberOf(const QString& xh)
    {
        return Text(QStringLiteral("SELECT BYZSH FROM XS_BYXX WHERE XH = ? AND XN = ?"), {xh, demo::kSchoolYear});
    }
};

} // namespace

// Each start number takes the same class through registering, reading back and restoring, so the
// second round also shows that a restored class can be registered again.
TEST_F(RegisterTest, RegisterAndRestorePerNumberMode)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    struct Case {
        int Mode;
        const char* Start;
        const char* First;  // the first student's number as stored
        const char* Second;
    };
    // The second run shows that leading zeros are kept: 0000000099 plus 1 is 0000000100, still ten
    // digits.
    const Case cases[] = {{4, "2025000001", "2025000001", "2025000002"}, {4, "0000000099", "0000000099", "0000000100"}};
    for (const Case& c : cases) {
        const QList<Sent> rows = Rows(admin, S1, kSixthA, c.Mode);
        // Stops the test here if rows are missing, because rows[0] and rows[1] are indexed below.
        ASSERT_EQ(rows.size(), 30);
        EXPECT_EQ(Register(admin, S1, kSixthA, rows, QLatin1String(c.Start)), QString()) << c.Start;
        EXPECT_EQ(Stored(kSixthA), QStringLiteral("30/0/30/是"));
        EXPECT_EQ(NumberOf(rows[0].Xh), QLatin1String(c.First));
        EXPECT_EQ(NumberOf(rows[1].Xh), QLatin1String(c.Second));
        // The page reads the registration back.
        const QList<Sent> again = Rows(admin, S1, kSixthA, 0);
        // Registered students must still be listed by the Students query, or the page could not
        // restore them.
        EXPECT_EQ(again.size(), 30);
        // Restore: in school again, the records and the flag gone.
        Exec(admin, QLatin1String(ie::Proc.Name), Request(admin, ie::Restore, S1, kSixthA, rows));
        EXPECT_EQ(Stored(kSixthA), QStringLiteral("0/0/0/否"));
        // Stored counts states 98 and 99 alone, so a student left in some third state would pass
        // there. This checks that the 30 are back at 01.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kSixthA}), 30);
    }
    // Their own numbers: in-class numbers repeat between two classes, and are accepted.
    EXPECT_EQ(Register(admin, S1, kSixthA, Rows(admin, S1, kSixthA, 3)), QString());
    // The order matters: kSixthA is still registered here, so the in-class numbers of kSixthB meet
    // equal ones already stored.
    EXPECT_EQ(Register(admin, S1, kSixthB, Rows(admin, S1, kSixthB, 3)), QString());
    EXPECT_EQ(Stored(kSixthB), QStringLiteral("30/0/30/是"));
    // The auxiliary numbers of mode 0, once the class is registered, may be registered again.
    EXPECT_EQ(Register(admin, S1, kSixthB, Rows(admin, S1, kSixthB, 0)), QString());
    // A student restored twice is refused: he is in school already.
    QList<Sent> one = Rows(admin, S1, kSixthB, 0).mid(0, 1);
    // The first restore goes through Exec without a catch, so a refusal at this point would fail
    // the test instead of passing for the expected one below.
    Exec(admin, QLatin1String(ie::Proc.Name), Request(admin, ie::Restore, S1, kSixthB, one));
    EXPECT_FALSE(Refusal(admin, QLatin1String(ie::Proc.Name), Request(admin, ie::Restore, S1, kSixthB, one)).isEmpty());
}

// The cases share one class that is never registered until the end: each refusal must leave it
// exactly as the next case needs it.
TEST_F(RegisterTest, NumbersThatRepeatOrWrapAreRefusedAndNothingIsWritten)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString before = Stored(kSixthA);
    QList<Sent> rows = Rows(admin, S1, kSixthA, 4);
    struct Case {
        const char* What;
        // Edits a copy of the good rows. Cases that differ in their start number alone pass an
        // empty function.
        std::function<void(QList<Sent>&)> Change;
        QString Start;
        QString Refusal; // a part of the message
    };
    // With 30 rows, start 990 would end at 990 + 29 = 1019, which no longer fits three digits. The
    // bad state and the foreign student sit in the last row, so a server that wrote rows as it
    // checked them would leave 29 behind. 2024/08/31 is the day before the school year's first.
    const Case cases[] = {
        {"a run that wraps", [](QList<Sent>&) {}, QStringLiteral("990"), QStringLiteral("证书号起点位数不足")},
        {"a run meeting last year's numbers", [](QList<Sent>&) {}, QStringLiteral("2024000050"), QStringLiteral("已被学生")},
        {"a typed number held in the county",
         [](QList<Sent>& r) {
             // Without the typed number, row index 5 would get 2025000001 + 5 = 2025000006 from
             // the run.
             r[5].Offset.clear();
             r[5].Number = QStringLiteral("2024000001");
         },
         QStringLiteral("2025000001"), QStringLiteral("已被学生")},
        {"one typed number twice",
         [](QList<Sent>& r) {
             // Row 0 takes this same number from the run with offset 0, so the clash lies within
             // the request and not with a stored record.
             r[5].Offset.clear();
             r[5].Number = QStringLiteral("2025000001");
         },
         QStringLiteral("2025000001"), QStringLiteral("重复")},
        {"a start that is not a number", [](QList<Sent>&) {}, QStringLiteral("12a"), QStringLiteral("证书号起点")},
        {"a state other than graduated or completed",
         [](QList<Sent>& r) { r[29].State = QStringLiteral("01"); }, QStringLiteral("2025000001"), QStringLiteral("只能是毕业或结业")},
        {"a graduation date after the school year", [](QList<Sent>& r) { r[7].On = QStringLiteral("2099/07/01"); }, QStringLiteral("2025000001"),
         QStringLiteral("毕业日期2099/07/01不在2024/2025学年内，应在2024/09/01至2025/08/31之间")},
        {"a graduation date before it", [](QList<Sent>& r) { r[7].On = QStringLiteral("2024/08/31"); }, QStringLiteral("2025000001"),
         QStringLiteral("不在2024/2025学年内")},
        {"row 30 of another class",
         [this, &admin](QList<Sent>& r) { r[29].Xh = Rows(admin, S1, kSixthB, 4)[0].Xh; }, QStringLiteral("2025000001"),
         QStringLiteral("不是")},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps the changes from adding up.
        QList<Sent> changed = rows;
        c.Change(changed);
        EXPECT_TRUE(Register(admin, S1, kSixthA, changed, c.Start).contains(c.Refusal)) << c.What;
        EXPECT_EQ(Stored(kSixthA), before) << c.What;
    }
    // Mode 4 of a run that fits from 99 of three digits: 099, 100, ...
    EXPECT_EQ(Register(admin, S1, kSixthA, rows, QStringLiteral("099")), QString());
    // 099 plus 1 is 100, and the thirtieth row gets 099 + 29 = 128, still three digits. The
    // unchanged rows being accepted also shows that the refusals above came from the changes.
    EXPECT_EQ(NumberOf(rows[1].Xh), QStringLiteral("100"));
}

TEST_F(RegisterTest, OnlyGraduatingClassesOfThisYearInScope)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext junior = Session(QLatin1String(demo::kSchool2Admin));
    // Another school's class; last year's graduated class; a first-grade class.
    EXPECT_FALSE(Register(junior, S1, kSixthA, Rows(admin, S1, kSixthA, 4), QStringLiteral("1")).isEmpty());
    // One made-up student is enough here, since the refusal looked for concerns the class and its
    // year.
    EXPECT_TRUE(Register(admin, S1, QStringLiteral("20181601"), {{QStringLiteral("x"), {}, QStringLiteral("98"), {}, {}, QStringLiteral("0")}},
                         QStringLiteral("1"))
                    .contains(QStringLiteral("不是本学年")));
    EXPECT_TRUE(Register(admin, S1, QLatin1String(demo::kHeadTeacherClass),
                         {{QStringLiteral("x"), {}, QStringLiteral("98"), {}, {}, QStringLiteral("0")}}, QStringLiteral("1"))
                    .contains(QStringLiteral("不是本学年")));
    // A class of 40 junior students whose row 30 fails leaves all 40 as they were.
    QList<Sent> forty = Rows(junior, S2, kJunior, 4);
    // Guards the access to forty[29] below.
    ASSERT_EQ(forty.size(), 40);
    forty[29].State = QString();
    EXPECT_TRUE(Register(junior, S2, kJunior, forty, QStringLiteral("2025100001")).contains(QStringLiteral("不能为空")));
    // The 29 valid rows ahead of the empty state must not be kept either: registration is all or
    // nothing.
    EXPECT_EQ(Stored(kJunior), QStringLiteral("0/0/0/否"));
}

// Calls CriteriaValues::Meets directly on hand-made counts. The failing cases each move one value
// off a base that just passes, so a failure points at a single criterion.
TEST_F(RegisterTest, TheCriteriaAtTheirBounds)
{
    using server::procs::graduation::CriteriaValues;
    using server::procs::graduation::StudentCounts;
    CriteriaValues criteria;
    for (int i = 0; i < 6; ++i)
        criteria.Values[i] = server::procs::graduation::kCriteria[i].Default; // 116, 22, 6, 0, 1, 0
    StudentCounts bound;
    bound.HasEvaluations = bound.HasExams = bound.HasCredits = true;
    // Together with the 23 that practice can add at most, 93 makes exactly the required 116. With
    // 92 the sum is 115, however much practice there is.
    bound.Credits[0] = 93;
    bound.Practice = 40; // counts 23
    // Credits[1] and Credits[2] are judged by their sum: 14 + 8 = 22 meets the second criterion,
    // while 14 + 7 = 21 does not.
    bound.Credits[1] = 14;
    bound.Credits[2] = 8;
    bound.Credits[4] = 6;
    // One failed exam is the number the fifth criterion allows; the fourth and sixth allow no
    // failed evaluation and no missed exam.
    bound.FailedExams = 1;
    struct Case {
        const char* What;
        std::function<void(StudentCounts&)> Change;
        bool Meets;
    };
    const Case cases[] = {
        {"every count at its bound", [](StudentCounts&) {}, true},
        {"practice counted up to 23 only", [](StudentCounts& k) { k.Credits[0] = 92; }, false},
        {"IA and IB one short", [](StudentCounts& k) { k.Credits[2] = 7; }, false},
        {"II one short", [](StudentCounts& k) { k.Credits[4] = 5; }, false},
        {"one failed evaluation", [](StudentCounts& k) { k.FailedEvaluations = 1; }, false},
        {"two failed subjects", [](StudentCounts& k) { k.FailedExams = 2; }, false},
        {"one missed subject", [](StudentCounts& k) { k.MissedExams = 1; }, false},
        {"no evaluation records", [](StudentCounts& k) { k.HasEvaluations = false; }, false},
        {"no exam records", [](StudentCounts& k) { k.HasExams = false; }, false},
    };
    for (const Case& c : cases) {
        StudentCounts k = bound;
        c.Change(k);
        EXPECT_EQ(criteria.Meets(k), c.Meets) << c.What;
    }
    // No evaluation or exam records pass only criteria that allow 4 failed items and 11 subjects.
    StudentCounts none = bound;
    // The credits stay at their bounds and still suffice, so the missing records alone are tested.
    none.HasEvaluations = none.HasExams = false;
    criteria.Values[3] = 4;
    criteria.Values[4] = criteria.Values[5] = 11;
    EXPECT_TRUE(criteria.Meets(none));
}

// The same 40 rows are sent three times. The first two requests must be refused and write nothing,
// or the third would not find the class unregistered.
TEST_F(RegisterTest, SeniorStatesFollowTheCriteriaUnlessTheBureauGivesAReason)
{
    const SessionContext school = Session(QLatin1String(demo::kSchool3Admin));
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // The demo's seniors have too few credits for the county's criteria: each is due "99".
    QList<Sent> rows = Rows(school, S3, kSenior, 4);
    ASSERT_EQ(rows.size(), 40);
    const QString forged = Register(school, S3, kSenior, rows, QStringLiteral("2025300001"));
    // The rows still carry the "98" that Rows gave them, which differs from the due state, and a
    // school user may not send that.
    EXPECT_TRUE(forged.contains(QStringLiteral("只有教育局用户"))) << forged.toStdString();
    for (Sent& r : rows)
        r.State = QStringLiteral("99");
    // One student out of 40 now departs from the due "99", so even the bureau needs a reason for
    // that row.
    rows[0].State = QStringLiteral("98");
    EXPECT_TRUE(Register(bureau, S3, kSenior, rows, QStringLiteral("2025300001")).contains(QStringLiteral("理由")));
    rows[0].Remark = QStringLiteral("参军");
    EXPECT_EQ(Register(bureau, S3, kSenior, rows, QStringLiteral("2025300001")), QString());
    // One graduated, 39 completed, and 40 records, since both states get one.
    EXPECT_EQ(Stored(kSenior), QStringLiteral("1/39/40/是"));

    // Counts at the server: the criteria row and a student's counts as the page loads them.
    const Answer criteria = Open(school, QStringLiteral("open_xs_byxx"),
                                 Std(school, protocol::open_xs_byxx::Criteria, {S3, demo::kSchoolYear, QString::fromUtf8(demo::kTerm), kSenior, "3", ""}));
    ASSERT_EQ(criteria.Count(), 1);
    // These match the defaults that the test of the bounds uses: 116 credits and one failed exam.
    EXPECT_EQ(criteria.Value(0, "XF_BX").toInt(), 116);
    EXPECT_EQ(criteria.Value(0, "HKBJG").toInt(), 1);
    const Answer credits = Open(school, QStringLiteral("open_xs_byxx"),
                                Std(school, protocol::open_xs_byxx::Credits, {S3, demo::kSchoolYear, QString::fromUtf8(demo::kTerm), kSenior, "3", ""}));
    EXPECT_EQ(credits.Count(), 40);
    // The last parameter names one student here, where the queries for the whole class pass an
    // empty string.
    const Answer detail = Open(school, QStringLiteral("open_xs_byxx"),
                               Std(school, protocol::open_xs_byxx::CreditRows,
                                   {S3, demo::kSchoolYear, QString::fromUtf8(demo::kTerm), kSenior, "3", credits.Value(0, "XH")}));
    int sum = 0;
    for (int i = 0; i < detail.Count(); ++i)
        sum += detail.Value(i, "XF").toInt();
    // The list of the class and the detail of one student must agree: the single credits add up to
    // the total shown for the first student.
    EXPECT_EQ(sum, credits.Value(0, "XF_ZF").toInt());
}

} // namespace graduation_register_tests
