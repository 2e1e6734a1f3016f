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
// Every SQL text here is the server's own; request values only ever arrive as bound parameters.
#include "server/core/ProcedureRegistry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace server::procs {

// column = the value of a named parameter (trimmed).
struct ParamFilter {
    QString Column;
    QString Param;
    bool Optional = false; // an empty value leaves the filter out (else it compares with "")
};

struct RowsQuery {
    QString From;        // a declared table, or the server's own join over declared tables
    QStringList Columns; // column expressions; the answer's fields take their names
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
};

// The handler that answers the description's rows as a data packet.
ProcHandler Rows(RowsQuery query);

} // namespace server::procs
