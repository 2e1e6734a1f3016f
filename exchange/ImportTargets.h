#pragma once
// The tables the import wizards write and the import kind of each of their columns, as the record
// pages give them; a page or the wizard command builds its target dataset from them.
#include <QList>
#include <QString>

class TClientDataSet;

struct TImportColumn {
    const char* Field;
    const char* Label;
    int Kind; // the field's Tag: its import kind (-1 not imported)
    int Size;
};

struct TImportTarget {
    const char* Table;
    const char* Caption; // the kind of data, as the wizard's caption names it
    int NavId;           // the function whose page imports
    bool TermRecord;     // one record per student and term, updated in place
    QList<TImportColumn> Columns;
};

const QList<TImportTarget>& ImportTargets();
const TImportTarget* FindImportTarget(const QString& table);
// A dataset of the target's columns (text fields, labels and Tags), opened empty.
void MakeImportTargetDataSet(const TImportTarget& target, TClientDataSet& dataSet);
