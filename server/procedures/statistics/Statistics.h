#pragma once
// The basic-education statistics: the report list (SYS_JJFUNC, the client's code table JJFUNC),
// the backups of reports per school year (SYS_JJFUNC_BAK), the index of a report ("open_tj_index")
// and its rows ("open_tj_kvj": op 1 counted now from the records, op 3 read from the backup of a
// school year). What each column counts is written down in docs/statistics.md.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace server {

class Store;

namespace procs {

void AddStatisticsTables(Schema& schema);
void AddStatisticsProcedures(ProcedureRegistry& registry);
void SeedStatisticsDemo(Store& db);
// The reports each statistics function offers and their code table JJFUNC; rows already there stay.
void EnsureStatisticsReports(Store& db);

namespace stats {

inline constexpr const char* kReports = "SYS_JJFUNC";
inline constexpr const char* kBackups = "SYS_JJFUNC_BAK";
// The most count columns a layout has (layout 8: X1 to X47).
inline constexpr int kMaxColumns = 47;

// A report number's layout: its count columns and the grades of its stage.
struct Layout {
    int Report = 0;
    int Columns = 0;
    QStringList Grades; // grade codes (NJM) counted, in column order where the layout has grade columns
};
// The layout of a report number; nullptr for a number without one.
const Layout* FindLayout(int report);

// The schools a report lists for the caller: code, name and short name, in code order.
struct IndexRow {
    QString Code;
    QString Name;
    QString ShortName;
};
QList<IndexRow> ReportIndex(Store& db, const SessionContext& session, const Layout& layout);

// One row of counts (X1..Xn) of a report for one school, counted now from the records of the
// server's current school year and term.
QList<int> CountRow(Store& db, const Layout& layout, const QString& xxdm);
// A whole row of a grade report (31 to 34) narrowed to one grade of its stage: 计 and that grade's
// columns hold the grade's counts, the other grades' columns 0. A row counted now and a row read
// from a backup are narrowed alike, so that both answer the same for the same records.
QList<int> OneGrade(const Layout& layout, const QList<int>& counts, const QString& grade);

} // namespace stats
} // namespace procs
} // namespace server
