// teqa-client-drive: runs the client's start-up without anyone at the screen. It answers the
// login dialog with the account given on its command line, trusts a new server certificate
// (printing its fingerprint), prints every message the client shows, the main window's user line
// and function-tree roots, opens a function (--node ID; the first function that has pages by
// default), switches to one of its pages (--page N, from 0) and prints its pages and the index
// tree's first level, then ends; --screenshot saves the window before (FILE-board.png) and after
// the function opens, so any page can be pictured headless as any account. With --floor it only
// opens an empty window: the floor of the start-up benchmark. Each run prints "shown-ns: N", the
// wall-clock time at which the window's first paint had been drawn.
//
// --levels K1,K2,... sets the index tree's level kinds as a page would and rebuilds it, --expand
// "A/B" expands those nodes level by level and prints the children of the last (another county's
// schools, for instance, with --levels 131,230,355,439).
//
// --do STEP (repeated) then works the opened page as a user would, step by step; a step that opens
// a dialog makes the following steps work that dialog until "end" or until it closes:
//   act:NAME        triggers an action (object name or caption) of the dialog, else of the page
//   click:NAME      clicks a button (object name or caption)
//   set:NAME=VALUE  types into an edit, chooses a combo box item or a tab, sets a check box (1/0) or spin box
//   pick:VIEW=TEXT  makes the row of a list or grid holding TEXT current and alone selected
//   tick:VIEW=TEXT  ticks that row's check box
//   cell:VIEW=R,C=VALUE  types VALUE into the cell (row and column from 0)
//   find:TEXT       chooses a class or student in the index tree, as "查找" does
//   file:PATH       the answer of the file dialog the step before opened
//   answer:no       answers the next question No (questions are answered Yes)
//   dump:NAME       prints a list's or grid's rows, a label's, edit's or spin box's text, or the tabs shown
//   shot:FILE.png   saves a picture of the dialog (or the main window)
//   end             closes the dialog (cancelled when a step has not closed it)
//
//   teqa-client-drive --user NAME --password TEXT [--save] [--node ID] [--page N] [--screenshot FILE.png]
//                     [--levels K1,K2,... [--expand PATH]] [--find TEXT] [--do STEP ...]
//   teqa-client-drive --floor
#include "app/ClientStartup.h"
#include "core/NaviNode.h"
#include "core/forms/LoginFrm.h"
#include "shell/ControlFrm.h"
#include "shell/MainFrm.h"
#include "shell/NaviFrm.h"
#include "shell/PlaceholderFrm.h"
#include "shell/ShellHub.h"
#include "core/forms/UiSeams.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <type_traits>
#include <utility>
#include <ctime>

namespace {

void Print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintShownTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    Print(QStringLiteral("shown-ns: %1").arg(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
}

// Calls done once, after the first paint of a window accepted by isTarget has been drawn (the
// paint event of a window reaches it before its children's; a zero timer runs after the whole
// repaint).
class TFirstPaint : public QObject {
public:
    TFirstPaint(std::function<bool(QWidget&)> isTarget, std::function<void(QWidget&)> done)
        : m_isTarget(std::move(isTarget)), m_done(std::move(done))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || !m_isTarget(*widget))
            return false;
        qApp->removeEventFilter(this);
        QPointer<QWidget> window(widget);
        QTimer::singleShot(0, this, [this, window] {
            PrintShownTime();
            if (window)
                m_done(*window);
        });
        return false;
    }

private:
    std::function<bool(QWidget&)> m_isTarget;
    std::function<void(QWidget&)> m_done;
};

// The last occurrence wins, so a script's defaults can be overridden by arguments after them.
QString Argument(const QStringList& args, const QString& name)
{
    const qsizetype at = args.lastIndexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// The first function of the tree without sub-functions, depth first.
QTreeWidgetItem* FirstFunction(QTreeWidgetItem* item)
{
    if (item->childCount() == 0)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FirstFunction(item->child(i)))
            return found;
    return nullptr;
}

// The tree item of function node Id, at any depth.
QTreeWidgetItem* FunctionItem(QTreeWidgetItem* item, int Id)
{
    const TBaseTreeNode* node = TNaviBaseForm::FunctionNode(item);
    if (node && node->NodeId == Id)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FunctionItem(item->child(i), Id))
            return found;
    return nullptr;
}

struct TDriveTarget {
    int NodeId = -1; // -1: the first function
    int Page = -1;   // -1: the page the function opens on
    QString Screenshot;
    QString Find; // "查找" in the index tree before the picture: a class or a student
    QList<int> Levels; // the index levels a page would set; empty: the function's own
    QString Expand;    // "A/B/...": index nodes to expand by their text
};

// Sets the index levels as a page does and waits for the rebuilt tree.
void RebuildIndexWith(const QList<int>& levels)
{
    int* kinds[] = {&IndexLevels.NaviLevel1, &IndexLevels.NaviLevel2, &IndexLevels.NaviLevel3, &IndexLevels.NaviLevel4,
                    &IndexLevels.NaviLevel5};
    for (int i = 0; i < 5; ++i)
        *kinds[i] = levels.value(i);
    ControlForm->RebuildIndex(nullptr, 2);
    QCoreApplication::processEvents();
}

// Expands the nodes of path level by level (each loads its children) and prints the children of
// the last one.
void ExpandIndexPath(QTreeWidget* tree, const QString& path)
{
    QTreeWidgetItem* at = nullptr;
    for (const QString& text : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QTreeWidgetItem* next = nullptr;
        const int count = at ? at->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = at ? at->child(i) : tree->topLevelItem(i);
            if (item->text(0) == text)
                next = item;
        }
        if (!next) {
            Print(QStringLiteral("index node: (%1 not found)").arg(text));
            return;
        }
        at = next;
        at->setExpanded(true);
        QCoreApplication::processEvents();
    }
    QStringList children;
    for (int i = 0; at && i < at->childCount(); ++i)
        children << at->child(i)->text(0);
    Print(QStringLiteral("index children: %1").arg(children.join(QStringLiteral(", "))));
}

// ---- The steps of --do

struct TStepRun {
    QStringList List;
    int Next = 0;
    QList<QPointer<QDialog>> Dialogs; // the dialogs being worked, innermost last
    bool AnswerNo = false;
    TMainForm* Main = nullptr;
};

TStepRun& Run()
{
    static TStepRun run;
    return run;
}

QString Plain(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

// Where a step looks: the innermost dialog being worked, else the open page, then the main window.
QList<QWidget*> Scopes()
{
    for (qsizetype i = Run().Dialogs.size() - 1; i >= 0; --i)
        if (Run().Dialogs.at(i))
            return {Run().Dialogs.at(i).data()};
    QList<QWidget*> scopes;
    if (ControlForm && ControlForm->ActivePageIndex >= 0 && ControlForm->ActivePageIndex < ControlForm->PageCount())
        scopes << ControlForm->PageForm(ControlForm->ActivePageIndex);
    if (Run().Main)
        scopes << Run().Main;
    return scopes;
}

template <class T>
T* Named(const QString& name, const std::function<QString(T*)>& caption = {})
{
    for (QWidget* scope : Scopes()) {
        QList<T*> found = scope->template findChildren<T*>();
        if constexpr (std::is_base_of_v<QWidget, T>)
            if (auto* self = qobject_cast<T*>(scope))
                found.prepend(self);
        for (T* candidate : found)
            if (candidate->objectName() == name || (caption && Plain(caption(candidate)) == name))
                return candidate;
    }
    return nullptr;
}

// The row of a list or grid with a cell showing text (-1: none).
int RowWith(QAbstractItemView& view, const QString& text)
{
    QAbstractItemModel* model = view.model();
    for (int r = 0; model && r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(r, c).data(Qt::DisplayRole).toString().trimmed() == text)
                return r;
    return -1;
}

void DumpView(QAbstractItemView& view)
{
    QAbstractItemModel* model = view.model();
    if (!model)
        return;
    const auto* table = qobject_cast<QTableView*>(&view);
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!table || !table->isColumnHidden(c))
            columns << c;
    QStringList titles;
    for (int c : columns)
        titles << model->headerData(c, Qt::Horizontal).toString().replace(QLatin1Char('\n'), QLatin1Char('/'));
    Print(QStringLiteral("  %1 rows: %2").arg(model->rowCount()).arg(titles.join(QStringLiteral(" | "))));
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns) {
            const QModelIndex at = model->index(r, c);
            const QVariant check = at.data(Qt::CheckStateRole);
            cells << (check.isValid() ? (check.toInt() == Qt::Checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"))
                                      : at.data(Qt::DisplayRole).toString());
        }
        Print(QStringLiteral("  %1").arg(cells.join(QStringLiteral(" | "))));
    }
}

void RunStep(const QString& step)
{
    const qsizetype colon = step.indexOf(QLatin1Char(':'));
    const QString kind = step.left(colon);
    const QString arg = colon < 0 ? QString() : step.mid(colon + 1);
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? arg : arg.left(eq);
    const QString value = eq < 0 ? QString() : arg.mid(eq + 1);
    Print(QStringLiteral("do %1").arg(step));
    const auto missing = [&] { Print(QStringLiteral("  (%1 not found)").arg(name)); };
    if (kind == QLatin1String("act")) {
        QAction* action = Named<QAction>(name, [](QAction* a) { return a->text(); });
        if (!action)
            return missing();
        if (!action->isEnabled())
            return Print(QStringLiteral("  (disabled)"));
        action->trigger();
    } else if (kind == QLatin1String("click")) {
        QAbstractButton* button = Named<QAbstractButton>(name, [](QAbstractButton* b) { return b->text(); });
        if (!button)
            return missing();
        if (!button->isEnabled())
            return Print(QStringLiteral("  (disabled)"));
        button->click();
    } else if (kind == QLatin1String("set")) {
        QWidget* widget = Named<QWidget>(name, [](QWidget* w) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            return b ? b->text() : QString();
        });
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit->isReadOnly() || !edit->isEnabled())
                return Print(QStringLiteral("  (read-only)"));
            // Typed key by key over the old text, then left: the code edits look up what is typed
            // and the data-aware edits store on leaving.
            edit->window()->activateWindow();
            edit->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            edit->selectAll();
            for (const QChar ch : value) {
                if (ch.unicode() >= 0x80) {
                    // Chinese comes from the input method, not from keys.
                    QInputMethodEvent commit;
                    commit.setCommitString(QString(ch));
                    QCoreApplication::sendEvent(edit, &commit);
                    continue;
                }
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(edit, &press);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(edit, &release);
            }
            QCoreApplication::processEvents();
            Q_EMIT edit->editingFinished();
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(edit, &out);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            const int at = combo->findText(value);
            if (at < 0)
                return Print(QStringLiteral("  (no item %1)").arg(value));
            combo->setCurrentIndex(at);
            Q_EMIT combo->activated(at);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Clicked as a user would, so that what listens to the click runs.
            if (button->isChecked() != (value != QLatin1String("0")))
                button->click();
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            spin->setValue(value.toInt());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i) && Plain(tabs->tabText(i)) == value)
                    return tabs->setCurrentIndex(i);
            return Print(QStringLiteral("  (no tab %1)").arg(value));
        } else {
            return missing();
        }
    } else if (kind == QLatin1String("pick") || kind == QLatin1String("tick")) {
        auto* view = Named<QAbstractItemView>(name);
        if (!view)
            return missing();
        const int row = RowWith(*view, value);
        if (row < 0)
            return Print(QStringLiteral("  (no row %1)").arg(value));
        QAbstractItemModel* model = view->model();
        if (kind == QLatin1String("pick")) {
            view->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->flags(model->index(row, c)) & Qt::ItemIsUserCheckable) {
                model->setData(model->index(row, c), Qt::Checked, Qt::CheckStateRole);
                return;
            }
        Print(QStringLiteral("  (no check box in row %1)").arg(row));
    } else if (kind == QLatin1String("cell")) {
        auto* view = Named<QAbstractItemView>(name);
        const QStringList at = value.section(QLatin1Char('='), 0, 0).split(QLatin1Char(','));
        if (!view || at.size() != 2)
            return missing();
        const QModelIndex index = view->model()->index(at[0].toInt(), at[1].toInt());
        view->setCurrentIndex(index);
        if (!view->model()->setData(index, value.section(QLatin1Char('='), 1), Qt::EditRole))
            Print(QStringLiteral("  (cell refused)"));
    } else if (kind == QLatin1String("find")) {
        const bool found = Run().Main && Run().Main->Navi && Run().Main->Navi->SearchIndex(arg);
        QTreeWidgetItem* item = found ? Run().Main->Navi->tvTreeData->currentItem() : nullptr;
        Print(QStringLiteral("  index node: %1").arg(item ? item->text(0) : QStringLiteral("(not found)")));
    } else if (kind == QLatin1String("answer")) {
        Run().AnswerNo = arg.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0;
    } else if (kind == QLatin1String("dump")) {
        QWidget* widget = Named<QWidget>(name);
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            DumpView(*view);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            Print(QStringLiteral("  %1").arg(label->text()));
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            Print(QStringLiteral("  %1").arg(edit->text()));
        else if (auto* spin = qobject_cast<QSpinBox*>(widget))
            Print(QStringLiteral("  %1").arg(spin->value()));
        else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            QStringList shown;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    shown << Plain(tabs->tabText(i));
            Print(QStringLiteral("  %1").arg(shown.join(QStringLiteral(", "))));
        } else
            missing();
    } else if (kind == QLatin1String("shot")) {
        QWidget* window = Scopes().value(0);
        if (window && !qobject_cast<QDialog*>(window))
            window = Run().Main;
        QCoreApplication::processEvents();
        Print(QStringLiteral("  %1").arg(window && window->grab().save(arg) ? QStringLiteral("saved") : QStringLiteral("failed")));
    } else {
        Print(QStringLiteral("  (unknown step)"));
    }
}

// Runs the steps until they end, or, working a dialog, until "end" or until the dialog closed.
void RunSteps(QDialog* dialog)
{
    TStepRun& run = Run();
    while (run.Next < run.List.size()) {
        const QString step = run.List.at(run.Next++);
        if (step == QLatin1String("end")) {
            if (dialog)
                return;
            Print(QStringLiteral("do end: no dialog open"));
            continue;
        }
        RunStep(step);
        QCoreApplication::processEvents();
        if (dialog && !dialog->isVisible())
            return;
    }
}

// A dialog opened by a step: shown and worked by the next steps.
int WorkDialog(QDialog& dialog)
{
    Print(QStringLiteral("window: %1").arg(dialog.windowTitle()));
    if (Run().Next >= Run().List.size())
        return int(QDialog::Rejected);
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QCoreApplication::processEvents();
    Run().Dialogs.append(&dialog);
    RunSteps(&dialog);
    Run().Dialogs.removeLast();
    if (dialog.isVisible())
        dialog.reject();
    Print(QStringLiteral("closed: %1").arg(dialog.windowTitle()));
    return dialog.result();
}

// The answer of a file dialog: the next step when it is "file:".
QString AnswerFileDialog(const UiSeams::TFileDialogRequest& request)
{
    TStepRun& run = Run();
    QString path;
    if (run.Next < run.List.size() && run.List.at(run.Next).startsWith(QLatin1String("file:")))
        path = run.List.at(run.Next++).mid(5);
    Print(QStringLiteral("file dialog: %1 -> %2").arg(request.Caption, path.isEmpty() ? QStringLiteral("(cancelled)") : path));
    return path;
}

void PrintMainWindow(TMainForm& main, const TDriveTarget& target)
{
    const QString& screenshot = target.Screenshot;
    Print(QStringLiteral("window: %1").arg(main.windowTitle()));
    Print(QStringLiteral("user line: %1").arg(main.UserLine()));
    if (!main.Navi)
        return;
    QTreeWidget* tree = main.Navi->tvTreeComp;
    QStringList roots;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        roots << tree->topLevelItem(i)->text(0);
    Print(QStringLiteral("function roots: %1").arg(roots.join(QStringLiteral(", "))));
    QTreeWidgetItem* function = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !function; ++i)
        function = target.NodeId < 0 ? FirstFunction(tree->topLevelItem(i)) : FunctionItem(tree->topLevelItem(i), target.NodeId);
    const TBaseTreeNode* node = function ? TNaviBaseForm::FunctionNode(function) : nullptr;
    if (!node) {
        if (target.NodeId >= 0)
            Print(QStringLiteral("no function %1 for this account").arg(target.NodeId));
        return;
    }
    if (!screenshot.isEmpty()) {
        // The window as it first looks: news board and message counter, before a function opens.
        QString board = screenshot;
        board.insert(board.endsWith(QLatin1String(".png")) ? board.size() - 4 : board.size(), QLatin1String("-board"));
        QCoreApplication::processEvents();
        Print(QStringLiteral("screenshot: %1 %2").arg(board, main.grab().save(board) ? QStringLiteral("saved") : QStringLiteral("failed")));
    }
    HubSend(THubTarget::Navigator, WM_OPEN_FUNCTION_ID, node->NodeId, 0);
    QStringList pages;
    for (int i = 0; ControlForm && i < ControlForm->PageCount(); ++i) {
        auto* placeholder = qobject_cast<TPlaceholderForm*>(ControlForm->PageForm(i));
        pages << (placeholder ? placeholder->ClassName() + QStringLiteral(" (placeholder)")
                              : QString::fromLatin1(ControlForm->PageForm(i)->metaObject()->className()));
    }
    Print(QStringLiteral("opened: %1 (node %2): %3").arg(node->NodeCaption).arg(node->NodeId).arg(pages.join(QStringLiteral(", "))));
    if (target.Page >= 0) {
        if (!ControlForm || target.Page >= ControlForm->PageCount()) {
            Print(QStringLiteral("no page %1").arg(target.Page));
        } else {
            HubSend(THubTarget::ControlPanel, WM_SWITCH_PAGE, target.Page, 0);
            Print(QStringLiteral("page: %1").arg(ControlForm->ActivePageIndex));
        }
    }
    if (!target.Levels.isEmpty() && ControlForm)
        RebuildIndexWith(target.Levels);
    QStringList index;
    for (int i = 0; i < main.Navi->tvTreeData->topLevelItemCount(); ++i)
        index << main.Navi->tvTreeData->topLevelItem(i)->text(0);
    Print(QStringLiteral("index tree: %1").arg(index.join(QStringLiteral(", "))));
    if (!target.Expand.isEmpty())
        ExpandIndexPath(main.Navi->tvTreeData, target.Expand);
    if (!target.Find.isEmpty()) {
        const bool found = main.Navi->SearchIndex(target.Find);
        QTreeWidgetItem* at = main.Navi->tvTreeData->currentItem();
        Print(QStringLiteral("index node: %1").arg(found && at ? at->text(0) : QStringLiteral("(%1 not found)").arg(target.Find)));
    }
    Run().Main = &main;
    RunSteps(nullptr);
    if (!screenshot.isEmpty()) {
        QCoreApplication::processEvents();
        Print(QStringLiteral("screenshot: %1 %2").arg(screenshot, main.grab().save(screenshot) ? QStringLiteral("saved") : QStringLiteral("failed")));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--floor"))) {
        QWidget window;
        TFirstPaint painted([&window](QWidget& w) { return &w == &window; }, [](QWidget&) { QCoreApplication::quit(); });
        window.resize(640, 360);
        window.show();
        return QApplication::exec();
    }
    const QString user = Argument(args, QStringLiteral("--user"));
    const QString password = Argument(args, QStringLiteral("--password"));
    const bool save = args.contains(QStringLiteral("--save"));
    if (user.isEmpty()) {
        std::fputs("usage: teqa-client-drive --user NAME --password TEXT [--save] [--node ID] [--page N]"
                   " [--screenshot FILE.png] [--levels K1,K2,... [--expand PATH]] [--find TEXT] [--do STEP ...] | --floor\n",
                   stderr);
        return 2;
    }

    UiSeams::SetMessageHook([](const UiSeams::TMessageRequest& request) {
        Print(QStringLiteral("message: %1").arg(QString(request.Text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        if (!(request.Buttons & QMessageBox::Yes))
            return QMessageBox::Ok;
        const bool no = std::exchange(Run().AnswerNo, false) && (request.Buttons & QMessageBox::No);
        return no ? QMessageBox::No : QMessageBox::Yes;
    });
    UiSeams::SetFileDialogHook(AnswerFileDialog);
    UiSeams::SetModalHook([&](QDialog& dialog) {
        auto* login = qobject_cast<TLoginForm*>(&dialog);
        if (!login)
            return WorkDialog(dialog);
        Print(QStringLiteral("login: %1 at %2").arg(user, login->cobIP->currentText()));
        login->cedtUserName->setText(user);
        if (!password.isEmpty() || !login->PasswordTyped) {
            login->cedtPassword->setText(password);
            login->PasswordTyped = !password.isEmpty() || login->SavedSecret.isEmpty();
        }
        login->ckbSave->setChecked(save || login->ckbSave->isChecked());
        login->btnLogin->click();
        if (login->result() != QDialog::Accepted || !login->MainWindow) {
            Print(QStringLiteral("login failed"));
            std::exit(1);
        }
        return int(QDialog::Accepted);
    });

    TStartupSeams seams;
    TDriveTarget target;
    target.Screenshot = Argument(args, QStringLiteral("--screenshot"));
    target.Find = Argument(args, QStringLiteral("--find"));
    target.Expand = Argument(args, QStringLiteral("--expand"));
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--do"))
            Run().List << args.at(++i);
    for (const QString& kind : Argument(args, QStringLiteral("--levels")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        target.Levels.append(kind.trimmed().toInt());
    bool ok = false;
    if (const int id = Argument(args, QStringLiteral("--node")).toInt(&ok); ok)
        target.NodeId = id;
    if (const int page = Argument(args, QStringLiteral("--page")).toInt(&ok); ok && page >= 0)
        target.Page = page;
    TFirstPaint painted([](QWidget& w) { return qobject_cast<TMainForm*>(&w) != nullptr; },
                        [target](QWidget& window) {
                            PrintMainWindow(*qobject_cast<TMainForm*>(&window), target);
                            QCoreApplication::quit();
                        });
    return RunClient(seams);
}
