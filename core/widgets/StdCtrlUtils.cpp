/*
 * Collects helpers that move the focus, fill and switch widgets, open files and end the process.
 * Focus movement rests on Qt's circular focus chain: Enter and full edits go through
 * MoveFocusFrom, while position lookups count the direct children of one container. A full edit
 * also leaves its new focus target and a running timer in shared variables, which
 * SwallowsOverflowKey reads to drop keys that follow too quickly. StandardIcon keeps its icons for
 * the whole run.
 */
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/FullEditAdvance.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEh.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/HlSortDBGrid.h"

#include <QPointer>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>

#include <cstdlib>

namespace {

// A control with a focus proxy is passed over because the proxy receives the focus in its place.
// Visibility is asked relative to the window, so the test also works before the window is shown.
bool TakesTabFocus(QWidget* w, QWidget* top)
{
    return w != top && !w->isWindow() && w->window() == top && w->isEnabled() && w->isVisibleTo(top)
        && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr;
}

// Direct children of container in tab order (labels are not tab stops).
QList<QWidget*> TabChildren(QWidget* container)
{
    QList<QWidget*> children;
    // The chain runs through the whole window and returns to its start, so the walk ends when it
    // meets container again. Deeper descendants are skipped by the parent test; a disabled or
    // hidden child still keeps its position.
    for (QWidget* w = container->nextInFocusChain(); w != nullptr && w != container; w = w->nextInFocusChain()) {
        if (w->parentWidget() == container && !w->isWindow() && qobject_cast<QLabel*>(w) == nullptr
            && !children.contains(w))
            children.append(w);
    }
    return children;
}

// "2023/2024" gives 2023. Text whose first four characters are not a number gives 0, which leaves
// the year lists below empty.
int FirstYear(const QString& xn) { return xn.left(4).toInt(); }

QString SchoolYear(int y) { return QStringLiteral("%1/%2").arg(y).arg(y + 1); }

// Launchers and scripts of other systems that a MIME database may not know by name.
const QStringList& ProgramExtensions()
{
    static const QStringList list = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("msi"), QStringLiteral("lnk"),
        QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),  QStringLiteral("jse"),
        QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"), QStringLiteral("ps1"),
        QStringLiteral("jar"), QStringLiteral("sh"),  QStringLiteral("desktop"), QStringLiteral("py"),
        QStringLiteral("pl"),  QStringLiteral("rb"),  QStringLiteral("run"), QStringLiteral("appimage"),
    };
    return list;
}

// MIME types (and everything derived from them) that start programs.
const QStringList& ProgramMimeTypes()
{
    static const QStringList list = {
        QStringLiteral("application/x-executable"), QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"), QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"), QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/x-msi"), QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-java-archive"), QStringLiteral("application/x-bat"),
        QStringLiteral("application/x-perl"), QStringLiteral("application/x-ruby"), QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"), QStringLiteral("application/javascript"), QStringLiteral("text/javascript"),
        QStringLiteral("application/x-csh"), QStringLiteral("application/x-appimage"),
        QStringLiteral("application/vnd.appimage"), QStringLiteral("application/x-mach-binary"),
    };
    return list;
}

bool IsProgramMime(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    // inherits also follows parent types, so a type missing from the list still counts when it
    // derives from one that is listed.
    for (const QString& name : ProgramMimeTypes())
        if (type.inherits(name))
            return true;
    return false;
}

} // namespace

QWidget* NextFocusControl(QWidget* from, bool next)
{
    if (from == nullptr)
        return nullptr;
    QWidget* top = from->window();
    QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain();
    // The chain is circular: coming back to from means that no other control of the window takes
    // the focus.
    while (w != nullptr && w != from) {
        if (TakesTabFocus(w, top))
            return w;
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    }
    return nullptr;
}

void MoveFocusFrom(QWidget* from, bool next)
{
    if (from == nullptr)
        return;
    if (from->hasFocus()) {
        // The window's own Tab handling walks on from its focused control.
        QKeyEvent tab(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                      next ? Qt::NoModifier : Qt::ShiftModifier);
        QCoreApplication::sendEvent(from->window(), &tab);
        return;
    }
    if (QWidget* w = NextFocusControl(from, next))
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

namespace {

// The control a full edit moved on to, and when its last overflowing key came.
QPointer<QWidget> g_overflowTarget;
QElapsedTimer g_overflowTimer;

} // namespace

// The focus is read back after the move. If it stayed on from, the target becomes null and
// SwallowsOverflowKey lets every key through.
void AdvanceFromFullEdit(QWidget* from)
{
    MoveFocusFrom(from, true);
    QWidget* target = QApplication::focusWidget();
    g_overflowTarget = target != from ? target : nullptr;
    g_overflowTimer.start();
}

// Drops the characters a fast typist still sends after the edit was full, so they don't land in
// the next field. Each dropped key restarts the timer: with an interval of 400 ms, keys 300 and
// 600 ms after the move are dropped, and one at 1100 ms is accepted because 500 ms have passed
// since the last.
bool SwallowsOverflowKey(QWidget* receiver, const QKeyEvent& event)
{
    if (g_overflowTarget.isNull() || receiver != g_overflowTarget.data())
        return false;
    const QString typed = event.text();
    const bool character = typed.size() == 1 && typed.at(0).isPrint()
                           && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (character && g_overflowTimer.isValid() && g_overflowTimer.elapsed() < QApplication::keyboardInputInterval()) {
        g_overflowTimer.restart();
        return true;
    }
    // The first pause, or a key that is no plain character such as Tab or a Ctrl shortcut, ends
    // the dropping until the next full edit.
    g_overflowTarget = nullptr;
    return false;
}

bool EnterMovesFocus(QWidget* from, const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    // The keypad's Enter carries the keypad modifier, which this mask leaves out so that both
    // Enter keys act alike.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return false;
    MoveFocusFrom(from, mods == Qt::NoModifier);
    // The key counts as used even when there was no other control to move to.
    return true;
}

QWidget* FindControlByTabOrder(QWidget* container, int tabOrder)
{
    if (container == nullptr)
        return nullptr;
    const QList<QWidget*> children = TabChildren(container);
    if (tabOrder < 0 || tabOrder >= children.size())
        return nullptr;
    return children.at(tabOrder);
}

int TabOrderOf(QWidget* control)
{
    if (control == nullptr || control->parentWidget() == nullptr)
        return -1;
    // indexOf gives -1 for a child that TabChildren leaves out, such as a label. For the others
    // the result is the position FindControlByTabOrder accepts.
    return int(TabChildren(control->parentWidget()).indexOf(control));
}

void SetFontUnderline(QWidget* control, bool underline)
{
    if (control == nullptr)
        return;
    QFont font = control->font();
    font.setUnderline(underline);
    control->setFont(font);
}

QLabel* NewPlacedLabel(QWidget* parent, const char* name, const QString& text, int x, int y, bool link)
{
    // The parent owns the label. Under a parent that is already visible the caller still has to
    // show it.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    if (link) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: blue"));
        label->setCursor(Qt::PointingHandCursor);
    }
    // Sizing comes after the font change, since bold text is wider than the plain text.
    label->adjustSize();
    return label;
}

void FocusAndSelectAll(QLineEdit* edit)
{
    // isVisible is false until the window itself is shown, so a call made while a form is still
    // being built does nothing.
    if (edit == nullptr || !edit->isEnabled() || !edit->isVisible() || edit->focusPolicy() == Qt::NoFocus)
        return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void SendReturnKey(QWidget* control)
{
    if (control == nullptr)
        return;
    // The event is handled before sendEvent returns, so it can live on the stack. No key release
    // follows.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(control, &press);
}

namespace {

// The filter is a child of the edit and is deleted with it. The button may go earlier; the guarded
// pointer then turns null and Enter reaches the edit as usual.
class TSearchOnEnter : public QObject {
public:
    TSearchOnEnter(QLineEdit* edit, QAbstractButton* button) : QObject(edit), m_button(button) { edit->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With the button disabled, Enter is not consumed and keeps its ordinary effect in the
        // edit.
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !m_button || !m_button->isEnabled())
            return false;
        m_button->click();
        // Returning true stops the event here, so neither the edit nor the dialog behind it sees
        // the key.
        return true;
    }

private:
    QPointer<QAbstractButton> m_button;
};

} // namespace

void SearchOnEnter(QLineEdit* edit, QAbstractButton* button) { new TSearchOnEnter(edit, button); }

void FillSchoolYearCombo(const QString& xn, QComboBox* comboBox)
{
    comboBox->setEditable(false);
    comboBox->clear();
    // "2006/2007" lists 2006/2007, 2005/2006 and 2004/2005. A first year before 2004 lists
    // nothing, and the index becomes -1.
    for (int y = FirstYear(xn); y >= 2004; --y)
        comboBox->addItem(SchoolYear(y));
    comboBox->setCurrentIndex(comboBox->count() > 0 ? 0 : -1);
}

void FillGradeSchoolYearCombo(const QString& xn, QComboBox* comboBox, const QString& gradeCode,
                              const QString& selectXn)
{
    comboBox->setEditable(false);
    comboBox->clear();
    const int first = FirstYear(xn);
    const int grade = gradeCode.mid(1, 1).toInt();
    // For "2023/2024" and a code whose second character is 3, last is 2021 and three years are
    // listed. Without a digit there the grade is 0, last falls one year after first and the list
    // stays empty.
    const int last = qMax(first - (grade - 1), 2004);
    for (int y = first; y >= last; --y)
        comboBox->addItem(SchoolYear(y));
    int index = comboBox->count() > 0 ? 0 : -1;
    if (!selectXn.isEmpty()) {
        const int found = comboBox->findText(selectXn);
        if (found >= 0)
            index = found;
    }
    comboBox->setCurrentIndex(index);
}

void FillTermCombo(const QString& xq, QComboBox* comboBox)
{
    comboBox->setEditable(false);
    comboBox->clear();
    comboBox->addItem(QStringLiteral("上"));
    comboBox->addItem(QStringLiteral("下"));
    comboBox->setCurrentIndex(xq == QStringLiteral("上") ? 0 : 1);
}

// The checks run from cheap to costly: permission bits, extension, types known for the name, and
// last the content. The two name checks also answer for a file that does not exist.
bool IsExecutableFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QFileDevice::Permissions exec =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (info.exists() && (info.permissions() & exec))
        return true;
    if (ProgramExtensions().contains(info.suffix().toLower()))
        return true;
    const QMimeDatabase db;
    // One name can match several types, and a single program type among them is enough.
    for (const QMimeType& type : db.mimeTypesForFileName(info.fileName()))
        if (IsProgramMime(type))
            return true;
    // The content decides for a file whose name tells nothing, for example a program renamed to
    // .txt.
    return info.exists() && IsProgramMime(db.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

void ShellOpenFile(QWidget* window, const QString& fileName)
{
    Q_UNUSED(window);
    const QFileInfo info(fileName);
    // Both refusals and a failed launch share this message, which depends only on the extension.
    const auto fail = [&]() -> AppError {
        if (info.suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0)
            return AppError(QStringLiteral("应用程序运行失败，请确认文件%1是否存在或有效!").arg(fileName));
        return AppError(QStringLiteral("无法打开%1!").arg(fileName));
    };
    // isFile comes first, so a missing path or a folder is refused before the type is looked at.
    if (!info.isFile() || IsExecutableFile(fileName))
        throw fail();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
        throw fail();
}

QIcon StandardIcon(QStyle::StandardPixmap kind)
{
    // The pixmap cache keeps an icon's drawn sizes under the icon's identity, and never gives the
    // keys back: a new icon for every page that shows one left new entries at each open.
    static auto* icons = new QHash<int, QIcon>;
    // The map is never deleted, so no icon is destroyed after the application object at exit. An
    // icon keeps the look of the style that was active at its first request.
    auto it = icons->find(int(kind));
    if (it == icons->end())
        it = icons->insert(int(kind), QApplication::style()->standardIcon(kind));
    return *it;
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    const QString themed = QString::fromLatin1(name);
    // fromTheme returns an empty icon for an unknown name, hence the question beforehand.
    if (QIcon::hasThemeIcon(themed))
        return QIcon::fromTheme(themed);
    return StandardIcon(fallback);
}

// Skips exit handlers, destructors of static objects and the flushing of open C streams; whatever
// must be kept has to be written before the call.
void HaltProgram() { std::_Exit(0); }

void ExitProgram()
{
    try {
        // Runs the exit handlers and destroys static objects, but does not unwind the callers:
        // their local objects are not destroyed.
        std::exit(0);
    } catch (...) {
    }
    std::_Exit(0);
}

void FillComboFromDataSet(QComboBox* ComboBox, TClientDataSet& DataSet, const QString& TextField, const QString& SelectText,
                          const QString& KeyField)
{
    ComboBox->clear();
    if (DataSet.Active()) {
        // The fields are fetched once and read the current row at each step. The walk leaves the
        // dataset's cursor at the end, so a caller that needs its row must restore it.
        TField* text = DataSet.FieldByName(TextField);
        TField* key = KeyField.isEmpty() ? nullptr : DataSet.FieldByName(KeyField);
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
            ComboBox->addItem(text->AsString(), key ? QVariant(key->AsString()) : QVariant());
    }
    // count - 1 serves both short cases: -1 for an empty combo and 0 for a single item, whatever
    // SelectText says.
    if (ComboBox->count() < 2)
        ComboBox->setCurrentIndex(ComboBox->count() - 1);
    else
        ComboBox->setCurrentIndex(SelectText.isEmpty() ? -1 : ComboBox->findText(SelectText, Qt::MatchExactly));
}

void ShowRowPosition(QLabel* label, const TClientDataSet& dataSet, const QString& unit)
{
    // A closed dataset is shown like an empty one, with a count of 0 and no current row.
    const bool rows = dataSet.Active() && dataSet.RecordCount() > 0;
    // In words on the label itself: a bare "1/7" beside "人数:" read as a fraction of pupils.
    label->setText(rows ? QStringLiteral("共%2%3，当前第%1").arg(dataSet.RecNo()).arg(dataSet.RecordCount()).arg(unit)
                        : QStringLiteral("共0%1").arg(unit));
    label->setToolTip(rows ? QStringLiteral("当前第%1%3，共%2%3").arg(dataSet.RecNo()).arg(dataSet.RecordCount()).arg(unit)
                           : QStringLiteral("共0%1").arg(unit));
}

void MoveSelectedItems(QListWidget* source, QListWidget* target)
{
    if (source == nullptr || target == nullptr)
        return;
    // Read before the loop, because taking items out can change the current row.
    const int row = source->currentRow();
    // Going backwards keeps the rows still to be visited in place when an item is taken. With A,
    // B, C, D and B and C selected, target receives C and then B. If C was current, row 2 no
    // longer exists and D becomes current.
    for (int i = source->count() - 1; i >= 0; --i) {
        if (!source->item(i)->isSelected())
            continue;
        // takeItem hands the item over to the caller and addItem gives it to target, so nothing is
        // copied or freed.
        QListWidgetItem* item = source->takeItem(i);
        item->setSelected(false);
        target->addItem(item);
    }
    if (source->count() > 0)
        source->setCurrentRow(row >= 0 && row < source->count() ? row : source->count() - 1);
}

void MoveAllItems(QListWidget* source, QListWidget* target)
{
    if (source == nullptr || target == nullptr)
        return;
    // Taking row 0 each time keeps the order. The two lists must be different, or the count never
    // reaches 0.
    while (source->count() > 0) {
        QListWidgetItem* item = source->takeItem(0);
        item->setSelected(false);
        target->addItem(item);
    }
}

void SetComboEnabled(QComboBox* comboBox, bool enabled)
{
    if (comboBox == nullptr)
        return;
    comboBox->setEnabled(enabled);
    const QColor color = enabled ? WindowColor() : BtnFaceColor();
    SetControlColor(comboBox, color);
    // A combo box without an edit paints its face in the button colour.
    QPalette palette = comboBox->palette();
    // The palette is read after SetControlColor, so this step adds to what that call set instead
    // of undoing it.
    palette.setColor(QPalette::Button, color);
    comboBox->setPalette(palette);
}

namespace {

// The dataset's controls are switched off before the grid and on again after it, so the grid is
// already enabled when they resume. Each disabling call needs its enabling call, also when the
// work between them throws. Without a dataset only the grid changes.
void SetGridEnabled(QWidget* grid, TDataSource* source, bool enabled)
{
    TClientDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
    if (dataSet != nullptr && !enabled)
        dataSet->DisableControls();
    grid->setEnabled(enabled);
    if (dataSet != nullptr && enabled)
        dataSet->EnableControls();
}

} // namespace

void DisableGrid(TDBGridEh* grid)
{
    if (grid != nullptr)
        SetGridEnabled(grid, grid->DataSource(), false);
}

void EnableGrid(TDBGridEh* grid)
{
    if (grid != nullptr)
        SetGridEnabled(grid, grid->DataSource(), true);
}

// Repeated for this grid class because SetGridEnabled needs only a widget and its data source.
void DisableGrid(THlSortDBGrid* grid)
{
    if (grid != nullptr)
        SetGridEnabled(grid, grid->DataSource(), false);
}

void EnableGrid(THlSortDBGrid* grid)
{
    if (grid != nullptr)
        SetGridEnabled(grid, grid->DataSource(), true);
}
