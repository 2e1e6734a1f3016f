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
// --do STEP (repeated) then works the opened page as a user would, step by step (app/DriveSteps.h).
//
//   teqa-client-drive --user NAME --password TEXT [--save] [--node ID] [--page N] [--screenshot FILE.png]
//                     [--levels K1,K2,... [--expand PATH]] [--find TEXT] [--do STEP ...]
//   teqa-client-drive --local FOLDER [--node ID] ... (a term-data copy, without a server)
//   teqa-client-drive --floor
#include "admin/SysXqxxMFrm.h"
#include "app/ClientStartup.h"
#include "app/DriveSteps.h"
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

using drivesteps::Print;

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
    drivesteps::RunOnPage(&main);
    if (!screenshot.isEmpty()) {
        QCoreApplication::processEvents();
        const bool saved = drivesteps::Picture(main).save(screenshot);
        Print(QStringLiteral("screenshot: %1 %2").arg(screenshot, saved ? QStringLiteral("saved") : QStringLiteral("failed")));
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
    TStartupSeams seams;
    seams.LocalFolder = Argument(args, QStringLiteral("--local"));
    if (user.isEmpty() && seams.LocalFolder.isEmpty()) {
        std::fputs("usage: teqa-client-drive --user NAME --password TEXT [--save] [--node ID] [--page N]"
                   " [--screenshot FILE.png] [--levels K1,K2,... [--expand PATH]] [--find TEXT] [--do STEP ...] | --floor\n",
                   stderr);
        return 2;
    }

    drivesteps::Install([&](QDialog& dialog) {
        auto* login = qobject_cast<TLoginForm*>(&dialog);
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

    // After a term rollover the client ends and starts anew; the drive ends there, saying so,
    // rather than start itself again without the arguments it would need.
    TSysXqxxManForm::Restart() = [] {
        Print(QStringLiteral("restart: the client ends and starts anew"));
        QCoreApplication::exit(0);
    };

    TDriveTarget target;
    target.Screenshot = Argument(args, QStringLiteral("--screenshot"));
    target.Find = Argument(args, QStringLiteral("--find"));
    target.Expand = Argument(args, QStringLiteral("--expand"));
    drivesteps::Take(args);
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
                            // Quitting closes the main window first, which a page that cannot
                            // save refuses; the drive still ends, saying so.
                            QTimer::singleShot(2000, [] {
                                Print(QStringLiteral("the window stayed open: ending without it"));
                                QCoreApplication::exit(0);
                            });
                        });
    return RunClient(seams);
}
