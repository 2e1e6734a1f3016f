/*
 * Helpers that treat the controls of a data form as a group: they walk a container's widget tree
 * to bind a data source, switch read-only state and colours, or mark and focus edits. Control
 * kinds are told apart by qobject_cast, and the first branch that fits decides. Registered binders
 * extend the binding to kinds not listed here. The last functions form a chain from an error
 * message to the place to correct: ShownFieldControls lists the visible fields, FieldNamedIn picks
 * the one the message mentions, and FocusFieldControl goes there.
 */
#include "core/widgets/DataFormUtils.h"

#include "core/widgets/CcDBImage.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

namespace {

// A local static exists from its first use, so binders can be registered during static
// initialisation too. The map is ordered by handle, so older binders are asked first.
std::map<int, TDataSourceBinder>& Binders()
{
    static std::map<int, TDataSourceBinder> binders;
    return binders;
}

// Direct children only; callers recurse themselves. Dialogs and other windows parented to the
// container are left out, as they are not part of its surface.
QList<QWidget*> ChildWidgets(QWidget* container)
{
    QList<QWidget*> list;
    for (QObject* child : container->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow())
            list.append(widget);
    return list;
}

bool HasChildWidgets(QWidget* widget) { return !ChildWidgets(widget).isEmpty(); }

} // namespace

QColor BtnFaceColor() { return QApplication::palette().color(QPalette::Button); }

QColor WindowColor() { return QApplication::palette().color(QPalette::Base); }

QColor InfoColor() { return QApplication::palette().color(QPalette::ToolTipBase); }

void SetControlColor(QWidget* control, const QColor& color)
{
    // A page sets its edits' colours on every record it shows: working out a widget's palette
    // anew costs far more than the comparison, so an edit that already has the colour is left.
    const QPalette& current = control->palette();
    // WA_SetPalette tells that the control has a palette of its own. A colour that is merely
    // inherited does not count, because it would change along with the parent's.
    if (control->testAttribute(Qt::WA_SetPalette) && current.color(QPalette::Active, QPalette::Base) == color
        && current.color(QPalette::Inactive, QPalette::Base) == color && current.color(QPalette::Disabled, QPalette::Base) == color)
        return;
    QPalette palette = current;
    // Without a colour group this sets active, inactive and disabled alike, the same three
    // compared above.
    palette.setColor(QPalette::Base, color);
    control->setPalette(palette);
}

void SetFocusSelectAll(QLineEdit* edit) { FocusAndSelectAll(edit); }

int RegisterDataSourceBinder(TDataSourceBinder binder)
{
    // Handles start at 1 and are not reused after an unregister, so an old handle cannot remove a
    // newer binder.
    static int next = 0;
    Binders().emplace(++next, std::move(binder));
    return next;
}

void UnregisterDataSourceBinder(int handle) { Binders().erase(handle); }

// Binds each known control and descends only into children that neither a branch nor a binder
// took. A bound control's inner widgets are therefore left to the control itself. A null source is
// passed on like any other.
void BindDataSource(QWidget* container, TDataSource* source)
{
    if (container == nullptr)
        return;
    for (QWidget* child : ChildWidgets(container)) {
        if (auto* edit = qobject_cast<TCcDBEdit*>(child)) {
            edit->SetDataSource(source);
        } else if (auto* date = qobject_cast<TCcDBDateEdit*>(child)) {
            date->SetDataSource(source);
        } else if (auto* grid = qobject_cast<THlSortDBGrid*>(child)) {
            grid->SetDataSource(source);
        } else if (auto* memo = qobject_cast<TDBMemo*>(child)) {
            memo->SetDataSource(source);
        } else if (auto* check = qobject_cast<TDBCheckBox*>(child)) {
            check->SetDataSource(source);
        } else if (auto* combo = qobject_cast<TDBComboBox*>(child)) {
            combo->SetDataSource(source);
        } else {
            bool bound = false;
            // A binder returns true when it has taken the child, which ends the search. When it
            // returns false, the next one is asked.
            for (const auto& [handle, binder] : Binders())
                if ((bound = binder(child, source)))
                    break;
            if (!bound && HasChildWidgets(child))
                BindDataSource(child, source);
        }
    }
}

void SetControlsReadOnly(const QList<QObject*>& controls, bool readOnly)
{
    for (QObject* object : controls) {
        if (object == nullptr)
            continue;
        const QMetaObject* meta = object->metaObject();
        // The lookup starts at the most derived class, so a TDBMemo yields its own readOnly
        // property, which also reaches the data link, and not the one of QPlainTextEdit.
        const int index = meta->indexOfProperty("readOnly");
        // Objects without a boolean readOnly are passed over, colour included.
        if (index < 0 || meta->property(index).metaType().id() != QMetaType::Bool)
            continue;
        object->setProperty("readOnly", readOnly);
        if (auto* widget = qobject_cast<QWidget*>(object))
            SetControlColor(widget, readOnly ? BtnFaceColor() : WindowColor());
    }
}

void BindCodeSource(TCcCustomEdit* edit, TDataSource* source)
{
    edit->SetMBSource(source);
    edit->ApplyDefaultFields();
    edit->ApplyDefaultLength();
}

// Looks at the panel's direct children only and takes the first match that can receive focus. If
// none fits, the focus stays where it is.
void FocusEditByTabOrder(QWidget* panel, int tabOrder)
{
    if (panel == nullptr)
        return;
    for (QWidget* child : ChildWidgets(panel)) {
        if (qobject_cast<TCcDBEdit*>(child) == nullptr && qobject_cast<TCcDBDateEdit*>(child) == nullptr)
            continue;
        if (TabOrderOf(child) == tabOrder && child->isEnabled() && child->isVisible()
            && child->focusPolicy() != Qt::NoFocus) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Kept widgets are skipped together with everything inside them. The order of the branches
// matters: derived controls must come before QComboBox and QLineEdit, or the general branch would
// take them and bypass their data link.
void SetContainerReadOnly(QWidget* container, bool readOnly, const QColor& readOnlyColor, const QList<QWidget*>& kept)
{
    if (container == nullptr)
        return;
    // readOnlyColor counts only while locking; unlocking uses the window colour.
    const QColor color = readOnly ? readOnlyColor : WindowColor();
    for (QWidget* child : ChildWidgets(container)) {
        if (kept.contains(child))
            continue;
        if (auto* edit = qobject_cast<TCcDBEdit*>(child)) {
            edit->SetReadOnly(readOnly);
            SetControlColor(child, color);
        } else if (auto* plainCc = qobject_cast<TCcEdit*>(child)) {
            plainCc->setReadOnly(readOnly);
            SetControlColor(child, color);
        } else if (auto* date = qobject_cast<TCcDBDateEdit*>(child)) {
            date->SetReadOnly(readOnly);
            SetControlColor(child, color);
        } else if (auto* memo = qobject_cast<TDBMemo*>(child)) {
            memo->SetReadOnly(readOnly);
            SetControlColor(child, color);
        } else if (auto* check = qobject_cast<TDBCheckBox*>(child)) {
            check->SetReadOnly(readOnly);
            // A check box has no colour to show its state here, so it is disabled as well.
            check->setEnabled(!readOnly);
        } else if (auto* dbCombo = qobject_cast<TDBComboBox*>(child)) {
            dbCombo->SetReadOnly(readOnly);
            SetControlColor(child, color);
        } else if (qobject_cast<QComboBox*>(child) != nullptr) {
            // A plain QComboBox has no read-only mode, so disabling it is the way to lock it.
            child->setEnabled(!readOnly);
            // Cc edits of kinds not handled above fail the next condition and keep their state and
            // colour.
            SetControlColor(child, color);
        } else if (auto* line = qobject_cast<QLineEdit*>(child);
                   line != nullptr && qobject_cast<TCcCustomEdit*>(child) == nullptr
                   && qobject_cast<TCcCustomMaskEdit*>(child) == nullptr) {
            line->setReadOnly(readOnly);
            SetControlColor(child, color);
        } else if (qobject_cast<QToolButton*>(child) != nullptr || qobject_cast<QAbstractSpinBox*>(child) != nullptr) {
            // Spin boxes are caught here before the descent below, which would otherwise reach the
            // line edit inside them.
            child->setEnabled(!readOnly);
        } else if (qobject_cast<QLineEdit*>(child) == nullptr && HasChildWidgets(child)) {
            // Nested containers take the button face colour, whatever readOnlyColor the outer call
            // was given.
            SetContainerReadOnly(child, readOnly, BtnFaceColor(), kept);
        }
    }
}

void MarkRequiredEdit(QWidget* edit)
{
    TBoundLabel* label = nullptr;
    if (auto* cc = qobject_cast<TCcDBEdit*>(edit))
        label = cc->EditLabel();
    else if (auto* date = qobject_cast<TCcDBDateEdit*>(edit))
        label = date->EditLabel();
    // Makes repeated calls harmless: 姓名 becomes *姓名 once and stays so. Other kinds of widget have
    // no label here and are ignored.
    if (label == nullptr || label->Caption().startsWith(QLatin1Char('*')))
        return;
    label->SetCaption(QLatin1Char('*') + label->Caption());
}

namespace {

// The field a control of one field shows, where it is bound to the dataset.
template <class T>
TField* BoundField(QWidget* widget, const TClientDataSet& dataSet)
{
    auto* control = qobject_cast<T*>(widget);
    // Datasets are compared by address, so a control on another dataset with an equally named
    // field does not count.
    if (!control || control->FieldLink().DataSet() != &dataSet) return nullptr;
    return control->FieldLink().Field();
}

void AddGridColumns(QList<TFieldControl>& out, QWidget* grid, TDataSetModel* model, const TDataSource* source,
                    const TClientDataSet& dataSet)
{
    if (!model || !source || source->DataSet() != &dataSet) return;
    // The cast is unchecked: grid must be a QTableView, as both callers' grids are.
    auto* view = static_cast<QTableView*>(grid);
    for (int c = 0; c < model->ColumnCount(); ++c) {
        const TColumnEh* column = model->Column(c);
        // A column may be hidden in its own settings or in the view; either one leaves it out,
        // since the user could not see it.
        if (!column || !column->Visible || !column->Field() || view->isColumnHidden(c)) continue;
        // Grouped titles separate their levels with a bar, and the last level names the column:
        // 成绩|平时 gives 平时. An empty last level falls back to the field's label.
        QString caption = column->Title.Caption.section(QLatin1Char('|'), -1);
        if (caption.isEmpty()) caption = column->Field()->DisplayLabel();
        out.append({grid, column->Field(), caption, c});
    }
}

} // namespace

QList<TFieldControl> ShownFieldControls(const TClientDataSet& dataSet)
{
    QList<TFieldControl> edits, grids;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // isVisible is also false for widgets on a tab page that is not in front, so their
            // fields are not offered.
            if (!w->isVisible()) continue;
            TField* field = BoundField<TCcDBEdit>(w, dataSet);
            if (!field) field = BoundField<TCcDBDateEdit>(w, dataSet);
            if (!field) field = BoundField<TDBMemo>(w, dataSet);
            if (!field) field = BoundField<TDBCheckBox>(w, dataSet);
            if (!field) field = BoundField<TDBComboBox>(w, dataSet);
            if (!field) field = BoundField<TCcDBImage>(w, dataSet);
            if (field) {
                // Column -1 marks a control that shows one field; grid entries carry their
                // column's index instead.
                edits.append({w, field, field->DisplayLabel(), -1});
            } else if (auto* grid = qobject_cast<TDBGridEh*>(w)) {
                AddGridColumns(grids, grid, grid->Model(), grid->DataSource(), dataSet);
            } else if (auto* sorted = qobject_cast<THlSortDBGrid*>(w)) {
                AddGridColumns(grids, sorted, sorted->DataModel(), sorted->DataSource(), dataSet);
            }
        }
    }
    // Edits come first because FieldNamedIn keeps the earlier entry on a full tie, so an edit is
    // preferred to a grid column with the same caption.
    return edits + grids;
}

TFieldControl FieldNamedIn(const QList<TFieldControl>& controls, const QString& message)
{
    static const QRegularExpression brackets(QStringLiteral("[()（）]"));
    TFieldControl best;
    qsizetype bestAt = -1, bestLength = 0;
    for (const TFieldControl& c : controls) {
        QStringList names{c.Caption.trimmed()};
        // The parts around brackets count as names too: 出生日期(阳历) also gives 出生日期 and 阳历, so a
        // message that says only 出生日期 still finds it.
        names += c.Caption.split(brackets, Qt::SkipEmptyParts);
        for (QString name : names) {
            name = name.trimmed();
            // The star set by MarkRequiredEdit is not part of the name and would keep the message
            // from matching.
            name.remove(QLatin1Char('*'));
            // A single character would turn up inside unrelated words of the message.
            if (name.size() < 2) continue;
            // In 姓名、学籍号不能为空, 姓名 is found at 0 and 学籍号 at 3, so 姓名 wins in whatever order the
            // controls are listed.
            const qsizetype at = message.indexOf(name);
            if (at < 0) continue;
            // The earliest mention wins; at the same place the longer name (学籍主号 over 学籍).
            if (bestAt < 0 || at < bestAt || (at == bestAt && name.size() > bestLength)) {
                best = c;
                bestAt = at;
                bestLength = name.size();
            }
        }
    }
    // Still a default TFieldControl when the message names none of the captions.
    return best;
}

void FocusFieldControl(const TFieldControl& control)
{
    if (!control.Control || !control.Control->isEnabled()) return;
    // Keyboard focus takes effect only in the active window, and the control may stand in another
    // one.
    control.Control->window()->activateWindow();
    control.Control->setFocus(Qt::OtherFocusReason);
    if (control.Column < 0) return;
    if (auto* grid = qobject_cast<TDBGridEh*>(control.Control)) {
        grid->SetSelectedIndex(control.Column);
    } else if (auto* sorted = qobject_cast<THlSortDBGrid*>(control.Control)) {
        const TClientDataSet* ds = sorted->ActiveDataSet();
        // Keeps the dataset's current row and changes only the column. Without a current row the
        // grid just gets the focus.
        if (ds && ds->CurrentRow() >= 0)
            sorted->setCurrentIndex(sorted->model()->index(ds->CurrentRow(), control.Column));
    }
}
