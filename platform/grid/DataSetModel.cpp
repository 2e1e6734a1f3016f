/*
 * Presents a dataset as a Qt table, so that a view can show and edit it. Columns are bound to
 * fields by name, either one per field automatically or as set by the caller, and dataset
 * notifications become model signals. Cells are read by row position without moving the dataset's
 * cursor, while setData moves the cursor first and then edits through the field. The cached row
 * count and last current row must change in step with the signals, since the view relies on both.
 * Optional cell checks are kept in a table beside the models.
 */
#include "platform/grid/DataSetModel.h"

#include "platform/grid/CellCheck.h"
#include "platform/grid/GridUi.h"
#include "platform/dataset/AppError.h"

#include <QHash>

namespace {
bool IsNumberField(const TField* f)
{
    return f && IsNumericType(f->DataType());
}

bool IsBytesField(const TField* f)
{
    if (!f) return false;
    switch (f->DataType()) {
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: return true;
    default: return false;
    }
}

// A whole-number field named SELECT in any case is shown as a tick box, where 1 means ticked. A
// text field of that name stays an ordinary column.
bool IsSelectField(const TField* f)
{
    return f && f->FieldName().compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0 &&
           (f->DataType() == ftInteger || f->DataType() == ftSmallint || f->DataType() == ftWord ||
            f->DataType() == ftLargeint);
}
} // namespace

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}
TDataSetModel::~TDataSetModel() = default;

void TDataSetModel::SetDataSource(TDataSource* source)
{
    TDataLink::SetDataSource(source); // tells ActiveChanged
}

// ---- columns

TColumnEh* TDataSetModel::Column(int index) const
{
    return index >= 0 && index < int(m_columns.size()) ? m_columns[size_t(index)].get() : nullptr;
}

// The model owns the column. The pointer stays valid while more columns are added, since the list
// holds pointers to the objects, but not once the columns are cleared.
TColumnEh* TDataSetModel::AddColumn(const QString& fieldName, const QString& caption)
{
    AddColumns({{fieldName, caption}});
    return m_columns.back().get();
}

void TDataSetModel::AddColumns(const QList<QPair<QString, QString>>& fieldsAndCaptions)
{
    if (fieldsAndCaptions.isEmpty())
        return;
    // The first column given by hand replaces the automatic ones. They are cleared in a reset of
    // their own, so that the insertion after it starts from a column count the view knows.
    if (!m_custom) {
        beginResetModel();
        m_columns.clear();
        m_custom = true;
        endResetModel();
    }
    const int at = int(m_columns.size());
    // The last index is inclusive: three columns added to two existing ones announce 2 to 4. The
    // fields are bound before endInsertColumns, because views may ask for cell data as soon as it
    // is called.
    beginInsertColumns(QModelIndex(), at, at + int(fieldsAndCaptions.size()) - 1);
    for (const auto& [fieldName, caption] : fieldsAndCaptions) {
        auto column = std::make_unique<TColumnEh>();
        column->FieldName = fieldName;
        column->Title.Caption = caption;
        m_columns.push_back(std::move(column));
    }
    BindFields();
    endInsertColumns();
    emit ColumnsReset();
}

// The flag must fall before Rebind, which builds columns from the fields just in automatic mode.
// Columns whose field still exists are taken over with their settings, even those that were added
// by hand.
void TDataSetModel::ClearColumns()
{
    m_custom = false;
    Rebind();
}

void TDataSetModel::KeepColumns() { m_custom = true; }

void TDataSetModel::ColumnsChanged()
{
    BindFields();
    if (!m_columns.empty()) {
        emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
        if (m_rows > 0) emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount() - 1));
    }
    emit ColumnsReset();
}

int TDataSetModel::ColumnOfField(const QString& fieldName) const
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (m_columns[size_t(i)]->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TDataSetModel::ColumnShown(int index) const
{
    const TColumnEh* c = Column(index);
    return c && c->Visible && (!c->Field() || c->Field()->Visible());
}

// Besides a SELECT field, a bound column with exactly two check keys is a tick box: the first key
// is the ticked value and the second the unticked one.
bool TDataSetModel::IsCheckColumn(int index) const
{
    const TColumnEh* c = Column(index);
    return c && (IsSelectField(c->Field()) || (c->Field() && c->CheckKeys.size() == 2));
}

QString TDataSetModel::ColumnCaption(int index) const
{
    const TColumnEh* c = Column(index);
    if (!c) return QString();
    if (!c->Title.Caption.isEmpty()) return c->Title.Caption;
    if (const TField* f = c->Field()) {
        if (IsSelectField(f) && f->DisplayLabel() == f->FieldName()) return QStringLiteral("操作");
        return f->DisplayLabel();
    }
    return c->FieldName;
}

void TDataSetModel::SetMultiTitle(bool on)
{
    if (m_multiTitle == on) return;
    m_multiTitle = on;
    if (!m_columns.empty()) emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

void TDataSetModel::SetShowRecNo(bool on)
{
    if (m_showRecNo == on) return;
    m_showRecNo = on;
    if (m_rows > 0) emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

bool TDataSetModel::CellEditable(int row, int column) const
{
    const TColumnEh* c = Column(column);
    const TField* f = c ? c->Field() : nullptr;
    // For a lookup the field's own read-only flag is not asked, since the edit is written to the
    // key field; LookupKeyField tests that one. The column's flag, the model's flag and the lock
    // reason apply to both kinds of field.
    if (!m_readOnly && DataSetActive() && row >= 0 && row < m_rows && f && !c->ReadOnly && f->FieldKind() == fkLookup)
        return LookupKeyField(f) != nullptr && CellLockReason(row, column).isEmpty();
    return !m_readOnly && DataSetActive() && row >= 0 && row < m_rows && f && !c->ReadOnly && !f->ReadOnly() &&
           (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) && !IsBytesField(f) && CellLockReason(row, column).isEmpty();
}

TField* TDataSetModel::LookupKeyField(const TField* lookup) const
{
    // A lookup over one writable key field is chosen by its text: the key field takes the code.
    TClientDataSet* ds = DataSet();
    if (!ds || !lookup->LookupDataSet() || !lookup->LookupDataSet()->Active() || lookup->KeyFields().contains(QLatin1Char(';')))
        return nullptr;
    TField* key = ds->FindField(lookup->KeyFields());
    return key && !key->ReadOnly() && (key->FieldKind() == fkData || key->FieldKind() == fkInternalCalc) ? key : nullptr;
}

// The texts are read by position, so the cursor of the lookup list stays put. They come in the
// list's present order and duplicates are kept. An empty result also means that the lookup can't
// be edited by text.
QStringList TDataSetModel::LookupChoices(int column) const
{
    const TColumnEh* c = Column(column);
    const TField* f = c ? c->Field() : nullptr;
    QStringList choices;
    if (!f || f->FieldKind() != fkLookup || !LookupKeyField(f))
        return choices;
    TClientDataSet* list = f->LookupDataSet();
    const int index = list->FieldByName(f->LookupResultField())->Index();
    for (int row = 0; row < list->RowCount(); ++row)
        choices << list->TextAt(row, index);
    return choices;
}

// Model rows count from 0 and record numbers from 1, so row 4 becomes record 5. A row outside the
// dataset is ignored, and the current row is not sought again.
void TDataSetModel::MoveCursorTo(int row)
{
    TClientDataSet* ds = DataSet();
    if (!ds || !DataSetActive() || row < 0 || row >= ds->RowCount()) return;
    if (ds->CurrentRow() != row) ds->SetRecNo(row + 1);
}

// ---- binding

void TDataSetModel::BindFields()
{
    TClientDataSet* ds = DataSet();
    for (auto& c : m_columns) {
        c->m_field = ds && !c->FieldName.isEmpty() ? ds->FindField(c->FieldName) : nullptr;
        c->m_fieldIndex = c->m_field ? c->m_field->Index() : -1;
    }
}

void TDataSetModel::Rebind()
{
    beginResetModel();
    TClientDataSet* ds = DataSet();
    if (!m_custom) {
        // Automatic columns keep what the grid set on them (widths, markers) while the field stays.
        std::vector<std::unique_ptr<TColumnEh>> old = std::move(m_columns);
        m_columns.clear();
        if (ds)
            for (int i = 0; i < ds->FieldCount(); ++i) {
                const QString name = ds->Fields(i)->FieldName();
                auto column = std::make_unique<TColumnEh>();
                column->Title.TitleButton = m_autoTitleButtons;
                // A column taken over leaves a null pointer behind, hence the test of o, and it
                // can't be used twice. When fields A, B, C become A, C, D, the columns of A and C
                // keep their settings, D gets a new one and B is destroyed with the old list.
                for (auto& o : old)
                    if (o && o->FieldName.compare(name, Qt::CaseInsensitive) == 0) {
                        column = std::move(o);
                        break;
                    }
                column->FieldName = name;
                m_columns.push_back(std::move(column));
            }
    }
    BindFields();
    m_rows = DataSetActive() ? ds->RowCount() : 0;
    m_lastCurrent = DataSetActive() ? ds->CurrentRow() : -1;
    endResetModel();
    emit ColumnsReset();
    emit CursorMoved();
}

void TDataSetModel::RefreshRows()
{
    TClientDataSet* ds = DataSet();
    const int n = DataSetActive() ? ds->RowCount() : 0;
    // A different row count calls for a full reset, and the cached count changes inside it. With
    // an equal count all cells are reported as changed instead, which lets the view keep its
    // selection and scroll position.
    if (n != m_rows) {
        beginResetModel();
        m_rows = n;
        endResetModel();
    } else if (n > 0 && ColumnCount() > 0) {
        emit dataChanged(index(0, 0), index(n - 1, ColumnCount() - 1));
        // A row's header is its number and, on the current row, the cursor's mark: with the
        // count unchanged only the rows the cursor left and reached are told (each header told
        // is measured again).
        const int before = m_lastCurrent, now = DataSetActive() ? ds->CurrentRow() : -1;
        if (before >= 0 && before < n)
            emit headerDataChanged(Qt::Vertical, before, before);
        if (now >= 0 && now < n && now != before)
            emit headerDataChanged(Qt::Vertical, now, now);
    }
    m_lastCurrent = DataSetActive() ? ds->CurrentRow() : -1;
    emit RowsRefreshed();
    emit CursorMoved();
}

// ---- dataset notifications

void TDataSetModel::ActiveChanged() { Rebind(); }

void TDataSetModel::LayoutChanged()
{
    TClientDataSet* ds = DataSet();
    // Automatic columns follow the fields: one added, gone or moved renews them.
    bool follow = !m_custom && ds && ds->FieldCount() != ColumnCount();
    for (int i = 0; !m_custom && ds && !follow && i < ColumnCount(); ++i)
        follow = m_columns[size_t(i)]->FieldName.compare(ds->Fields(i)->FieldName(), Qt::CaseInsensitive) != 0;
    if (follow) {
        Rebind();
        return;
    }
    ColumnsChanged();
}

void TDataSetModel::DataSetChanged() { RefreshRows(); }

void TDataSetModel::DataSetScrolled()
{
    TClientDataSet* ds = DataSet();
    const int now = DataSetActive() ? ds->CurrentRow() : -1;
    const int before = m_lastCurrent;
    // The old row is saved before it is overwritten, because its header has to lose the cursor
    // mark. Going from row 3 to row 7 redraws these two headers and no cells.
    m_lastCurrent = now;
    if (before >= 0 && before < m_rows) emit headerDataChanged(Qt::Vertical, before, before);
    if (now >= 0 && now < m_rows && now != before) emit headerDataChanged(Qt::Vertical, now, now);
    emit CursorMoved();
}

// The whole row is reported and not just the changed field, since other cells can depend on it: a
// lookup cell shows a text that follows from its key field.
void TDataSetModel::RecordChanged(TField*)
{
    TClientDataSet* ds = DataSet();
    const int row = DataSetActive() ? ds->CurrentRow() : -1;
    if (row >= 0 && row < m_rows && ColumnCount() > 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount() - 1));
}

// The row header shows the dataset's state as a sign, so it must be redrawn when editing starts or
// ends, even though no cell has changed.
void TDataSetModel::StateChanged()
{
    TClientDataSet* ds = DataSet();
    const int row = DataSetActive() ? ds->CurrentRow() : -1;
    if (row >= 0 && row < m_rows) emit headerDataChanged(Qt::Vertical, row, row);
    emit DataSetStateChanged();
}

void TDataSetModel::UpdateData() { emit UpdateDataRequested(); }

// ---- QAbstractItemModel

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int TDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows) return QVariant();
    const TColumnEh* c = Column(index.column());
    const TField* f = c ? c->Field() : nullptr;
    if (!f) return QVariant();
    TClientDataSet* ds = DataSet();
    switch (role) {
    case Qt::DisplayRole:
        // A tick column gives no text here, so the view paints the box alone; the edit role below
        // still returns the stored text. In the same way other columns return nothing for the
        // check role, as any valid value would make Qt draw a box.
        if (IsBytesField(f) || IsCheckColumn(index.column())) return QVariant();
        return ds->TextAt(index.row(), c->FieldIndex());
    case Qt::EditRole:
        if (IsBytesField(f)) return QVariant();
        return ds->TextAt(index.row(), c->FieldIndex());
    case Qt::CheckStateRole:
        if (!IsCheckColumn(index.column())) return QVariant();
        // Any text other than the first key shows as unticked, so an empty value looks the same as
        // the second key.
        if (!IsSelectField(f)) return ds->TextAt(index.row(), c->FieldIndex()) == c->CheckKeys[0] ? Qt::Checked : Qt::Unchecked;
        return ds->ValueAt(index.row(), c->FieldIndex()).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: {
        const QString reason = CellLockReason(index.row(), index.column());
        return reason.isEmpty() ? QVariant() : QVariant(reason);
    }
    case Qt::TextAlignmentRole:
        if (c->Alignment) return int(c->Alignment);
        if (IsCheckColumn(index.column())) return int(Qt::AlignCenter);
        return int((IsNumberField(f) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const TColumnEh* c = Column(section);
        if (!c) return QVariant();
        switch (role) {
        case Qt::DisplayRole: {
            const QString caption = ColumnCaption(section);
            // With multi-line titles each bar in the caption becomes a line break, so Stock|In
            // takes two lines. Otherwise the bar is shown as it is.
            return m_multiTitle ? QString(caption).replace(QLatin1Char('|'), QLatin1Char('\n')) : caption;
        }
        case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
        case Qt::FontRole: return c->Title.Font ? QVariant(*c->Title.Font) : QVariant();
        case Qt::BackgroundRole: return c->Title.Color.isValid() ? QVariant(c->Title.Color) : QVariant();
        case Qt::ForegroundRole: return c->Title.FontColor.isValid() ? QVariant(c->Title.FontColor) : QVariant();
        case Qt::ToolTipRole: return c->FieldName;
        default: return QVariant();
        }
    }
    if (section < 0 || section >= m_rows) return QVariant();
    if (role == Qt::DisplayRole) {
        QString marker;
        TClientDataSet* ds = DataSet();
        if (ds && section == ds->CurrentRow())
            marker = ds->State() == dsInsert ? QStringLiteral("*") : ds->State() == dsEdit ? QStringLiteral("I")
                                                                                           : QStringLiteral("▶");
        if (!m_showRecNo) return marker;
        // Sign and number share one text: the fifth row reads 5, or I 5 while it is the current
        // row and being edited.
        return marker.isEmpty() ? QString::number(section + 1) : marker + QLatin1Char(' ') + QString::number(section + 1);
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // A tick column gets the checkable flag in place of the editable one, so a click toggles it
    // and no text editor opens over the box.
    if (CellEditable(index.row(), index.column()))
        flags |= IsCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

// Returns true when the value was taken or was unchanged. Exceptions from the dataset or a cell
// check end in the handler below and give false, so none of them passes through the view that
// called.
bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !CellEditable(index.row(), index.column())) return false;
    const bool check = IsCheckColumn(index.column());
    if ((check && role != Qt::CheckStateRole) || (!check && role != Qt::EditRole)) return false;
    TField* f = Column(index.column())->Field();
    TClientDataSet* ds = DataSet();
    try {
        // An editor closing after the cursor moved on commits its row's unchanged text: no move.
        if (!check && ds->State() == dsBrowse && value.toString() == ds->TextAt(index.row(), f->Index())) return true;
        MoveCursorTo(index.row());
        if (check && !IsSelectField(f)) {
            const QStringList& keys = Column(index.column())->CheckKeys;
            ds->Edit();
            // The dataset stays in edit state here, so the change is posted together with the rest
            // of the row. This differs from the SELECT tick below.
            f->SetAsString(keys[value.toInt() == Qt::Checked ? 0 : 1]);
            return true;
        }
        if (check) {
            // Ticking a row in browse state posts it at once: the tick is a client-only mark.
            const bool browsing = ds->State() == dsBrowse;
            ds->Edit();
            f->SetAsInteger(value.toInt() == Qt::Checked ? 1 : 0);
            if (browsing) ds->Post();
            return true;
        }
        const QString text = value.toString();
        // Asked again after the move, because the test further up applied just to a dataset that
        // was browsing before it.
        if (ds->State() == dsBrowse && text == f->AsString()) return true; // unchanged: stay browsing
        if (f->FieldKind() == fkLookup) {
            // The chosen text is turned back into its code through the lookup list. An empty text
            // gives a valid empty code and so clears the key field, while an unknown text is
            // refused before Edit, leaving the dataset's state unchanged.
            const QVariant code = text.isEmpty() ? QVariant(QString())
                                                 : f->LookupDataSet()->Lookup(f->LookupResultField(), text, f->LookupKeyFields());
            if (!code.isValid()) return false; // a text the list does not hold
            ds->Edit();
            LookupKeyField(f)->SetAsString(code.toString());
            return true;
        }
        // The check comes before Edit, so a refused text doesn't put the row into edit state. Tick
        // columns and lookups have returned by now and are not checked. The exception is caught in
        // this same method, which reports it.
        if (const QString refusal = CellCheckRefusal(this, index.row(), index.column(), text); !refusal.isEmpty())
            throw AppError(refusal);
        ds->Edit();
        f->SetAsString(text);
        return true;
    } catch (...) {
        TGridUi::Current().HandleError(nullptr, std::current_exception());
    }
    return false;
}

// ---- Cell checks, kept beside the models that have one

namespace {

QHash<const TDataSetModel*, TCellCheck>& CellChecks()
{
    static QHash<const TDataSetModel*, TCellCheck> checks;
    return checks;
}

} // namespace

void SetCellCheck(TDataSetModel* model, TCellCheck check)
{
    if (!model)
        return;
    if (!check) {
        CellChecks().remove(model);
        return;
    }
    // The entry is removed when the model dies. Otherwise a later model at the same address would
    // inherit a check that isn't its own. The pointer serves as a key there and is not followed.
    if (!CellChecks().contains(model))
        QObject::connect(model, &QObject::destroyed, [model] { CellChecks().remove(model); });
    CellChecks().insert(model, std::move(check));
}

// An empty result means that the text is accepted, which is also the answer for a model without a
// check.
QString CellCheckRefusal(const TDataSetModel* model, int row, int column, const QString& text)
{
    const auto it = CellChecks().constFind(model);
    return it == CellChecks().constEnd() || !*it ? QString() : (*it)(row, column, text);
}
