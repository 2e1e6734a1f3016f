#pragma once
// The term records' area of the server: per-term records of students (awards and punishments, physical
// examinations and fitness tests).
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/RowsQuery.h"
#include "server/core/Schema.h"
#include "server/rights/Rights.h"

#include <QDate>
#include <QList>

#include <initializer_list>

namespace server {
class Store;
}

namespace server::procs {

class IndexKinds;

// The comment library's sentences.
inline constexpr const char* kCommentLibrary = "XS_PY_DETAIL";

// The records of the students now in the school (and class) of the call ("r" the record, "s" the
// student; withStudent adds the student's name and numbers), and those of the call's term.
RowsQuery RecordsOf(const QString& table, bool withStudent);
RowsQuery TermRecords(const QString& table, bool withStudent);

// The two terms the demo records fill: the current one and the one before, with the first day
// their records carry (day of September or March) and how many grades below today's the
// students were then.
struct DemoTerm {
    QString Year;
    QString Term;
    QDate First;
    int GradeBack;
};
QList<DemoTerm> DemoTerms(int day);

// A change set row's value of a column: the new one it sends, else the old one; and as a date
// (a text "yyyy/MM/dd" or "yyyy-MM-dd", or a date; invalid when empty).
QVariant RowValue(const ChangeRow& row, const char* column);
QDate RowDate(const ChangeRow& row, const char* column);
// The dates a row sends as the pages' date edits hold them: none before 1900, and none after
// today unless Future (an expiry); the refusal names the field by Label.
struct EnteredDate {
    const char* Field;
    const char* Label;
    bool Future = false;
};
void RequireEnteredDates(const ChangeRow& row, std::initializer_list<EnteredDate> dates);

// The check of a term record's change set row beyond its scope, for the tables whose change
// sets the import's registration serves (empty when the table has none).
rights::ExtraRowCheck TermRecordRowCheck(const QString& table);

void AddTermRecordTables(Schema& schema);
void AddTermRecordProcedures(ProcedureRegistry& registry);
// The index tree's level kinds of the area's pages.
void AddTermRecordIndexKinds(IndexKinds& kinds);
void SeedTermRecordDemo(Store& db);
// "open_xs_py" and "open_xs_kq": a student's comment or attendance record of a term.
void AddCommentAttendanceProcedures(ProcedureRegistry& registry);
// Each school's positions "MB_XSZW" and the hardship form's code tables, with their demo rows and
// the demo positions and support.
void AddPositionHardshipTables(Schema& schema);
void SeedPositionHardshipDemo(Store& db);
void AddPositionHardshipProcedures(ProcedureRegistry& registry);
// The comment library, its type and category tables and the comment grades.
void AddCommentLibraryTables(Schema& schema);
void SeedCommentLibraryDemo(Store& db);
// "open_xs_py_detail", and the library's lists that "open_xs_py" also answers.
void AddCommentLibraryProcedures(ProcedureRegistry& registry);
ProcHandler LibrarySentences(const char* codeColumn, const char* codeParam);
// "open_xs_sz" and the change set of "XS_SZ".
void AddEvaluationProcedures(ProcedureRegistry& registry);
// The physical examinations' and fitness tests' configurations, examinations and scored records.
void SeedFitnessDemo(Store& db);
// The physical examination's and the fitness test's procedures and change set.
void AddFitnessProcedures(ProcedureRegistry& registry);

} // namespace server::procs
