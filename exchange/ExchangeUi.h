#pragma once
// Small widget helpers of the exchange dialogs and pages.
class QAction;
class QComboBox;
class QPushButton;
class QWidget;

// A push button that triggers the action and follows its enabled state.
QPushButton* ActionButton(QAction* action, QWidget* parent);
// The years from first down to last, the newest first; the text and the data are the year.
void FillYearCombo(QComboBox* combo, int first, int last);
