#pragma once
// The routines with which data forms bind their panels of Cc edits, memos, check boxes, combo
// boxes and grids to one data source, switch whole panels between read-only (button-face colour)
// and editable (window colour), bind code edits to their code tables and mark required fields.
// The input method of an edit is steered by MarkEditInput (core/widgets/InputMethodUtils.h).
#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QObject;
class QLineEdit;
class QWidget;
class TCcCustomEdit;
class TClientDataSet;
class TDataSource;
class TField;

// The colours of read-only and editable controls (clBtnFace and clWindow), and the information
// colour (clInfoBk) of a read-only field the user fills through a button beside it.
QColor BtnFaceColor();
QColor WindowColor();
QColor InfoColor();
// Paints a control's editing area in the colour.
void SetControlColor(QWidget* control, const QColor& color);

// When the edit can take the focus: focus it and select all its text.
void SetFocusSelectAll(QLineEdit* edit);
// Sets source on the data-aware children of container (Cc data edits, grids, memos, check boxes,
// combo boxes), walking child containers recursively.
void BindDataSource(QWidget* container, TDataSource* source);
// Further data-aware control classes (the big grid) join BindDataSource through a binder that
// sets the source and returns true for a control it knows.
using TDataSourceBinder = std::function<bool(QWidget* control, TDataSource* source)>;
// Gives a handle for UnregisterDataSourceBinder.
int RegisterDataSourceBinder(TDataSourceBinder binder);
void UnregisterDataSourceBinder(int handle);
// Sets the property "readOnly" of every object that has one and paints widgets among them in the
// read-only or editable colour; other objects are left alone.
void SetControlsReadOnly(const QList<QObject*>& controls, bool readOnly);
// MBSource := source, then the default columns and length of the code table.
void BindCodeSource(TCcCustomEdit* edit, TDataSource* source);
// Focuses the direct child Cc data edit of panel that stands at tabOrder in the tab order.
void FocusEditByTabOrder(QWidget* panel, int tabOrder);
// Switches the children of container between read-only and editable by their class; the controls
// in kept are left to the caller, which sets them itself.
void SetContainerReadOnly(QWidget* container, bool readOnly, const QColor& readOnlyColor,
                          const QList<QWidget*>& kept = {});
// Puts "*" in front of the label of a Cc data edit (once).
void MarkRequiredEdit(QWidget* edit);

// ---- The control that shows a field
// A shown data-aware control of a dataset's field: a Cc data edit, memo, check box, combo box or
// image bound to it, or a grid with a column of it (Column; -1 for the others). Caption is what
// the user reads for it: the field's display label, a grid column's title.
struct TFieldControl {
    QWidget* Control = nullptr;
    TField* Field = nullptr;
    QString Caption;
    int Column = -1;
};
// The shown controls of the dataset's fields in every window, the edits before the grids.
QList<TFieldControl> ShownFieldControls(const TClientDataSet& dataSet);
// The one of them a message speaks of: the first whose caption (or a part of it in brackets,
// "学籍主号(身份证号)") the message names, the earliest named winning; none when it names none.
TFieldControl FieldNamedIn(const QList<TFieldControl>& controls, const QString& message);
// Puts the cursor there: the control focused, for a grid its cell of the current row.
void FocusFieldControl(const TFieldControl& control);
