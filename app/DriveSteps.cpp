// The steps of "--do": see DriveSteps.h.
#include "app/DriveSteps.h"

#include "core/forms/LoginFrm.h"
#include "core/forms/UiSeams.h"
#include "shell/ControlFrm.h"
#include "shell/MainFrm.h"
#include "shell/NaviFrm.h"
#include "shell/NormalFrm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialog>
#include <QEventLoop>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPointer>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <type_traits>
#include <utility>

namespace drivesteps {

void Print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

namespace {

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
        // What a user can see comes first: a hidden step's "下一步" is not the one he clicks.
        T* hidden = nullptr;
        for (T* candidate : found) {
            if (candidate->objectName() != name && !(caption && Plain(caption(candidate)) == name))
                continue;
            if constexpr (std::is_base_of_v<QWidget, T>)
                if (candidate != scope && !candidate->isVisibleTo(scope)) {
                    hidden = hidden ? hidden : candidate;
                    continue;
                }
            return candidate;
        }
        if (hidden)
            return hidden;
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

QModelIndex TreeIndexWith(QAbstractItemModel* model, const QString& text, const QModelIndex& parent)
{
    for (int r = 0; model && r < model->rowCount(parent); ++r) {
        const QModelIndex at = model->index(r, 0, parent);
        if (at.data(Qt::DisplayRole).toString().trimmed() == text)
            return at;
        if (const QModelIndex below = TreeIndexWith(model, text, at); below.isValid())
            return below;
    }
    return QModelIndex();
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

} // namespace

QPixmap Picture(QWidget& window)
{
    // A drop-down or menu open over the window is a window of its own: then the screen is pictured
    // where the window stands, so that the list shows.
    if (QApplication::activePopupWidget())
        if (QScreen* screen = window.screen()) {
            const QRect frame = window.frameGeometry();
            const QPixmap shown = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            if (!shown.isNull())
                return shown;
        }
    return window.grab();
}

namespace {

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
    } else if (kind == QLatin1String("link") && eq >= 0) {
        // A link of a page shown in a browser (the news board): the first whose text holds TEXT. A
        // link's text may come in several fragments, each carrying its address.
        auto* browser = Named<QTextBrowser>(name);
        if (!browser)
            return missing();
        QList<QPair<QString, QString>> links; // address, text
        for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
            for (auto f = b.begin(); !f.atEnd(); ++f) {
                const QString href = f.fragment().charFormat().anchorHref();
                if (href.isEmpty())
                    continue;
                if (links.isEmpty() || links.last().first != href)
                    links.append({href, QString()});
                links.last().second += f.fragment().text();
            }
        for (const auto& [href, text] : links)
            if (text.contains(value))
                return Q_EMIT browser->anchorClicked(QUrl(href));
        Print(QStringLiteral("  (no link %1)").arg(value));
    } else if (kind == QLatin1String("link")) {
        // A selector page's link label, released under the mouse as a click ends.
        QLabel* label = Named<QLabel>(name, [](QLabel* l) { return l->text(); });
        if (!label)
            return missing();
        if (!label->isEnabled())
            return Print(QStringLiteral("  (disabled)"));
        const QPointF at(label->rect().center());
        QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &release);
    } else if (kind == QLatin1String("set")) {
        QWidget* widget = Named<QWidget>(name, [](QWidget* w) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            return b ? b->text() : QString();
        });
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (!edit->isEnabled())
                return Print(QStringLiteral("  (read-only)"));
            // Typed key by key over the old text, then left: the code edits look up what is typed
            // and the data-aware edits store on leaving. A data-aware edit is read-only until it
            // has the focus and its field may change, so it is asked only then.
            edit->window()->activateWindow();
            edit->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            if (edit->isReadOnly())
                return Print(QStringLiteral("  (read-only)"));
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
        } else if (auto* date = qobject_cast<QDateEdit*>(widget)) {
            if (!date->isEnabled())
                return Print(QStringLiteral("  (read-only)"));
            date->setDate(QDate::fromString(value, Qt::ISODate));
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            memo->setPlainText(value);
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i) && Plain(tabs->tabText(i)) == value)
                    return tabs->setCurrentIndex(i);
            return Print(QStringLiteral("  (no tab %1)").arg(value));
        } else {
            return missing();
        }
    } else if (kind == QLatin1String("keys")) {
        // Typed as a user types: each key goes to the control that has the focus at that moment,
        // so a field that fills and moves on hands the next keys to the field after it.
        auto* start = Named<QWidget>(name);
        if (!start)
            return missing();
        start->window()->activateWindow();
        start->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        for (const QChar ch : value) {
            QWidget* target = QApplication::focusWidget();
            if (!target)
                break;
            if (ch.unicode() >= 0x80) {
                QInputMethodEvent commit;
                commit.setCommitString(QString(ch));
                QCoreApplication::sendEvent(target, &commit);
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
            }
            QCoreApplication::processEvents();
        }
        QWidget* focus = QApplication::focusWidget();
        Print(QStringLiteral("  focus: %1").arg(focus ? focus->objectName() : QString()));
    } else if (kind == QLatin1String("pick") || kind == QLatin1String("tick") || kind == QLatin1String("dblclick")) {
        auto* view = Named<QAbstractItemView>(name);
        if (!view)
            return missing();
        // "TEXT|TITLE" ticks the check box under that column title; TEXT alone the first shown.
        const QString title = value.section(QLatin1Char('|'), 1);
        QAbstractItemModel* model = view->model();
        if (kind != QLatin1String("tick") && qobject_cast<QTreeView*>(view)) {
            // A tree's node at any depth.
            const QModelIndex at = TreeIndexWith(model, value, QModelIndex());
            if (!at.isValid())
                return Print(QStringLiteral("  (no node %1)").arg(value));
            view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (kind == QLatin1String("dblclick"))
                emit view->doubleClicked(at);
            return;
        }
        const int row = RowWith(*view, value.section(QLatin1Char('|'), 0, 0));
        if (row < 0)
            return Print(QStringLiteral("  (no row %1)").arg(value));
        if (kind != QLatin1String("tick")) {
            view->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (kind == QLatin1String("dblclick"))
                emit view->doubleClicked(model->index(row, 0));
            return;
        }
        const auto* table = qobject_cast<QTableView*>(view);
        for (int c = 0; c < model->columnCount(); ++c)
            if ((model->flags(model->index(row, c)) & Qt::ItemIsUserCheckable) && !(table && table->isColumnHidden(c))
                && (title.isEmpty() || model->headerData(c, Qt::Horizontal).toString() == title)) {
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
    } else if (kind == QLatin1String("drop")) {
        // Opens the cell's editor as a click into it does, and its list when it offers one.
        auto* view = Named<QAbstractItemView>(name);
        const QStringList at = value.split(QLatin1Char(','));
        if (!view || at.size() != 2)
            return missing();
        const QModelIndex index = view->model()->index(at[0].toInt(), at[1].toInt());
        view->window()->activateWindow();
        view->setFocus(Qt::MouseFocusReason);
        view->setCurrentIndex(index);
        view->edit(index);
        QCoreApplication::processEvents();
        auto* combo = qobject_cast<QComboBox*>(view->indexWidget(index) ? view->indexWidget(index) : QApplication::focusWidget());
        if (!combo)
            return Print(QStringLiteral("  (no list in the cell)"));
        combo->showPopup();
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        Print(QStringLiteral("  list: %1").arg(items.join(QStringLiteral(", "))));
    } else if (kind == QLatin1String("find")) {
        const bool found = Run().Main && Run().Main->Navi && Run().Main->Navi->SearchIndex(arg);
        QTreeWidgetItem* item = found ? Run().Main->Navi->tvTreeData->currentItem() : nullptr;
        Print(QStringLiteral("  index node: %1").arg(item ? item->text(0) : QStringLiteral("(not found)")));
    } else if (kind == QLatin1String("wait")) {
        // Stays signed in on the page that long, as a user who leaves the client open.
        QEventLoop idle;
        QTimer::singleShot(arg.toInt() * 1000, &idle, &QEventLoop::quit);
        idle.exec();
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
        else if (auto* browser = qobject_cast<QTextBrowser*>(widget))
            Print(QStringLiteral("  %1").arg(browser->toPlainText().replace(QLatin1Char('\n'), QStringLiteral(" / "))));
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            Print(QStringLiteral("  %1 (%2字)").arg(memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral(" / "))).arg(memo->toPlainText().size()));
        else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            QStringList shown;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    shown << Plain(tabs->tabText(i));
            Print(QStringLiteral("  %1").arg(shown.join(QStringLiteral(", "))));
        } else
            missing();
    } else if (kind == QLatin1String("menu")) {
        // A drop-down button's menu opens under the button; a list's or grid's own menu over its
        // current row, as a right click there opens it.
        if (auto* view = Named<QAbstractItemView>(name)) {
            const QRect row = view->visualRect(view->currentIndex());
            const QPoint at = row.isValid() ? row.center() : view->viewport()->rect().center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(view->viewport(), &click);
        } else if (auto* button = Named<QToolButton>(name, [](QToolButton* b) { return b->text(); }); button && button->menu()) {
            button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        } else {
            return missing();
        }
        QCoreApplication::processEvents();
        if (!QApplication::activePopupWidget())
            Print(QStringLiteral("  (no menu)"));
    } else if (kind == QLatin1String("shot")) {
        QWidget* window = Scopes().value(0);
        if (window && !qobject_cast<QDialog*>(window))
            window = Run().Main;
        QCoreApplication::processEvents();
        QPixmap picture = window ? window->grab() : QPixmap();
        if (QWidget* menu = QApplication::activePopupWidget(); menu && window) {
            // An open menu is drawn over the window where it stands, then closed.
            const QPoint at = menu->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
            const QPixmap shown = menu->grab();
            QPixmap both(picture.size().expandedTo(QSize(at.x() + shown.width(), at.y() + shown.height())));
            both.fill(Qt::white);
            QPainter painter(&both);
            painter.drawPixmap(0, 0, picture);
            painter.drawPixmap(at, shown);
            painter.end();
            picture = both;
            menu->close();
        }
        Print(QStringLiteral("  %1").arg(!picture.isNull() && picture.save(arg) ? QStringLiteral("saved") : QStringLiteral("failed")));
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
        if (!dialog) {
            // A user's pause on the page: the timers that bring its actions up to date (after a
            // progress window was hidden, say) run before the next step.
            QEventLoop pause;
            QTimer::singleShot(300, &pause, &QEventLoop::quit);
            pause.exec();
            // Between two clicks the main loop frees what a step closed (a function's pages
            // cleared with deleteLater); these steps all run inside one of its callbacks, where
            // neither the pause nor processEvents frees them, so a run that opens function
            // after function would keep every one of them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// A dialog opened by a step: shown and worked by the next steps.
int WorkDialog(QDialog& dialog)
{
    Print(QStringLiteral("window: %1 (%2)").arg(dialog.windowTitle(), QString::fromLatin1(dialog.metaObject()->className())));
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

} // namespace

void Take(const QStringList& args)
{
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--do"))
            Run().List << args.at(++i);
}

bool Given() { return !Run().List.isEmpty(); }

void Install(std::function<int(QDialog&)> login)
{
    UiSeams::SetMessageHook([](const UiSeams::TMessageRequest& request) {
        Print(QStringLiteral("message: %1").arg(QString(request.Text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        if (!(request.Buttons & QMessageBox::Yes))
            return QMessageBox::Ok;
        const bool no = std::exchange(Run().AnswerNo, false) && (request.Buttons & QMessageBox::No);
        return no ? QMessageBox::No : QMessageBox::Yes;
    });
    UiSeams::SetFileDialogHook(AnswerFileDialog);
    UiSeams::SetModalHook([login = std::move(login)](QDialog& dialog) {
        if (qobject_cast<TLoginForm*>(&dialog))
            return login(dialog);
        return WorkDialog(dialog);
    });
}

void RunOnPage(TMainForm* main)
{
    Run().Main = main;
    RunSteps(nullptr);
}

} // namespace drivesteps
