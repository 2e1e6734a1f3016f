// TClientDataSet: structure, opening, cursor, editing, events and field values.
#include "platform/dataset/DataSetImpl.h"
#include "platform/dataset/LiveDataSets.h"

#include <QSet>
#include <atomic>
#include <algorithm>

TClientDataSet::Impl::Impl(TClientDataSet* owner) : q(owner), indexDefs(owner) {}
TClientDataSet::Impl::~Impl() = default;

// ---- helpers

void TClientDataSet::Impl::CheckActive() const
{
    if (!active) throw AppError(dsmsg::NotOpen());
}

void TClientDataSet::Impl::CheckBrowse()
{
    CheckActive();
    q->CheckBrowseMode();
}

// A record number in overrideRec wins over the state, which lets ComputeCalc point field reads at
// a row other than the current one. Otherwise edits read the EditRec copy and key entry reads
// KeyRec, so neither sees the stored row.
uint32_t TClientDataSet::Impl::ActiveRec() const
{
    if (overrideRec != NoRec) return overrideRec;
    switch (state) {
    case dsEdit: case dsInsert: return EditRec;
    case dsSetKey: return KeyRec;
    default: return CurRec();
    }
}

void TClientDataSet::Impl::Notify(int event, TField* field)
{
    // Every notification drops the cached calculated values, even while the controls are held,
    // because the data they were computed from may have changed.
    calcRec = NoRec;
    ++version;
    if (disableCount > 0) {
        // Opened, closed or given other fields while held: the links bind their fields again
        // once released, or a grid would show the new rows through the old fields.
        if (event == ev::Active || event == ev::Layout) pendingActive = true;
        else if (event == ev::State) pendingState = true;
        else if (event != ev::UpdateData) pendingChange = true;
        return;
    }
    // The loop runs over a copy because a notified source may attach or detach sources. The search
    // in the live list then skips a source that was removed by an earlier one in the same round.
    const std::vector<TDataSource*> targets = sources;
    for (TDataSource* s : targets)
        if (std::find(sources.begin(), sources.end(), s) != sources.end())
            s->Notify(TDataSource::Event(event), field);
}

void TClientDataSet::Impl::SetState(TDataSetState s)
{
    if (state == s) return;
    state = s;
    Notify(ev::State);
}

void TClientDataSet::Impl::Scrolled()
{
    Notify(ev::Scrolled);
    Fire(q->AfterScroll);
}

// Clamps the position into the view and clears both end flags, so First and Last must set theirs
// after this call. An empty view gives cur -1 with bof and eof both true.
void TClientDataSet::Impl::SetCursor(int position)
{
    if (view.empty()) {
        cur = -1;
        bof = eof = true;
        return;
    }
    cur = std::clamp(position, 0, int(view.size()) - 1);
    bof = eof = false;
}

// m_column indexes cols only for data and internal-calc fields. For the other kinds it is a slot
// in calcValues, so without the kind test slot 0 would be mistaken for column 0.
TField* TClientDataSet::Impl::FieldOfColumn(int col) const
{
    for (const auto& f : fields)
        if ((f->m_kind == fkData || f->m_kind == fkInternalCalc) && f->m_column == col) return f.get();
    return nullptr;
}

int TClientDataSet::Impl::ColumnOf(const QString& name) const
{
    for (int c = 0; c < int(cols.size()); ++c)
        if (cols[size_t(c)].name.compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

// Keeps rank as long as the store, since it is indexed by record number. The new record gets rank
// 0 as a placeholder and is not yet in rows; the caller does both where they are needed.
uint32_t TClientDataSet::Impl::NewRecord()
{
    const uint32_t rec = store.AddRecord();
    if (rank.size() < store.Count()) rank.resize(store.Count(), 0);
    return rec;
}

// ---- field values

QVariant TClientDataSet::Impl::FieldValue(const TField* f, uint32_t rec)
{
    if (rec == NoRec) return QVariant();
    if (f->m_kind == fkData || f->m_kind == fkInternalCalc) return CellToVariant(store, rec, f->m_column, f->m_type);
    ComputeCalc(rec);
    return calcValues[size_t(f->m_column)];
}

QString TClientDataSet::Impl::FieldText(const TField* f, uint32_t rec)
{
    if (rec == NoRec) return QString();
    if (f->m_kind == fkData || f->m_kind == fkInternalCalc) return CellToString(store, rec, f->m_column, f->m_type);
    const QVariant v = FieldValue(f, rec);
    if (!v.isValid()) return QString();
    // A computed value has no cell of its own, so it is put into a one-cell store and read back.
    // That way it is formatted by the same conversion as stored data.
    RecordStore tmp;
    tmp.Init({StoreKindOf(f->m_type)});
    tmp.AddRecord();
    SetCellFromVariant(tmp, 0, 0, f->m_type, v, f->m_name);
    return CellToString(tmp, 0, 0, f->m_type);
}

bool TClientDataSet::Impl::FieldIsNull(const TField* f, uint32_t rec)
{
    if (rec == NoRec) return true;
    if (f->m_kind == fkData || f->m_kind == fkInternalCalc) return store.IsNull(rec, f->m_column);
    return !FieldValue(f, rec).isValid();
}

// Fills calcValues for one record: lookup fields first, then OnCalcFields, so the handler can
// already read the lookups. The values of just one record are held at a time, and calcRec names
// it.
void TClientDataSet::Impl::ComputeCalc(uint32_t rec)
{
    // calcBusy stops recursion: a computed field read while this runs returns whatever its slot
    // holds at that moment instead of starting over.
    if (calcValues.empty() || calcBusy || calcRec == rec) return;
    calcBusy = true;
    for (QVariant& v : calcValues) v = QVariant();
    for (const auto& f : fields) {
        if (f->m_kind != fkLookup || !f->m_lookupDataSet || !f->m_lookupDataSet->Active()) continue;
        QVariantList keys;
        // One key is passed as a plain value and several as a list. Key names that match no field
        // are left out.
        for (const QString& name : SplitNames(f->m_keyFields))
            if (TField* k = q->FindField(name)) keys << FieldValue(k, rec);
        try {
            calcValues[size_t(f->m_column)] = f->m_lookupDataSet->Lookup(
                f->m_lookupKeyFields, keys.size() == 1 ? keys.first() : QVariant(keys), f->m_lookupResultField);
        } catch (const AppError&) {
            // A lookup that cannot be evaluated shows as empty, like one that finds nothing.
        }
    }
    const TDataSetState savedState = state;
    const uint32_t savedOverride = overrideRec;
    // Under dsCalcFields, WritableRec lets computed fields be written instead of raising the
    // read-only error, and overrideRec makes ActiveRec return the record being computed. Both are
    // put back on either way out, or the dataset would stay in the calculating state.
    state = dsCalcFields;
    overrideRec = rec;
    try {
        Fire(q->OnCalcFields);
    } catch (...) {
        state = savedState;
        overrideRec = savedOverride;
        calcBusy = false;
        throw;
    }
    state = savedState;
    overrideRec = savedOverride;
    calcRec = rec;
    calcBusy = false;
}

// Chooses the record a field write goes to, or throws if writing is not allowed now. NoRec means
// the field is computed and has no cell in the store. Read-only fields are refused while editing
// but accepted as search keys in dsSetKey.
uint32_t TClientDataSet::Impl::WritableRec(const TField* f)
{
    CheckActive();
    if (f->m_kind == fkCalculated || f->m_kind == fkLookup) {
        if (state == dsCalcFields) return NoRec;
        throw AppError(dsmsg::FieldReadOnly(f->DisplayLabel()));
    }
    switch (state) {
    case dsSetKey:
        return KeyRec;
    case dsEdit: case dsInsert:
        if (f->m_readOnly) throw AppError(dsmsg::FieldReadOnly(f->DisplayLabel()));
        return EditRec;
    default:
        throw AppError(dsmsg::NotEditing());
    }
}

void TClientDataSet::Impl::AfterWrite(TField* f)
{
    // Writes made in dsSetKey or dsCalcFields stop here, so they neither mark the row as modified
    // nor fire OnChange.
    if (!IsEditing()) return;
    modified = true;
    Notify(ev::Record, f);
    // A calculated or looked-up value follows the fields it is made of: a control bound to one
    // shows it afresh, as a grid does.
    if (f->m_kind == fkData || f->m_kind == fkInternalCalc)
        for (const auto& c : fields)
            if (c->m_kind == fkCalculated || c->m_kind == fkLookup) Notify(ev::Record, c.get());
    if (f->OnChange) f->OnChange(*f);
}

// ---- opening

void TClientDataSet::Impl::BindAndOpen(LoadedData&& data)
{
    // Opens the dataset on new rows in two phases. Up to the closing of the old rows it only plans
    // and may throw freely; after that it moves the data in, binds fields to columns, creates
    // fields for unbound columns and ends in AfterRowsReplaced.
    const int nData = int(data.cols.size());
    auto findColumn = [&](const QString& name) {
        for (int c = 0; c < nData; ++c)
            if (data.cols[size_t(c)].name.compare(name, Qt::CaseInsensitive) == 0) return c;
        return -1;
    };
    // Plan the binding first, so that a mismatch leaves the dataset as it was.
    std::vector<int> fieldCol(fields.size(), -1);
    std::vector<bool> keep(fields.size(), true);
    std::vector<bool> bound(size_t(nData), false);
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i].get();
        if (f->m_kind != fkData) continue;
        const int c = findColumn(f->m_name);
        // A persistent field needs just the same storage kind as its column, and a mismatch stops
        // the opening. A field made by an earlier open needs exactly the same type; otherwise it
        // is dropped and a fresh one is made for the column.
        const bool sameKind = c >= 0 && StoreKindOf(f->m_type) == StoreKindOf(data.cols[size_t(c)].type);
        if (f->m_persistent) {
            if (c < 0) throw AppError(dsmsg::FieldNotFound(f->m_name));
            if (!sameKind) throw AppError(QStringLiteral("字段“%1”的类型与数据不符").arg(f->m_name));
        } else if (c < 0 || f->m_type != data.cols[size_t(c)].type || bound[size_t(c)]) {
            keep[i] = false;
            continue;
        }
        fieldCol[i] = c;
        bound[size_t(c)] = true;
    }
    // Computed fields take no column from the data, so one that shares a name with a column would
    // make lookups by name ambiguous.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->m_kind != fkData && findColumn(fields[i]->m_name) >= 0)
            throw AppError(QStringLiteral("字段“%1”重复").arg(fields[i]->m_name));

    // The controls hear of the new rows once, when they are open: told of a closed dataset in
    // between, every bound edit would empty itself only to be filled again.
    if (active) {
        Fire(q->BeforeClose);
        CloseRows();
        active = false;
        state = dsInactive;
        Fire(q->AfterClose);
    }

    // Only the owning pointers move, so pointers to kept fields held elsewhere stay valid across a
    // reopen. Dropped fields are destroyed when the list is replaced.
    std::vector<std::unique_ptr<TField>> kept;
    std::vector<int> keptCol;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!keep[i]) continue;
        kept.push_back(std::move(fields[i]));
        keptCol.push_back(fieldCol[i]);
    }
    fields = std::move(kept);

    cols = std::move(data.cols);
    dataCols = nData;
    store = std::move(data.store);
    rows = std::move(data.rows);
    log = std::move(data.log);
    nextChangeId = data.nextChangeId;
    RebuildLogIndex();
    undo.clear();

    // Columns and slots are numbered separately. With 3 data columns, one internal-calc field and
    // two calculated fields, the internal-calc field gets column 3 and the calculated ones get
    // slots 0 and 1.
    int calcSlots = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i].get();
        switch (f->m_kind) {
        case fkData: {
            ColumnMeta& c = cols[size_t(keptCol[i])];
            f->m_column = keptCol[i];
            if (!f->m_persistent) f->m_size = c.size;
            // Client-only is merged both ways: set on either the field or the column, it ends up
            // set on both.
            c.clientOnly = c.clientOnly || f->m_clientOnly;
            f->m_clientOnly = c.clientOnly;
            break;
        }
        case fkInternalCalc: {
            ColumnMeta c;
            c.name = f->m_name;
            c.type = f->m_type;
            c.size = f->m_size;
            // The column description and the store column must be added together, because m_column
            // indexes both. Appending them leaves the data columns at 0 to nData - 1.
            cols.push_back(c);
            store.AddColumn(StoreKindOf(f->m_type));
            f->m_column = int(cols.size()) - 1;
            break;
        }
        default:
            f->m_column = calcSlots++;
            break;
        }
    }
    for (int c = 0; c < nData; ++c) {
        if (bound[size_t(c)]) continue;
        ColumnMeta& meta = cols[size_t(c)];
        std::unique_ptr<TField> f(new TField(q, meta.name, meta.type, meta.size, fkData));
        f->m_required = meta.required;
        f->m_readOnly = meta.readOnly;
        f->m_clientOnly = f->m_clientOnly || meta.clientOnly;
        meta.clientOnly = f->m_clientOnly;
        f->m_column = c;
        fields.push_back(std::move(f));
    }
    calcValues.assign(size_t(calcSlots), QVariant());
    calcRec = NoRec;

    fieldDefs.Clear();
    // Stops at nData so that internal-calc columns do not enter the definitions, from which
    // CreateDataSet would otherwise build them as data columns.
    for (int c = 0; c < nData; ++c) {
        const ColumnMeta& meta = cols[size_t(c)];
        TFieldDef& def = fieldDefs.Add(meta.name, meta.type, meta.size, meta.required);
        def.ReadOnly = meta.readOnly;
        def.ClientOnly = meta.clientOnly;
    }

    rank.assign(store.Count(), 0);
    // rank is the inverse of rows. With rows holding records 5 and 3, rank[5] is 0, rank[3] is 1,
    // and nextRank becomes 2 for the next appended record.
    for (uint32_t i = 0; i < rows.size(); ++i) rank[rows[i]] = i;
    rankValid = true;
    nextRank = uint32_t(rows.size());
    // Bookmarks carry the epoch, so raising it makes those taken on the previous rows invalid.
    ++epoch;
    active = true;
    state = dsBrowse;
    modified = false;
    overrideRec = NoRec;
    AfterRowsReplaced();
}

// Applies filter, index and range to the new rows, builds the view and announces the opening. Only
// the first problem is kept, and it is thrown last, so a caller that catches the error finds the
// dataset open and AfterOpen already fired.
void TClientDataSet::Impl::AfterRowsReplaced()
{
    // A filter or index that does not fit the new fields is dropped for this open and reported.
    QString problem;
    try {
        CompileFilter();
    } catch (const AppError& e) {
        filterExpr.reset();
        problem = e.message();
    }
    try {
        ResolveIndex();
    } catch (const AppError& e) {
        sortKeys.clear();
        if (problem.isEmpty()) problem = e.message();
    }
    try {
        RefreshRange();
    } catch (const AppError& e) {
        rangeActive = false;
        if (problem.isEmpty()) problem = e.message();
    }
    RebuildView(NoRec);
    Notify(ev::Active);
    Fire(q->AfterOpen);
    Fire(q->AfterScroll);
    if (!problem.isEmpty()) throw AppError(problem);
}

// Clears rows, view, change log and undo, but leaves the fields, active and state alone; callers
// set those and fire the events.
void TClientDataSet::Impl::CloseRows()
{
    store.Clear();
    rows.clear();
    rank.clear();
    view.clear();
    log.clear();
    logByRec.clear();
    undo.clear();
    nextChangeId = 1;
    nextRank = 0;
    rankValid = true;
    cur = -1;
    bof = eof = true;
    modified = false;
    calcRec = NoRec;
    overrideRec = NoRec;
    ++epoch;
}

// ---- TClientDataSet

namespace {
// Datasets may be created on several threads, so the count is atomic. Relaxed order is enough
// because no other data is published through it.
std::atomic<int> liveDataSets{0};
}

int LiveClientDataSets() { return liveDataSets.load(std::memory_order_relaxed); }

TClientDataSet::TClientDataSet() : d(new Impl(this)) { liveDataSets.fetch_add(1, std::memory_order_relaxed); }

TClientDataSet::~TClientDataSet()
{
    liveDataSets.fetch_sub(1, std::memory_order_relaxed);
    d->masterLink.reset();
    // The list is emptied before the sources are told, so a source that reacts by changing it
    // cannot disturb this loop.
    const std::vector<TDataSource*> sources = d->sources;
    d->sources.clear();
    for (TDataSource* s : sources) s->DataSetGone();
}

QString TClientDataSet::Name() const { return d->name; }
void TClientDataSet::SetName(const QString& name) { d->name = name; }
int TClientDataSet::Tag() const { return d->tag; }
void TClientDataSet::SetTag(int tag) { d->tag = tag; }

TFieldDefs& TClientDataSet::FieldDefs() { return d->fieldDefs; }
const TFieldDefs& TClientDataSet::FieldDefs() const { return d->fieldDefs; }

// Declares a persistent field, which BindAndOpen must match to a column or refuse to open if it is
// a data field. Not allowed while open, because fields get their columns or slots only during
// opening.
TField* TClientDataSet::AddField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    if (d->active) throw AppError(QStringLiteral("数据集已打开，不能添加字段“%1”").arg(name));
    if (name.trimmed().isEmpty() || type == ftUnknown) throw AppError(QStringLiteral("字段定义无效"));
    if (FindField(name)) throw AppError(QStringLiteral("字段“%1”重复").arg(name));
    std::unique_ptr<TField> f(new TField(this, name.trimmed(), type, size, kind));
    f->m_persistent = true;
    d->fields.push_back(std::move(f));
    return d->fields.back().get();
}

int TClientDataSet::FieldCount() const { return int(d->fields.size()); }

TField* TClientDataSet::Fields(int index) const
{
    return index >= 0 && index < int(d->fields.size()) ? d->fields[size_t(index)].get() : nullptr;
}

TField* TClientDataSet::FindField(const QString& name) const
{
    for (const auto& f : d->fields)
        if (f->m_name.compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name)) return f;
    throw AppError(dsmsg::FieldNotFound(name));
}

QStringList TClientDataSet::FieldNames() const
{
    QStringList names;
    for (const auto& f : d->fields) names << f->m_name;
    return names;
}

// Does nothing on an open dataset and otherwise throws, since there are no rows to open here.
// CreateDataSet opens by handing its data to BindAndOpen.
void TClientDataSet::Open()
{
    if (d->active) return;
    throw AppError(QStringLiteral("缺少数据包，无法打开数据集"));
}

// BeforeClose runs while the rows can still be read, AfterClose once the dataset is inactive, and
// the controls hear of it last. An edit still in progress is discarded with the rows, not posted.
void TClientDataSet::Close()
{
    if (!d->active) return;
    d->Fire(BeforeClose);
    d->CloseRows();
    d->active = false;
    d->state = dsInactive;
    d->Fire(AfterClose);
    d->Notify(ev::Active);
}

bool TClientDataSet::Active() const { return d->active; }

void TClientDataSet::SetActive(bool active)
{
    if (active) Open();
    else Close();
}

// Builds an empty structure and opens it. Field definitions take precedence; the declared data
// fields are used only if there are none. All checks come before BindAndOpen, so a bad definition
// leaves the current rows untouched.
void TClientDataSet::CreateDataSet()
{
    LoadedData data;
    QSet<QString> names;
    auto add = [&](const QString& name, TFieldType type, int size, bool required, bool readOnly, bool clientOnly) {
        // The range test relies on the order of the type enumeration: valid types lie after
        // ftUnknown and up to ftWideMemo.
        if (name.trimmed().isEmpty() || type <= ftUnknown || type > ftWideMemo)
            throw AppError(QStringLiteral("字段“%1”的定义无效").arg(name));
        if (names.contains(name.toUpper())) throw AppError(QStringLiteral("字段“%1”重复").arg(name));
        names.insert(name.toUpper());
        ColumnMeta c;
        c.name = name.trimmed();
        c.type = type;
        c.size = IsTextType(type) ? size : 0;
        c.required = required;
        c.readOnly = readOnly;
        c.clientOnly = clientOnly;
        data.cols.push_back(c);
    };
    if (d->fieldDefs.Count() > 0) {
        for (const TFieldDef& def : d->fieldDefs.List())
            add(def.Name, def.DataType, def.Size, def.Required, def.ReadOnly, def.ClientOnly);
    } else {
        for (const auto& f : d->fields)
            if (f->m_kind == fkData)
                add(f->m_name, f->m_type, f->m_size, f->m_required, f->m_readOnly, f->m_clientOnly);
    }
    if (data.cols.empty()) throw AppError(QStringLiteral("没有字段定义，无法创建数据集"));
    std::vector<StoreKind> kinds;
    for (const ColumnMeta& c : data.cols) kinds.push_back(StoreKindOf(c.type));
    data.store.Init(kinds);
    // The lowest record numbers are reserved for working records such as EditRec, so real records
    // start at ScratchCount. rows never lists the reserved ones.
    data.store.Resize(ScratchCount);
    d->BindAndOpen(std::move(data));
}

// Removes all rows together with the change log and undo, so the removal is not recorded as
// deletions. The dataset stays open with its fields, and an unfinished edit is dropped.
void TClientDataSet::EmptyDataSet()
{
    d->CheckActive();
    if (d->IsEditing() || d->state == dsSetKey) d->state = dsBrowse;
    d->store.Clear();
    d->store.Resize(ScratchCount);
    d->rows.clear();
    d->rank.assign(ScratchCount, 0);
    d->nextRank = 0;
    d->rankValid = true;
    d->view.clear();
    d->log.clear();
    d->logByRec.clear();
    d->undo.clear();
    d->modified = false;
    ++d->epoch;
    d->SetCursor(-1);
    d->Notify(ev::State);
    d->Notify(ev::Changed);
}

TDataSetState TClientDataSet::State() const { return d->state; }
bool TClientDataSet::Modified() const { return d->modified; }
// While the first row is being inserted RecordCount is still 0, yet the dataset does not count as
// empty.
bool TClientDataSet::IsEmpty() const { return !d->active || (RecordCount() == 0 && d->state != dsInsert); }

// ---- navigation

void TClientDataSet::First()
{
    d->CheckBrowse();
    d->Fire(BeforeScroll);
    d->SetCursor(0);
    d->bof = true;
    d->Scrolled();
}

void TClientDataSet::Last()
{
    d->CheckBrowse();
    d->Fire(BeforeScroll);
    d->SetCursor(int(d->view.size()) - 1);
    d->eof = true;
    d->Scrolled();
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }

// Returns the rows actually moved, negative when going back. With 5 rows and cur 3, MoveBy(3) aims
// at 6, stops at 4, returns 1 and sets eof. Landing exactly on the last row does not set eof; it
// takes a step beyond it, which is what ends a Next loop.
int TClientDataSet::MoveBy(int distance)
{
    d->CheckBrowse();
    d->Fire(BeforeScroll);
    int moved = 0;
    const int last = int(d->view.size()) - 1;
    if (last < 0) {
        d->bof = d->eof = true;
    } else if (distance > 0 && !d->eof) {
        const int target = d->cur + distance;
        moved = std::min(target, last) - d->cur;
        d->cur += moved;
        d->eof = target > last;
        d->bof = false;
    } else if (distance < 0 && !d->bof) {
        const int target = d->cur + distance;
        moved = std::max(target, 0) - d->cur;
        d->cur += moved;
        d->bof = target < 0;
        d->eof = false;
    }
    d->Scrolled();
    return moved;
}

bool TClientDataSet::Bof() const { return !d->active || d->bof; }
bool TClientDataSet::Eof() const { return !d->active || d->eof; }
int TClientDataSet::RecNo() const { return d->active ? d->cur + 1 : 0; }

// Row numbers start at 1 and are clamped to the view. Asking for the current row fires no scroll
// events, though a pending edit has already been posted or cancelled.
void TClientDataSet::SetRecNo(int recNo)
{
    d->CheckBrowse();
    if (d->view.empty()) return;
    recNo = std::clamp(recNo, 1, int(d->view.size()));
    if (recNo == d->cur + 1) return;
    d->Fire(BeforeScroll);
    d->SetCursor(recNo - 1);
    d->Scrolled();
}

int TClientDataSet::RecordCount() const
{
    if (!d->active) return 0;
    // During an insert the view also holds the EditRec placeholder, which is not a record yet.
    return int(d->view.size()) - (d->state == dsInsert ? 1 : 0);
}

// ---- editing

namespace {
void StartInsert(TClientDataSet& ds, TClientDataSet::Impl& d, bool append)
{
    d.CheckBrowse();
    d.Fire(ds.BeforeInsert);
    d.Fire(ds.BeforeScroll);
    // Read after the events, as their handlers may have moved the cursor. recBeforeInsert is where
    // Cancel returns to, and insertBefore is the neighbour Post uses, with NoRec meaning at the
    // end.
    d.recBeforeInsert = d.CurRec();
    d.insertBefore = append ? NoRec : d.CurRec();
    for (int c = 0; c < d.store.ColumnCount(); ++c) d.store.SetNull(EditRec, c);
    // With a range active, the new row starts with the range's values in the range columns, so it
    // begins inside the range.
    if (d.rangeActive && !d.rangeEmpty)
        for (int c : d.rangeCols) d.store.CopyCell(EditRec, RangeRec, c);
    const int pos = append || d.cur < 0 ? int(d.view.size()) : d.cur;
    d.view.insert(d.view.begin() + pos, EditRec);
    d.cur = pos;
    d.bof = d.eof = false;
    d.modified = false;
    d.state = dsInsert;
    d.calcRec = NoRec;
    try {
        // The state is already dsInsert, so defaults set by the handler go into EditRec. If it
        // throws, the half-made insert is cancelled before the error goes on.
        d.Fire(ds.OnNewRecord);
    } catch (...) {
        ds.Cancel();
        throw;
    }
    d.Notify(ev::State);
    d.Notify(ev::Changed);
    d.Fire(ds.AfterInsert);
    d.Scrolled();
}
} // namespace

void TClientDataSet::Append() { StartInsert(*this, *d, true); }
void TClientDataSet::Insert() { StartInsert(*this, *d, false); }

// Starts editing on a copy in EditRec; the stored row stays unchanged until Post. On an empty view
// it becomes an insert.
void TClientDataSet::Edit()
{
    d->CheckActive();
    if (d->IsEditing()) return;
    if (d->state == dsSetKey) d->SetState(dsBrowse);
    if (d->view.empty()) {
        Insert();
        return;
    }
    d->Fire(BeforeEdit);
    d->store.CopyRecord(EditRec, d->CurRec());
    d->modified = false;
    d->SetState(dsEdit);
    d->Fire(AfterEdit);
}

// Checks the working copy, writes it to the store, updates the change log and places the row in
// the view again. An error from BeforePost or a missing required value leaves the dataset in its
// editing state.
void TClientDataSet::Post()
{
    d->CheckActive();
    if (!d->IsEditing()) {
        if (d->state == dsSetKey) d->SetState(dsBrowse);
        return;
    }
    // Lets bound controls hand in their values before the checks below read EditRec.
    d->Notify(ev::UpdateData);
    d->Fire(BeforePost);
    for (const auto& f : d->fields)
        if (f->m_kind == fkData && f->m_required && f->m_type != ftAutoInc && d->store.IsNull(EditRec, f->m_column))
            throw AppError(dsmsg::FieldRequired(f->DisplayLabel()));

    const int oldCur = d->cur;
    uint32_t rec;
    if (d->state == dsInsert) {
        rec = d->NewRecord();
        d->store.CopyRecord(rec, EditRec);
        if (d->insertBefore == NoRec) {
            d->rows.push_back(rec);
            d->rank[rec] = d->nextRank++;
        } else {
            // Inserting in the middle shifts every later row, so the ranks are marked stale;
            // appending just takes the next rank.
            d->rows.insert(d->rows.begin() + std::ptrdiff_t(d->NaturalIndex(d->insertBefore)), rec);
            d->rankValid = false;
        }
        d->PushUndo(rec, false, false);
        d->AddEntry(ukInsert, rec, NoRec);
    } else {
        rec = d->CurRec();
        if (LogEntry* e = d->EntryOf(rec)) {
            d->PushUndo(rec, true, true);
            // Looked up again so that nothing depends on the entry staying in place during
            // PushUndo.
            e = d->EntryOf(rec);
            d->store.CopyRecord(rec, EditRec);
            // A modified row set back to its original values needs no entry: a value changed from
            // 10 to 12 and later back to 10 leaves nothing in the log.
            if (e->kind == ukModify && !d->DiffersInSentFields(rec, e->orig))
                d->DropEntries({d->logByRec.at(rec)});
        } else {
            if (d->DiffersInSentFields(EditRec, rec)) {
                d->PushUndo(rec, true, true);
                // The original must be copied before the row is overwritten below. If no sent
                // field differs, the row is still written but neither logged nor made undoable.
                const uint32_t orig = d->NewRecord();
                d->store.CopyRecord(orig, rec);
                d->AddEntry(ukModify, rec, orig);
            }
            d->store.CopyRecord(rec, EditRec);
        }
    }
    // The row is taken out and placed anew because its sort position may have changed. This must
    // precede the change of state, which tells whether the view holds EditRec or the record
    // itself.
    const int at = d->IndexInView(d->state == dsInsert ? uint32_t(EditRec) : rec);
    if (at >= 0) d->view.erase(d->view.begin() + at);
    d->state = dsBrowse;
    d->modified = false;
    d->calcRec = NoRec;
    // A row that no longer passes the filter leaves the view, and the cursor keeps its index: at
    // index 2 it now shows the former row 3, or the last row if there was none after it.
    d->SetCursor(d->Passes(rec) ? d->PlaceInView(rec) : oldCur);
    d->Notify(ev::State);
    d->Notify(ev::Changed);
    d->Fire(AfterPost);
}

void TClientDataSet::Cancel()
{
    d->CheckActive();
    if (d->state == dsSetKey) {
        d->SetState(dsBrowse);
        return;
    }
    if (!d->IsEditing()) return;
    d->Fire(BeforeCancel);
    const bool inserting = d->state == dsInsert;
    // Only an insert has something to undo in the view. A cancelled edit just abandons EditRec, as
    // the stored row was never touched.
    if (inserting) d->RemoveFromView(EditRec);
    d->state = dsBrowse;
    d->modified = false;
    if (inserting) {
        const int back = d->recBeforeInsert != NoRec ? d->IndexInView(d->recBeforeInsert) : -1;
        d->SetCursor(back >= 0 ? back : d->cur);
    }
    d->Notify(ev::State);
    d->Notify(ev::Changed);
    d->Fire(AfterCancel);
}

// Takes the row out of rows and view but leaves its record in the store, where the log entry still
// refers to it. During an insert or key entry it only cancels.
void TClientDataSet::Delete()
{
    d->CheckActive();
    if (d->state == dsInsert || d->state == dsSetKey) {
        Cancel();
        return;
    }
    if (RecordCount() == 0) throw AppError(dsmsg::EmptyDataSet());
    d->Fire(BeforeDelete);
    d->Fire(BeforeScroll);
    const uint32_t rec = d->CurRec();
    const size_t at = d->NaturalIndex(rec);
    // The following row in natural order is noted before the erase, as a hint to where the deleted
    // row stood.
    const uint32_t next = at + 1 < d->rows.size() ? d->rows[at + 1] : NoRec;
    d->PushUndo(rec, true, false);
    if (LogEntry* e = d->EntryOf(rec)) {
        if (e->kind == ukInsert) {
            // A row inserted and then deleted leaves no entry at all. A modified row keeps its
            // entry and original, and only the kind changes to deletion.
            d->DropEntries({d->logByRec.at(rec)});
        } else {
            e->kind = ukDelete;
            e->nextHint = next;
        }
    } else {
        // An unchanged row serves as its own original, so no copy is made.
        d->AddEntry(ukDelete, rec, rec, next);
    }
    d->rows.erase(d->rows.begin() + std::ptrdiff_t(at));
    const int oldCur = d->cur;
    d->view.erase(d->view.begin() + oldCur);
    const bool wasEditing = d->state == dsEdit;
    d->state = dsBrowse;
    d->modified = false;
    // The same index now holds the next row; after deleting the last row it is clamped to the new
    // last one.
    d->SetCursor(oldCur);
    if (wasEditing) d->Notify(ev::State);
    d->Notify(ev::Changed);
    d->Fire(AfterDelete);
    d->Scrolled();
}

// Finishes whatever is in progress. The controls hand in their values before modified is tested,
// or text just typed would be cancelled instead of posted. If Post throws, the caller's action
// does not go ahead.
void TClientDataSet::CheckBrowseMode()
{
    d->CheckActive();
    if (d->IsEditing()) {
        d->Notify(ev::UpdateData);
        if (d->modified) Post();
        else Cancel();
    } else if (d->state == dsSetKey) {
        d->SetState(dsBrowse);
    }
}

// ---- controls

void TClientDataSet::DisableControls() { ++d->disableCount; }

// Holds are counted, so only the call matching the first DisableControls releases them; surplus
// calls do nothing. The flags are cleared before notifying, and Active goes first so that links
// rebind their fields before the closing Changed, which is sent in any case.
void TClientDataSet::EnableControls()
{
    if (d->disableCount == 0) return;
    if (--d->disableCount > 0) return;
    const bool active = d->pendingActive, state = d->pendingState;
    d->pendingActive = d->pendingState = d->pendingChange = false;
    if (active) d->Notify(ev::Active);
    if (state) d->Notify(ev::State);
    d->Notify(ev::Changed);
}

bool TClientDataSet::ControlsDisabled() const { return d->disableCount > 0; }

// ---- reading rows without moving

int TClientDataSet::RowCount() const { return d->active ? int(d->view.size()) : 0; }
int TClientDataSet::CurrentRow() const { return d->active ? d->cur : -1; }

namespace {
// Maps a view row to its record without moving the cursor. The row being edited maps to EditRec,
// so grids show unsaved values; a row outside the view gives NoRec.
uint32_t RowRecord(const TClientDataSet::Impl& d, int row)
{
    if (!d.active || row < 0 || row >= int(d.view.size())) return NoRec;
    if (row == d.cur && (d.state == dsEdit || d.state == dsInsert)) return EditRec;
    return d.view[size_t(row)];
}
} // namespace

QVariant TClientDataSet::ValueAt(int row, int fieldIndex)
{
    TField* f = Fields(fieldIndex);
    const uint32_t rec = RowRecord(*d, row);
    return f && rec != NoRec ? d->FieldValue(f, rec) : QVariant();
}

QString TClientDataSet::TextAt(int row, int fieldIndex)
{
    TField* f = Fields(fieldIndex);
    const uint32_t rec = RowRecord(*d, row);
    return f && rec != NoRec ? d->FieldText(f, rec) : QString();
}

TUpdateStatus TClientDataSet::RowStatus(int row) const
{
    if (!d->active || row < 0 || row >= int(d->view.size())) return usUnmodified;
    const uint32_t rec = d->view[size_t(row)];
    // EditRec is in the view only during an insert. A row under edit is listed by its own record,
    // so its status comes from the log and ignores unposted changes.
    if (rec == EditRec) return usInserted;
    const LogEntry* e = d->EntryOf(rec);
    if (!e) return usUnmodified;
    return e->kind == ukInsert ? usInserted : (e->kind == ukModify ? usModified : usDeleted);
}

// With no current row cur is -1, which RowStatus reports as usUnmodified.
TUpdateStatus TClientDataSet::UpdateStatus() const { return RowStatus(d->cur); }

// ---- bookmarks

namespace {
// A bookmark is the epoch and the record number joined by a colon: "4:17" is record 17 of epoch 4.
// It is refused after a reopen or emptying, and for working records or numbers beyond the store.
bool ParseBookmark(const TClientDataSet::Impl& d, const TBookmark& bookmark, uint32_t& rec)
{
    const int dot = bookmark.indexOf(QLatin1Char(':'));
    if (dot <= 0) return false;
    bool ok1 = false, ok2 = false;
    const uint32_t epoch = bookmark.left(dot).toUInt(&ok1);
    rec = bookmark.mid(dot + 1).toUInt(&ok2);
    return ok1 && ok2 && epoch == d.epoch && rec >= ScratchCount && rec < d.store.Count();
}

TBookmark MakeBookmark(const TClientDataSet::Impl& d, uint32_t rec)
{
    if (rec == NoRec || rec < ScratchCount) return TBookmark();
    return QStringLiteral("%1:%2").arg(d.epoch).arg(rec);
}
} // namespace

TBookmark TClientDataSet::GetBookmark() const
{
    // The row being inserted has no record number of its own yet, so it cannot be marked.
    if (!d->active || d->state == dsInsert) return TBookmark();
    return MakeBookmark(*d, d->CurRec());
}

TBookmark TClientDataSet::RowBookmark(int row) const
{
    if (!d->active || row < 0 || row >= int(d->view.size())) return TBookmark();
    return MakeBookmark(*d, d->view[size_t(row)]);
}

bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    uint32_t rec;
    // The record must also be in the view, so a bookmark on a row that the filter now hides is not
    // valid.
    return d->active && ParseBookmark(*d, bookmark, rec) && d->IndexInView(rec) >= 0;
}

void TClientDataSet::GotoBookmark(const TBookmark& bookmark)
{
    d->CheckBrowse();
    uint32_t rec;
    // Looked up after CheckBrowse, because posting a pending edit may reorder the view.
    const int pos = ParseBookmark(*d, bookmark, rec) ? d->IndexInView(rec) : -1;
    if (pos < 0) throw AppError(QStringLiteral("书签无效，找不到记录"));
    d->Fire(BeforeScroll);
    d->SetCursor(pos);
    d->Scrolled();
}
