#pragma once
// The print data of the report templates: which template a print uses ("pub_open_print_template"
// over the template table), the rows each template reads ("pub_open_print" and its siblings),
// the report card's school and class settings, and the students a print dialog offers
// ("pub_open_print_select"). Every print checks each student and school it is asked for against
// the caller's scope.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/procedures/ProcSupport.h"

#include <QString>

namespace server {
class Store;
}

namespace server::procs {

void AddPrintTables(Schema& schema);
void AddPrintProcedures(ProcedureRegistry& registry);
void SeedPrintDemo(Store& db);

namespace print {

// ---- Tables
// Template table: a base name and the eleven request values ("%" = any) to a file name with the
// design and pivot flags.
inline constexpr const char* kTemplates = "SYS_DYMB";
// Report-card settings of a school's term and of a class's term.
inline constexpr const char* kSchoolSettings = "XX_CJDSZ";
inline constexpr const char* kClassSettings = "XX_BJ_CJDSZ";

void AddTemplateTable(Schema& schema);
void AddCjdTables(Schema& schema);
void AddTemplateProcedure(ProcedureRegistry& registry);
void AddPrintDataProcedures(ProcedureRegistry& registry);
void AddCjdProcedures(ProcedureRegistry& registry);
void AddPrintSelectProcedure(ProcedureRegistry& registry);
// The template rows the system ships with, the missing ones added, and their files listed: every
// database holds them, demo or not.
void EnsureShippedTemplates(Store& db);
void SeedCjdDemo(Store& db);
// Every tenth pupil's record also names his parents' employers, a talent and a remark, so that the
// cards and forms have pupils whose every item prints.
void SeedFullRecordsDemo(Store& db);

// ---- Shared by the print procedures
// Any signed-in user may print; what he may print is the students and schools of his scope.
QString Right();
// Free-layout procedures carry the caller's "kind", "id" and "county" among their values; a
// request that claims another identity is refused.
void RequireCaller(const ProcCall& call);
// A free-layout procedure's operation, its value "op": one of ops, else the registry's refusal.
int FreeOp(const ProcCall& call, std::initializer_list<int> ops);

struct Student {
    QString Xh;
    QString Xxdm;
    QString Njm;
    QString Bjbh;
};
// The student, who must exist and belong to a school of the caller's scope and to a class the
// caller finds pupils in.
Student RequireStudent(const ProcCall& call, const QString& xh);
// The students, in the order given, each checked as RequireStudent checks one: the first missing
// or refused one raises its message.
QList<Student> RequireStudents(const ProcCall& call, const QStringList& xhs);
// A school code given with a print: empty, or a school of the caller's scope.
void RequireSchool(const ProcCall& call, const QString& xxdm);
// A class whose pupils a print lists: one the caller finds pupils in (a head teacher his own).
void RequireClass(const ProcCall& call, const QString& bjbh);
// The condition that holds a list of pupils ("s") to those classes: "" when the caller is not
// limited by class, else " AND s.BJBH IN (...)" (or the class column given) with its values
// appended to binds.
QString ClassLimitWhere(const ProcCall& call, QVariantList& binds, const QString& classColumn = QStringLiteral("s.BJBH"));

// The card of a student as the card templates read it (photo only when asked), from "s" (the
// student record) and its code texts; CardFrom() is the FROM clause that goes with the columns.
QList<AnswerColumn> CardColumns(bool withPhoto);
QString CardFrom(bool withPhoto, const QString& students = QStringLiteral("XS_JBXX"));

// Whether xn/xq is the county's current term.
bool IsCurrentTerm(Store& db, const QString& xn, const QString& xq);
// The table holding an earlier term's rows of table, as the rollover kept them; empty when it
// kept none of that term.
QString EarlierTermTable(Store& db, const QString& table, const QString& xn, const QString& xq);

// The school year in which the student was (or will be) in a grade: from his records of that
// grade, else counted back from his current grade within the stage; empty when unknown.
QString SchoolYearOfGrade(Store& db, const QString& xh, const QString& njm);
// Whether the student had reached grade njm in term xq by now (a later term is not printable).
bool ReachedTerm(Store& db, const Student& s, const QString& njm, const QString& xq);

} // namespace print
} // namespace server::procs
