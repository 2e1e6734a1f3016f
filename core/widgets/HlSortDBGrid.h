#pragma once
// THlSortDBGrid: a read-only data grid over a data source that sorts its client dataset when a
// column title is clicked (ascending, then each further click on the same title reverses the
// order, another title starts ascending again) through the index definitions "inc"+K and
// "dec"+K, and whose popup menu shows or hides columns. The grid follows the dataset's cursor
// and moves it when the user picks a row. Its model is the grid library's dataset model: every
// field is a column, and the columns of hidden fields are hidden.
#include <QTableView>

class TClientDataSet;
class TDataSetModel;
class TDataSource;
class TField;
class QMenu;

class THlSortDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit THlSortDBGrid(QWidget* parent = nullptr);
    ~THlSortDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSetModel* DataModel() const { return m_model; }
    // The open dataset shown; nullptr when there is none.
    TClientDataSet* ActiveDataSet() const;
    // The field shown in a column; nullptr outside the columns.
    TField* FieldOfColumn(int column) const;
    bool CanSortByTitle() const { return m_canSortByTitle; }
    void SetCanSortByTitle(bool value) { m_canSortByTitle = value; }

    // The sorted column (-1 before the first sort), its field and direction.
    int SortColumn() const { return m_sortColumn; }
    QString SortFieldName() const { return m_sortFieldName; }
    bool SortAscending() const { return m_sortAscending; }

    // The title click of a column (what a mouse click on the title does).
    void TitleClick(int column);
    // Rebuilds the column menu from the dataset's fields (done each time the menu opens).
    QMenu* ColumnMenu();

    // The sum over the columns of (column width + 1).
    int ColumnsWidth() const;

signals:
    void RowDoubleClicked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void BuildColumnMenu();
    void FollowCursor(int row);
    void PickRow(const QModelIndex& current);
    void FitColumns();
    void ApplyColumnVisibility();

    TDataSetModel* m_model;
    QMenu* m_menu;
    TClientDataSet* m_menuDataSet = nullptr;
    bool m_canSortByTitle = true;
    int m_sortColumn = -1;
    QString m_sortFieldName;
    bool m_sortAscending = true;
    bool m_following = false;
};
