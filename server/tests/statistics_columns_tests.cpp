// Every statistics report the county offers, counted now for the bureau, the central school and
// a school of each stage: a column that is 0 in every row, where the demo county holds records it
// counts, is a count the server never makes. The table of exceptions names the columns the demo
// county has nothing for, and why.
#include "server/tests/procs_fixture.h"

#include "protocol/Admin.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/statistics/Statistics.h"
#include "server/rights/Rights.h"

#include <QMap>
#include <QSet>

// Its own namespace: the test files of a binary are compiled together.
namespace statistics_columns_tests {

using namespace server;
using namespace server::test;

namespace {

// Columns (X numbers, both ends included) of a report that stay 0 over the demo county.
struct Exception {
    int Report;
    int First;
    int Last;
    const char* Why;
};

const Exception kExceptions[] = {
    // What the demo county's schools and pupils hold no rows for.
    {11, 9, 9, "示范县没有复式班"},
    {12, 7, 7, "示范县的初中还没有毕业生"},
    {13, 6, 6, "示范县的高中还没有毕业生"},
    {14, 7, 7, "示范县的高中还没有毕业生"},
    {42, 17, 17, "示范县的初中还没有毕业生"},
    {43, 17, 17, "示范县的高中还没有毕业生"},
    {44, 17, 17, "示范县的高中还没有毕业生"},
    {12, 6, 6, "示范县的初中没有四年级"},
    {12, 13, 13, "示范县的初中没有四年级"},
    {14, 6, 6, "示范县的高中没有四年级"},
    {14, 13, 13, "示范县的高中没有四年级"},
    {34, 17, 20, "示范县的高中没有四年级"},
    {32, 17, 20, "示范县的初中没有四年级"},
    {15, 10, 12, "示范县没有省三级重点高中"},
    // Every primary class of the demo county has at most 35 pupils; every junior or senior class 40.
    {21, 4, 7, "示范县的小学班级都不超过35人"},
    {22, 2, 3, "示范县的初中班级都是36至45人"},
    {22, 5, 7, "示范县的初中班级都是36至45人"},
    {23, 2, 3, "示范县的高中班级都是36至45人"},
    {23, 5, 7, "示范县的高中班级都是36至45人"},
    {24, 2, 3, "示范县的高中班级都是36至45人"},
    {24, 5, 7, "示范县的高中班级都是36至45人"},
    // The ten disabled pupils do not reach every grade, kind and school kind.
    {31, 8, 8, "示范县一年级没有残疾学生"},
    {31, 16, 16, "示范县三年级没有残疾学生"},
    {31, 24, 24, "示范县五年级没有残疾学生"},
    {51, 3, 3, "示范县没有盲校"},
    {51, 6, 6, "示范县没有聋校"},
    {51, 9, 10, "示范县没有培智学校和辅读班"},
    {51, 12, 15, "示范县小学没有综合残疾学生"},
    {52, 3, 3, "示范县没有盲校"},
    {52, 5, 11, "示范县初中没有听力语言和智力残疾学生"},
    {52, 13, 14, "示范县没有培智学校和辅读班"},
    {53, 2, 4, "示范县高中没有视力残疾学生"},
    {53, 6, 6, "示范县没有聋校"},
    {53, 9, 10, "示范县没有培智学校和辅读班"},
    {53, 13, 14, "示范县没有培智学校和辅读班"},
    // The year's status changes of the demo county.
    {42, 5, 5, "示范县初中本学年没有退学复学"},
    {43, 5, 5, "示范县高中本学年没有退学复学"},
    {44, 5, 5, "示范县高中本学年没有退学复学"},
    {42, 8, 8, "示范县初中本学年没有其它增加"},
    {43, 8, 8, "示范县高中本学年没有其它增加"},
    {44, 8, 8, "示范县高中本学年没有其它增加"},
    {42, 12, 13, "示范县初中本学年没有退学和死亡"},
    {43, 12, 13, "示范县高中本学年没有退学和死亡"},
    {44, 12, 13, "示范县高中本学年没有退学和死亡"},
    {42, 16, 16, "示范县初中本学年没有其它减少"},
    {43, 16, 16, "示范县高中本学年没有其它减少"},
    {44, 16, 16, "示范县高中本学年没有其它减少"},
    // The thirty children of migrant workers: the new entrants are in 一年级 and 初一 only, and
    // the private school is a primary school.
    {61, 4, 4, "示范县县内农村的随迁子女不在二年级"},
    {61, 8, 8, "示范县县内农村的随迁子女不在六年级"},
    {61, 10, 10, "示范县县内农村的随迁子女不在初一"},
    {61, 12, 12, "示范县县内农村的随迁子女不在初三"},
    {62, 5, 6, "示范县县外省内农村的随迁子女不在三、四年级"},
    {63, 3, 3, "示范县省外农村的随迁子女不在一年级"},
    {63, 9, 12, "示范县省外农村的随迁子女不在初中"},
    {66, 11, 11, "示范县的民办学校没有初中"},
    {71, 3, 7, "新入学的随迁子女只在一年级和初一"},
    {71, 9, 12, "示范县县内农村的随迁子女没有初中新生"},
    {72, 3, 7, "新入学的随迁子女只在一年级和初一"},
    {72, 10, 11, "新入学的随迁子女只在一年级和初一"},
    {73, 1, 12, "示范县省外农村的随迁子女没有新生"},
    {76, 4, 4, "示范县省外农村的随迁子女没有新生"},
    {76, 11, 11, "示范县的民办学校没有初中"},
    // The households lie in the county, in three cities of the province and in two other
    // provinces.
    {81, 6, 13, "示范县学生的户籍只在省内三个市"},
    {81, 15, 15, "示范县学生的户籍只在省外两个省市"},
    {81, 17, 46, "示范县学生的户籍只在省外两个省市"},
    {81, 47, 47, "示范县没有华侨和外籍学生"},
    {82, 6, 13, "示范县学生的户籍只在省内三个市"},
    {82, 15, 15, "示范县学生的户籍只在省外两个省市"},
    {82, 17, 46, "示范县学生的户籍只在省外两个省市"},
    {82, 47, 47, "示范县没有华侨和外籍学生"},
    {83, 6, 13, "示范县学生的户籍只在省内三个市"},
    {83, 15, 15, "示范县学生的户籍只在省外两个省市"},
    {83, 17, 46, "示范县学生的户籍只在省外两个省市"},
    {83, 47, 47, "示范县没有华侨和外籍学生"},
    {84, 6, 13, "示范县学生的户籍只在省内三个市"},
    {84, 15, 15, "示范县学生的户籍只在省外两个省市"},
    {84, 17, 46, "示范县学生的户籍只在省外两个省市"},
    {84, 47, 47, "示范县没有华侨和外籍学生"},
};

bool Excepted(int report, int column)
{
    for (const Exception& e : kExceptions)
        if (e.Report == report && column >= e.First && column <= e.Last)
            return true;
    return false;
}

class StatisticsColumns : public ProcsTest {
protected:
    void SetUp() override
    {
        ProcsTest::SetUp();
        // Every account of the walk may run every statistics function.
        const QList<int> functions{711, 712, 713, 714, 715, 716, 717, 718, 719};
        for (const char* account : {demo::kCentralSchoolAdmin, demo::kSchool1Admin, demo::kSchool2Admin, demo::kSchool3Admin})
            rights::GrantFunctions(Db(), Session(QLatin1String(account)).UserId, true, functions);
    }
};

TEST_F(StatisticsColumns, EveryColumnOfEveryReportCountsWhatTheDemoCountyHolds)
{
    const char* const accounts[] = {demo::kBureauAdmin, demo::kCentralSchoolAdmin, demo::kSchool1Admin, demo::kSchool2Admin,
                                    demo::kSchool3Admin};
    const QList<QVariantList> reports = Db().Rows(QStringLiteral("SELECT DISTINCT FuncBH FROM %1 ORDER BY FuncBH")
                                                      .arg(QLatin1String(procs::stats::kReports)));
    ASSERT_FALSE(reports.isEmpty());
    for (const QVariantList& r : reports) {
        const int report = r[0].toInt();
        SCOPED_TRACE("KVJ" + std::to_string(report));
        const procs::stats::Layout* layout = procs::stats::FindLayout(report);
        ASSERT_NE(layout, nullptr);
        QList<bool> counted(layout->Columns, false);
        int rows = 0;
        for (const char* account : accounts) {
            const SessionContext s = Session(QLatin1String(account));
            // [op, kind, id, county, report, row code, row number, year, session year, term, grade, previous year, short names]
            const Answer a = Open(s, QStringLiteral("open_tj_kvj"),
                                  Std(s, 1, {QString::number(report), QString(), 0, QString(), QLatin1String(demo::kSchoolYear),
                                             QString::fromUtf8(demo::kTerm), QString(), QStringLiteral("2023/2024"), QStringLiteral("否")}));
            rows += a.Count();
            for (int i = 0; i < a.Count(); ++i)
                for (int c = 0; c < layout->Columns; ++c)
                    if (a.Value(i, QStringLiteral("X%1").arg(c + 1)).toInt() != 0)
                        counted[c] = true;
        }
        EXPECT_GT(rows, 0) << "no school row";
        for (int c = 0; c < layout->Columns; ++c) {
            const bool excepted = Excepted(report, c + 1);
            if (!counted[c] && !excepted)
                ADD_FAILURE() << "KVJ" << report << " X" << c + 1 << " is 0 in every row";
            if (counted[c] && excepted)
                ADD_FAILURE() << "KVJ" << report << " X" << c + 1 << " is counted now: take it off the exceptions";
        }
    }
}

// A report read from a backup ("按学年统计") is the report as it was counted when the backup was
// taken: the bureau backs every report up school by school as its backup page does, and every
// account then reads each report from it, whole and for every grade of the grade function, as
// counted now.
TEST_F(StatisticsColumns, EveryReportReadFromABackupIsTheReportCountedWhenItWasTaken)
{
    namespace jj = protocol::open_sys_jjfunc;
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString year = procs::Setting(Db(), QLatin1String(core::kCfgSchoolYear));
    const QString term = procs::Setting(Db(), QLatin1String(core::kCfgTerm));
    const QList<QVariantList> reports = Db().Rows(QStringLiteral("SELECT FuncBH, MAX(CASE WHEN FuncId = 714 THEN 1 ELSE 0 END) FROM %1 "
                                                                 "GROUP BY FuncBH ORDER BY FuncBH")
                                                      .arg(QLatin1String(procs::stats::kReports)));
    ASSERT_FALSE(reports.isEmpty());
    for (const QVariantList& r : reports) {
        const QString report = r[0].toString();
        const Answer index = Open(bureau, QStringLiteral("open_tj_index"), Std(bureau, 1, {report}));
        for (int i = 0; i <= index.Count(); ++i) {
            const QString school = i < index.Count() ? index.Value(i, QStringLiteral("XXDM")).toString() : QStringLiteral("*");
            Open(bureau, QStringLiteral("open_sys_jjfunc"),
                 Std(bureau, jj::Backup, {report, school, i < index.Count() ? i + 2 : 1, year, term, QString(), QString(), QString()}));
        }
    }
    const char* const accounts[] = {demo::kBureauAdmin, demo::kCentralSchoolAdmin, demo::kSchool1Admin, demo::kSchool2Admin,
                                    demo::kSchool3Admin};
    for (const QVariantList& r : reports) {
        const int report = r[0].toInt();
        QStringList grades{QString()};
        if (r[1].toInt() == 1)
            grades += procs::stats::FindLayout(report)->Grades;
        int rows = 0;
        for (const char* account : accounts) {
            const SessionContext s = Session(QLatin1String(account));
            for (const QString& grade : grades) {
                SCOPED_TRACE("KVJ" + std::to_string(report) + " " + account + " grade " + grade.toStdString());
                // [op, kind, id, county, report, row code, row number, year, session year, term, grade, previous year, short names]
                const auto run = [&](int op) {
                    return Open(s, QStringLiteral("open_tj_kvj"),
                                Std(s, op, {QString::number(report), QString(), 0, op == 3 ? year : QString(), year, term, grade,
                                            QString(), QStringLiteral("是")}));
                };
                const Answer now = run(1);
                const Answer backedUp = run(3);
                EXPECT_EQ(backedUp.Fields, now.Fields);
                EXPECT_EQ(backedUp.Rows, now.Rows);
                rows += now.Count();
            }
        }
        EXPECT_GT(rows, 0) << "KVJ" << report << " has no school row";
    }
}

} // namespace

} // namespace statistics_columns_tests
