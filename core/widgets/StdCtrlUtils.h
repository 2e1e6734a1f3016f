#pragma once
// The general routines that work on widgets: focus movement in tab order, combo boxes of school
// years and terms, link-like labels, the simulated Enter key, opening a data file for the user,
// and the end of the program.
#include <QIcon>
#include <QString>
#include <QStyle>

class QKeyEvent;

class QAbstractButton;
class QComboBox;
class QListWidget;
class TClientDataSet;
class TDBGridEh;
class THlSortDBGrid;
class QLabel;
class QLineEdit;
class QWidget;

// The focusable control after (next) or before from in its window's tab order; nullptr when none.
QWidget* NextFocusControl(QWidget* from, bool next);
// Moves the focus on from a control: from the focused control by the window's own tab handling,
// from any other control to the control after or before it.
void MoveFocusFrom(QWidget* from, bool next);
// Enter moves the focus from the control to the next one, Shift+Enter to the previous one, as in
// every Cc edit; true when the key did (Enter with other modifiers does not).
bool EnterMovesFocus(QWidget* from, const QKeyEvent& event);
// The first direct child of container that takes the focus by Tab and stands at position
// tabOrder (from 0) among those children in tab order; nullptr when none.
QWidget* FindControlByTabOrder(QWidget* container, int tabOrder);
// The tab position of a direct child among the focusable children of its parent; -1 when none.
int TabOrderOf(QWidget* control);
void SetFontUnderline(QWidget* control, bool underline);
// "共30人，当前第3" beside a list: the rows and the current row in words, counting in `unit`
// ("人" for pupils, "个班级" for classes); the hint says the same.
void ShowRowPosition(QLabel* label, const TClientDataSet& dataSet, const QString& unit);
// A label at (x, y) sized to its text; a link is bold, blue and shows the pointing hand.
QLabel* NewPlacedLabel(QWidget* parent, const char* name, const QString& text, int x, int y, bool link);
// When the edit can take the focus: focus it and select all its text.
void FocusAndSelectAll(QLineEdit* edit);
// Sends the control an Enter key press, so that the form moves to the next field.
void SendReturnKey(QWidget* control);
// Enter in a search box presses its search button, instead of moving on or closing the dialog
// through its default button.
void SearchOnEnter(QLineEdit* edit, QAbstractButton* button);

// Items y + "/" + (y + 1) for each year y from the first year of xn down to 2004; item 0 selected.
void FillSchoolYearCombo(const QString& xn, QComboBox* comboBox);
// The school years a class of the grade has lived through: the current year and the
// (g - 1) years before it (g = the grade number, second character of gradeCode), never before
// 2004; selectXn is selected when listed (else item 0).
void FillGradeSchoolYearCombo(const QString& xn, QComboBox* comboBox, const QString& gradeCode,
                              const QString& selectXn);
// Items "上" and "下"; item 0 selected when xq is "上", else item 1.
void FillTermCombo(const QString& xq, QComboBox* comboBox);

// The combo's items from every row of the dataset: the text of TextField, with KeyField's value as
// the item's data when KeyField is given. Fewer than two rows: item 0 selected; otherwise the
// item whose text is SelectText, else none.
void FillComboFromDataSet(QComboBox* ComboBox, TClientDataSet& DataSet, const QString& TextField, const QString& SelectText,
                          const QString& KeyField);

// Moves the selected items (text and key data) to the end of target, from the source's last item
// to its first, so they arrive in reverse order. The source keeps its current row, or its last
// item when that row is gone.
void MoveSelectedItems(QListWidget* source, QListWidget* target);
// Appends every item of source to target in order and empties the source.
void MoveAllItems(QListWidget* source, QListWidget* target);
// Enables or disables the combo box, painted in the window colour or the button-face colour.
void SetComboEnabled(QComboBox* comboBox, bool enabled);
// Disables or enables the grid together with the controls of its dataset, so a long walk over
// the rows neither repaints nor lets the user click in between.
void DisableGrid(TDBGridEh* grid);
void EnableGrid(TDBGridEh* grid);
void DisableGrid(THlSortDBGrid* grid);
void EnableGrid(THlSortDBGrid* grid);

// Opens a data file (document, sheet, picture ...) with the desktop's application for it. Refuses
// programs, scripts, launchers and files with an executable permission, and never starts a
// program: "应用程序运行失败，请确认文件%s是否存在或有效!" for ".exe" files, "无法打开%s!" otherwise.
void ShellOpenFile(QWidget* window, const QString& fileName);
// True when the file is a program, script, launcher or carries an executable permission.
bool IsExecutableFile(const QString& fileName);

// The style's standard icon of that kind, one icon for the run: pages that show it share it.
QIcon StandardIcon(QStyle::StandardPixmap kind);
// The desktop icon theme's icon of that name; the standard icon when the theme lacks it.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback);

// Ends the process at once.
[[noreturn]] void HaltProgram();
// Ends the process through its normal exit; ends it at once should that fail.
[[noreturn]] void ExitProgram();
