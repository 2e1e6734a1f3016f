/*
 * Shows a dataset in a table that sorts through the dataset's own indexes on a title click and
 * shows or hides columns from a context menu. The grid's row and the dataset's cursor follow each
 * other: a cursor signal from the model moves the grid, and a row picked in the grid moves the
 * dataset. A shared flag keeps either move from echoing back as the other.
 */
#include "core/widgets/HlSortDBGrid.h"

#include "core/widgets/CcUi.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DataSetModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The title row: the sorted column shows an ascending or descending glyph in a square at its
// right edge (side: cell height minus 3, 1 pixel from the top and right).
class TSortHeader : public QHeaderView {
public:
    TSortHeader(THlSortDBGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(true);
        setSectionsMovable(true);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The base class may change the painter's state, so it is restored before the glyph is
        // drawn.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex != m_grid->SortColumn())
            return;
        const int side = rect.height() - 3;
        const QRect box(rect.right() - side, rect.top() + 1, side - 1, side - 1);
        // The margins scale with the height: in a section 23 pixels high, side is 20, the box 19
        // by 19 and the triangle 7 wide and 5 high.
        const QRectF g = QRectF(box).adjusted(side * 0.3, side * 0.35, -side * 0.3, -side * 0.35);
        QPainterPath path;
        if (m_grid->SortAscending()) {
            path.moveTo(g.center().x(), g.top());
            path.lineTo(g.right(), g.bottom());
            path.lineTo(g.left(), g.bottom());
        } else {
            path.moveTo(g.left(), g.top());
            path.lineTo(g.right(), g.top());
            path.lineTo(g.center().x(), g.bottom());
        }
        path.closeSubpath();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(path, palette().color(QPalette::ButtonText));
        painter->restore();
    }

private:
    THlSortDBGrid* m_grid;
};

} // namespace

THlSortDBGrid::THlSortDBGrid(QWidget* parent) : QTableView(parent), m_model(new TDataSetModel(this)), m_menu(new QMenu(this))
{
    // Installed before the click connection below, which binds to the header in place at that
    // moment.
    setHorizontalHeader(new TSortHeader(this));
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        CcUi::Guard([&] { TitleClick(column); });
    });
    connect(m_model, &TDataSetModel::CursorMoved, this, [this] {
        const TClientDataSet* dataSet = ActiveDataSet();
        FollowCursor(dataSet != nullptr ? dataSet->CurrentRow() : -1);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
    connect(m_model, &TDataSetModel::ColumnsReset, this, [this] { ApplyColumnVisibility(); });
    // The selection model exists only once setModel has run, so this connection must come after
    // it. A later setModel would install another selection model and lose the connection.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { PickRow(current); });
}

THlSortDBGrid::~THlSortDBGrid() = default;

TDataSource* THlSortDBGrid::DataSource() const { return m_model->DataSource(); }

TClientDataSet* THlSortDBGrid::ActiveDataSet() const
{
    return m_model->DataSetActive() ? m_model->DataSet() : nullptr;
}

TField* THlSortDBGrid::FieldOfColumn(int column) const
{
    const TColumnEh* c = m_model->Column(column);
    return c != nullptr ? c->Field() : nullptr;
}

void THlSortDBGrid::ApplyColumnVisibility()
{
    // Hidden columns keep their place in the model, so column numbers such as the sorted one do
    // not shift.
    for (int i = 0; i < m_model->columnCount(); ++i)
        setColumnHidden(i, !m_model->ColumnShown(i));
}

void THlSortDBGrid::SetDataSource(TDataSource* source)
{
    // Setting the same source again keeps the sort mark; a different one clears it, as the column
    // number belongs to the old fields.
    if (source == m_model->DataSource())
        return;
    m_sortColumn = -1;
    m_sortFieldName.clear();
    m_model->SetDataSource(source);
}

int THlSortDBGrid::ColumnsWidth() const
{
    int width = 0;
    for (int i = 0; i < m_model->columnCount(); ++i)
        if (!isColumnHidden(i))
            width += columnWidth(i) + 1;
    return width;
}

void THlSortDBGrid::FitColumns()
{
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QFontMetrics title(horizontalHeader()->font());
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const TField* field = FieldOfColumn(i);
        if (field == nullptr)
            continue;
        // The wider of data and title wins. With digits 7 pixels wide, a display width of 10 and a
        // title of 40 pixels, it is the larger of 70 and 48, and the column becomes 76.
        const int width = qMax(field->DisplayWidth() * digit, title.horizontalAdvance(field->DisplayLabel()) + 8);
        setColumnWidth(i, width + 6);
    }
}

void THlSortDBGrid::FollowCursor(int row)
{
    if (m_following)
        return;
    // Setting the current index fires currentRowChanged, and PickRow returns at once while the
    // flag is set.
    m_following = true;
    // Keeps the current column; without a current cell column() is -1 and the first column is
    // taken. A row outside the model clears the current cell.
    if (row >= 0 && row < m_model->rowCount())
        setCurrentIndex(m_model->index(row, qMax(0, currentIndex().column())));
    else
        selectionModel()->clearCurrentIndex();
    m_following = false;
}

void THlSortDBGrid::PickRow(const QModelIndex& current)
{
    if (m_following || !current.isValid())
        return;
    TClientDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || dataSet->CurrentRow() == current.row())
        return;
    // Moving the dataset signals the cursor back to this grid, which the flag makes FollowCursor
    // ignore. Record numbers start at 1, so grid row 4 is record 5.
    m_following = true;
    CcUi::Guard([&] { dataSet->SetRecNo(current.row() + 1); });
    // Cleared before the check below, or FollowCursor would return without moving the grid back.
    m_following = false;
    // A refused move (a row that cannot be posted) leaves the grid on the dataset's row.
    if (dataSet->CurrentRow() != current.row())
        FollowCursor(dataSet->CurrentRow());
}

// Sorts by index names built from a prefix and the key. For a field NAME without an index, the
// first click creates decNAME and incNAME and selects incNAME; the next selects decNAME, and
// another returns to incNAME.
void THlSortDBGrid::TitleClick(int column)
{
    TClientDataSet* dataSet = ActiveDataSet();
    TField* field = FieldOfColumn(column);
    if (dataSet == nullptr || !m_canSortByTitle || field == nullptr)
        return;
    if (field->IsBlob() || field->FieldKind() == fkCalculated) {
        CcUi::MessageDlg(QStringLiteral("字段'%1'不能排序").arg(field->DisplayLabel()), CcUi::mtWarning,
                         QMessageBox::Ok, QString(), this);
        return;
    }
    // A lookup field is sorted by its key fields, so the rows follow the key values and not the
    // text shown.
    const QString key = field->FieldKind() == fkLookup ? field->KeyFields() : field->FieldName();
    const QString inc = QStringLiteral("inc") + key;
    const QString dec = QStringLiteral("dec") + key;
    TIndexDefs& defs = dataSet->IndexDefs();
    const TIndexDef* found = nullptr;
    for (int i = 0; i < defs.Count() && found == nullptr; ++i) {
        const TIndexDef& def = defs.Items(i);
        // An index over the same fields counts as found under any name, as does one that bears
        // either built name.
        if (def.Fields.compare(key, Qt::CaseInsensitive) == 0 || def.Name.compare(inc, Qt::CaseInsensitive) == 0
            || def.Name.compare(dec, Qt::CaseInsensitive) == 0)
            found = &def;
    }
    const QString current = dataSet->IndexName();
    QString next;
    if (found != nullptr) {
        // Cutting three characters removes the prefix, so incNAME leaves NAME. When another key is
        // in force, the column starts ascending.
        if (current.mid(3).compare(key, Qt::CaseInsensitive) != 0)
            next = inc;
        else if (current.startsWith(QLatin1String("dec"), Qt::CaseInsensitive))
            next = inc;
        else if (current.startsWith(QLatin1String("inc"), Qt::CaseInsensitive))
            next = dec;
        else
            next = found->Name;
    } else {
        dataSet->AddIndex(dec, key, ixDescending);
        dataSet->AddIndex(inc, key);
        next = inc;
    }
    // An index found by its fields may bear another name, so the chosen one can still be absent
    // and is added here.
    if (defs.IndexOf(next) < 0)
        dataSet->AddIndex(next, key, next.startsWith(QLatin1String("inc"), Qt::CaseInsensitive) ? TIndexOptions(0) : TIndexOptions(ixDescending));
    dataSet->SetIndexName(next);
    m_sortAscending = next.startsWith(QLatin1String("inc"), Qt::CaseInsensitive);
    m_sortColumn = column;
    m_sortFieldName = field->FieldName();
    // Repaints the whole title row, so the glyph leaves the old column as well as appearing in the
    // new one.
    horizontalHeader()->viewport()->update();
}

void THlSortDBGrid::BuildColumnMenu()
{
    m_menu->clear();
    TClientDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr)
        return;
    // The first menu for a dataset marks its visible fields with a nonzero tag, and later menus
    // list the fields so marked. A field hidden through the menu thus stays listed and can be
    // shown again, while one hidden from the start with tag 0 stays out.
    const bool first = dataSet != m_menuDataSet;
    m_menuDataSet = dataSet;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (first) {
            if (!field->Visible())
                continue;
            // A tag already set is kept, since any nonzero value serves as the mark.
            if (field->Tag() == 0)
                field->SetTag(-1);
        } else if (field->Tag() == 0) {
            continue;
        }
        QAction* action = m_menu->addAction(field->DisplayLabel());
        action->setCheckable(true);
        action->setChecked(field->Visible());
        // The fields are looked up by caption when the entry is used, so fields that share a
        // display label are switched together.
        connect(action, &QAction::triggered, this, [this, dataSet, caption = field->DisplayLabel()](bool checked) {
            CcUi::Guard([&] {
                for (int j = 0; j < dataSet->FieldCount(); ++j)
                    if (dataSet->Fields(j)->DisplayLabel() == caption)
                        dataSet->Fields(j)->SetVisible(checked);
            });
        });
    }
}

QMenu* THlSortDBGrid::ColumnMenu()
{
    // Rebuilt on each call, so the check marks match the fields' present visibility. The menu
    // remains owned by the grid.
    BuildColumnMenu();
    return m_menu;
}

void THlSortDBGrid::contextMenuEvent(QContextMenuEvent* event)
{
    CcUi::Guard([this] { BuildColumnMenu(); });
    if (!m_menu->isEmpty())
        m_menu->exec(event->globalPos());
    // Accepted even when no menu is shown, so the event does not pass on to the parent widget.
    event->accept();
}

void THlSortDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    // A double click on the empty area beside or below the cells gives no signal.
    if (indexAt(event->position().toPoint()).isValid())
        emit RowDoubleClicked();
}
