#pragma once
// TDataSetModel: the item model of a grid over a client dataset, and TColumnEh, one grid column.
//
// The model copies no values: data() asks the dataset for a row's value by view position
// (TClientDataSet::TextAt/ValueAt), so a grid over any number of rows opens at once. It observes
// the dataset through a TDataLink and turns the dataset's notifications into model signals; the
// grid keeps the cursor in step with them.
//
// Columns: while none were added the model shows one column per field, renewed whenever the
// dataset opens or its fields change ("automatic" columns). AddColumn makes the list the form's own.
// A column is shown when it is visible and its field (if any) is visible.
//
// The column over an integer field named "SELECT" is the check column: a check box, no text,
// titled "操作" unless its field carries a label of its own; ticking writes 1 or 0.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum TSortMarkerEh { smNoneEh, smDownEh, smUpEh };
enum TFooterValueTypeEh { fvtNon, fvtSum, fvtAvg, fvtCount, fvtFieldValue, fvtStaticText };

struct TColumnTitleEh {
    QString Caption;                 // "A|B" is shown on two lines when the grid uses multi-line titles
    TSortMarkerEh SortMarker = smNoneEh;
    bool TitleButton = false;
    QColor Color;                    // invalid: the grid's fixed colour
    std::optional<QFont> Font;       // none: the grid's title font
    QColor FontColor;                // invalid: the grid's title font colour
};

struct TColumnFooterEh {
    TFooterValueTypeEh ValueType = fvtNon;
    QString FieldName; // empty: the column's field
    QString Value;     // fvtStaticText
};

class TColumnEh {
public:
    QString FieldName;
    TColumnTitleEh Title;
    TColumnFooterEh Footer;
    int Width = -1; // pixels; -1: from the field's display width
    bool Visible = true;
    bool ReadOnly = false;
    QColor Color;              // cell background; invalid: the grid's colour
    std::optional<QFont> Font; // none: the grid's font
    QColor FontColor;          // invalid: the grid's font colour
    Qt::Alignment Alignment;   // empty: numbers right, check column centred, the rest left
    // Two texts (ticked, unticked; "是", "否"): a text field shown and changed as a check box.
    // Unlike the client-only SELECT tick, a tick here edits the row, which posts when left.
    QStringList CheckKeys;

    TField* Field() const { return m_field; }
    int FieldIndex() const { return m_fieldIndex; }

private:
    friend class TDataSetModel;
    TField* m_field = nullptr;
    int m_fieldIndex = -1;
};

class TDataSetModel : public QAbstractTableModel, private TDataLink {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return TDataLink::DataSource(); }
    TClientDataSet* DataSet() const { return TDataLink::DataSet(); }
    bool DataSetActive() const { return TDataLink::Active(); }

    // ---- Columns
    int ColumnCount() const { return int(m_columns.size()); }
    TColumnEh* Column(int index) const;
    TColumnEh* AddColumn(const QString& fieldName, const QString& caption = QString());
    // Several columns in one insertion: the views lay out their headers once, not once a column.
    void AddColumns(const QList<QPair<QString, QString>>& fieldsAndCaptions);
    void ClearColumns(); // back to automatic columns
    bool CustomColumns() const { return m_custom; }
    // Automatic columns made from now on get a title button.
    void SetAutoTitleButtons(bool on) { m_autoTitleButtons = on; }
    // Makes the present columns the form's own (they are no longer renewed from the fields).
    void KeepColumns();
    // Call after changing columns directly: fields are bound again and the views refreshed.
    void ColumnsChanged();
    int ColumnOfField(const QString& fieldName) const; // -1 when no column shows it
    bool ColumnShown(int index) const;
    // The texts a lookup column offers (its list's result values); empty for any other column.
    QStringList LookupChoices(int column) const;
    bool IsCheckColumn(int index) const;
    QString ColumnCaption(int index) const; // the title as given (the field's label by default)

    // ---- Behaviour
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    void SetMultiTitle(bool on);
    void SetShowRecNo(bool on);
    bool CellEditable(int row, int column) const;
    // Why a cell of a writable column takes no input in its row (one the user may not change);
    // empty: it does. Such a cell is drawn greyed with the reason as its tooltip.
    std::function<QString(int row, int column)> CellLock;
    QString CellLockReason(int row, int column) const { return CellLock ? CellLock(row, column) : QString(); }

    // Puts the dataset's cursor on row (posting a pending edit first); AppError when that fails.
    void MoveCursorTo(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void ColumnsReset();        // the column list, their fields or the fields' visibility changed
    void CursorMoved();         // the dataset's current row moved
    void DataSetStateChanged(); // browse, edit, insert ...
    void RowsRefreshed();       // rows changed as a whole (after the model followed)
    void UpdateDataRequested(); // the dataset is about to post: editors write their values now

private:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled() override;
    void RecordChanged(TField* field) override;
    void StateChanged() override;
    void UpdateData() override;

    // The writable key field a lookup column sets; nullptr when the lookup cannot be chosen.
    TField* LookupKeyField(const TField* lookup) const;
    void Rebind(); // renew automatic columns, bind fields, reset the model
    void BindFields();
    void RefreshRows();

    std::vector<std::unique_ptr<TColumnEh>> m_columns;
    bool m_custom = false;
    bool m_autoTitleButtons = false;
    int m_rows = 0;
    int m_lastCurrent = -1;
    bool m_readOnly = false;
    bool m_multiTitle = false;
    bool m_showRecNo = false;
};
