#pragma once
// The steps of "--do" with which teqa-client-drive and teqa-import work the client as a user
// would; a step that opens a dialog makes the following steps work that dialog until "end" or
// until it closes:
//   act:NAME        triggers an action (object name or caption) of the dialog, else of the page
//   click:NAME      clicks a button (object name or caption)
//   set:NAME=VALUE  types into an edit, chooses a combo box item or a tab, sets a check box (1/0), spin box
//                   or date edit (yyyy-MM-dd)
//   link:NAME       releases a selector page's link label; link:BROWSER=TEXT follows the first link of a
//                   shown page (the news board) whose text holds TEXT
//   keys:NAME=TEXT  focuses NAME and types TEXT key by key into whichever control has the focus
//   pick:VIEW=TEXT  makes the row of a list or grid holding TEXT current and alone selected
//   tick:VIEW=TEXT  ticks that row's check box
//   cell:VIEW=R,C=VALUE  types VALUE into the cell (row and column from 0)
//   drop:VIEW=R,C   opens the cell's editor and its drop-down list
//   find:TEXT       chooses a class or student in the index tree, as "查找" does
//   file:PATH       the answer of the file dialog the step before opened
//   answer:no       answers the next question No (questions are answered Yes)
//   wait:SECONDS    stays signed in that long before the next step
//   dump:NAME       prints a list's or grid's rows, a label's, edit's, spin box's or shown page's text, or
//                   the tabs shown
//   menu:NAME       opens a drop-down button's menu, or a list's or grid's own menu at its current row
//   shot:FILE.png   saves a picture of the dialog (or the main window), with the menu open over it
//                   (the menu is then closed)
//   end             closes the dialog (cancelled when a step has not closed it)
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QPixmap;
class QWidget;
class TMainForm;

namespace drivesteps {

void Print(const QString& line);
// The steps given on the command line (each after "--do"), in order.
void Take(const QStringList& args);
bool Given();
// Every message is printed and a question answered Yes (No after "answer:no"); a file dialog is
// answered by "file:"; a dialog is worked by the steps, the login dialog by login.
void Install(std::function<int(QDialog&)> login);
// Runs the steps left on the open page (main for "find:" and pictures; may be null).
void RunOnPage(TMainForm* main);
// The window as it shows, with a drop-down or menu open over it.
QPixmap Picture(QWidget& window);

} // namespace drivesteps
