#pragma once
// What the increases' list pages and dialogs share: a read-only grid of given columns and a
// lookup field that shows a code's text.
#include <QString>

#include <initializer_list>

class TClientDataSet;
class TDataSource;
class TDBGridEhVorendEx;

struct TYdColumn {
    const char* Field;
    const char* Caption;
};

// A read-only grid named AName over ASource with the columns in order.
TDBGridEhVorendEx* NewYdGrid(const char* AName, std::initializer_list<TYdColumn> AColumns, TDataSource* ASource);
TDBGridEhVorendEx* NewYdGrid(const char* AName, const QList<TYdColumn>& AColumns, TDataSource* ASource);
// AName shows ATextField of ATable's row whose ACodeField equals the row's AKeyField.
void AddYdLookup(TClientDataSet& ADataSet, const char* AName, const char* AKeyField, TClientDataSet* ATable, const char* ACodeField,
                 const char* ATextField);
