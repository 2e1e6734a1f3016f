#pragma once
// TDataSetModel: a Qt table model over the visible fields of a data source's dataset. Values are
// read from the dataset when the view asks for them (no copy of the rows is kept); any change of
// rows, filter, order or fields resets the model, a changed value of the current row refreshes
// that row, and a moved cursor is announced through CurrentRowChanged.
#include <QAbstractTableModel>
#include <QList>

#include <memory>

class TClientDataSet;
class TDataSource;
class TField;

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The open dataset shown; nullptr when there is none.
    TClientDataSet* DataSet() const;
    // The field shown in a column; nullptr outside the columns.
    TField* FieldOfColumn(int column) const;
    int ColumnOfField(const TField* field) const;
    // The dataset's current row (0-based); -1 without rows.
    int CurrentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void CurrentRowChanged(int row);

private:
    class Link;
    friend class Link;
    void Rebuild();
    void RefreshCurrentRow();

    std::unique_ptr<Link> m_link;
    QList<TField*> m_columns;
    int m_rows = 0;
};
