#pragma once
// What the status changes' pages share: the year bar over a list of completed changes and the
// columns of the county and school pick lists.
#include <initializer_list>
#include <utility>

class QComboBox;
class QWidget;
class TClientDataSet;

// The bar above a list of completed changes: "学年", the year choice (named cobXN, handed back in
// AYears) and the page's query button.
QWidget* NewYdYearBar(QWidget* AParent, QWidget* AQueryButton, QComboBox*& AYears);

// A pick list shows these columns under these titles, in this order; every other column of the
// server's packet (an application id, pinyin) is hidden.
void ShowPickColumns(TClientDataSet& ADataSet, std::initializer_list<std::pair<const char*, const char*>> AShown);
// The pick list of the province's counties and of a county's schools, with their contacts.
void ShowCountyPickColumns(TClientDataSet& ADataSet);
void ShowSchoolPickColumns(TClientDataSet& ADataSet, const char* ACodeTitle);
