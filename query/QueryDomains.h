#pragma once
// The query domains as data: per navigation id the form class, the base view (also the
// catalogue's name), the paging key, the flags (T term group, S student group, U user-scoped,
// H school-scoped, P paged), the code tables of the lookups and the result dataset's columns
// ("NAME" or "LOOKUP=KEY:CODETABLE"), between PageIndex and StatResult.
#include <QString>

class TClientDataSet;

struct TQueryDomain {
    int NavId;
    const char* FormClass;
    const char* BaseView;
    const char* Key;
    const char* Flags;
    const char* CodeTables;
    const char* Columns;

    bool Has(char flag) const;
};

// The domain of a navigation id; nullptr when none.
const TQueryDomain* FindQueryDomain(int NavId);
// Every domain, in the table's order.
int QueryDomainCount();
const TQueryDomain& QueryDomainAt(int i);

// Declares the domain's result fields on DataSet (closed, without fields): PageIndex, the
// columns with their lookups over the code tables (loaded into tables, owned by the caller's
// list), and StatResult whose Tag 1 marks it as aggregate 1 (the row count). A column takes the
// kind the view's catalogue (Catalogue, when given) gives it: a number a float (a whole-number
// column known by its name stays one), a date a date-time (a date known by its name stays one),
// anything else text; a column the catalogue lacks is typed by its name.
void DeclareQueryFields(const TQueryDomain& Domain, TClientDataSet& DataSet, QList<TClientDataSet*>& CodeTables,
                        TClientDataSet* Catalogue = nullptr);
