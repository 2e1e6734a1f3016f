#pragma once
// Small widget helpers of the exchange dialogs and pages.
class QAction;
class QPushButton;
class QWidget;

// A push button that triggers the action and follows its enabled state.
QPushButton* ActionButton(QAction* action, QWidget* parent);
