// The statistics' tables and procedures: "open_tj_index" lists the schools of a report within the
// caller's scope; "open_tj_kvj" answers a report's rows, counted now (op 1) or read from the backup
// of a school year (op 3).
#include "server/procedures/statistics/Statistics.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "protocol/Statistics.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace server::procs {

namespace {

using namespace stats;


QString StatisticsRight()
{
    return rights::Nodes({711, 712, 713, 714, 715, 716, 717, 718, 719});
}

const Layout& RequireLayout(const ProcCall& call)
{
    const QString number = call.Text("report").trimmed();
    bool ok = false;
    const Layout* layout = FindLayout(number.toInt(&ok));
    if (!ok || !layout)
        throw AppError(QStringLiteral("报表KVJ%1没有统计格式，不能统计").arg(Shown(number)));
    return *layout;
}

// The caller's statistics functions that offer the report (the client's code table JJFUNC): a
// report no function of his offers is refused, as its page never shows it.
QList<int> OfferingFunctions(const ProcCall& call, const Layout& layout)
{
    const QSet<int> held = rights::EffectiveFunctions(call.Db, call.Session);
    QList<int> offering;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT FuncId FROM %1 WHERE FuncBH = ?").arg(QLatin1String(kReports)),
                                              {QString::number(layout.Report)}))
        if (held.contains(r[0].toInt()))
            offering.append(r[0].toInt());
    if (offering.isEmpty())
        throw AppError(QStringLiteral("您的统计功能不提供报表KVJ%1").arg(layout.Report));
    return offering;
}

// A report run holds what its parameter page asks: a school year to read the backup of, and a
// grade when only the grade function offers the report to the caller (none when none does).
void RequireRunParameters(const ProcCall& call, const Layout& layout, bool fromBackup)
{
    namespace st = protocol::statistics;
    const QList<int> offering = OfferingFunctions(call, layout);
    if (fromBackup && call.Text("year").trimmed().isEmpty())
        throw AppError(st::NoYearMessage());
    const bool byGrade = std::any_of(offering.begin(), offering.end(), st::ChoosesGrade);
    const bool whole = !std::all_of(offering.begin(), offering.end(), st::ChoosesGrade);
    const bool gradeGiven = !call.Text("grade").trimmed().isEmpty();
    if (!gradeGiven && !whole)
        throw AppError(st::NoGradeMessage());
    if (gradeGiven && !byGrade && layout.Report / 10 == 3)
        throw AppError(QStringLiteral("您的统计功能不按年级统计报表KVJ%1").arg(layout.Report));
}

// The answer's fields: the row's name, its position and the counts.
QList<TFieldDef> RowFields(const Layout& layout)
{
    QList<TFieldDef> fields{Field(QStringLiteral("BHNAME"), ColumnType::Text, 60), Field(QStringLiteral("BH"), ColumnType::Integer)};
    for (int i = 1; i <= layout.Columns; ++i)
        fields.append(Field(QStringLiteral("X%1").arg(i), ColumnType::Integer));
    return fields;
}

struct ReportRow {
    QString Name;
    int Position = 0;
    QList<int> Counts;
};

QByteArray RowsPacket(const Layout& layout, const QList<ReportRow>& rows)
{
    TPacketWriter writer(RowFields(layout));
    for (const ReportRow& r : rows) {
        QVariantList values{r.Name, r.Position};
        for (int i = 0; i < layout.Columns; ++i)
            values.append(r.Counts.value(i));
        writer.AddRow(values);
    }
    return writer.Packet();
}

QString RowName(const IndexRow& r, bool shortNames)
{
    return shortNames && !r.ShortName.isEmpty() ? r.ShortName : r.Name;
}

ProcResult OpenIndex(const ProcCall& call)
{
    const Layout& layout = RequireLayout(call);
    OfferingFunctions(call, layout);
    TPacketWriter writer({Field(QStringLiteral("XXDM"), ColumnType::Text, protocol::kSchoolCodeWidth), Field(QStringLiteral("XXMC"), ColumnType::Text, 60),
                          Field(QStringLiteral("XXJC"), ColumnType::Text, 30)});
    for (const IndexRow& r : ReportIndex(call.Db, call.Session, layout))
        writer.AddRow({r.Code, r.Name, r.ShortName});
    return ProcResult::FromPacket(writer.Packet());
}

// The grade of the grade reports: one of the report's stage, or none.
QString ChosenGrade(const ProcCall& call, const Layout& layout)
{
    const QString grade = call.Text("grade").trimmed();
    if (grade.isEmpty() || layout.Report / 10 != 3)
        return QString();
    if (!layout.Grades.contains(grade))
        throw AppError(QStringLiteral("年级%1不属于报表KVJ%2的学段").arg(Shown(grade)).arg(layout.Report));
    return grade;
}

// A school's row as the run asks it: whole, or for the chosen grade.
QList<int> AsChosen(const Layout& layout, const QList<int>& counts, const QString& grade)
{
    return grade.isEmpty() ? counts : OneGrade(layout, counts, grade);
}

// Op 1: counted now, for one index row (its code and position) or for every row from position 2.
ProcResult CountNow(const ProcCall& call)
{
    const Layout& layout = RequireLayout(call);
    RequireRunParameters(call, layout, false);
    const QString code = call.Text("code").trimmed();
    const QString grade = ChosenGrade(call, layout);
    const bool shortNames = call.Text("shortNames") == Yes();
    const QList<IndexRow> index = ReportIndex(call.Db, call.Session, layout);
    QList<ReportRow> rows;
    if (code.isEmpty()) {
        int position = 1;
        for (const IndexRow& r : index)
            rows.append({RowName(r, shortNames), ++position, AsChosen(layout, CountRow(call.Db, layout, r.Code), grade)});
        return ProcResult::FromPacket(RowsPacket(layout, rows));
    }
    rights::RequireSchoolScope(call, code);
    const auto it = std::find_if(index.begin(), index.end(), [&](const IndexRow& r) { return r.Code == code; });
    if (it == index.end())
        throw AppError(QStringLiteral("学校%1不在报表KVJ%2的统计范围内").arg(Shown(code)).arg(layout.Report));
    rows.append({RowName(*it, shortNames), call.Int("position"), AsChosen(layout, CountRow(call.Db, layout, code), grade)});
    return ProcResult::FromPacket(RowsPacket(layout, rows));
}

// Op 3: the backup of the school year, the caller's schools only. A backup keeps every grade's
// columns, so a grade report answers for the chosen grade as a run counted now would.
ProcResult ReadBackup(const ProcCall& call)
{
    const Layout& layout = RequireLayout(call);
    RequireRunParameters(call, layout, true);
    const QString grade = ChosenGrade(call, layout);
    const QString year = call.Text("year").trimmed();
    const bool shortNames = call.Text("shortNames") == Yes();
    QStringList columns;
    for (int i = 1; i <= layout.Columns; ++i)
        columns.append(QStringLiteral("b.X%1").arg(i));
    const QList<QVariantList> stored = call.Db.Rows(
        QStringLiteral("SELECT b.BHDM, b.BHNAME, x.XXJC, %1 FROM %2 b LEFT JOIN %3 x ON x.XXDM = b.BHDM "
                       "WHERE b.XN = ? AND b.FuncBH = ? ORDER BY b.BH, b.BHDM")
            .arg(columns.join(QStringLiteral(", ")), QLatin1String(kBackups), QLatin1String(core::kSchoolTable)),
        {year, QString::number(layout.Report)});
    const QStringList scope = rights::SchoolScope(call.Db, call.Session);
    QList<ReportRow> rows;
    for (const QVariantList& r : stored) {
        if (!scope.contains(r[0].toString()))
            continue;
        ReportRow row{RowName({r[0].toString(), r[1].toString(), r[2].toString()}, shortNames), int(rows.size()) + 2, {}};
        for (int i = 0; i < layout.Columns; ++i)
            row.Counts.append(r[3 + i].toInt());
        row.Counts = AsChosen(layout, row.Counts, grade);
        rows.append(row);
    }
    return ProcResult::FromPacket(RowsPacket(layout, rows));
}

} // namespace

void AddStatisticsTables(Schema& schema)
{
    // The reports each statistics function offers (the client's code table JJFUNC), with the date
    // of the report's last backup.
    schema.AddTable(QLatin1String(stats::kReports))
        .Integer(QStringLiteral("FuncId"), NotNull)
        .Text(QStringLiteral("FuncBH"), 4, NotNull)
        .Text(QStringLiteral("FuncName"), 40)
        .Text(QStringLiteral("IsList"), 1)
        .Text(QStringLiteral("SM"), 400)
        .DateTime(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("FuncId"), QStringLiteral("FuncBH")});
    // A report's rows as backed up during a school year: one row per school.
    TableDef& backups = schema.AddTable(QLatin1String(stats::kBackups))
                            .Identity(QStringLiteral("ID"))
                            .Text(QStringLiteral("XN"), 9, NotNull)
                            .Text(QStringLiteral("FuncBH"), 4, NotNull)
                            .Integer(QStringLiteral("BH"))
                            .Text(QStringLiteral("BHDM"), 10, NotNull)
                            .Text(QStringLiteral("BHNAME"), 60);
    for (int i = 1; i <= stats::kMaxColumns; ++i)
        backups.Integer(QStringLiteral("X%1").arg(i));
    backups.DateTime(QStringLiteral("LRRQ"))
        .Unique({QStringLiteral("XN"), QStringLiteral("FuncBH"), QStringLiteral("BHDM")});
}

void AddStatisticsProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(protocol::open_tj_index::Proc, StatisticsRight()).Open(protocol::open_tj_index::Schools, OpenIndex));
    namespace kvj = protocol::open_tj_kvj;
    registry.Add(Procedure(kvj::Proc, StatisticsRight()).Open(kvj::CountNow, CountNow).Open(kvj::FromBackup, ReadBackup));
}

} // namespace server::procs
