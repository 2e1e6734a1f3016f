/*
 * Shows the import sheet as an editable table and writes each committed edit straight into the
 * sheet. The model keeps only a pointer to the caller's sheet, which must outlive its use here;
 * data and setData turn Qt's zero-based index into the sheet's one-based row and column. The
 * delegate asks the model for the title list and the range when it opens an editor or paints, so
 * the model must be attached to the view directly.
 */
#include "exchange/ImportSheetView.h"

#include "exchange/ImportItems.h"

#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kTitleRow = 3;

// The title cells edit through a drop-down of the importable titles; the data range's edges are
// drawn in a medium line.
class TSheetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast is unchecked, here and in paint: a proxy model in between would make it
        // invalid.
        const auto* model = static_cast<const TImportSheetModel*>(index.model());
        // Index row 2 is sheet row 3. Other rows, and the title row while the list is empty, get
        // the default editor.
        if (index.row() + 1 != kTitleRow || model->TitleList().isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->addItems(model->TitleList());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // createEditor makes two kinds of editor, so the editor's type decides how it is filled
        // and read back.
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const int i = box->findText(index.data(Qt::EditRole).toString());
            // findText gives -1 for a title outside the list; qMax makes that 0, so the box opens
            // on the first entry.
            box->setCurrentIndex(qMax(i, 0));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cell is painted first so that the outline lies on top of its background.
        QStyledItemDelegate::paint(painter, option, index);
        const TExcelRange r = static_cast<const TImportSheetModel*>(index.model())->Range();
        const int row = index.row() + 1, col = index.column() + 1;
        if (r.FirstRow <= 0 || !r.Contains(row, col)) return;
        painter->save();
        painter->setPen(QPen(Qt::black, 2));
        const QRect rect = option.rect.adjusted(0, 0, -1, -1);
        // Each cell draws just the range edges it touches: for B4:D9, cell B4 draws top and left,
        // C5 draws nothing.
        if (row == r.FirstRow) painter->drawLine(rect.topLeft(), rect.topRight());
        if (row == r.LastRow) painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        if (col == r.FirstCol) painter->drawLine(rect.topLeft(), rect.bottomLeft());
        if (col == r.LastCol) painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->restore();
    }
};

} // namespace

void TImportSheetModel::SetSheet(TExcelSheet* sheet)
{
    m_sheet = sheet;
    Reset();
}

// Makes attached views read sizes and cells again; needed after any change that does not go
// through setData.
void TImportSheetModel::Reset()
{
    beginResetModel();
    endResetModel();
}

int TImportSheetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_sheet) return 0;
    // One spare row follows the longer of sheet and range: 5 sheet rows and a range ending at row
    // 10 give 11.
    return qMax(m_sheet->RowCount(), m_range.LastRow) + 1;
}

int TImportSheetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_sheet) return 0;
    return qMax(m_sheet->ColCount(), m_range.LastCol) + 1;
}

QVariant TImportSheetModel::data(const QModelIndex& index, int role) const
{
    if (!m_sheet || !index.isValid()) return QVariant();
    const int row = index.row() + 1, col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return m_sheet->Cell(row, col);
    case Qt::BackgroundRole:
        // The key titles fill the leftmost columns, so a count of 2 colours A3 and B3.
        if (row == kTitleRow && col <= m_keyColumns) return QBrush(Qt::yellow);
        return QVariant();
    default: return QVariant();
    }
}

bool TImportSheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_sheet || !index.isValid() || role != Qt::EditRole) return false;
    m_sheet->SetCell(index.row() + 1, index.column() + 1, value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TImportSheetModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant TImportSheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QVariant();
    return orientation == Qt::Horizontal ? QVariant(ColumnName(section + 1)) : QVariant(section + 1);
}

QString TImportSheetModel::ColumnName(int col) { return ImportItems::ExcelColumnName(col); }

TImportSheetView::TImportSheetView(QWidget* parent) : QTableView(parent), m_model(new TImportSheetModel(this))
{
    setModel(m_model);
    // setItemDelegate takes no ownership; the parent deletes the delegate.
    setItemDelegate(new TSheetDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setDefaultSectionSize(90);
}

void TImportSheetView::ShowCell(int row, int col)
{
    // A column below 1 falls back to column A, so (5, 0) selects A5. Row 0 gives an invalid index
    // and nothing moves.
    const QModelIndex index = m_model->index(row - 1, qMax(col, 1) - 1);
    if (!index.isValid()) return;
    setCurrentIndex(index);
    scrollTo(index);
}
