/*
 * Shows a dataset as a table whose current row and the dataset's current row are kept the same. A
 * move in the view asks the dataset first and then lands where the dataset ended up; a move in the
 * dataset comes back as a model signal and is applied under a flag that stops it being sent round
 * again. The delegate paints cells and creates editors, and remembers the open editor so that its
 * text can be collected when the model asks for it. The footer and the frozen-column overlay are
 * separate child widgets, created on demand and re-aligned on each scroll, resize and layout pass.
 */
#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridPickList.h"

#include "platform/grid/GridUi.h"
#include "platform/grid/LineLimit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QComboBox>
#include <QStyleOption>
#include <QStyledItemDelegate>

// ---- selection model: every change of the current row goes through the dataset first

class TGridSelectionModel : public QItemSelectionModel {
public:
    TGridSelectionModel(QAbstractItemModel* model, TDBGridEh* grid) : QItemSelectionModel(model, grid), m_grid(grid) {}

    // A change of row moves the dataset before the view; a change of column alone goes straight to
    // the base class. While m_syncing is set the dataset is the source of the move, so asking it
    // again would loop. With no current index yet, currentIndex().row() is -1, so the first cell
    // chosen also moves the dataset.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        QModelIndex target = index;
        if (index.isValid() && !m_grid->m_syncing && index.row() != currentIndex().row()) {
            // A refused move leaves the view's current index untouched, so the highlighted row
            // stays the one the dataset is on. MoveDataSetTo has by then reported the error.
            if (!m_grid->MoveDataSetTo(index.row())) return;
            // The post may have re-sorted or removed rows: take the row the dataset is on now.
            TClientDataSet* ds = m_grid->DataSet();
            // Example: a click on row 5 posts an edit that re-sorts the rows, and the dataset ends
            // on row 3; the view then goes to row 3 in the clicked column. If no usable row is
            // left the index is not moved at all.
            const int row = ds && ds->Active() ? ds->CurrentRow() : -1;
            if (row < 0 || row >= model()->rowCount()) return;
            target = model()->index(row, index.column());
        }
        QItemSelectionModel::setCurrentIndex(target, command);
    }

private:
    TDBGridEh* m_grid;
};

// ---- delegate: draws cells, the check column and the lines; keeps track of the open editor

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // The look is built in layers and the order decides who wins: column or grid colours, then the
    // locked-cell colours, then the OnGetCellParams hook, then the highlight of the current cell
    // or row. Fill, button, content and lines are drawn after that, in this order.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TDBGridEh& g = *m_grid;
        const TColumnEh* c = g.Column(index.column());
        TClientDataSet* ds = g.DataSet();
        // The current row is taken from the dataset, not from the view's index, so the highlight
        // follows the dataset; the view's index supplies just the column.
        const bool currentRow = ds && ds->Active() && index.row() == ds->CurrentRow();
        const bool currentCell = currentRow && index.column() == g.currentIndex().column();
        const bool check = g.m_model->IsCheckColumn(index.column());

        TCellParamsEh params;
        params.Background = c && c->Color.isValid() ? c->Color : g.m_color;
        params.TextColor = c && c->FontColor.isValid() ? c->FontColor : g.m_fontColor;
        params.Font = c && c->Font ? *c->Font : g.font();
        params.Text = check ? QString() : index.data(Qt::DisplayRole).toString();
        params.CurrentRow = currentRow;
        // A cell with a lock reason takes the palette's button and disabled-text colours over the
        // column's own. This comes before the hook, which can therefore still recolour a locked
        // cell.
        if (!g.m_model->CellLockReason(index.row(), index.column()).isEmpty()) {
            params.Background = option.palette.color(QPalette::Button);
            params.TextColor = option.palette.color(QPalette::Disabled, QPalette::Text);
        }
        if (g.OnGetCellParams) {
            try {
                g.OnGetCellParams(g, index.row(), index.column(), params);
            } catch (...) {
                // A colouring hook must not stop the painting; the cell keeps its plain look.
            }
        }
        const QPalette& pal = option.palette;
        QColor back = params.Background;
        QColor fore = params.TextColor;
        // Applied after the hook, so the focused current cell shows the highlight whatever the
        // hook chose. The rest of the current row keeps its own colour, darkened: white (255, 255,
        // 255) becomes about (204, 217, 242), a pale blue, and a coloured cell stays recognisable.
        if (currentCell && g.hasFocus()) {
            back = pal.color(QPalette::Highlight);
            fore = pal.color(QPalette::HighlightedText);
        } else if (currentRow) {
            back = QColor::fromRgbF(back.redF() * 0.8, back.greenF() * 0.85, back.blueF() * 0.95);
        }
        const QRect r = option.rect;
        p->fillRect(r, back);
        const bool button = g.HasCellButton(index.column());
        QRect textRect = r.adjusted(3, 0, -3, 0);
        if (button) {
            // The same rectangle serves for drawing here and for hit testing in editorEvent, so
            // the two must go on sharing CellButtonRect. The text gives way to the button and is
            // elided before it.
            const QRect br = TDBGridEh::CellButtonRect(r);
            textRect.setRight(br.left() - 2);
            QStyleOptionButton bo;
            bo.rect = br;
            bo.state = QStyle::State_Enabled | QStyle::State_Raised;
            bo.palette = pal;
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_PanelButtonBevel, &bo, p, w);
            p->setPen(pal.color(QPalette::ButtonText));
            p->drawText(br, Qt::AlignCenter, QStringLiteral("…"));
        }
        if (check) {
            QStyleOptionViewItem opt(option);
            // A 14 by 14 box around the cell's centre. The focus state is taken out of the option,
            // since the current cell is already marked by its background.
            opt.rect = QRect(r.center().x() - 7, r.center().y() - 7, 14, 14);
            opt.state = (option.state & ~QStyle::State_HasFocus) |
                        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &opt, p, w);
        } else if (!params.Text.isEmpty()) {
            // The painter's font is not put back afterwards, so each text cell compares it with
            // its own font instead of relying on what the previous cell left.
            if (p->font() != params.Font) p->setFont(params.Font);
            p->setPen(fore);
            const QRect tr = textRect;
            const int align = index.data(Qt::TextAlignmentRole).toInt();
            QString text = params.Text;
            // A value of several lines is flattened for the single-line drawing: "a\r\nb" becomes
            // "a b". The stored value is not changed.
            if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
                text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
            const QFontMetrics fm = params.Font == option.font ? option.fontMetrics : QFontMetrics(params.Font);
            if (fm.horizontalAdvance(text) > tr.width()) text = fm.elidedText(text, Qt::ElideRight, tr.width());
            p->drawText(tr, align | Qt::TextSingleLine, text);
        }
        // Drawn last, on the cell's own bottom and right pixels, so that the background fill does
        // not cover them.
        if (g.m_rowLines || g.m_colLines) {
            p->setPen(pal.color(QPalette::Mid));
            if (g.m_rowLines) p->drawLine(r.bottomLeft(), r.bottomRight());
            if (g.m_colLines) p->drawLine(r.topRight(), r.bottomRight());
        }
    }

    // Three kinds of editor, tried in this order: a fixed list for a lookup column, an editable
    // list for a field with a pick list, and otherwise the standard editor. Each branch stores its
    // widget in m_editor, which CommitOpenEditor needs in order to find the text still being
    // typed; a new branch has to do the same.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A lookup column is chosen from its list's texts.
        if (const QStringList choices = m_grid->m_model->LookupChoices(index.column()); !choices.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->addItems(choices);
            m_grid->m_editor = combo;
            return combo;
        }
        if (const TColumnEh* c = m_grid->Column(index.column()); c && !PickList(m_grid, c->FieldName).isEmpty()) {
            auto* combo = new QComboBox(parent);
            // Unlike the lookup list above, a pick list only suggests: a text outside it can be
            // typed. For such a value findText gives -1 and no item is chosen.
            combo->setEditable(true);
            combo->addItems(PickList(m_grid, c->FieldName));
            // The list opens on the cell's value, not on its first item.
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
            m_grid->m_editor = combo;
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const TColumnEh* c = m_grid->Column(index.column());
            const TField* f = c ? c->Field() : nullptr;
            // A cell stops at its field's size with the limit shown, and keeps to one line.
            const int size = f && IsTextType(f->DataType()) && !f->IsBlob() ? f->Size() : 0;
            // The size is 0 for a column without a field, a field that is not text, or a blob. It
            // is captured by value, so the limit is the one read when the editor was created.
            line->setValidator(new TLineLimit(line, [size] { return size; }));
            // Typing puts the row into edit state at once, so that a post started anywhere
            // (leaving the row, a save button) collects the editor's text.
            TDBGridEh* grid = m_grid;
            // textEdited comes from the user's typing and not from setText, so filling the editor
            // with the cell's value does not start an edit. The state check skips a row already
            // being edited or inserted. With the line edit as context, the connection ends with
            // the editor.
            QObject::connect(line, &QLineEdit::textEdited, line, [grid, line] {
                TClientDataSet* ds = grid->DataSet();
                if (ds && ds->Active() && ds->State() == dsBrowse) GridGuard(line, [ds] { ds->Edit(); });
            });
        }
        m_grid->m_editor = editor;
        return editor;
    }

    // Returning true tells the view that the event is used up, which keeps it from opening an
    // editor. Cell buttons are looked at first, then check columns; everything else goes to the
    // base delegate.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // A click on a cell's button is the button's, never the cell editor's; the press still
        // makes the cell current.
        const QEvent::Type type = event->type();
        if (m_grid->HasCellButton(index.column()) && (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (TDBGridEh::CellButtonRect(option.rect).contains(me->position().toPoint())) {
                TClientDataSet* ds = m_grid->DataSet();
                // Only on the row the press made current: a refused move runs nothing.
                if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton && ds && ds->Active()
                    && ds->CurrentRow() == index.row())
                    m_grid->ClickCellButton();
                return true;
            }
        }
        if (!m_grid->m_model->IsCheckColumn(index.column())) return QStyledItemDelegate::editorEvent(event, model, option, index);
        // A check cell that the model does not flag as checkable ignores clicks and keys alike.
        if (!(model->flags(index) & Qt::ItemIsUserCheckable)) return false;
        TClientDataSet* ds = m_grid->DataSet();
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            // Only a click that landed on the current row: a refused move leaves the tick alone.
            toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint()) && ds &&
                     ds->CurrentRow() == index.row();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The double click is swallowed so that it neither toggles nor opens an editor;
            // toggling by mouse belongs to the button release.
            return true;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        }
        if (!toggle) return false;
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The tick is written through the model like any other cell value, and the model's answer
        // becomes the result of the event. Nothing is drawn here; the new state shows when the
        // cell is painted again.
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    TDBGridEh* m_grid;
};

// ---- footer row under the cells

class TGridFooter : public QWidget {
public:
    explicit TGridFooter(TDBGridEh* grid) : QWidget(grid), m_grid(grid) {}

protected:
    // Footer cells follow the header sections, shifted right by the row header's width because
    // this widget also runs beneath that header. Scrolled columns are painted first inside a clip,
    // then the frozen ones at their fixed places.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        TDBGridEh& g = *m_grid;
        p.fillRect(rect(), g.m_fixedColor);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(rect().topLeft(), rect().topRight());
        const QHeaderView* h = g.horizontalHeader();
        const int left = g.verticalHeader()->isHidden() ? 0 : g.verticalHeader()->width();
        const QList<int> shown = g.ShownColumns();
        QList<int> frozen;
        for (int i = 0; i < shown.size() && i < g.m_frozenCols; ++i) frozen << shown[i];
        int frozenRight = left;
        // Example: row header 14, columns 50, 80 and 100 wide, one frozen, scrolled by 30.
        // frozenRight is 64, and the second column starts at 14 + 50 - 30 = 34, so the clip hides
        // its first 30 pixels.
        for (int col : frozen) frozenRight += h->sectionSize(col);
        auto drawCell = [&](int col, int x) {
            // The cells begin at 1 because pixel row 0 holds the line that separates the footer
            // from the grid.
            const QRect r(x, 1, h->sectionSize(col), height() - 1);
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(r.topRight(), r.bottomRight());
            const QString text = g.FooterText(col);
            if (text.isEmpty()) return;
            p.setPen(g.m_fontColor);
            const TColumnEh* c = g.Column(col);
            // Counts, sums and averages are set to the right; fixed texts and field values to the
            // left.
            const bool number = c && c->Footer.ValueType != fvtStaticText && c->Footer.ValueType != fvtFieldValue;
            p.drawText(r.adjusted(3, 0, -3, 0), (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
        };
        p.save();
        p.setClipRect(QRect(frozenRight, 0, width() - frozenRight, height()));
        for (int col : shown)
            if (!frozen.contains(col)) drawCell(col, left + h->sectionViewportPosition(col));
        p.restore();
        // sectionPosition ignores the scroll offset, unlike the sectionViewportPosition used for
        // the scrolling columns, so frozen cells stay still.
        for (int col : frozen) drawCell(col, left + h->sectionPosition(col));
    }

private:
    TDBGridEh* m_grid;
};

// ---- the grid

TDBGridEh::TDBGridEh(QWidget* parent) : QTableView(parent), m_model(new TDataSetModel(this)), m_delegate(new TGridDelegate(this))
{
    m_color = palette().color(QPalette::Base);
    m_fixedColor = palette().color(QPalette::Button);
    m_fontColor = palette().color(QPalette::Text);
    m_titleFont = font();
    m_titleFontColor = palette().color(QPalette::ButtonText);

    setModel(m_model);
    // setModel has just created a default selection model, and setSelectionModel does not delete
    // the one it replaces, so it is deleted by hand. The replacement has to be in place for a row
    // change in the view to reach the dataset.
    QItemSelectionModel* old = selectionModel();
    setSelectionModel(new TGridSelectionModel(m_model, this));
    delete old;
    setItemDelegate(m_delegate);
    // The view's own selection is off: the marking of the current row and cell comes entirely from
    // the delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    // Per-pixel scrolling is also a condition of updateGeometries, which sets the scroll ranges as
    // plain lengths when there is a footer.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // A title click sorts; it must not move the current row to the top row as a table view's
    // column selection would.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    verticalHeader()->setMinimumWidth(14);

    connect(m_model, &TDataSetModel::ColumnsReset, this, [this] {
        if (!m_addingColumns) ApplyColumns();
    });
    connect(m_model, &TDataSetModel::CursorMoved, this, [this] { SyncFromDataSet(); });
    connect(m_model, &TDataSetModel::RowsRefreshed, this, [this] {
        if (m_footer) m_footer->update();
    });
    connect(m_model, &TDataSetModel::dataChanged, this, [this] {
        if (m_footer) m_footer->update();
    });
    connect(m_model, &TDataSetModel::UpdateDataRequested, this, [this] { CommitOpenEditor(); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { TitleClicked(column); });
    // A size set by dragging becomes the column's own Width. Under auto-fit the header stretches
    // the sections itself, so those sizes are not stored and the given widths are still there when
    // auto-fit is switched off. The frozen overlay and the footer have to follow each resize to
    // stay aligned.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!m_autoFit)
            if (TColumnEh* c = Column(column)) c->Width = size;
        if (m_frozen) m_frozen->setColumnWidth(column, size);
        UpdateFrozenGeometry();
        if (m_footer) m_footer->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_footer) m_footer->update();
    });
    ApplyPalette();
}

TDBGridEh::~TDBGridEh()
{
    // The model must stop observing before the views go, and tell this half-destroyed grid nothing.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->SetDataSource(nullptr);
}

void TDBGridEh::SetDataSource(TDataSource* source) { m_model->SetDataSource(source); }

TColumnEh* TDBGridEh::AddColumn(const QString& fieldName, const QString& caption, int width)
{
    AddColumns({{fieldName, caption, width}});
    return Column(ColumnCount() - 1);
}

void TDBGridEh::AddColumns(const QList<TColumnSpec>& columns)
{
    if (columns.isEmpty())
        return;
    // Widths are not part of what the model is given: it takes names and captions, and the widths
    // are written to the finished columns below.
    QList<QPair<QString, QString>> named;
    for (const TColumnSpec& c : columns)
        named.append({c.FieldName, c.Caption});
    {
        // The widths are known only after the insertion: one layout with them, not one without.
        QScopedValueRollback adding(m_addingColumns, true);
        m_model->AddColumns(named);
    }
    // The first own columns replace the automatic ones: the new ones are the last.
    const int first = ColumnCount() - int(columns.size());
    // Example: three columns added over five automatic ones leave three, so first is 0; two more
    // make five, and first is 3.
    for (qsizetype i = 0; i < columns.size(); ++i)
        Column(first + int(i))->Width = columns[i].Width;
    ApplyColumns();
}

int TDBGridEh::SelectedIndex() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

// Changes the column within the dataset's current row. m_syncing is set so that the selection
// model does not turn this into a dataset move. A closed or empty dataset, or a column out of
// range, leaves everything as it is.
void TDBGridEh::SetSelectedIndex(int column)
{
    TClientDataSet* ds = DataSet();
    const int row = ds && ds->Active() ? ds->CurrentRow() : -1;
    if (row < 0 || column < 0 || column >= ColumnCount()) return;
    QScopedValueRollback guard(m_syncing, true);
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
}

// Returns logical column numbers in the order seen on screen. With a visual order of 2, 0, 1 and
// column 0 not shown, the result is 2, 1. Freezing counts along this list, so it is the leftmost
// visible columns that freeze.
QList<int> TDBGridEh::ShownColumns() const
{
    QList<int> out;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (m_model->ColumnShown(logical)) out << logical;
    }
    return out;
}

// Reads any row by its number without moving the dataset's cursor. An unknown field or a missing
// dataset gives an invalid QVariant.
QVariant TDBGridEh::CellValue(int row, const QString& fieldName) const
{
    TClientDataSet* ds = DataSet();
    TField* f = ds ? ds->FindField(fieldName) : nullptr;
    return f ? ds->ValueAt(row, f->Index()) : QVariant();
}

// ---- options

void TDBGridEh::SetReadOnly(bool readOnly)
{
    m_model->SetReadOnly(readOnly);
    viewport()->update();
}

void TDBGridEh::SetRowLines(bool on)
{
    m_rowLines = on;
    viewport()->update();
}

void TDBGridEh::SetColLines(bool on)
{
    m_colLines = on;
    viewport()->update();
}

void TDBGridEh::SetIndicator(bool on)
{
    m_indicator = on;
    verticalHeader()->setVisible(on);
}

void TDBGridEh::SetShowRecNo(bool on)
{
    m_showRecNo = on;
    m_model->SetShowRecNo(on);
}

void TDBGridEh::SetFixed3D(bool on)
{
    m_fixed3D = on;
    ApplyPalette();
}

void TDBGridEh::SetFlat(bool on)
{
    m_flat = on;
    setFrameShadow(on ? QFrame::Plain : QFrame::Sunken);
}

void TDBGridEh::SetUseMultiTitle(bool on)
{
    m_multiTitle = on;
    m_model->SetMultiTitle(on);
    updateGeometries();
}

void TDBGridEh::SetAutoFitColWidths(bool on)
{
    m_autoFit = on;
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
    // Turning auto-fit off leaves the stretched sizes in the header, so the columns' own widths
    // are applied again.
    if (!on) ApplyColumns();
}

void TDBGridEh::SetRowSizingAllowed(bool on)
{
    m_rowSizing = on;
    verticalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TDBGridEh::SetRowHeight(int height)
{
    // Kept at 1 or more, the same minimum that the row header's sections have. The frozen overlay
    // has its own row header and must be given the same height, or its rows drift from the main
    // ones.
    m_rowHeight = qMax(height, 1);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    if (m_frozen) m_frozen->verticalHeader()->setDefaultSectionSize(m_rowHeight);
}

void TDBGridEh::SetFrozenCols(int count)
{
    m_frozenCols = qMax(count, 0);
    UpdateFrozen();
}

void TDBGridEh::SetFooterRowCount(int count)
{
    // The count works as a switch: 0 removes the footer and anything above it, 3 for example,
    // still gives one row.
    m_footerRows = qBound(0, count, 1);
    if (m_footerRows && !m_footer) {
        m_footer = new TGridFooter(this);
        m_footer->show();
    } else if (!m_footerRows && m_footer) {
        // m_footer must be null before updateGeometries runs below, because that is how the layout
        // chooses the plain table path. The margin reserved for the footer is cleared here.
        delete m_footer;
        m_footer = nullptr;
        setViewportMargins(viewportMargins().left(), viewportMargins().top(), 0, 0);
    }
    updateGeometries();
}

QString TDBGridEh::FooterText(int column)
{
    const TColumnEh* c = Column(column);
    TClientDataSet* ds = DataSet();
    if (!c || !ds || !ds->Active()) return QString();
    // A footer without a field name of its own works on the field of its column.
    const QString name = c->Footer.FieldName.isEmpty() ? c->FieldName : c->Footer.FieldName;
    try {
        QVariant v;
        switch (c->Footer.ValueType) {
        case fvtNon: return QString();
        case fvtStaticText: return c->Footer.Value;
        case fvtCount: return QString::number(ds->RecordCount());
        case fvtFieldValue: {
            TField* f = ds->FindField(name);
            return f ? f->AsString() : QString();
        }
        case fvtSum: v = ds->Aggregate(agSum, name); break;
        case fvtAvg: v = ds->Aggregate(agAvg, name); break;
        }
        // An aggregate with no value leaves the footer empty. A double is shown with two decimals,
        // so 12.5 reads "12.50"; other types keep their usual text.
        if (!v.isValid()) return QString();
        if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'f', 2);
        return v.toString();
    } catch (const AppError&) {
        return QString(); // a footer over a field that cannot be summed stays empty
    }
}

// Writes 1 or 0 into the SELECT field of the dataset's rows, each as its own edit and post, with
// controls disabled meanwhile. Without an open dataset or such a field it does nothing.
void TDBGridEh::SetAllChecked(bool checked)
{
    TClientDataSet* ds = DataSet();
    TField* f = ds && ds->Active() ? ds->FindField(QStringLiteral("SELECT")) : nullptr;
    if (!f) return;
    const int value = checked ? 1 : 0;
    ds->CheckBrowseMode();
    const TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    try {
        // A filter or an order over SELECT moves rows while they change: repeat until a pass
        // finds nothing left to change.
        for (bool changed = true; changed;) {
            // Example with a filter that drops ticked rows, over A, B, C, D: ticking A moves C to
            // row 1, so the first pass ticks A and C, the second B, the third D, and the fourth
            // finds nothing and ends the loop. RowCount is read again at each step because it
            // shrinks on the way.
            changed = false;
            for (int row = 0; row < ds->RowCount(); ++row) {
                // NULL reads as 0 through toInt, so the extra null test makes unticking write a
                // real 0 into rows that had no value yet.
                if (ds->ValueAt(row, f->Index()).toInt() == value && !ds->ValueAt(row, f->Index()).isNull()) continue;
                // Rows count from 0 here, record numbers from 1.
                ds->SetRecNo(row + 1);
                ds->Edit();
                f->SetAsInteger(value);
                ds->Post();
                changed = true;
            }
        }
        // The starting row may have left the filtered set during the loop, so the bookmark is
        // tested before it is used.
        if (ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    } catch (...) {
        // Controls must be enabled again on this path too, or the dataset's views would stay
        // frozen after an error; the caller still gets the exception.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// ---- colours and fonts

void TDBGridEh::SetColor(const QColor& color)
{
    m_color = color;
    ApplyPalette();
}

void TDBGridEh::SetFixedColor(const QColor& color)
{
    m_fixedColor = color;
    ApplyPalette();
}

void TDBGridEh::SetFontColor(const QColor& color)
{
    // The text colour is not part of the palette built by ApplyPalette; the delegate reads it
    // while painting, so a repaint is enough.
    m_fontColor = color;
    viewport()->update();
}

void TDBGridEh::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    horizontalHeader()->setFont(font);
    if (m_frozen) m_frozen->horizontalHeader()->setFont(font);
    updateGeometries();
}

void TDBGridEh::SetTitleFontColor(const QColor& color)
{
    m_titleFontColor = color;
    ApplyPalette();
}

void TDBGridEh::SetGridFont(const QFont& font)
{
    setFont(font);
    // setFont on the grid propagates to its child widgets, so the title font is given to the
    // header again.
    horizontalHeader()->setFont(m_titleFont);
    viewport()->update();
}

void TDBGridEh::ApplyPalette()
{
    // Starts from the present palettes and replaces just the grid's own colours, so the other
    // roles keep their values. One palette goes to both headers and to the frozen overlay's
    // titles, which keeps them looking alike. The overlay and the footer may not exist, hence the
    // checks.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_color);
    setPalette(pal);
    QPalette fixed = horizontalHeader()->palette();
    fixed.setColor(QPalette::Button, m_fixedColor);
    fixed.setColor(QPalette::Window, m_fixedColor);
    fixed.setColor(QPalette::ButtonText, m_titleFontColor);
    horizontalHeader()->setPalette(fixed);
    verticalHeader()->setPalette(fixed);
    if (m_frozen) m_frozen->horizontalHeader()->setPalette(fixed);
    if (m_footer) m_footer->update();
    viewport()->update();
}

// ---- columns and titles

int TDBGridEh::TitleWidth(int column) const
{
    // Gives the width of the widest title line, without padding; callers add 12. With multi-titles
    // the caption breaks at "|", so "Score|Max" needs the room of "Score" rather than of both
    // words side by side.
    const QFontMetrics title(m_titleFont);
    int width = 0;
    for (const QString& line : m_model->ColumnCaption(column).split(QLatin1Char(m_multiTitle ? '|' : '\n')))
        width = qMax(width, title.horizontalAdvance(line));
    return width;
}

int TDBGridEh::DefaultWidth(int column) const
{
    const TColumnEh* c = Column(column);
    if (!c) return 64;
    const int titleWidth = TitleWidth(column);
    // A tick box needs little room, its title all of its own.
    if (m_model->IsCheckColumn(column)) return qBound(40, titleWidth + 12, 400);
    const QFontMetrics cell(c->Font ? *c->Font : font());
    int chars = c->Field() ? c->Field()->DisplayWidth() : 10;
    // Example: a display width of 10 with digits 7 pixels wide and a title of 50 gives max(70, 50)
    // + 12 = 82. A field 200 characters wide counts as 40, and the result stays between 24 and
    // 400.
    chars = qBound(2, chars, 40);
    return qBound(24, qMax(chars * cell.horizontalAdvance(QLatin1Char('0')), titleWidth) + 12, 400);
}

void TDBGridEh::FitColumnsToContents(int maxWidth)
{
    // Under auto-fit the header decides the widths, so there is nothing to fit.
    if (m_autoFit)
        return;
    QHeaderView* h = horizontalHeader();
    // The first rows stand for the rest: a lazily read dataset is not read whole for this.
    const int rows = qMin(model()->rowCount(), 200);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int i = 0; i < ColumnCount(); ++i) {
        if (isColumnHidden(i))
            continue;
        int width = h->sectionSizeHint(i);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model()->index(row, i);
            width = qMax(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        // The widest of the title and the sampled cells plus 6, kept from 24 up to maxWidth, which
        // must therefore not be below 24. With signals blocked the sectionResized handler does not
        // run, so Width is stored by hand and the overlay is refreshed after the loop.
        width = qBound(24, width + 6, maxWidth);
        Column(i)->Width = width;
        QSignalBlocker block(h);
        h->resizeSection(i, width);
    }
    UpdateFrozen();
    updateGeometries();
}

// Brings the header in line with the column settings: visibility, widths, sort arrow, frozen part
// and layout. It has to run after a change of columns or their widths, since the header does not
// read those settings itself.
void TDBGridEh::ApplyColumns()
{
    QHeaderView* h = horizontalHeader();
    for (int i = 0; i < ColumnCount(); ++i) {
        setColumnHidden(i, !m_model->ColumnShown(i));
        if (!m_autoFit) {
            const TColumnEh* c = Column(i);
            // A width the page gives is kept unless it would cut the column's title.
            const int width = c->Width > 0 ? qMax(c->Width, TitleWidth(i) + 12) : DefaultWidth(i);
            // Example: a Width of 50 under a title of 60 is shown at 72, while the stored Width
            // stays 50. Without the blocker the resize handler would write 72 back as if the user
            // had dragged it.
            QSignalBlocker block(h); // the width is the column's own, not a user's resize
            h->resizeSection(i, width);
        }
    }
    UpdateSortIndicator();
    UpdateFrozen();
    updateGeometries();
    viewport()->update();
}

// Draws the arrow from the columns' markers, the first marked column winning. smDownEh maps to
// Qt's ascending order and the other marker to descending; with no marker, section -1 removes the
// arrow.
void TDBGridEh::UpdateSortIndicator()
{
    int section = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    for (int i = 0; i < ColumnCount() && section < 0; ++i) {
        const TSortMarkerEh m = Column(i)->Title.SortMarker;
        if (m != smNoneEh) {
            section = i;
            order = m == smDownEh ? Qt::AscendingOrder : Qt::DescendingOrder;
        }
    }
    horizontalHeader()->setSortIndicator(section, order);
    if (m_frozen) m_frozen->horizontalHeader()->setSortIndicator(section, order);
}

void TDBGridEh::TitleClicked(int column)
{
    GridGuard(this, [&] {
        TColumnEh* c = Column(column);
        if (!c || !c->Title.TitleButton) {
            // The header flips its own arrow on a click before this runs, so the arrow is set back
            // to what the markers say even for a title that does not sort.
            UpdateSortIndicator();
            return;
        }
        if (m_autoSortMarking) {
            // An unmarked column starts at smDownEh and later clicks alternate. The other markers
            // are cleared first, so one column at a time is marked.
            const TSortMarkerEh next = c->Title.SortMarker == smDownEh ? smUpEh : smDownEh;
            for (int i = 0; i < ColumnCount(); ++i) Column(i)->Title.SortMarker = smNoneEh;
            c->Title.SortMarker = next;
        }
        // Called on both sides of the handler: before it, so the arrow already matches the markers
        // if the handler throws, and after it, because the handler may change the markers.
        UpdateSortIndicator();
        TitleBtnClick(column);
        UpdateSortIndicator();
    });
}

void TDBGridEh::TitleBtnClick(int column)
{
    if (OnTitleBtnClick) OnTitleBtnClick(*this, column);
}

// ---- cursor

bool TDBGridEh::MoveDataSetTo(int row)
{
    // Turns an exception from the dataset into a message and a false result, because the selection
    // model needs an answer it can act on and an exception must not travel through Qt's event
    // code.
    try {
        m_model->MoveCursorTo(row);
        return true;
    } catch (...) {
        TGridUi::Current().HandleError(this, std::current_exception());
        return false;
    }
}

// The way back from dataset to view. The current column is kept if it is still shown, otherwise
// the first shown column is taken. Without a valid row there is no index to set, and the grid is
// just repainted.
void TDBGridEh::SyncFromDataSet()
{
    TClientDataSet* ds = DataSet();
    const int row = ds && ds->Active() ? ds->CurrentRow() : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        viewport()->update();
        return;
    }
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || cur.row() != row) {
        int column = cur.isValid() ? cur.column() : -1;
        if (column < 0 || !m_model->ColumnShown(column)) {
            const QList<int> shown = ShownColumns();
            column = shown.isEmpty() ? 0 : shown.first();
        }
        // The dataset is already on this row, so the guard keeps the selection model from asking
        // it to move there again.
        QScopedValueRollback guard(m_syncing, true);
        selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
    }
    viewport()->update();
    if (m_frozen) m_frozen->viewport()->update();
    if (m_footer) m_footer->update();
}

void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The current row is tinted across its whole width, so repainting just the two cells that
    // changed would leave parts of the old tint behind.
    viewport()->update();
    if (m_frozen) m_frozen->viewport()->update();
}

// Emitting commitData makes the view write the editor's text to the model, without closing the
// editor. A hidden editor is skipped because its text has already been dealt with.
void TDBGridEh::CommitOpenEditor()
{
    // A closed editor is hidden at once and deleted later.
    if (m_editor && !m_editor->isHidden()) emit m_delegate->commitData(m_editor);
}

void TDBGridEh::SetCellButton(const QString& fieldName, std::function<void()> click)
{
    // Names are stored in upper case and looked up the same way, so the case of a field name does
    // not matter. An empty function removes the button.
    if (click)
        m_cellButtons.insert(fieldName.toUpper(), std::move(click));
    else
        m_cellButtons.remove(fieldName.toUpper());
    viewport()->update();
}

bool TDBGridEh::HasCellButton(int column) const
{
    // This runs for each cell painted, so a grid without buttons skips the column lookup.
    const TColumnEh* c = m_cellButtons.isEmpty() ? nullptr : Column(column);
    return c && m_cellButtons.contains(c->FieldName.toUpper());
}

QRect TDBGridEh::CellButtonRect(const QRect& cell)
{
    // Example: a cell 100 wide starting at 0 has its right pixel at 99, so the button covers 83 to
    // 98 and leaves 99 to the column line. A cell narrower than 32 gives it half its width.
    const int width = qMin(16, cell.width() / 2);
    return QRect(cell.right() - width, cell.top() + 1, width, qMax(0, cell.height() - 2));
}

bool TDBGridEh::ClickCellButton()
{
    const TColumnEh* c = Column(currentIndex().column());
    // A copy of the function is run, so a handler may replace or remove its own button while it is
    // still working.
    const std::function<void()> click = c ? m_cellButtons.value(c->FieldName.toUpper()) : nullptr;
    if (!click)
        return false;
    GridGuard(this, click);
    return true;
}

namespace {

// Ctrl+V: a column copied from a sheet fills the rows down from the current cell, a row of it the
// cells to the right, each as if typed; the first refusal is shown and the rest left.
void PasteDown(TDBGridEh& grid, TDataSetModel& model, const QString& text)
{
    // Text copied from a sheet usually ends with a line break: "5\r\n7\r\n" splits into "5", "7"
    // and an empty line, which is dropped. An empty line in the middle stays and is pasted as an
    // empty value.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\\r?\\n")));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QModelIndex start = grid.currentIndex();
    if (lines.isEmpty() || !start.isValid())
        return;
    int last = start.row();
    // No rows are added: three lines pasted at row 8 of a ten-row grid fill rows 8 and 9, and the
    // third is left out. Cells beyond the last column are dropped likewise.
    for (int i = 0; i < lines.size() && start.row() + i < model.rowCount(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        for (int j = 0; j < cells.size() && start.column() + j < model.columnCount(); ++j) {
            const QModelIndex cell = model.index(start.row() + i, start.column() + j);
            // A cell that cannot be edited is passed over but still uses up its value, so the
            // values after it stay under the right columns.
            if (!(model.flags(cell) & Qt::ItemIsEditable))
                continue;
            // Cells written before the refusal keep their new values, and the final move below is
            // not made.
            if (!model.setData(cell, cells[j].trimmed(), Qt::EditRole))
                return;
        }
        last = start.row() + i;
    }
    // Ends on the last row filled, in the starting column. The move goes through the selection
    // model, so the dataset is moved along with it.
    grid.setCurrentIndex(model.index(last, start.column()));
}

} // namespace

void TDBGridEh::keyPressEvent(QKeyEvent* event)
{
    TClientDataSet* ds = DataSet();
    // Ctrl+Enter is the keyboard's way to the cell button. While an editor is open the key is left
    // to the base class, as with the paste and Escape shortcuts below.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers().testFlag(Qt::ControlModifier)
        && state() != QAbstractItemView::EditingState && HasCellButton(currentIndex().column()) && ds && ds->Active()) {
        ClickCellButton();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste) && state() != QAbstractItemView::EditingState && ds && ds->Active() && !m_model->ReadOnly()) {
        PasteDown(*this, *m_model, QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    // With no editor open, Escape drops the changes of the whole row. In browse state there is
    // nothing to cancel and the key goes on to the table view.
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && ds && ds->Active() &&
        (ds->State() == dsEdit || ds->State() == dsInsert)) {
        GridGuard(this, [&] { ds->Cancel(); });
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- context menu

void TDBGridEh::contextMenuEvent(QContextMenuEvent* event)
{
    ShowContextMenu(event->globalPos());
    event->accept();
}

void TDBGridEh::ShowContextMenu(const QPoint& globalPos)
{
    QMenu* menu = nullptr;
    // The menu is built under the guard, so if that fails the pointer stays null and nothing pops
    // up.
    GridGuard(this, [&] { menu = ContextMenu(); });
    if (menu && !menu->isEmpty()) menu->popup(globalPos);
}

// ---- geometry: footer under the viewport, frozen columns over its left edge

void TDBGridEh::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    UpdateFrozenGeometry();
    UpdateFooterGeometry();
}

void TDBGridEh::updateGeometries()
{
    // Setting margins and header geometry can lead back into this method; the flag cuts that
    // recursion short.
    if (m_inGeometry) return;
    QScopedValueRollback guard(m_inGeometry, true);
    if (!m_footer) {
        QTableView::updateGeometries();
    } else {
        // The table view keeps no room below the cells; with a footer the layout is done here
        // (both scroll modes are per pixel, so the ranges are plain lengths).
        const int vw = verticalHeader()->isHidden() ? 0 : verticalHeader()->sizeHint().width();
        const int hh = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
        const int fh = fontMetrics().height() + 6;
        // Reserves the strip at the bottom that UpdateFooterGeometry fills, one text line plus 6
        // pixels. The geometry is read after this call because the margins change the viewport.
        setViewportMargins(vw, hh, 0, fh);
        const QRect vg = viewport()->geometry();
        verticalHeader()->setGeometry(vg.left() - vw, vg.top(), vw, vg.height());
        horizontalHeader()->setGeometry(vg.left(), vg.top() - hh, vg.width(), hh);
        // A hidden header does not update its own geometry, so it is told to do so explicitly.
        if (verticalHeader()->isHidden()) QMetaObject::invokeMethod(verticalHeader(), "updateGeometries");
        if (horizontalHeader()->isHidden()) QMetaObject::invokeMethod(horizontalHeader(), "updateGeometries");
        for (QAbstractButton* corner : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            corner->setHidden(vw == 0 || hh == 0);
            corner->setGeometry(vg.left() - vw, vg.top() - hh, vw, hh);
        }
        QScrollBar* vs = verticalScrollBar();
        vs->setPageStep(vg.height());
        vs->setSingleStep(m_rowHeight);
        // The range is what does not fit: 100 rows of 20 in a viewport of 300 give 0 to 1700, and
        // rows that fit give 0.
        vs->setRange(0, qMax(0, verticalHeader()->length() - vg.height()));
        QScrollBar* hs = horizontalScrollBar();
        hs->setPageStep(vg.width());
        hs->setSingleStep(20);
        hs->setRange(0, qMax(0, horizontalHeader()->length() - vg.width()));
        // QTableView's version is bypassed on purpose, as it would set the margins again without
        // the footer's strip.
        QAbstractItemView::updateGeometries();
    }
    UpdateFrozenGeometry();
    UpdateFooterGeometry();
}

void TDBGridEh::UpdateFooterGeometry()
{
    if (!m_footer) return;
    const QRect vg = viewport()->geometry();
    const int vw = verticalHeader()->isHidden() ? 0 : verticalHeader()->width();
    // QRect's bottom is the last pixel inside, so the footer starts one below it. It reaches left
    // under the row header, which is why its painting adds that width back.
    m_footer->setGeometry(vg.left() - vw, vg.bottom() + 1, vg.width() + vw, viewportMargins().bottom());
    m_footer->update();
}

// Creates, updates or removes the overlay: a second table view on the same model that lies over
// the left edge and shows just the frozen columns. It must run again when the columns, their
// order, their visibility or the frozen count change.
void TDBGridEh::UpdateFrozen()
{
    const QList<int> shown = ShownColumns();
    if (m_frozenCols == 0 || shown.isEmpty()) {
        delete m_frozen;
        m_frozen = nullptr;
        return;
    }
    if (!m_frozen) {
        m_frozen = new QTableView(this);
        m_frozen->setModel(m_model);
        QItemSelectionModel* old = m_frozen->selectionModel();
        // Sharing the selection model gives both views one current cell, and a click in the frozen
        // part moves the dataset by the same path as a click in the main one. The overlay's own
        // default model is deleted, as nothing else would do it soon.
        m_frozen->setSelectionModel(selectionModel());
        delete old;
        m_frozen->setItemDelegate(m_delegate);
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setSelectionMode(QAbstractItemView::NoSelection);
        m_frozen->setEditTriggers(editTriggers());
        m_frozen->setShowGrid(false);
        m_frozen->setWordWrap(false);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->verticalHeader()->hide();
        m_frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->verticalHeader()->setDefaultSectionSize(m_rowHeight);
        m_frozen->verticalHeader()->setMinimumSectionSize(1);
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->horizontalHeader()->setFont(m_titleFont);
        m_frozen->horizontalHeader()->setHighlightSections(false);
        disconnect(m_frozen->horizontalHeader(), &QHeaderView::sectionPressed, m_frozen, nullptr);
        disconnect(m_frozen->horizontalHeader(), &QHeaderView::sectionEntered, m_frozen, nullptr);
        m_frozen->horizontalHeader()->setSectionsClickable(true);
        m_frozen->horizontalHeader()->setSortIndicatorShown(true);
        m_frozen->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_frozen, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { ShowContextMenu(m_frozen->viewport()->mapToGlobal(pos)); });
        connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { TitleClicked(column); });
        // The two scroll bars drive each other. The loop ends by itself because setValue emits
        // nothing when the value is already the same.
        connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
        connect(verticalHeader(), &QHeaderView::sectionResized, m_frozen,
                [this](int row, int, int size) { m_frozen->setRowHeight(row, size); });
        viewport()->stackUnder(m_frozen);
        ApplyPalette();
        m_frozen->show();
    }
    for (int i = 0; i < ColumnCount(); ++i) {
        // The position counts shown columns, not logical ones: with 2, 0, 1 on screen and two
        // frozen, columns 2 and 0 stay visible here and column 1 is hidden.
        const int at = shown.indexOf(i);
        m_frozen->setColumnHidden(i, at < 0 || at >= m_frozenCols);
        m_frozen->setColumnWidth(i, columnWidth(i));
    }
    UpdateFrozenGeometry();
}

void TDBGridEh::UpdateFrozenGeometry()
{
    if (!m_frozen) return;
    const QList<int> shown = ShownColumns();
    int width = 0;
    for (int i = 0; i < shown.size() && i < m_frozenCols; ++i) width += columnWidth(shown[i]);
    const QRect vg = viewport()->geometry();
    const int hh = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    // The overlay begins at the top of the titles, so its header needs exactly the main header's
    // height for the rows of both views to line up. Its width is limited to the viewport's.
    m_frozen->horizontalHeader()->setFixedHeight(hh);
    m_frozen->horizontalHeader()->setVisible(hh > 0);
    m_frozen->setGeometry(vg.left(), vg.top() - hh, qMin(width, vg.width()), vg.height() + hh);
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TDBGridEh::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!m_frozen || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    const QList<int> shown = ShownColumns();
    const int at = shown.indexOf(index.column());
    if (at >= 0 && at < m_frozenCols) {
        // A frozen cell is always in sight across: scroll only up or down.
        const int keep = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(keep);
        return;
    }
    QTableView::scrollTo(index, hint);
    // Keep the cell clear of the frozen columns drawn over the left edge.
    const int frozenWidth = m_frozen->width();
    const int x = columnViewportPosition(index.column());
    // Example: frozen columns 120 wide and a cell at 40; scrolling back by 80 puts its left edge
    // at 120, just beside them.
    if (x < frozenWidth) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (frozenWidth - x));
}

// ---- pick lists

namespace {

// The list is kept as a dynamic property of the grid, one per field, and so goes away with the
// grid. Upper case makes the field name match whatever its case.
QByteArray PickListProperty(const QString& fieldName) { return "teqaPickList." + fieldName.toUpper().toUtf8(); }

} // namespace

void SetPickList(TDBGridEh* grid, const QString& fieldName, const QStringList& values)
{
    // Storing an invalid QVariant removes a dynamic property, so an empty list takes the field
    // back to the standard editor.
    grid->setProperty(PickListProperty(fieldName).constData(), values.isEmpty() ? QVariant() : QVariant(values));
}

QStringList PickList(const TDBGridEh* grid, const QString& fieldName)
{
    // A field without a list gives an invalid QVariant and so an empty list, which createEditor
    // takes to mean that there is no pick list.
    return grid->property(PickListProperty(fieldName).constData()).toStringList();
}
