// The statistics reports on the server: the schools a report lists for each kind of user, the
// counts of a school row checked against the records, the backup of a school year, and refusals.
#include "server/tests/procs_fixture.h"
#include "server/tests/ServerTestSupport.h"

#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

#include <QMap>
#include <QSet>

// Its own namespace: the test files of a binary are compiled together.
namespace statistics_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kPrevious = QStringLiteral("2023/2024");
const QString kIndex = QStringLiteral("open_tj_index");
const QString kRows = QStringLiteral("open_tj_kvj");

class StatisticsTest : public ProcsTest {
protected:
    void SetUp() override
    {
        ProcsTest::SetUp();
        // The first school's administrator may run the statistics of his school.
        rights::GrantFunctions(Db(), Session(QLatin1String(demo::kSchool1Admin)).UserId, true, {713});
    }
    QStringList Index(const SessionContext& s, int report)
    {
        QStringList codes;
        const Answer a = Open(s, kIndex, Std(s, 1, {QString::number(report)}));
        for (int i = 0; i < a.Count(); ++i)
            codes.append(a.Value(i, QStringLiteral("XXDM")).toString());
        return codes;
    }
    // [op, kind, id, county, report, row code, row number, year, session year, term, grade, previous year, short names]
    QVariantList KvjParams(const SessionContext& s, int op, int report, const QString& code, int position,
                           const QString& grade = QString(), const QString& year = QString(), const QString& shortNames = QStringLiteral("否"))
    {
        return Std(s, op, {QString::number(report), code, position, year, kYear, QString::fromUtf8(demo::kTerm), grade, kPrevious,
                           shortNames});
    }
    Answer Row(const SessionContext& s, int report, const QString& code, const QString& grade = QString())
    {
        return Open(s, kRows, KvjParams(s, 1, report, code, 2, grade));
    }
    int X(const Answer& a, int column, int row = 0) { return a.Value(row, QStringLiteral("X%1").arg(column)).toInt(); }
    int Count(const QString& where, const QVariantList& binds)
    {
        return Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XSZT = '01' AND ") + where, binds).toInt();
    }
    // The sum of a column over every school of a report, counted now.
    int Sum(const SessionContext& s, int report, int column)
    {
        const Answer all = Open(s, kRows, KvjParams(s, 1, report, QString(), 0));
        int sum = 0;
        for (int i = 0; i < all.Count(); ++i)
            sum += X(all, column, i);
        return sum;
    }
};

TEST_F(StatisticsTest, TheIndexListsTheSchoolsOfTheStageWithinTheCallersScope)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_EQ(Index(bureau, 31), (QStringList{S1, S5}));
    EXPECT_EQ(Index(bureau, 12), QStringList{S2});
    EXPECT_EQ(Index(bureau, 84), (QStringList{S3, S7}));
    EXPECT_EQ(Index(bureau, 66), (QStringList{S1, S2, S5}));

    // The central school: the primary schools granted to it; the school's administrator: his school.
    const SessionContext central = Session(QLatin1String(demo::kCentralSchoolAdmin));
    const QStringList granted = rights::SchoolScope(Db(), central);
    const QStringList centralRows = Index(central, 66);
    EXPECT_FALSE(centralRows.isEmpty());
    for (const QString& code : centralRows)
        EXPECT_TRUE(granted.contains(code)) << code.toStdString();
    EXPECT_FALSE(centralRows.contains(S2));
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_EQ(Index(school, 31), QStringList{S1});
    EXPECT_EQ(Index(school, 32), QStringList());

    // A row of a school outside the caller's scope, or outside the report's stage, is refused.
    EXPECT_FALSE(Refusal(school, kRows, KvjParams(school, 1, 31, S5, 2)).isEmpty());
    EXPECT_FALSE(Refusal(central, kRows, KvjParams(central, 1, 32, S2, 2)).isEmpty());
    EXPECT_TRUE(Refusal(bureau, kRows, KvjParams(bureau, 1, 32, S1, 2)).contains(QStringLiteral("不在报表KVJ32")));
    // The whole report of a school user holds his school only.
    EXPECT_EQ(Open(school, kRows, KvjParams(school, 1, 31, QString(), 0)).Count(), 1);
}

TEST_F(StatisticsTest, ARowCountsTheSchoolsStudentsAndClassesOfTheStage)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // Report 31: total, girls, minorities and disabled pupils, then the same per grade.
    const Answer r31 = Row(bureau, 31, S1);
    ASSERT_EQ(r31.Count(), 1);
    EXPECT_EQ(r31.Value(0, QStringLiteral("BHNAME")).toString(), QString::fromUtf8(demo::kSchool1Name));
    EXPECT_EQ(r31.Value(0, QStringLiteral("BH")).toInt(), 2);
    EXPECT_EQ(X(r31, 1), Count(QStringLiteral("XXDM = ?"), {S1}));
    EXPECT_EQ(X(r31, 2), Count(QStringLiteral("XXDM = ? AND XBM = '1'"), {S1}));
    EXPECT_EQ(X(r31, 3), Count(QStringLiteral("XXDM = ? AND MZM <> '01'"), {S1}));
    EXPECT_EQ(X(r31, 4), Count(QStringLiteral("XXDM = ? AND TJM LIKE '1%'"), {S1}));
    EXPECT_EQ(X(r31, 9), Count(QStringLiteral("XXDM = ? AND NJM = '12'"), {S1}));
    EXPECT_EQ(r31.Fields.size(), 2 + 28);

    // Report 11: one school, its classes by grade and its students by grade.
    const Answer r11 = Row(bureau, 11, S1);
    const int classes = Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XXDM = ? AND XN = ?"), {S1, kYear}).toInt();
    EXPECT_EQ(X(r11, 1), 1);
    EXPECT_EQ(X(r11, 2), classes);
    EXPECT_EQ(X(r11, 12), Count(QStringLiteral("XXDM = ?"), {S1}));
    EXPECT_EQ(X(r11, 13), Count(QStringLiteral("XXDM = ? AND NJM = '11'"), {S1}));

    // Report 21: every class in one size band.
    const Answer r21 = Row(bureau, 21, S1);
    int bands = 0;
    for (int c = 2; c <= 7; ++c)
        bands += X(r21, c);
    EXPECT_EQ(X(r21, 1), classes);
    EXPECT_EQ(bands, classes);

    // Report 41: the totals of the increases and decreases are the sums of their kinds.
    const Answer r41 = Row(bureau, 41, S1);
    int up = 0;
    int down = 0;
    for (int c = 3; c <= 8; ++c)
        up += X(r41, c);
    for (int c = 10; c <= 16; ++c)
        down += X(r41, c);
    EXPECT_EQ(X(r41, 2), up);
    EXPECT_EQ(X(r41, 9), down);
    EXPECT_GT(up + down, 0);
}

// A school's records are read grouped by the values its report counts: students alike in all of
// them, and codes stored with spaces or as numbers, still count one each.
TEST_F(StatisticsTest, EveryStudentCountsWhenRecordsAreAlikeOrTheirCodesPaddedOrNumeric)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET NJM = NJM || ' ' WHERE XXDM = ? AND rowid % 3 = 0"), {S1});
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET RXNF = CAST(RXNF AS INTEGER) WHERE XXDM = ? AND rowid % 2 = 0"), {S1});
    const QString entrants = QStringLiteral("TRIM(NJM) = '11' AND CAST(RXNF AS TEXT) = '%1'").arg(kYear.left(4));
    struct Case {
        int Report;
        int Column;
        QString Where; // of the students in school of the first school
    };
    const QList<Case> cases{
        {11, 12, QStringLiteral("TRIM(NJM) LIKE '1_'")},
        {11, 13, QStringLiteral("TRIM(NJM) = '11'")},
        {11, 11, entrants},
        {41, 1, entrants},
        {31, 2, QStringLiteral("XBM = '1'")},
        {31, 13, QStringLiteral("TRIM(NJM) = '13'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("KVJ%1 X%2").arg(c.Report).arg(c.Column).toStdString());
        const int expected = Count(QStringLiteral("XXDM = ? AND ") + c.Where, {S1});
        EXPECT_GT(expected, 0);
        EXPECT_EQ(X(Row(bureau, c.Report, S1), c.Column), expected);
    }
    // Report 21: each class in the band of its number of students in school.
    const QList<QVariantList> bands = Db().Rows(
        QStringLiteral("SELECT SUM(n <= 25), SUM(n > 25 AND n <= 35), SUM(n > 35 AND n <= 45), SUM(n > 45 AND n <= 55), "
                       "SUM(n > 55 AND n <= 65), SUM(n > 65) FROM (SELECT (SELECT COUNT(*) FROM XS_JBXX s WHERE s.XXDM = c.XXDM "
                       "AND s.BJBH = c.BJBH AND s.XSZT = '01' AND TRIM(s.NJM) LIKE '1_') AS n FROM XX_BJ c "
                       "WHERE c.XXDM = ? AND c.XN = ? AND c.XQ = ? AND c.NJM LIKE '1_')"),
        {S1, kYear, QString::fromUtf8(demo::kTerm)});
    const Answer r21 = Row(bureau, 21, S1);
    for (int band = 0; band < 6; ++band)
        EXPECT_EQ(X(r21, 2 + band), bands[0][band].toInt()) << "band " << band;
}

TEST_F(StatisticsTest, TheDemoCountyShowsOriginsMigrantChildrenAndDisabledPupils)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // Origins: every student in one region column; three cities and two other provinces appear.
    for (int report : {81, 82, 84}) {
        const Answer all = Open(bureau, kRows, KvjParams(bureau, 1, report, QString(), 0));
        QSet<int> used;
        for (int i = 0; i < all.Count(); ++i) {
            int placed = 0;
            for (int c = 3; c <= 47; ++c) {
                placed += X(all, c, i);
                if (X(all, c, i) > 0)
                    used.insert(c);
            }
            EXPECT_EQ(placed, X(all, 1, i)) << report;
            EXPECT_LE(X(all, 2, i), X(all, 1, i));
        }
        if (report == 81) {
            EXPECT_EQ(used, (QSet<int>{3, 4, 5, 14, 16})); // cities 4701, 4702, 4703; provinces 11 and 44
        }
    }
    EXPECT_EQ(Sum(bureau, 66, 1), 30);
    EXPECT_EQ(Sum(bureau, 66, 5), 30);
    EXPECT_EQ(Sum(bureau, 61, 1) + Sum(bureau, 62, 1) + Sum(bureau, 63, 1), 30);
    for (int origin : {61, 62, 63})
        EXPECT_EQ(Sum(bureau, origin, 1), 10) << origin;
    EXPECT_EQ(Sum(bureau, 51, 1) + Sum(bureau, 52, 1) + Sum(bureau, 53, 1), 10);
    EXPECT_EQ(Sum(bureau, 31, 4) + Sum(bureau, 32, 4) + Sum(bureau, 34, 4), 10);
}

TEST_F(StatisticsTest, TheGradeReportsCountOneGradeOfTheirStage)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const Answer grade = Row(bureau, 31, S1, QStringLiteral("12"));
    EXPECT_EQ(X(grade, 1), Count(QStringLiteral("XXDM = ? AND NJM = '12'"), {S1}));
    EXPECT_EQ(X(grade, 9), X(grade, 1));
    EXPECT_EQ(X(grade, 5), 0);
    EXPECT_TRUE(Refusal(bureau, kRows, KvjParams(bureau, 1, 31, S1, 2, QStringLiteral("21"))).contains(QStringLiteral("年级21")));
}

TEST_F(StatisticsTest, AReportNumberWithoutLayoutIsRefusedByName)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    for (const QString& number : {QStringLiteral("99"), QStringLiteral("16"), QStringLiteral("x")}) {
        EXPECT_TRUE(Refusal(bureau, kRows, Std(bureau, 1, {number, S1, 2, QString(), kYear, QString(), QString(), kPrevious, QString()}))
                        .contains(QStringLiteral("KVJ") + number));
        EXPECT_TRUE(Refusal(bureau, kIndex, Std(bureau, 1, {number})).contains(QStringLiteral("KVJ") + number));
    }
}

TEST_F(StatisticsTest, TheBackupOfASchoolYearIsReadForTheCallersSchools)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // The stored rows are what the answer shows, not the counts of now.
    Db().Exec(QStringLiteral("UPDATE SYS_JJFUNC_BAK SET X1 = 500 WHERE XN = ? AND FuncBH = '31' AND BHDM = ?"), {kPrevious, S1});
    Db().Exec(QStringLiteral("UPDATE SYS_JJFUNC_BAK SET X1 = 7 WHERE XN = ? AND FuncBH = '31' AND BHDM = ?"), {kPrevious, S5});
    const Answer all = Open(bureau, kRows, KvjParams(bureau, 3, 31, QString(), 0, QString(), kPrevious, QStringLiteral("是")));
    ASSERT_EQ(all.Count(), 2);
    EXPECT_EQ(all.Value(0, QStringLiteral("BHNAME")).toString(), QStringLiteral("实验小学"));
    EXPECT_EQ(X(all, 1, 0), 500);
    EXPECT_EQ(X(all, 1, 1), 7);
    EXPECT_EQ(all.Value(1, QStringLiteral("BH")).toInt(), 3);

    // A school's administrator reads his school's row only.
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    const Answer own = Open(school, kRows, KvjParams(school, 3, 31, QString(), 0, QString(), kPrevious));
    ASSERT_EQ(own.Count(), 1);
    EXPECT_EQ(X(own, 1, 0), 500);
    // A year without a backup answers no rows.
    EXPECT_EQ(Open(bureau, kRows, KvjParams(bureau, 3, 31, QString(), 0, QString(), QStringLiteral("2020/2021"))).Count(), 0);
}

// "按学年统计" for one grade answers that grade from the backup's rows as "最新统计" answers it
// now: 计 and the grade's own columns, every other grade 0. Without a grade the whole row.
TEST_F(StatisticsTest, TheBackupOfAGradeReportAnswersForTheChosenGradeOnBothEngines)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const SessionContext grades = DemoSession(db, QLatin1String(demo::kSchool2Admin));
        rights::GrantFunctions(db, grades.UserId, true, {714});
        // Every stored column of the first school a value of its own: 101 for X1 to 128 for X28.
        QStringList set;
        for (int i = 1; i <= 28; ++i)
            set.append(QStringLiteral("X%1 = %2").arg(i).arg(100 + i));
        db.Exec(QStringLiteral("UPDATE SYS_JJFUNC_BAK SET %1 WHERE XN = ? AND FuncBH = '31' AND BHDM = ?").arg(set.join(u',')), {kPrevious, S1});
        const QString name = db.Scalar(QStringLiteral("SELECT BHNAME FROM SYS_JJFUNC_BAK WHERE XN = ? AND FuncBH = '31' AND BHDM = ?"),
                                       {kPrevious, S1})
                                 .toString();
        const auto read = [&](const QString& grade) {
            const Answer a = Decode(registry.Call(db, bureau, kRows, KvjParams(bureau, 3, 31, QString(), 0, grade, kPrevious)).Data);
            for (int i = 0; i < a.Count(); ++i)
                if (a.Value(i, QStringLiteral("BHNAME")).toString() == name)
                    return a.Rows[i].mid(2);
            return QVariantList();
        };
        QVariantList whole, second;
        for (int i = 1; i <= 28; ++i) {
            whole.append(100 + i);
            // 二年级 is the second grade: columns X9 to X12, copied into 计.
            second.append(i <= 4 ? 108 + i : i >= 9 && i <= 12 ? 100 + i : 0);
        }
        EXPECT_EQ(read(QString()), whole);
        EXPECT_EQ(read(QStringLiteral("12")), second);

        // The grade user's own junior school, 初一 from its backup as stored.
        const Answer own = Decode(registry.Call(db, grades, kRows, KvjParams(grades, 3, 32, QString(), 0, QStringLiteral("21"), kPrevious)).Data);
        ASSERT_EQ(own.Count(), 1);
        const QString stored = QStringLiteral("SELECT X%1 FROM SYS_JJFUNC_BAK WHERE XN = ? AND FuncBH = '32' AND BHDM = ?");
        for (int i = 1; i <= 20; ++i) {
            const int expected = i <= 8 ? db.Scalar(stored.arg(i <= 4 ? i + 4 : i), {kPrevious, grades.XXDM}).toInt() : 0;
            EXPECT_EQ(X(own, i), expected) << "X" << i;
        }
        EXPECT_GT(X(own, 1), 0);

        // A grade of another stage is refused as for a count now; the grade user must choose one.
        const struct {
            const SessionContext& Caller;
            int Report;
            QString Grade;
            QString Refusal;
        } refused[] = {{bureau, 31, QStringLiteral("21"), QStringLiteral("年级21不属于报表KVJ31的学段")},
                       {grades, 32, QString(), QStringLiteral("统计年级不能为空!")}};
        for (const auto& c : refused) {
            QString message;
            try {
                registry.Call(db, c.Caller, kRows, KvjParams(c.Caller, 3, c.Report, QString(), 0, c.Grade, kPrevious));
            } catch (const AppError& e) {
                message = e.message();
            }
            EXPECT_EQ(message, c.Refusal);
        }
    });
}

// What the parameter page offers and asks, held for a direct call: the reports of the caller's
// functions only, a grade where only the grade function offers the report, a year for a backup.
TEST_F(StatisticsTest, AReportRunNeedsAFunctionThatOffersItAndThePagesParameters)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin)); // holds 713
    const SessionContext grades = Session(QLatin1String(demo::kSchool2Admin));
    rights::GrantFunctions(Db(), grades.UserId, true, {714});
    struct Case {
        const SessionContext* Caller;
        QString Proc;
        int Op;
        int Report;
        QString Grade;
        QString Year;
        const char* Refusal; // empty: answered
    };
    const QList<Case> cases{
        {&school, kRows, 1, 31, QString(), QString(), ""},
        {&school, kRows, 1, 31, QStringLiteral("12"), QString(), "您的统计功能不按年级统计报表KVJ31"},
        {&school, kRows, 1, 11, QString(), QString(), "您的统计功能不提供报表KVJ11"},
        {&school, kIndex, 1, 11, QString(), QString(), "您的统计功能不提供报表KVJ11"},
        {&grades, kRows, 1, 32, QString(), QString(), "统计年级不能为空!"},
        {&grades, kRows, 3, 32, QString(), kPrevious, "统计年级不能为空!"},
        {&grades, kRows, 1, 32, QStringLiteral("21"), QString(), ""},
        {&grades, kRows, 1, 22, QString(), QString(), "您的统计功能不提供报表KVJ22"},
        {&bureau, kRows, 3, 31, QString(), QString(), "学年不能为空!"},
        {&bureau, kRows, 3, 31, QString(), kPrevious, ""},
        {&bureau, kRows, 1, 31, QString(), QString(), ""},
        {&bureau, kRows, 1, 31, QStringLiteral("12"), QString(), ""},
    };
    for (const Case& c : cases) {
        const QVariantList params = c.Proc == kIndex ? Std(*c.Caller, c.Op, {QString::number(c.Report)})
                                                     : KvjParams(*c.Caller, c.Op, c.Report, QString(), 0, c.Grade, c.Year);
        QString refusal;
        try {
            Call(*c.Caller, c.Proc, params);
        } catch (const AppError& e) {
            refusal = e.message();
        }
        SCOPED_TRACE(QStringLiteral("%1 op %2 KVJ%3 grade %4: %5").arg(c.Proc).arg(c.Op).arg(c.Report).arg(c.Grade, refusal).toStdString());
        EXPECT_EQ(refusal, QString::fromUtf8(c.Refusal));
    }
}

TEST_F(StatisticsTest, TheReportListIsTheJjfuncCodeTable)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString sql = Db().Scalar(QStringLiteral("SELECT MBSQL FROM SYS_MB WHERE CODE = 'JJFUNC'")).toString();
    const Answer list = Open(bureau, QStringLiteral("pub_open_execsql"), Std(bureau, 1, {sql}));
    EXPECT_TRUE(list.Fields.contains(QStringLiteral("FuncId")));
    EXPECT_TRUE(list.Fields.contains(QStringLiteral("IsList")));
    QMap<int, QStringList> numbers;
    for (int i = 0; i < list.Count(); ++i)
        numbers[list.Value(i, QStringLiteral("FuncId")).toInt()].append(list.Value(i, QStringLiteral("FuncBH")).toString());
    EXPECT_EQ(numbers.value(711), (QStringList{"11", "12", "13", "14", "15"}));
    EXPECT_EQ(numbers.value(714), (QStringList{"31", "32", "33", "34"}));
    EXPECT_EQ(numbers.value(718), (QStringList{"61", "62", "63", "66", "71", "72", "73", "76"}));
}

// Reports 41 to 44: a move within the county (one completed change, whichever school registered
// it) is a decrease "转往县区内" at the school left and an increase "县区内转入" at the school
// entered; a pupil who dropped out and whose archive is restored (其它增加) counts under 退学复学.
TEST_F(StatisticsTest, ChangesCountAtTheSchoolTheyLeaveOrEnter)
{
    OnBothEngines([this](Store& db, ProcedureRegistry& registry) {
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const auto row = [&](const QString& school) {
            const Answer a = Decode(registry.Call(db, bureau, kRows, KvjParams(bureau, 1, 41, school, 2)).Data);
            QList<int> x;
            for (int c = 1; c <= 17; ++c)
                x.append(X(a, c));
            return x;
        };
        const QString term = QString::fromUtf8(demo::kTerm);
        int n = 0;
        const auto change = [&](const QString& xh, const char* ydm, const QString& from, const QString& to) {
            const QString guid = QStringLiteral("00000000-0000-4000-8000-0000000098%1").arg(++n, 2, 10, QLatin1Char('0'));
            db.Exec(QStringLiteral("INSERT INTO XS_YD (XH, YDM, XN, XQ, NJM, GUID_ID) VALUES (?, ?, ?, ?, '13', ?)"),
                    {xh, QLatin1String(ydm), kYear, term, guid});
            db.Exec(QStringLiteral("INSERT INTO XS_YD_SP_TMP (XH, YDM, SPLXM, YXXDM, XXXDM, XN, XQ, NJM, GUID_ID) "
                                   "VALUES (?, ?, '33333333', ?, ?, ?, ?, '13', ?)"),
                    {xh, QLatin1String(ydm), from, to.isEmpty() ? QVariant() : QVariant(to), kYear, term, guid});
        };
        const auto pupil = [&](const QString& school, int k) {
            return db.Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND NJM = '13' AND XSZT = '01' ORDER BY XH LIMIT 1 OFFSET %1").arg(k),
                             {school})
                .toString();
        };
        const QList<int> left = row(S1), entered = row(S5);
        // Now at school 5, moved there from school 1 by school 1's registration.
        change(pupil(S5, 0), "12", S1, S5);
        // Dropped out of school 1 and brought back there.
        const QString back = pupil(S1, 0);
        change(back, "31", S1, QString());
        change(back, "52", S1, QString());
        // Came into school 1 from another county, then moved on to school 5 in the same year.
        const QString arrived = pupil(S5, 1);
        change(arrived, "04", QStringLiteral("103001"), S1);
        change(arrived, "12", S1, S5);
        const QList<int> leftNow = row(S1), enteredNow = row(S5);
        const auto diff = [](const QList<int>& before, const QList<int>& after, int column) { return after[column - 1] - before[column - 1]; };
        EXPECT_EQ(diff(left, leftNow, 15), 2) << "转往县区内 at the school left";
        EXPECT_EQ(diff(entered, enteredNow, 7), 2) << "县区内转入 at the school entered";
        EXPECT_EQ(diff(left, leftNow, 6), 1) << "省内转入 at the school he came into from the other county";
        EXPECT_EQ(diff(entered, enteredNow, 6), 0);
        EXPECT_EQ(diff(entered, enteredNow, 15), 0);
        EXPECT_EQ(diff(entered, enteredNow, 9), 0);
        EXPECT_EQ(diff(left, leftNow, 7), 0);
        EXPECT_EQ(diff(left, leftNow, 5), 1) << "退学复学";
        EXPECT_EQ(diff(left, leftNow, 8), 0) << "not 其它增加";
        EXPECT_EQ(diff(left, leftNow, 12), 1) << "退学";
        EXPECT_EQ(diff(left, leftNow, 2), 2);
        EXPECT_EQ(diff(left, leftNow, 9), 3);
    });
}

// A county's database made without the demo offers every statistics function its reports, as the
// code table JJFUNC, from its creation; a second start adds nothing.
TEST(StatisticsOfANewCounty, EveryFunctionOffersItsReportsWithoutTheDemo)
{
    OnNewDatabases([](Store& db) {
        EnsureAreaBaseRows(db);
        EnsureAreaBaseRows(db);
        ASSERT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_MB WHERE CODE = 'JJFUNC'")).toInt(), 1);
        QMap<int, QStringList> numbers;
        for (const QVariantList& r : db.Rows(db.Scalar(QStringLiteral("SELECT MBSQL FROM SYS_MB WHERE CODE = 'JJFUNC'")).toString()))
            numbers[r.value(3).toInt()].append(r.value(0).toString());
        EXPECT_EQ(numbers.keys(), (QList<int>{711, 712, 713, 714, 715, 716, 717, 718, 719}));
        EXPECT_EQ(numbers.value(711), (QStringList{"11", "12", "13", "14", "15"}));
        EXPECT_EQ(numbers.value(716), (QStringList{"41", "42", "43", "44"}));
    });
}

} // namespace

} // namespace statistics_tests
