#pragma once
// TDBGridEh: the data grid every list of the client is built on: a QTableView over a
// TDataSetModel (values read lazily from the dataset).
//
// Cursor: the grid's current row is the dataset's current row, both ways. Moving in the grid moves
// the dataset (SetRecNo), which posts an edited row first; when that post fails its message is
// shown and the grid stays where it was. Moving the dataset moves the grid. Editors write their
// value into the field when the dataset is about to post; Esc without an open editor cancels the
// row's edit.
//
// Look: column titles (multi-line with "A|B" when UseMultiTitle), sort markers, the record
// indicator at the left (optionally with row numbers), row and column lines, frozen columns at the
// left, one footer row (sum, average, count, field value or static text per column), colours and
// fonts of the grid, its titles and each column, and OnGetCellParams to colour single cells or rows.
#include "platform/grid/DataSetModel.h"

#include <QHash>
#include <QPointer>
#include <QTableView>
#include <functional>

class QItemSelectionModel;
class TGridDelegate;
class TGridFooter;

// What OnGetCellParams may change for one cell before it is drawn.
struct TCellParamsEh {
    QColor Background;
    QColor TextColor;
    QFont Font;
    QString Text;
    bool CurrentRow = false;
};

class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget* parent = nullptr);
    ~TDBGridEh() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return m_model->DataSource(); }
    TClientDataSet* DataSet() const { return m_model->DataSet(); }
    bool DataSetActive() const { return m_model->DataSetActive(); }
    TDataSetModel* Model() const { return m_model; }

    // ---- Columns (see TDataSetModel)
    int ColumnCount() const { return m_model->ColumnCount(); }
    TColumnEh* Column(int index) const { return m_model->Column(index); }
    TColumnEh* AddColumn(const QString& fieldName, const QString& caption = QString(), int width = -1);
    struct TColumnSpec {
        QString FieldName, Caption;
        int Width = -1;
    };
    // The columns laid out once, as a page's whole list is added.
    void AddColumns(const QList<TColumnSpec>& columns);
    void ColumnsChanged() { m_model->ColumnsChanged(); }
    int SelectedIndex() const; // the current column, -1 when none
    void SetSelectedIndex(int column);
    // Shown columns in their on-screen order.
    QList<int> ShownColumns() const;
    // Each shown column as wide as its title and the widest of the first rows' cells (at most
    // maxWidth), so that nothing the user must read or click is cut.
    void FitColumnsToContents(int maxWidth = 360);

    // ---- Options
    bool ReadOnly() const { return m_model->ReadOnly(); }
    void SetReadOnly(bool readOnly);
    bool RowLines() const { return m_rowLines; }
    void SetRowLines(bool on);
    bool ColLines() const { return m_colLines; }
    void SetColLines(bool on);
    bool Indicator() const { return m_indicator; }
    void SetIndicator(bool on);
    bool ShowRecNo() const { return m_showRecNo; }
    void SetShowRecNo(bool on);
    bool Fixed3D() const { return m_fixed3D; }
    void SetFixed3D(bool on);
    bool Flat() const { return m_flat; }
    void SetFlat(bool on);
    bool UseMultiTitle() const { return m_multiTitle; }
    void SetUseMultiTitle(bool on);
    bool AutoSortMarking() const { return m_autoSortMarking; }
    void SetAutoSortMarking(bool on) { m_autoSortMarking = on; }
    bool AutoFitColWidths() const { return m_autoFit; }
    void SetAutoFitColWidths(bool on);
    bool RowSizingAllowed() const { return m_rowSizing; }
    void SetRowSizingAllowed(bool on);
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int height);
    int FrozenCols() const { return m_frozenCols; }
    void SetFrozenCols(int count);
    int FooterRowCount() const { return m_footerRows; }
    void SetFooterRowCount(int count); // 0 or 1
    QString FooterText(int column);    // the footer cell of a column as shown

    // "全选" / "全不选": sets the check column ("SELECT") of every row to 1 or 0; the current row
    // stays current. Nothing when the dataset is closed or has no SELECT field.
    void SetAllChecked(bool checked);

    // ---- Cell buttons
    // An ellipsis button drawn at the right of every cell of the field's column, always shown: a
    // click on it, or Ctrl+Enter in such a cell, runs click with that cell current. An empty
    // function takes the button away.
    void SetCellButton(const QString& fieldName, std::function<void()> click);
    bool HasCellButton(int column) const;
    // Where the button is drawn in a cell of the given rectangle.
    static QRect CellButtonRect(const QRect& cell);
    // Runs the current cell's button; false when the cell has none.
    bool ClickCellButton();

    // ---- Colours and fonts
    QColor Color() const { return m_color; } // cell background
    void SetColor(const QColor& color);
    QColor FixedColor() const { return m_fixedColor; } // titles, indicator, footer
    void SetFixedColor(const QColor& color);
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& color);
    QFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont& font);
    QColor TitleFontColor() const { return m_titleFontColor; }
    void SetTitleFontColor(const QColor& color);
    void SetGridFont(const QFont& font); // the cells' font (QWidget::font)

    // The value of a field in a row of the view, for OnGetCellParams.
    QVariant CellValue(int row, const QString& fieldName) const;

    // ---- Events
    std::function<void(TDBGridEh& grid, int row, int column, TCellParamsEh& params)> OnGetCellParams;
    std::function<void(TDBGridEh& grid, int column)> OnTitleBtnClick;

    // Shows the context menu at a global position (also used by the frozen columns).
    virtual void ShowContextMenu(const QPoint& globalPos);

protected:
    // A click on a title button, after the sort marker moved; the base fires OnTitleBtnClick.
    virtual void TitleBtnClick(int column);
    // Builds the menu shown on a right click; nullptr shows none.
    virtual QMenu* ContextMenu() { return nullptr; }

    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TGridDelegate;
    friend class TGridSelectionModel;
    friend class TGridFooter;

    bool MoveDataSetTo(int row); // false when the dataset refused to leave its row
    void SyncFromDataSet();
    void ApplyColumns();
    void UpdateSortIndicator();
    void TitleClicked(int column);
    void CommitOpenEditor();
    int DefaultWidth(int column) const;
    // The widest line of the column's title in the title font.
    int TitleWidth(int column) const;
    void UpdateFrozen();
    void UpdateFrozenGeometry();
    void UpdateFooterGeometry();
    void ApplyPalette();

    TDataSetModel* m_model;
    TGridDelegate* m_delegate;
    QHash<QString, std::function<void()>> m_cellButtons; // by upper-case field name
    QPointer<QWidget> m_editor;
    QTableView* m_frozen = nullptr;
    TGridFooter* m_footer = nullptr;
    bool m_syncing = false;
    bool m_addingColumns = false; // AddColumns lays the columns out itself, once
    bool m_inGeometry = false;
    bool m_rowLines = true;
    bool m_colLines = true;
    bool m_indicator = true;
    bool m_showRecNo = false;
    bool m_fixed3D = true;
    bool m_flat = true;
    bool m_multiTitle = false;
    bool m_autoSortMarking = false;
    bool m_autoFit = false;
    bool m_rowSizing = false;
    int m_rowHeight = 18;
    int m_frozenCols = 0;
    int m_footerRows = 0;
    QColor m_color;
    QColor m_fixedColor;
    QColor m_fontColor;
    QFont m_titleFont;
    QColor m_titleFontColor;
};
