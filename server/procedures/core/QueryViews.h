#pragma once
// The query views of the generic query engine: the only "tables" the paged query procedures
// accept, the columns a client may name in them (in column lists, as the paging key and in
// conditions), the scope the server adds to every query, and the field catalogue the client
// reads for each base view. A view is written by the server as a FROM clause over its tables;
// no name from a request ever reaches SQL. Areas add their views in QueryViews.cpp.
#include "server/core/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace server {

struct QueryColumn {
    QString Name;  // as the client names it
    QString Sql;   // the expression over the view's FROM
    ColumnType Type = ColumnType::Text;
    int Size = 0;
    QString Label;  // the catalogue's caption; empty: not offered in the client's field lists
    QString DsName; // the code table of a code column ("dsXB")
    bool InStar = true;    // part of the column list "*"
    bool CallerId = false; // answers the caller's own user id (the "_USER" views' USER_ID)
    bool List = false;     // offered with the list of its values (the catalogue's FIELD_TYPE 5)
};

struct QueryView {
    QStringList Names;        // as the client sends them: "VQ_XS_JBXX", "VQ_XS_JBXX_USER"
    QString Catalogue;        // the base view, also the catalogue's name: "Q_XS_JBXX"
    int CatalogueVersion = 2; // goes up whenever the catalogue's columns or labels change
    QString From;
    QList<QueryColumn> Columns;
    QString DefaultKey;    // the paging order when the client names none; breaks ties otherwise. Unique and
                           // never null: pages by it are read by the key (see QueryPaging.h)
    QString SchoolSql;     // the row's school: the caller's schools are ANDed on it
    QString OtherSchoolSql; // a second school the row concerns (null when none): its callers see the row too
    QList<int> Functions;  // the function nodes whose pages query the view
    bool SchoolScoped = true; // false: every caller sees the whole county (the schools, their majors)

    const QueryColumn* Column(const QString& name) const; // case-insensitive; nullptr when absent
};

// Every registered view, built once from ServerSchema().
const QList<QueryView>& QueryViews();
// The view of that name (any of its names, case-insensitive); nullptr when none.
const QueryView* FindQueryView(const QString& name);
// The view whose catalogue has that name (case-insensitive); nullptr when none.
const QueryView* FindQueryCatalogue(const QString& name);

} // namespace server
