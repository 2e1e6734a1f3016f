#pragma once
// What the status changes' pages and dialogs share: a field's text and a list's having rows, a
// read-only grid of given columns and a lookup field that shows a code's text.
#include <QString>

#include <initializer_list>

class QComboBox;
class QWidget;

class TClientDataSet;
class TDataSource;
class TDBGridEhVorendEx;

struct TYdColumn {
    const char* Field;
    const char* Caption;
};

// The named field's text in the current row, "" when the dataset has no such field.
QString Text(TClientDataSet& ds, const char* name);
// Open and holding at least one row.
bool HasRows(const TClientDataSet& ds);

// A read-only grid named AName over ASource with the columns in order.
TDBGridEhVorendEx* NewYdGrid(const char* AName, std::initializer_list<TYdColumn> AColumns, TDataSource* ASource);
TDBGridEhVorendEx* NewYdGrid(const char* AName, const QList<TYdColumn>& AColumns, TDataSource* ASource);
// AName shows ATextField of ATable's row whose ACodeField equals the row's AKeyField.
void AddYdLookup(TClientDataSet& ADataSet, const char* AName, const char* AKeyField, TClientDataSet* ATable, const char* ACodeField,
                 const char* ATextField);

// The bar above a list of completed changes: "学年", the year choice (named cobXN, handed back in
// AYears) and the page's query button.
QWidget* NewYdYearBar(QWidget* AParent, QWidget* AQueryButton, QComboBox*& AYears);
