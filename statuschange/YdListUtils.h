#pragma once
// What the status changes' pages share: the year bar over a list of completed changes.
class QComboBox;
class QWidget;

// The bar above a list of completed changes: "学年", the year choice (named cobXN, handed back in
// AYears) and the page's query button.
QWidget* NewYdYearBar(QWidget* AParent, QWidget* AQueryButton, QComboBox*& AYears);
