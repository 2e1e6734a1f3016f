#pragma once
// Which declared text column each bound value of a write statement goes into, so that the store
// refuses a text that does not fit its column whichever procedure wrote the statement: the
// server's last guard on sizes and one-line columns, beside the checks a procedure makes with
// its own words.
#include "server/core/Schema.h"

#include <QList>
#include <QString>

namespace server {

struct BoundColumn {
    qsizetype Bind = 0; // position among the statement's bound values
    ColumnDef Column;
};

// The bound values of "INSERT INTO T (a, b) VALUES (?, ?)" (several rows too) and of
// "UPDATE T SET a = ?, b = ? WHERE ..." that go whole into a declared text column with a size or
// of one line. A value inside an expression, a condition's value and any other shape of
// statement are left out. A term table ("XS_CJ_20241") is checked as the table it copies.
QList<BoundColumn> BoundTextColumns(const QString& sql, const Schema& schema);

// The refusal of the first bound text that does not fit its column, "" when all fit.
QString BoundTextFault(const QList<BoundColumn>& columns, qsizetype bindCount, const auto& textAt)
{
    for (const BoundColumn& c : columns) {
        if (c.Bind >= bindCount)
            continue;
        const QString fault = ColumnTextFault(c.Column, textAt(c.Bind));
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

} // namespace server
