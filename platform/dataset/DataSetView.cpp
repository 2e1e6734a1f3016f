// TClientDataSet: the view (filter, index order, master/detail range), searching and aggregates.
#include "platform/dataset/DataSetImpl.h"

#include <algorithm>

// ---- order

void TClientDataSet::Impl::EnsureRanks()
{
    // A record's rank means something only while the record is in rows; new slots start at 0 as
    // filler.
    if (rank.size() < store.Count()) rank.resize(store.Count(), 0);
    if (rankValid) return;
    // Ranks are renumbered to match the positions in rows. Later removals leave gaps and appends
    // take nextRank, so ranks keep ascending along rows, which is all NaturalIndex needs.
    for (uint32_t i = 0; i < rows.size(); ++i) rank[rows[i]] = i;
    nextRank = uint32_t(rows.size());
    rankValid = true;
}

// The first key that differs decides, with its sign flipped for a descending key. Returns 0 when
// all keys are equal or none are set.
int TClientDataSet::Impl::KeyCompare(uint32_t a, uint32_t b) const
{
    for (const SortKey& k : sortKeys) {
        const int c = store.CompareCell(a, b, k.col, k.ci);
        if (c) return k.desc ? -c : c;
    }
    return 0;
}

// Equal keys fall back to natural order, so two different rows never tie. Being const, it cannot
// refresh the ranks: callers run EnsureRanks first.
bool TClientDataSet::Impl::ViewLess(uint32_t a, uint32_t b) const
{
    const int c = KeyCompare(a, b);
    return c ? c < 0 : rank[a] < rank[b];
}

// Binary search by rank. For a record that is not in rows the result is merely where its old rank
// would fall, so callers must compare rows at that index, as IsLive and RemoveRow do.
size_t TClientDataSet::Impl::NaturalIndex(uint32_t rec)
{
    EnsureRanks();
    const uint32_t r = rank[rec];
    return size_t(std::lower_bound(rows.begin(), rows.end(), r,
                                   [this](uint32_t row, uint32_t value) { return rank[row] < value; }) -
                  rows.begin());
}

bool TClientDataSet::Impl::IsLive(uint32_t rec)
{
    // Scratch records and numbers beyond the store are never rows, and are sent away before the
    // rank table is read.
    if (rec < ScratchCount || rec >= store.Count()) return false;
    const size_t i = NaturalIndex(rec);
    return i < rows.size() && rows[i] == rec;
}

// Does nothing if the record is not a row. The ranks stay valid, because a gap does not disturb
// their order.
void TClientDataSet::Impl::RemoveRow(uint32_t rec)
{
    const size_t i = NaturalIndex(rec);
    if (i < rows.size() && rows[i] == rec) rows.erase(rows.begin() + std::ptrdiff_t(i));
}

// Puts a removed record back in front of nextHint, or at the end if that neighbour is missing or
// no longer a row. The record must not be in rows already.
void TClientDataSet::Impl::PutBackRow(uint32_t rec, uint32_t nextHint, bool keepView)
{
    if (nextHint != NoRec && IsLive(nextHint)) {
        rows.insert(rows.begin() + std::ptrdiff_t(NaturalIndex(nextHint)), rec);
        // The inserted row has no rank between its neighbours, so the next EnsureRanks renumbers
        // everything. Appending below avoids that cost.
        rankValid = false;
    } else {
        EnsureRanks();
        rows.push_back(rec);
        rank[rec] = nextRank++;
    }
    if (keepView && Passes(rec)) PlaceInView(rec);
}

// ---- view

bool TClientDataSet::Impl::PassesRange(uint32_t rec) const
{
    if (!rangeActive) return true;
    // The range is on but no key could be set, so no row belongs to it.
    if (rangeEmpty) return false;
    for (int c : rangeCols)
        if (!store.CellEqual(rec, RangeRec, c)) return false;
    return true;
}

// The filter expression goes first, so the handler is asked only about rows that passed it.
bool TClientDataSet::Impl::PassesFilter(uint32_t rec)
{
    if (filterExpr && !filterExpr->Eval(store, rec)) return false;
    if (!q->OnFilterRecord) return true;
    const TDataSetState savedState = state;
    const uint32_t savedOverride = overrideRec;
    // While the handler runs, the dataset is in dsFilter state with rec as the override record.
    // Both are restored even when the handler throws, or the dataset would stay stuck on that row.
    state = dsFilter;
    overrideRec = rec;
    bool accept;
    try {
        accept = q->OnFilterRecord(*q);
    } catch (...) {
        state = savedState;
        overrideRec = savedOverride;
        throw;
    }
    state = savedState;
    overrideRec = savedOverride;
    return accept;
}

bool TClientDataSet::Impl::Passes(uint32_t rec)
{
    return PassesRange(rec) && (!filtered || PassesFilter(rec));
}

// Builds the view from rows: range and filter first, then order. The cursor goes to keepRec if it
// is still visible, otherwise to the first row with bof set.
void TClientDataSet::Impl::RebuildView(uint32_t keepRec)
{
    // A new version makes the lookup indexes stale, since they store view positions.
    ++version;
    view.clear();
    if (!rangeActive || !rangeEmpty) {
        view.reserve(rows.size());
        const bool plain = !rangeActive && (!filtered || (!filterExpr && !q->OnFilterRecord));
        if (plain) view = rows;
        else
            for (uint32_t rec : rows)
                if (Passes(rec)) view.push_back(rec);
    }
    // Rows come in natural order, so a stable sort on the keys alone leaves ties in that order.
    // The result agrees with ViewLess without needing ranks.
    if (!sortKeys.empty())
        std::stable_sort(view.begin(), view.end(), [this](uint32_t a, uint32_t b) { return KeyCompare(a, b) < 0; });
    const int keep = keepRec != NoRec ? IndexInView(keepRec) : -1;
    SetCursor(keep >= 0 ? keep : 0);
    if (keep < 0) bof = true;
}

// Reorders the rows already in view without filtering again. The view may be in some other order
// beforehand, so ties are settled by rank rather than by a stable sort.
void TClientDataSet::Impl::SortView(uint32_t keepRec)
{
    ++version;
    EnsureRanks();
    std::sort(view.begin(), view.end(), [this](uint32_t a, uint32_t b) { return ViewLess(a, b); });
    const int keep = keepRec != NoRec ? IndexInView(keepRec) : -1;
    SetCursor(keep >= 0 ? keep : 0);
}

// A linear scan, so it works even while the view is out of order. Returns -1 if the record is not
// in view.
int TClientDataSet::Impl::IndexInView(uint32_t rec) const
{
    const auto it = std::find(view.begin(), view.end(), rec);
    return it == view.end() ? -1 : int(it - view.begin());
}

// Expects a sorted view that does not hold rec yet, and does not test the filter. Because ViewLess
// ends on the rank, a row lands at its natural place among rows with equal keys.
int TClientDataSet::Impl::PlaceInView(uint32_t rec)
{
    ++version;
    EnsureRanks();
    const auto it = std::upper_bound(view.begin(), view.end(), rec,
                                     [this](uint32_t a, uint32_t b) { return ViewLess(a, b); });
    return int(view.insert(it, rec) - view.begin());
}

void TClientDataSet::Impl::RemoveFromView(uint32_t rec)
{
    ++version;
    const int i = IndexInView(rec);
    if (i >= 0) view.erase(view.begin() + i);
}

// Call this after a row's values change. The row is removed by scanning for its number, because a
// binary search with the new keys could look in the wrong place. The cursor is not adjusted;
// callers set it themselves.
void TClientDataSet::Impl::Reposition(uint32_t rec)
{
    RemoveFromView(rec);
    if (IsLive(rec) && Passes(rec)) PlaceInView(rec);
}

// ---- filter and index definitions

void TClientDataSet::Impl::CompileFilter()
{
    // The old expression is dropped first, so with the filter off or its text blank no expression
    // remains.
    filterExpr.reset();
    if (!filtered || filterText.trimmed().isEmpty()) return;
    filterExpr = FilterExpr::Compile(
        filterText,
        [this](const QString& name, FilterExpr::FieldInfo& info) {
            // The expression reads cells straight from the store, so only fields with a column
            // there can be used.
            TField* f = q->FindField(name);
            if (!f || (f->m_kind != fkData && f->m_kind != fkInternalCalc)) return false;
            info.column = f->m_column;
            info.type = f->m_type;
            return true;
        },
        filterOptions & foCaseInsensitive);
}

// Turns field names into sort keys and throws on an unknown or non-stored field, before the caller
// has replaced anything.
std::vector<SortKey> TClientDataSet::Impl::ResolveSortFields(const QString& fieldNames, const QString& descFields,
                                                            TIndexOptions options) const
{
    std::vector<SortKey> keys;
    const QStringList desc = SplitNames(descFields);
    for (const QString& name : SplitNames(fieldNames)) {
        TField* f = q->FindField(name);
        if (!f) throw AppError(dsmsg::FieldNotFound(name));
        if (f->m_kind != fkData && f->m_kind != fkInternalCalc)
            throw AppError(QStringLiteral("不能按计算字段“%1”排序").arg(name));
        SortKey k;
        k.col = f->m_column;
        // Named descending fields take precedence over ixDescending. For fields A and B with B
        // named, A ascends and B descends; with none named, the option decides for both.
        k.desc = desc.isEmpty() ? bool(options & ixDescending) : desc.contains(name, Qt::CaseInsensitive);
        k.ci = options & ixCaseInsensitive;
        keys.push_back(k);
    }
    return keys;
}

// The index name comes before the field names. A name that no longer has a definition is cleared,
// leaving the natural order.
void TClientDataSet::Impl::ResolveIndex()
{
    sortKeys.clear();
    if (!indexName.isEmpty()) {
        const TIndexDef* def = indexDefs.Find(indexName);
        if (!def) {
            indexName.clear();
            return;
        }
        sortKeys = ResolveSortFields(def->Fields, def->DescFields, def->Options);
    } else if (!indexFieldNames.isEmpty()) {
        sortKeys = ResolveSortFields(indexFieldNames, QString(), 0);
    }
}

namespace {
// Applies a change of order (index or field names) to an open dataset.
void ApplyOrder(TClientDataSet::Impl& d)
{
    if (!d.active) return;
    d.q->CheckBrowseMode(); // a new row is placed by the order it is posted into
    const uint32_t keep = d.CurRec();
    if (d.rangeActive) {
        // Master fields are paired with the fields of the current order, so a new order can change
        // which columns form the range. That calls for a full rebuild, while without a range
        // sorting is enough.
        d.RefreshRange();
        d.RebuildView(keep);
    } else {
        d.SortView(keep);
    }
    d.Notify(ev::Changed);
}
} // namespace

// A definition with the same name, ignoring case, is replaced in place. If it is the one in use,
// the open dataset is sorted again at once. The returned reference points into the list and holds
// only until the list changes.
TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options, const QString& descFields)
{
    const TIndexDef def{name, fields, options, descFields};
    int i = IndexOf(name);
    const bool replaced = i >= 0;
    if (replaced) {
        m_items[i] = def;
    } else {
        m_items.append(def);
        i = int(m_items.size()) - 1;
    }
    TClientDataSet::Impl& d = *m_owner->d;
    if (replaced && d.active && d.indexName.compare(name, Qt::CaseInsensitive) == 0) {
        d.ResolveIndex();
        ApplyOrder(d);
    }
    return m_items[i];
}

int TIndexDefs::IndexOf(const QString& name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The pointer refers to the list's own element, so it must not be kept across Add, Delete or
// Clear.
const TIndexDef* TIndexDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[i];
}

// An index out of range is ignored. Deleting the definition in use returns the dataset to natural
// order.
void TIndexDefs::Delete(int index)
{
    if (index < 0 || index >= m_items.size()) return;
    // Compared before the removal, since afterwards the name at this position belongs to another
    // definition or to none.
    const bool current = m_owner->d->indexName.compare(m_items[index].Name, Qt::CaseInsensitive) == 0;
    m_items.removeAt(index);
    if (current) {
        m_owner->d->indexName.clear();
        m_owner->d->sortKeys.clear();
        ApplyOrder(*m_owner->d);
    }
}

void TIndexDefs::Clear()
{
    m_items.clear();
    if (!m_owner->d->indexName.isEmpty()) {
        m_owner->d->indexName.clear();
        m_owner->d->sortKeys.clear();
        ApplyOrder(*m_owner->d);
    }
}

TIndexDefs& TClientDataSet::IndexDefs() { return d->indexDefs; }
const TIndexDefs& TClientDataSet::IndexDefs() const { return d->indexDefs; }
QString TClientDataSet::IndexFieldNames() const { return d->indexFieldNames; }
QString TClientDataSet::IndexName() const { return d->indexName; }

void TClientDataSet::SetIndexFieldNames(const QString& names)
{
    if (d->active) {
        CheckBrowseMode();
        // Resolved before the names are stored: an unknown field throws and the previous order
        // stays in force.
        d->sortKeys = d->ResolveSortFields(names, QString(), 0);
    }
    d->indexFieldNames = names;
    d->indexName.clear();
    ApplyOrder(*d);
}

// An empty name removes the order. The index name and the field names exclude each other, so
// setting one clears the other.
void TClientDataSet::SetIndexName(const QString& name)
{
    if (!name.isEmpty() && !d->indexDefs.Find(name))
        throw AppError(QStringLiteral("找不到索引“%1”").arg(name));
    if (d->active) {
        CheckBrowseMode();
        const TIndexDef* def = d->indexDefs.Find(name);
        d->sortKeys = def ? d->ResolveSortFields(def->Fields, def->DescFields, def->Options) : std::vector<SortKey>();
    }
    d->indexName = name;
    d->indexFieldNames.clear();
    ApplyOrder(*d);
}

void TClientDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options, const QString& descFields)
{
    if (name.trimmed().isEmpty()) throw AppError(QStringLiteral("索引名不能为空"));
    // On a closed dataset the fields go unchecked here, and a wrong name shows up only when the
    // index is resolved.
    if (d->active) d->ResolveSortFields(fields, descFields, options); // fields must exist
    d->indexDefs.Add(name, fields, options, descFields);
}

void TClientDataSet::DeleteIndex(const QString& name)
{
    const int i = d->indexDefs.IndexOf(name);
    if (i < 0) throw AppError(QStringLiteral("找不到索引“%1”").arg(name));
    d->indexDefs.Delete(i);
}

// Lists the fields in key order; RefreshRange relies on this order to pair them with the master
// fields.
QStringList TClientDataSet::CurrentIndexFields() const
{
    QStringList names;
    for (const SortKey& k : d->sortKeys)
        if (TField* f = d->FieldOfColumn(k.col)) names << f->FieldName();
    return names;
}

QString TClientDataSet::Filter() const { return d->filterText; }
bool TClientDataSet::Filtered() const { return d->filtered; }
TFilterOptions TClientDataSet::FilterOptions() const { return d->filterOptions; }

namespace {
// Re-evaluates the filter of an open dataset; on a bad filter text the old settings stay.
void ApplyFilter(TClientDataSet::Impl& d, const QString& text, bool filtered, TFilterOptions options)
{
    const QString oldText = d.filterText;
    const bool oldFiltered = d.filtered;
    const TFilterOptions oldOptions = d.filterOptions;
    d.filterText = text;
    d.filtered = filtered;
    d.filterOptions = options;
    // A closed dataset just stores the settings, without compiling the text.
    if (!d.active) return;
    try {
        d.q->CheckBrowseMode();
        d.CompileFilter();
    } catch (...) {
        d.filterText = oldText;
        d.filtered = oldFiltered;
        d.filterOptions = oldOptions;
        // CompileFilter discards the old expression before it can fail, so the expression is built
        // again from the restored text.
        d.CompileFilter();
        throw;
    }
    d.Fire(d.q->BeforeScroll);
    // No record is kept, so after a filter change the cursor starts at the first row.
    d.RebuildView(NoRec);
    d.Notify(ev::Changed);
    d.Scrolled();
}
} // namespace

void TClientDataSet::SetFilter(const QString& filter)
{
    ApplyFilter(*d, filter, d->filtered, d->filterOptions);
}

void TClientDataSet::SetFiltered(bool filtered)
{
    ApplyFilter(*d, d->filterText, filtered, d->filterOptions);
}

void TClientDataSet::SetFilterOptions(TFilterOptions options)
{
    ApplyFilter(*d, d->filterText, d->filtered, options);
}

// ---- searching

int TClientDataSet::Impl::SearchKey(int keyCount, bool nearest, uint32_t keyRec)
{
    // Compares only the first keyCount sort keys, so a shorter key finds the start of its group.
    // The view has to be sorted by sortKeys for the bisection to work.
    auto compare = [&](uint32_t rec) {
        for (int i = 0; i < keyCount; ++i) {
            const SortKey& k = sortKeys[size_t(i)];
            const int c = store.CompareCell(rec, keyRec, k.col, k.ci);
            if (c) return k.desc ? -c : c;
        }
        return 0;
    };
    // Finds the first row not before the key. For 10, 20, 30 and key 25, the middle 20 is smaller,
    // so lo becomes 2; then 30 is not smaller, so the search ends at position 2.
    size_t lo = 0, hi = view.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compare(view[mid]) < 0) lo = mid + 1;
        else hi = mid;
    }
    // A key behind all rows yields the last one: with three rows and lo at 3, the result is 2. An
    // empty view gives -1.
    if (nearest) return view.empty() ? -1 : int(std::min(lo, view.size() - 1));
    return lo < view.size() && compare(view[lo]) == 0 ? int(lo) : -1;
}

bool TClientDataSet::Impl::MatchKeys(uint32_t rec, const std::vector<int>& keyCols, uint32_t keyRec,
                                     TLocateOptions options) const
{
    for (int c : keyCols) {
        const bool keyNull = store.IsNull(keyRec, c);
        // Null matches only null, whatever the options say.
        if (keyNull || store.IsNull(rec, c)) {
            if (keyNull != store.IsNull(rec, c)) return false;
            continue;
        }
        if (store.Kind(c) == StoreKind::Bytes && options) {
            std::string_view a = store.Bytes(rec, c);
            const std::string_view b = store.Bytes(keyRec, c);
            // The row's text is cut to the key's length in bytes, so key "Sm" matches "Smith",
            // while a value shorter than the key cannot match.
            if (options & loPartialKey) {
                if (a.size() < b.size()) return false;
                a = a.substr(0, b.size());
            }
            if (CompareText(a, b, options & loCaseInsensitive) != 0) return false;
        } else if (!store.CellEqual(rec, keyRec, c)) {
            return false;
        }
    }
    return true;
}

namespace {
bool FillKey(TClientDataSet::Impl& d, const QVariantList& values, size_t count, uint32_t keyRec)
{
    // The scratch record still holds the previous search, so its cells are cleared before the new
    // values go in.
    for (int c = 0; c < d.store.ColumnCount(); ++c) d.store.SetNull(keyRec, c);
    try {
        for (size_t i = 0; i < count; ++i) {
            const SortKey& k = d.sortKeys[i];
            SetCellFromVariant(d.store, keyRec, k.col, d.cols[size_t(k.col)].type, values[int(i)], QString());
        }
    } catch (const AppError&) {
        return false; // a value of the wrong kind matches no row
    }
    return true;
}

// The one path by which searches move the cursor, so that scroll events surround it. Call it only
// with a valid view position.
void MoveTo(TClientDataSet& ds, TClientDataSet::Impl& d, int pos)
{
    d.Fire(ds.BeforeScroll);
    d.SetCursor(pos);
    d.Scrolled();
}
} // namespace

// The values belong to the leading fields of the current order and may be fewer than those. If
// nothing matches, the cursor stays and no scroll event fires.
bool TClientDataSet::FindKey(const QVariantList& keyValues)
{
    d->CheckBrowse();
    if (d->sortKeys.empty()) throw AppError(QStringLiteral("没有设置索引，无法按键查找"));
    if (keyValues.isEmpty() || size_t(keyValues.size()) > d->sortKeys.size())
        throw AppError(QStringLiteral("查找的值的个数与索引字段不符"));
    if (!FillKey(*d, keyValues, size_t(keyValues.size()), SearchRec)) return false;
    const int pos = d->SearchKey(int(keyValues.size()), false, SearchRec);
    if (pos < 0) return false;
    MoveTo(*this, *d, pos);
    return true;
}

void TClientDataSet::FindNearest(const QVariantList& keyValues)
{
    d->CheckBrowse();
    if (d->sortKeys.empty()) throw AppError(QStringLiteral("没有设置索引，无法按键查找"));
    if (keyValues.isEmpty() || size_t(keyValues.size()) > d->sortKeys.size())
        throw AppError(QStringLiteral("查找的值的个数与索引字段不符"));
    // A value that cannot be converted has no nearest row, so the cursor stays where it is.
    if (!FillKey(*d, keyValues, size_t(keyValues.size()), SearchRec)) return;
    const int pos = d->SearchKey(int(keyValues.size()), true, SearchRec);
    if (pos >= 0) MoveTo(*this, *d, pos);
}

// Starts with an empty key buffer in KeyRec; GotoKey or GotoNearest later reads it and ends the
// dsSetKey state.
void TClientDataSet::SetKey()
{
    d->CheckBrowse();
    for (int c = 0; c < d->store.ColumnCount(); ++c) d->store.SetNull(KeyRec, c);
    d->SetState(dsSetKey);
}

namespace {
int GotoKeyBuffer(TClientDataSet::Impl& d, bool nearest)
{
    if (d.state != dsSetKey) throw AppError(QStringLiteral("数据集不在设置键值状态"));
    // The state ends before the search, so the dataset is back in browse even when the check below
    // throws.
    d.SetState(dsBrowse);
    if (d.sortKeys.empty()) throw AppError(QStringLiteral("没有设置索引，无法按键查找"));
    // Trailing empty fields are left out of the key, but at least one stays. For three keys
    // holding 5, null, null only the first is compared; for 5, null, 7 all three are, and the null
    // has to match.
    size_t n = d.sortKeys.size();
    while (n > 1 && d.store.IsNull(KeyRec, d.sortKeys[n - 1].col)) --n;
    return d.SearchKey(int(n), nearest, KeyRec);
}
} // namespace

bool TClientDataSet::GotoKey()
{
    const int pos = GotoKeyBuffer(*d, false);
    if (pos < 0) return false;
    MoveTo(*this, *d, pos);
    return true;
}

void TClientDataSet::GotoNearest()
{
    const int pos = GotoKeyBuffer(*d, true);
    if (pos >= 0) MoveTo(*this, *d, pos);
}

namespace {
// The row of the view that matches, or -1. Stored fields compare cell by cell; calculated and
// lookup fields compare their values as text.
int FindRow(TClientDataSet& ds, TClientDataSet::Impl& d, const QString& keyFields, const QVariant& keyValues,
            TLocateOptions options)
{
    // One plain value counts as a list of one; the number of names and values must then agree.
    const QStringList names = SplitNames(keyFields);
    QVariantList values;
    if (keyValues.typeId() == QMetaType::QVariantList) values = keyValues.toList();
    else values << keyValues;
    if (names.isEmpty() || names.size() != values.size())
        throw AppError(QStringLiteral("查找的字段与值的个数不符"));
    std::vector<TField*> fields;
    bool stored = true;
    for (const QString& name : names) {
        fields.push_back(ds.FieldByName(name));
        // A single calculated or lookup field sends the whole search down the slower text path.
        stored = stored && (fields.back()->FieldKind() == fkData || fields.back()->FieldKind() == fkInternalCalc);
    }
    if (stored) {
        std::vector<int> cols;
        for (int c = 0; c < d.store.ColumnCount(); ++c) d.store.SetNull(SearchRec, c);
        try {
            for (size_t i = 0; i < fields.size(); ++i) {
                const int c = d.ColumnOf(fields[i]->FieldName());
                cols.push_back(c);
                SetCellFromVariant(d.store, SearchRec, c, d.cols[size_t(c)].type, values[int(i)], QString());
            }
        } catch (const AppError&) {
            // A value that does not fit its column means no row can match, so this is a miss and
            // not an error.
            return -1;
        }
        for (int i = 0; i < int(d.view.size()); ++i) {
            const uint32_t rec = d.view[size_t(i)];
            if (rec != EditRec && d.MatchKeys(rec, cols, SearchRec, options)) return i;
        }
        return -1;
    }
    const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < int(d.view.size()); ++i) {
        const uint32_t rec = d.view[size_t(i)];
        if (rec == EditRec) continue;
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k) {
            const QVariant v = d.FieldValue(fields[k], rec);
            const QVariant& want = values[int(k)];
            if (!v.isValid() || !want.isValid()) {
                // An invalid value matches only another invalid one, just as nulls do on the
                // stored path.
                match = v.isValid() == want.isValid();
                continue;
            }
            const QString text = d.FieldText(fields[k], rec), key = want.toString();
            match = options & loPartialKey ? text.startsWith(key, cs) : text.compare(key, cs) == 0;
        }
        if (match) return i;
    }
    return -1;
}
} // namespace

bool TClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    d->CheckBrowse();
    const int pos = FindRow(*this, *d, keyFields, keyValues, options);
    if (pos < 0) return false;
    MoveTo(*this, *d, pos);
    return true;
}

namespace {
void AppendKeyCell(std::string& key, std::string_view cell)
{
    key.append(cell);
    key.push_back('\0'); // keeps ("ab", "c") apart from ("a", "bc")
}
} // namespace

// Finds a row through a hash index kept per key field list. Returns its view position, -1 if there
// is no such row, or -2 if the index cannot answer and the caller has to scan.
int TClientDataSet::Impl::IndexedLookup(const QString& keyFields, const QVariantList& values)
{
    LookupIndex& index = lookupIndexes[keyFields.toStdString()];
    // Any change to the view raises version, and the stored positions are then out of date, so the
    // index is rebuilt on its next use.
    if (index.version != version) {
        index.version = version;
        index.cols.clear();
        index.rows.clear();
        for (const QString& name : SplitNames(keyFields)) {
            const TField* f = q->FieldByName(name);
            const int c = f->FieldKind() == fkData ? f->m_column : -1;
            if (c < 0 || store.Kind(c) != StoreKind::Bytes) {
                // The empty column list is kept with the version, so an unsuitable field list is
                // not examined again until the view changes.
                index.cols.clear();
                break;
            }
            index.cols.push_back(c);
        }
        if (!index.cols.empty()) {
            index.rows.reserve(view.size());
            std::string key;
            for (int i = 0; i < int(view.size()); ++i) {
                const uint32_t rec = view[size_t(i)];
                if (rec == EditRec) continue;
                key.clear();
                bool null = false;
                for (int c : index.cols) {
                    // Rows with a null in the key are left out, which is why a null search value
                    // below returns -2 and goes to the scan.
                    null = null || store.IsNull(rec, c);
                    if (!null) AppendKeyCell(key, store.Bytes(rec, c));
                }
                if (!null) index.rows.emplace(key, i); // the first row of a key stays
            }
        }
    }
    if (index.cols.empty() || int(index.cols.size()) != values.size()) return -2;
    std::string key;
    try {
        for (size_t i = 0; i < index.cols.size(); ++i) {
            const int c = index.cols[i];
            if (!values[int(i)].isValid() || values[int(i)].isNull()) return -2;
            // Passing the value through a scratch cell gives it the same stored form as the row
            // cells, so the bytes of both keys can be compared.
            SetCellFromVariant(store, SearchRec, c, cols[size_t(c)].type, values[int(i)], QString());
            if (store.IsNull(SearchRec, c)) return -2;
            AppendKeyCell(key, store.Bytes(SearchRec, c));
        }
    } catch (const AppError&) {
        return -1; // a value no key cell can equal
    }
    const auto found = index.rows.find(key);
    return found == index.rows.end() ? -1 : found->second;
}

// Reads from the first matching row without moving the cursor. One result field gives its plain
// value, several give a list in the order named, and a closed dataset or a miss gives an invalid
// QVariant.
QVariant TClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    if (!d->active) return QVariant();
    int pos = d->IndexedLookup(keyFields, keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList() : QVariantList{keyValues});
    if (pos == -2) pos = FindRow(*this, *d, keyFields, keyValues, 0);
    if (pos < 0) return QVariant();
    const uint32_t rec = d->view[size_t(pos)];
    const QStringList names = SplitNames(resultFields);
    if (names.size() == 1) return d->FieldValue(FieldByName(names.first()), rec);
    QVariantList out;
    for (const QString& name : names) out << d->FieldValue(FieldByName(name), rec);
    return out;
}

// ---- master/detail

void MasterLink::ActiveChanged() { m_detail->MasterChanged(); }
void MasterLink::LayoutChanged() { m_detail->MasterChanged(); }
void MasterLink::DataSetChanged() { m_detail->MasterChanged(); }
void MasterLink::DataSetScrolled() { m_detail->MasterChanged(); }

// A null field stands for the record as a whole. Otherwise the detail rows are rebuilt only if the
// field is one of the master fields, which spares work on edits that cannot affect the range.
void MasterLink::RecordChanged(TField* field)
{
    if (!field) {
        m_detail->MasterChanged();
        return;
    }
    if (SplitNames(m_detail->masterFields).contains(field->FieldName(), Qt::CaseInsensitive))
        m_detail->MasterChanged();
}

// Recomputes which columns tie the rows to the master and copies the master's values into
// RangeRec. It leaves the view alone: callers follow with RebuildView.
void TClientDataSet::Impl::RefreshRange()
{
    rangeActive = false;
    rangeEmpty = false;
    rangeCols.clear();
    const QStringList names = SplitNames(masterFields);
    if (!masterLink || !masterLink->DataSource() || names.isEmpty()) return;
    rangeActive = true;
    const QStringList indexFields = q->CurrentIndexFields();
    for (int i = 0; i < names.size(); ++i) {
        // The i-th master field is matched with the i-th field of the current order, and by its
        // own name beyond that. Master fields A, B under an order on X alone give the columns X
        // and B.
        const QString detailName = i < indexFields.size() ? indexFields[i] : names[i];
        TField* f = q->FindField(detailName);
        if (!f || (f->m_kind != fkData && f->m_kind != fkInternalCalc))
            throw AppError(dsmsg::FieldNotFound(detailName));
        rangeCols.push_back(f->m_column);
    }
    TClientDataSet* master = masterLink->DataSet();
    // Without a usable master row, or while one is being inserted, the detail shows no rows rather
    // than all of them.
    if (!master || !master->Active() || master->State() == dsInsert || master->RecordCount() == 0) {
        rangeEmpty = true;
        return;
    }
    try {
        for (int i = 0; i < names.size(); ++i) {
            const int c = rangeCols[size_t(i)];
            SetCellFromVariant(store, RangeRec, c, cols[size_t(c)].type, master->FieldByName(names[i])->Value(), QString());
        }
    } catch (const AppError&) {
        rangeEmpty = true; // a master value that no detail value can equal
    }
}

void TClientDataSet::Impl::MasterChanged()
{
    if (!active) return;
    q->CheckBrowseMode();
    // The range has to be renewed before the view is rebuilt, since PassesRange reads its columns
    // and RangeRec.
    RefreshRange();
    Fire(q->BeforeScroll);
    RebuildView(NoRec);
    Notify(ev::Changed);
    Scrolled();
}

TDataSource* TClientDataSet::MasterSource() const
{
    return d->masterLink ? d->masterLink->DataSource() : nullptr;
}

void TClientDataSet::SetMasterSource(TDataSource* source)
{
    if (source && source->DataSet() == this) throw AppError(QStringLiteral("数据集不能作为自己的主表"));
    if (!source) {
        // With the link gone, MasterChanged below finds no range and brings all rows back, subject
        // to the filter.
        d->masterLink.reset();
    } else {
        if (!d->masterLink) d->masterLink = std::make_unique<MasterLink>(d.get());
        d->masterLink->SetDataSource(source); // calls MasterChanged through ActiveChanged
        return;
    }
    d->MasterChanged();
}

QString TClientDataSet::MasterFields() const { return d->masterFields; }

void TClientDataSet::SetMasterFields(const QString& names)
{
    d->masterFields = names;
    d->MasterChanged();
}

// ---- aggregates

QVariant TClientDataSet::Aggregate(TAggregateKind kind, const QString& fieldName)
{
    d->CheckActive();
    // Without a field only counting makes sense, and it counts rows. With a field, agCount counts
    // its non-null values instead.
    if (fieldName.isEmpty()) {
        if (kind != agCount) throw AppError(QStringLiteral("统计需要指定字段"));
        return RecordCount();
    }
    TField* f = FieldByName(fieldName);
    const bool stored = f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc;
    const int col = f->m_column;
    const bool summable = IsNumericType(f->DataType());
    if ((kind == agSum || kind == agAvg) && !summable)
        throw AppError(QStringLiteral("字段“%1”不是数值字段，不能求和或平均").arg(f->DisplayLabel()));
    // Integers are added up as qint64, because a double cannot hold every whole number beyond
    // 2^53.
    const bool integral = StoreKindOf(f->DataType()) == StoreKind::Int32 || StoreKindOf(f->DataType()) == StoreKind::Int64;
    qint64 count = 0, isum = 0;
    double fsum = 0;
    uint32_t best = NoRec;
    QVariant bestValue;
    // Only rows in view count, so filter and range apply. Nulls are skipped throughout: 3, null, 5
    // gives count 2, sum 8 and average 4.
    for (uint32_t rec : d->view) {
        if (rec == EditRec) continue;
        if (stored) {
            if (d->store.IsNull(rec, col)) continue;
            ++count;
            if (kind == agSum || kind == agAvg) {
                if (integral) isum += d->store.Int(rec, col);
                else fsum += d->store.Float(rec, col);
            } else if (kind == agMin || kind == agMax) {
                // Remembers the record rather than its value, so stored cells are compared
                // directly and just one value is converted at the end. On equal values the earlier
                // row stays.
                if (best == NoRec) best = rec;
                else {
                    const int c = d->store.CompareCell(rec, best, col);
                    if ((kind == agMin && c < 0) || (kind == agMax && c > 0)) best = rec;
                }
            }
        } else {
            const QVariant v = d->FieldValue(f, rec);
            if (!v.isValid()) continue;
            ++count;
            if (kind == agSum || kind == agAvg) {
                if (integral) isum += v.toLongLong();
                else fsum += v.toDouble();
            } else if (kind == agMin || kind == agMax) {
                const QPartialOrdering o = QVariant::compare(v, bestValue);
                // The first valid value is always taken, as there is nothing yet to compare it
                // with. Values that cannot be ordered against it do not replace it.
                if (!bestValue.isValid() || (kind == agMin && o == QPartialOrdering::Less) ||
                    (kind == agMax && o == QPartialOrdering::Greater))
                    bestValue = v;
            }
        }
    }
    // With no values, a count is 0 while the other kinds give an invalid QVariant, so "no data"
    // can be told from a sum of zero.
    switch (kind) {
    case agCount: return count;
    case agSum: return count == 0 ? QVariant() : (integral ? QVariant(isum) : QVariant(fsum));
    case agAvg: return count == 0 ? QVariant() : QVariant((integral ? double(isum) : fsum) / double(count));
    default: return stored ? (best == NoRec ? QVariant() : d->FieldValue(f, best)) : bestValue;
    }
}
