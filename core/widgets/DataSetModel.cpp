/*
 * Presents a dataset to Qt views through a private data link, whose notifications either reset the
 * model, repaint the current row or announce a moved cursor. A reset caches the visible field
 * pointers and the row count, and both stand until the next one. Index checks therefore run
 * against the cached numbers, while cell texts come from the live dataset.
 */
#include "DataSetModel.h"

#include "ClientDataSet.h"
#include "DataSource.h"

class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel* model) : m_model(model) {}

protected:
    void ActiveChanged() override { m_model->Rebuild(); }
    void LayoutChanged() override { m_model->Rebuild(); }
    void DataSetChanged() override { m_model->Rebuild(); }
    // No reset here: a reset would make attached views drop their selection for a mere cursor
    // move.
    void DataSetScrolled() override { emit m_model->CurrentRowChanged(m_model->CurrentRow()); }
    void RecordChanged(TField*) override { m_model->RefreshCurrentRow(); }
    // Append and insert show their new row at once, cancel takes it away.
    void StateChanged() override
    {
        // A state change that leaves the row count alone, such as starting to edit a row, skips
        // the reset. Without an active dataset the rebuild empties the model.
        if (m_model->DataSet() == nullptr || m_model->DataSet()->RowCount() != m_model->m_rows)
            m_model->Rebuild();
    }

private:
    TDataSetModel* m_model;
};

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent), m_link(std::make_unique<Link>(this)) {}

TDataSetModel::~TDataSetModel() = default;

TDataSource* TDataSetModel::DataSource() const { return m_link->DataSource(); }

void TDataSetModel::SetDataSource(TDataSource* source) { m_link->SetDataSource(source); }

// A closed dataset counts as none, so callers need only the null check.
TClientDataSet* TDataSetModel::DataSet() const { return m_link->Active() ? m_link->DataSet() : nullptr; }

TField* TDataSetModel::FieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : nullptr;
}

int TDataSetModel::ColumnOfField(const TField* field) const
{
    // The const is cast away only to compare pointers; a field that is not shown gives -1.
    return int(m_columns.indexOf(const_cast<TField*>(field)));
}

int TDataSetModel::CurrentRow() const
{
    TClientDataSet* dataSet = DataSet();
    return dataSet != nullptr ? dataSet->CurrentRow() : -1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    TClientDataSet* dataSet = DataSet();
    if (!index.isValid() || dataSet == nullptr || index.row() >= m_rows || index.column() >= m_columns.size())
        return QVariant();
    TField* field = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (field->IsBlob() && !IsTextType(field->DataType()))
            return field->DataType() == ftGraphic ? QStringLiteral("(GRAPHIC)") : QStringLiteral("(BLOB)");
        // The live dataset can hold fewer rows than the cached count until the next reset; such a
        // row shows empty.
        if (index.row() >= dataSet->RowCount())
            return QVariant();
        try {
            return dataSet->TextAt(index.row(), field->Index());
        } catch (...) {
            // A failing calculated field shows empty; painting must not throw.
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return IsNumericType(field->DataType()) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                 : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    const TField* field = FieldOfColumn(section);
    return field != nullptr ? QVariant(field->DisplayLabel()) : QVariant();
}

void TDataSetModel::Rebuild()
{
    // The reset must enclose both the columns and the row count, or a view could ask for cells
    // between the two changes.
    beginResetModel();
    m_columns.clear();
    m_rows = 0;
    if (TClientDataSet* dataSet = DataSet()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Fields(i)->Visible())
                m_columns.append(dataSet->Fields(i));
        m_rows = dataSet->RowCount();
    }
    endResetModel();
    // Sent after the reset ends, because a reset clears the current index of attached views and
    // they need the row again.
    emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::RefreshCurrentRow()
{
    const int row = CurrentRow();
    // A row beyond the cached count has no valid index yet, so there is nothing to refresh.
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}
