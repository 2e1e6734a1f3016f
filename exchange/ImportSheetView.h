#pragma once
// The import template as the user sees and corrects it: a table over the in-memory template sheet
// with Excel's row numbers and column letters, editable cells, the title row's drop-down of the
// importable titles, the search keys' titles in yellow and the data range outlined.
#include "platform/office/ExcelFiles.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

class TImportSheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TImportSheetModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The sheet shown (kept by the caller); nullptr shows nothing.
    void SetSheet(TExcelSheet* sheet);
    TExcelSheet* Sheet() const { return m_sheet; }
    // The data block to outline, the entries of the title drop-down, the key titles' columns.
    void SetRange(const TExcelRange& range) { m_range = range; Reset(); }
    TExcelRange Range() const { return m_range; }
    void SetTitleList(const QStringList& items) { m_titles = items; }
    QStringList TitleList() const { return m_titles; }
    void SetKeyColumns(int count) { m_keyColumns = count; Reset(); }
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString ColumnName(int col); // 1 -> "A", 27 -> "AA"

private:
    TExcelSheet* m_sheet = nullptr;
    TExcelRange m_range;
    QStringList m_titles;
    int m_keyColumns = 0;
};

class TImportSheetView : public QTableView {
    Q_OBJECT
public:
    explicit TImportSheetView(QWidget* parent = nullptr);
    TImportSheetModel* SheetModel() const { return m_model; }
    // Selects and shows the cell at a sheet position.
    void ShowCell(int row, int col);

private:
    TImportSheetModel* m_model = nullptr;
};
