#pragma once
// What the status changes' pages and dialogs share: a field's text and a list's having rows, a
// read-only grid of given columns, a lookup field that shows a code's text, and an action whose
// trigger is guarded.
#include <QString>

#include <functional>
#include <initializer_list>
#include <type_traits>

class QAction;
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

// An action of AOwner (added to it) with a caption and a hint, whose trigger runs AHandler under the
// central error handler; without a handler its page connects it itself.
QAction* NewYdAction(QWidget* AOwner, const char* ACaption, const char* AHint, std::function<void()> AHandler);
template <class Owner>
QAction* NewYdAction(Owner* AOwner, const char* ACaption, const char* AHint, std::type_identity_t<void (Owner::*)()> AHandler)
{
    return NewYdAction(static_cast<QWidget*>(AOwner), ACaption, AHint,
                       AHandler ? std::function<void()>([AOwner, AHandler] { (AOwner->*AHandler)(); }) : std::function<void()>());
}
