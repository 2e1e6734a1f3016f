// The reports every statistics function offers (every database holds them), and the demo rows of
// the statistics: the students the origin, migrant and disability reports count (households in
// three cities of the province and two other provinces, 30 children of migrant workers, 10
// disabled pupils), and a backup of every report for the previous school year.
#include "server/procedures/statistics/Statistics.h"

#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>

namespace server::procs {

namespace {

using namespace stats;

// One report as one statistics function offers it. FuncId and Number together identify a row of
// the report list; Number alone does not, since a report may be offered by two functions.
struct OfferedReport {
    int FuncId;
    int Number;
    const char* Name;
};

// Drives both the report list and the demo backup. Numbers 21 to 24 stand under 712 and 715, and
// 31 to 34 under 713 and 714, so code that works per report has to drop repeats. Every number here
// needs a layout in FindLayout, because the backup uses the answer directly.
const OfferedReport kOffered[] = {
    {711, 11, "小学学校数、班数、学生数"},   {711, 12, "初中学校数、班数、学生数"},
    {711, 13, "高中学校数、班数、学生数"},   {711, 14, "高中学校数、班数、学生数(含四年级)"},
    {711, 15, "重点高中学校数、班数、学生数"}, {712, 21, "小学班级情况"},
    {712, 22, "初中班级情况"},               {712, 23, "高中班级情况"},
    {712, 24, "高中班级情况(含四年级)"},     {713, 31, "小学学生情况"},
    {713, 32, "初中学生情况"},               {713, 33, "高中学生情况"},
    {713, 34, "高中学生情况(含四年级)"},     {714, 31, "小学年级学生情况"},
    {714, 32, "初中年级学生情况"},           {714, 33, "高中年级学生情况"},
    {714, 34, "高中年级学生情况(含四年级)"}, {715, 21, "小学班额情况"},
    {715, 22, "初中班额情况"},               {715, 23, "高中班额情况"},
    {715, 24, "高中班额情况(含四年级)"},     {716, 41, "小学学籍变动情况"},
    {716, 42, "初中学籍变动情况"},           {716, 43, "高中学籍变动情况"},
    {716, 44, "高中学籍变动情况(含四年级)"}, {717, 51, "小学残疾学生情况"},
    {717, 52, "初中残疾学生情况"},           {717, 53, "高中残疾学生情况"},
    {718, 61, "进城务工人员子女就读情况(县内农村)"}, {718, 62, "进城务工人员子女就读情况(县外省内农村)"},
    {718, 63, "进城务工人员子女就读情况(省外农村)"}, {718, 66, "进城务工人员子女就读情况汇总"},
    {718, 71, "进城务工人员子女新入学情况(县内农村)"}, {718, 72, "进城务工人员子女新入学情况(县外省内农村)"},
    {718, 73, "进城务工人员子女新入学情况(省外农村)"}, {718, 76, "进城务工人员子女新入学情况汇总"},
    {719, 81, "小学学生来源情况"},           {719, 82, "初中学生来源情况"},
    {719, 83, "高中学生来源情况"},           {719, 84, "高中学生来源情况(含四年级)"},
};

// The tens digit picks the text, so 31 and 34 share one; 61 to 76 share another, and the numbers
// 81 to 84 fall to the default. A new family of reports needs its own case or it gets the
// household text.
QString Explanation(int number)
{
    switch (number / 10) {
    case 1: return QStringLiteral("按学校统计本学期的班数、毕业生数、招生数和在校学生数。");
    case 2: return QStringLiteral("按学校统计本学期各班额段的班数，班额为班级在校学生数。");
    case 3: return QStringLiteral("按学校统计在校学生的总人数、女生、少数民族和残疾学生人数，分年级列出。");
    case 4: return QStringLiteral("按学校统计本学年的新生、各类学籍增加和减少人数及毕(结)业生人数。");
    case 5: return QStringLiteral("按学校统计在校残疾学生人数，分残疾类别和就读方式。");
    case 6:
    case 7: return QStringLiteral("按学校统计进城务工人员随迁子女(学生类别为进城务工人员随迁子女、农业户口)的就读人数。");
    default: return QStringLiteral("按学校统计在校学生的户口所在地分布。");
    }
}

// The students the reports of households, migrant children and disabled pupils count.
void MarkStudents(Store& db, const QString& county)
{
    db.Exec(QStringLiteral("INSERT INTO MB_TJ (TJM, TJSM, PY) VALUES ('21', '进城务工人员随迁子女', 'JCWGRY')"));
    // Read once and used twice: for moving the households here and, by index, for spreading the
    // disabled pupils at the end. It keeps the households as they were before the updates, which
    // is why the migrant step queries again.
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT XH, HKSXM, NJM FROM XS_JBXX WHERE XSZT = '01' ORDER BY XH"));
    // Households outside the county alternate between two cities of the province and two other
    // provinces, so that the province's three cities and two other provinces show.
    int inProvince = 0;
    int outside = 0;
    for (const QVariantList& r : rows) {
        const QString hk = r[1].toString();
        if (hk.isEmpty() || hk.left(4) == county.left(4))
            continue;
        // Each branch advances its own counter: the first household elsewhere in the province gets
        // 470202, the second 470302, the third 470202 again. Those from outside alternate between
        // 110101 and 440103 in the same way.
        const QString place = hk.left(2) == county.left(2) ? (inProvince++ % 2 ? QStringLiteral("470302") : QStringLiteral("470202"))
                                                           : (outside++ % 2 ? QStringLiteral("440103") : QStringLiteral("110101"));
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET HKSXM = ? WHERE XH = ?"), {place, r[0]});
    }
    // Ten children of migrant workers from each origin, in the primary and junior grades, taken
    // by their number's serial first so that they spread over the schools and grades.
    int migrants[4] = {0, 0, 0, 0};
    // Counts the candidates from the county itself while that origin still has room. Taking those
    // with remainder 5 by 17 picks the 6th, 23rd, 40th and so on, so ten are reached only with 159
    // such candidates.
    int seen = 0;
    // Migrant children and disabled pupils are both marked in TJM, so a student chosen here must
    // be passed over below or his 21 would be overwritten.
    QStringList taken;
    for (const QVariantList& r :
         db.Rows(QStringLiteral("SELECT XH, HKSXM, NJM FROM XS_JBXX WHERE XSZT = '01' ORDER BY SUBSTR(XH, 11), XH"))) {
        const QString hk = r[1].toString();
        // The grade is judged by its first character: 31 is left out and 23 stays, while 24 has to
        // be excluded by name.
        const QString njm = r[2].toString();
        if (njm.isEmpty() || njm == QLatin1String("24") || njm[0] > u'2')
            continue;
        // 1 is the county itself, 2 the same first two digits, 3 the rest. For a county 470101, a
        // household in 470202 gives 2 and one in 110101 gives 3.
        const int origin = hk == county ? 1 : hk.left(2) == county.left(2) ? 2 : 3;
        if (migrants[origin] >= 10 || (origin == 1 && seen++ % 17 != 5))
            continue;
        ++migrants[origin];
        taken.append(r[0].toString());
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET TJM = '21', HKLBM = '1' WHERE XH = ?"), {r[0]});
    }
    // Ten disabled pupils spread over the schools.
    static const char* const kinds[] = {"11", "12", "13", "14", "17", "11", "12", "13", "16", "19"};
    // With 300 students the step is 30 and the targets are rows 15, 45, up to 285. Fewer than ten
    // students give a step of 1, starting at row 0.
    const int step = std::max(1, int(rows.size()) / 10);
    int disabled = 0;
    int next = step / 2;
    for (int n = 0; n < rows.size() && disabled < 10; ++n) {
        if (n < next || taken.contains(rows[n][0].toString()))
            continue;
        // The loop's limit of ten matches the length of kinds. When a target row is a migrant
        // child the next free row is used, but the following target still counts from the planned
        // row, so the spacing does not drift.
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET TJM = ? WHERE XH = ?"), {QLatin1String(kinds[disabled++]), rows[n][0]});
        next += step;
    }
}

// Every report backed up once during the previous school year, school by school.
void BackUpPreviousYear(Store& db, const QString& county)
{
    // A current year of 2024/2025 gives the previous year 2023/2024 and a backup time of 10 July
    // 2024, 16:30.
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const int first = year.left(4).toInt();
    const QString previous = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const QVariant when = db.ToDb(ColumnType::DateTime, QDateTime(QDate(first, 7, 10), QTime(16, 30)));
    // ReportIndex lists schools for a caller, and seeding has none, so a session of the county's
    // bureau is made up here.
    SessionContext bureau;
    bureau.UserKind = QStringLiteral("1");
    bureau.SXM = county;
    bureau.XXDM = QLatin1String(core::kBureauSchoolCode);
    QStringList columns;
    QStringList marks;
    for (int i = 1; i <= kMaxColumns; ++i) {
        columns.append(QStringLiteral("X%1").arg(i));
        marks.append(QStringLiteral("?"));
    }
    // The six leading columns and then X1 to X47 must keep the order in which values is filled
    // below.
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO %1 (XN, FuncBH, BH, BHDM, BHNAME, LRRQ, %2) VALUES (?, ?, ?, ?, ?, ?, %3)")
                                      .arg(QLatin1String(kBackups), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    // A backup is unique by year, report and school, so a report offered by two functions may be
    // written only once.
    QList<int> done;
    for (const OfferedReport& r : kOffered) {
        if (done.contains(r.Number))
            continue;
        done.append(r.Number);
        const Layout* layout = FindLayout(r.Number);
        // Raised before use, so the first school gets position 2, as in the rows of a report
        // counted now.
        int position = 1;
        for (const IndexRow& school : ReportIndex(db, bureau, *layout)) {
            QVariantList values{previous, QString::number(r.Number), ++position, school.Code, school.Name, when};
            // The figures come from the current records, not from those of the previous year; the
            // students must be marked before this runs.
            const QList<int> counts = CountRow(db, *layout, school.Code);
            // The statement binds all 47 columns for each report, so those beyond the layout's own
            // are stored as null.
            for (int i = 0; i < kMaxColumns; ++i)
                values.append(i < counts.size() ? QVariant(counts[i]) : QVariant());
            db.Run(insert, values);
        }
    }
    db.Exec(QStringLiteral("UPDATE %1 SET LRRQ = ?").arg(QLatin1String(kReports)), {when});
}

} // namespace

// Can be run repeatedly: it adds the missing pairs of function and report and leaves existing
// rows, with their names and backup dates, untouched.
void EnsureStatisticsReports(Store& db)
{
    if (!db.GetSchema().Table(QLatin1String(kReports)) || !db.GetSchema().Table(QLatin1String(core::kCodeTableList)))
        return;
    QSqlQuery insert = db.Prepare(
        QStringLiteral("INSERT INTO %1 (FuncId, FuncBH, FuncName, IsList, SM) VALUES (?, ?, ?, '1', ?)").arg(QLatin1String(kReports)));
    // Decides whether the code table's version moves: it is bumped when JJFUNC was already listed
    // and rows were added, not when it is listed for the first time.
    int added = 0;
    for (const OfferedReport& r : kOffered) {
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE FuncId = ? AND FuncBH = ?").arg(QLatin1String(kReports)),
                       {r.FuncId, QString::number(r.Number)})
                 .isNull())
            continue;
        db.Run(insert, {r.FuncId, QString::number(r.Number), QString::fromUtf8(r.Name), Explanation(r.Number)});
        ++added;
    }
    if (db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE CODE = 'JJFUNC'").arg(QLatin1String(core::kCodeTableList))).isNull())
        ListCodeTable(db, QStringLiteral("JJFUNC"), QStringLiteral("基教报表"), false,
                      QStringLiteral("SELECT FuncBH, FuncName, '' AS PY, FuncId, IsList, SM FROM %1 ORDER BY FuncId, FuncBH")
                          .arg(QLatin1String(kReports)));
    else if (added > 0)
        BumpCodeTableVersion(db, QStringLiteral("JJFUNC"));
}

// The order matters: the report rows must exist before the backup stamps its date on them, and the
// students must be marked before the backup counts them.
void SeedStatisticsDemo(Store& db)
{
    EnsureStatisticsReports(db);
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    MarkStudents(db, county);
    BackUpPreviousYear(db, county);
    // The central school runs the reports of its schools.
    if (db.GetSchema().Table(QLatin1String(rights::kGroupTable))) {
        // Without such a user the text is empty and no functions are granted.
        const QString user = db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                       {QLatin1String(demo::kCentralSchoolAdmin)})
                                 .toString();
        if (!user.isEmpty())
            rights::GrantFunctions(db, user, true, {711, 712, 713, 714, 715, 716, 717, 718, 719});
    }
}

} // namespace server::procs
