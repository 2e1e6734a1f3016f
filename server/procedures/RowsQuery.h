#pragma once
// The common procedure that needs no handler: "the rows of a table or view within the caller's
// scope, filtered by bound parameters, in this order". An area describes it and registers
// Rows(description) as the op's handler:
//
//   RowsQuery q;
//   q.From = QStringLiteral("XS_JL");
//   q.Columns = {...};
//   q.School = {QStringLiteral("XXDM"), QStringLiteral("school")};
//   q.Filters = {{QStringLiteral("XN"), QStringLiteral("year")}, {QStringLiteral("XQ"), QStringLiteral("term")}};
//   q.OrderBy = QStringLiteral("XH, ID");
//
// The answer's fields are typed by the store from the statement (Columns), or, where a column
// must keep its own table's type and size, from the schema: q.Declared names columns of the
// tables of From and Joins by their aliases ("b.BJBH", "s.*" for every declared column), and
// q.Typed adds expressions typed as given.
//
// Every SQL text here is the server's own; request values only ever arrive as bound parameters.
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/ProcSupport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace server::procs {

// column = the value of a named parameter (trimmed), or of a system setting.
struct ParamFilter {
    QString Column;
    QString Param;
    bool Optional = false; // an empty value leaves the filter out (else it compares with "")
    QString Setting = {};  // when set, the setting of this key is compared instead of a parameter
};

struct RowsQuery {
    QString From;        // a declared table and its alias, or the server's own join over declared tables
    QStringList Joins;   // "LEFT JOIN <table> <alias> ON ...": their tables' columns may be declared too
    QStringList Columns; // column expressions; the answer's fields take their names
    QStringList Declared;     // in place of Columns: "alias.COLUMN" or "alias.*", typed by the schema
    QList<AnswerColumn> Typed; // after Declared: expressions typed as given
    // The school: the parameter must name a school within the caller's scope, else the call is
    // refused; the rows are those of that school.
    ParamFilter School;
    // The class: within the caller's class scope for the procedure's functions. With Optional,
    // an empty class gives every class the caller may see (a class-limited caller: his classes).
    ParamFilter Class;
    QList<ParamFilter> Filters;
    // A further condition; ":name" stands for the named parameter's value.
    QString Condition;
    QString OrderBy;
    // No rows at all, only the answer's layout (a packet a page fills itself).
    bool LayoutOnly = false;
};

// The handler that answers the description's rows as a data packet.
ProcHandler Rows(RowsQuery query);

// The declared columns of a table behind an alias, typed and sized as the table declares them
// (every column for "*"); AppError names a column the table lacks.
QList<AnswerColumn> DeclaredColumns(Store& db, const QString& table, const QString& alias, const QStringList& names);

} // namespace server::procs
