// TClientDataSet: change log, packets, files and reconciling the server's answer.
#include "platform/dataset/DataSetImpl.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <unordered_set>

// ---- log

LogEntry* TClientDataSet::Impl::EntryOf(uint32_t rec)
{
    // The pointer goes into the log vector, so it holds only until the log next grows, shrinks or
    // is reordered. PushUndo copies the entry for that reason.
    const auto it = logByRec.find(rec);
    return it == logByRec.end() ? nullptr : &log[it->second];
}

// Ids only grow and entries are appended, so the log stays ascending by changeId, which
// UndoLastChange needs for its binary search. logByRec holds one index per record: a second entry
// for the same record would hide the first from EntryOf.
void TClientDataSet::Impl::AddEntry(TUpdateKind kind, uint32_t rec, uint32_t orig, uint32_t nextHint)
{
    LogEntry e;
    e.changeId = nextChangeId++;
    e.kind = kind;
    e.rec = rec;
    e.orig = orig;
    e.nextHint = nextHint;
    log.push_back(e);
    logByRec[rec] = uint32_t(log.size() - 1);
}

// Erasing or inserting in the middle of the log shifts the positions behind it, so the map is
// rebuilt from scratch.
void TClientDataSet::Impl::RebuildLogIndex()
{
    logByRec.clear();
    logByRec.reserve(log.size());
    for (uint32_t i = 0; i < log.size(); ++i) logByRec[log[i].rec] = i;
}

// Marks entries with changeId 0 before erasing, so the indexes may come in any order and a
// repeated one does no harm. With ids 4, 5, 6 and indexes {2, 0}, only id 5 remains, now at
// position 0. Every index must be valid for the log as it stands.
void TClientDataSet::Impl::DropEntries(const std::vector<uint32_t>& indexes)
{
    if (indexes.empty()) return;
    for (uint32_t i : indexes) log[i].changeId = 0;
    log.erase(std::remove_if(log.begin(), log.end(), [](const LogEntry& e) { return e.changeId == 0; }), log.end());
    RebuildLogIndex();
}

// Must run before the change it protects, since it records the row, its values and its log entry
// as they are now. Pass live as false for a row that does not exist yet; undoing then removes it.
void TClientDataSet::Impl::PushUndo(uint32_t rec, bool live, bool values)
{
    UndoStep step;
    step.rec = rec;
    step.wasLive = live;
    if (live) {
        const size_t at = NaturalIndex(rec);
        // With rows 21, 22, 23, the hint for 22 is 23. The last row gets NoRec, which makes
        // PutBackRow append.
        step.nextHint = at + 1 < rows.size() ? rows[at + 1] : NoRec;
    }
    if (values) {
        step.values = NewRecord();
        store.CopyRecord(step.values, rec);
    }
    if (const LogEntry* e = EntryOf(rec)) {
        step.hadEntry = true;
        step.entry = *e;
    }
    undo.push_back(step);
}

// A difference in client-only columns alone does not count, because Delta leaves those columns
// out.
bool TClientDataSet::Impl::DiffersInSentFields(uint32_t a, uint32_t b) const
{
    for (int c = 0; c < dataCols; ++c)
        if (!cols[size_t(c)].clientOnly && !store.CellEqual(a, b, c)) return true;
    return false;
}

// Takes back the change in the rows but leaves the log entry, which the caller has to drop. With
// keepView false the view is left stale and the caller must rebuild it.
void TClientDataSet::Impl::RevertEntry(uint32_t index, bool keepView)
{
    const LogEntry e = log[index];
    switch (e.kind) {
    case ukInsert:
        RemoveRow(e.rec);
        if (keepView) RemoveFromView(e.rec);
        break;
    case ukModify:
        store.CopyRecord(e.rec, e.orig);
        if (keepView) Reposition(e.rec);
        break;
    case ukDelete:
        // A separate orig record holds older values than the deleted row. They go back first,
        // because PutBackRow filters and sorts the row by its cells.
        if (e.orig != e.rec) store.CopyRecord(e.rec, e.orig);
        PutBackRow(e.rec, e.nextHint, keepView);
        break;
    }
}

// Writes straight into the store without a log entry, so server values do not become changes to
// send. The caller must call Reposition afterwards, as a new value may alter the row's place or
// its passing the filter.
void TClientDataSet::Impl::ApplyRefreshed(uint32_t rec, const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int c = ColumnOf(it.key());
        if (c < 0 || c >= dataCols) continue; // a column this dataset does not hold
        SetCellFromVariant(store, rec, c, cols[size_t(c)].type, it.value(), it.key());
    }
}

int TClientDataSet::ChangeCount() const { return int(d->log.size()); }

// Keeps the present values and forgets how they came about, so they become the new base. The undo
// steps go too, since they carry log entries that an undo would put back.
void TClientDataSet::MergeChangeLog()
{
    d->CheckBrowse();
    d->log.clear();
    d->logByRec.clear();
    d->undo.clear();
    d->Notify(ev::Changed);
}

void TClientDataSet::CancelUpdates()
{
    d->CheckActive();
    if (d->IsEditing()) Cancel();
    // The current row may be an insert that is about to vanish; RebuildView then goes to the first
    // row.
    const uint32_t keep = d->CurRec();
    // Newest first, so that a row deleted after its neighbour finds that neighbour back in place.
    for (uint32_t i = uint32_t(d->log.size()); i-- > 0;) d->RevertEntry(i, false);
    d->log.clear();
    d->logByRec.clear();
    d->undo.clear();
    d->RebuildView(keep);
    d->Notify(ev::Changed);
}

void TClientDataSet::RevertRecord()
{
    d->CheckActive();
    if (d->IsEditing()) Cancel();
    const uint32_t rec = d->CurRec();
    const auto it = rec == NoRec ? d->logByRec.end() : d->logByRec.find(rec);
    // A row without a logged change is left alone, and no notification is sent.
    if (it == d->logByRec.end()) return;
    const int oldCur = d->cur;
    d->RevertEntry(it->second, true);
    d->DropEntries({it->second});
    d->undo.clear();
    const int pos = d->IndexInView(rec);
    // A reverted insert has left the view, so the cursor keeps its old position instead of
    // following the row.
    d->SetCursor(pos >= 0 ? pos : oldCur);
    d->Notify(ev::Changed);
}

// Prefers the undo stack, which goes back one step at a time. When that is empty but the log is
// not, the newest logged row is reverted whole. Returns false only when both are empty.
bool TClientDataSet::UndoLastChange(bool FollowChange)
{
    d->CheckActive();
    if (d->IsEditing()) Cancel();
    if (d->undo.empty() && d->log.empty()) return false;
    const int oldCur = d->cur;
    uint32_t rec;
    if (d->undo.empty()) {
        // Changes from before the last reconcile or load: the newest logged row as a whole.
        const uint32_t index = uint32_t(d->log.size() - 1);
        rec = d->log[index].rec;
        d->RevertEntry(index, true);
        d->DropEntries({index});
    } else {
        const UndoStep step = d->undo.back();
        d->undo.pop_back();
        rec = step.rec;
        // The change created the row, so undoing it means taking the row out.
        if (!step.wasLive) {
            d->RemoveRow(rec);
            d->RemoveFromView(rec);
        } else {
            // Values are restored before the row is placed, because its position and the filter
            // depend on them.
            if (step.values != NoRec) d->store.CopyRecord(rec, step.values);
            if (d->IsLive(rec)) d->Reposition(rec);
            else d->PutBackRow(rec, step.nextHint, true);
        }
        // The row's log entry as it was, at its old place among the changes (ids ascend).
        const auto it = d->logByRec.find(rec);
        if (it != d->logByRec.end()) d->DropEntries({it->second});
        if (step.hadEntry) {
            // If the log holds ids 3 and 7 and the step's entry has id 5, the search stops at 7
            // and the entry goes in front of it.
            const auto at = std::lower_bound(d->log.begin(), d->log.end(), step.entry.changeId,
                                             [](const LogEntry& e, uint32_t id) { return e.changeId < id; });
            d->log.insert(at, step.entry);
            d->RebuildLogIndex();
        }
    }
    d->calcRec = NoRec;
    const int pos = d->IndexInView(rec);
    // The upper bound matters when the undone change had added the last row. An empty view gives
    // -1.
    d->SetCursor(FollowChange && pos >= 0 ? pos : std::min(oldCur, int(d->view.size()) - 1));
    d->Notify(ev::Changed);
    d->Scrolled();
    return true;
}

// ---- packets

QByteArray TClientDataSet::Data() const
{
    // A closed dataset gives an empty packet, which SetData in turn takes as a request to close.
    if (!d->active) return QByteArray();
    // The log is encoded with the rows, so unsent changes travel in the packet.
    return EncodeDataPacket(d->cols, d->dataCols, d->store, d->rows, d->log);
}

void TClientDataSet::SetData(const QByteArray& packet)
{
    if (packet.isEmpty()) {
        Close();
        return;
    }
    LoadedData data;
    // Decoding goes into a local object, so a bad packet throws before the open data is touched.
    DecodeDataPacket(packet.constData(), size_t(packet.size()), data, TPacketLimits());
    d->BindAndOpen(std::move(data));
}

// Adds the packet's rows at the end of the natural order, matching columns by name. They get no
// log entries, so Delta will not send them.
void TClientDataSet::AppendData(const QByteArray& packet)
{
    if (!d->active) {
        SetData(packet);
        return;
    }
    CheckBrowseMode();
    LoadedData in;
    DecodeDataPacket(packet.constData(), size_t(packet.size()), in, TPacketLimits());
    // Maps packet columns to own columns. A packet with ID, Note, Name against a dataset with ID,
    // Name gives 0, -1, 1, and Note is skipped.
    std::vector<int> target(in.cols.size(), -1);
    for (size_t j = 0; j < in.cols.size(); ++j) {
        const int c = d->ColumnOf(in.cols[j].name);
        if (c >= 0 && c < d->dataCols) target[j] = c;
    }
    const size_t oldRows = d->rows.size();
    d->store.Reserve(d->store.Count() + uint32_t(in.rows.size()));
    try {
        for (uint32_t src : in.rows) {
            const uint32_t rec = d->NewRecord();
            for (size_t j = 0; j < in.cols.size(); ++j) {
                const int c = target[j];
                if (c < 0 || in.store.IsNull(src, int(j))) continue;
                const StoreKind kind = in.store.Kind(int(j));
                // Raw cells can be copied only between equal storage kinds; others are converted
                // through a QVariant, which may throw and undo the whole append.
                if (kind != d->store.Kind(c)) {
                    SetCellFromVariant(d->store, rec, c, d->cols[size_t(c)].type,
                                       CellToVariant(in.store, src, int(j), in.cols[j].type), d->cols[size_t(c)].name);
                    continue;
                }
                switch (kind) {
                case StoreKind::Bytes: {
                    const std::string_view v = in.store.Bytes(src, int(j));
                    d->store.SetBytes(rec, c, v.data(), v.size());
                    break;
                }
                case StoreKind::Float64: d->store.SetFloat(rec, c, in.store.Float(src, int(j))); break;
                default: d->store.SetInt(rec, c, in.store.Int(src, int(j))); break;
                }
            }
            // NewRecord may have grown the store past the rank table, so the table is extended
            // before rank[rec] is written.
            d->EnsureRanks();
            d->rows.push_back(rec);
            d->rank[rec] = d->nextRank++;
        }
    } catch (...) {
        d->rows.resize(oldRows); // the records already made stay unused
        throw;
    }
    d->RebuildView(d->CurRec());
    d->Notify(ev::Changed);
}

// Each log entry becomes an array of five: change id, kind, old record, new record and changed
// fields. An insert has nil for the old record, a delete nil for the new one, and only a modify
// lists changed fields.
QByteArray TClientDataSet::Delta()
{
    CheckBrowseMode();
    if (d->log.empty()) throw AppError(QStringLiteral("Delta is empty."));
    std::vector<int> which;
    for (int c = 0; c < d->dataCols; ++c)
        if (!d->cols[size_t(c)].clientOnly) which.push_back(c);
    msgpk::Writer w;
    WriteDeltaHeader(w, d->cols, which);
    auto writeRecord = [&](uint32_t rec) {
        w.ArrayHeader(uint32_t(which.size()));
        for (int c : which) WriteTypedCell(w, d->store, rec, c, d->cols[size_t(c)].type);
    };
    w.ArrayHeader(uint32_t(d->log.size()));
    for (const LogEntry& e : d->log) {
        w.ArrayHeader(5);
        w.Int(e.changeId);
        w.Int(e.kind);
        if (e.kind == ukInsert) w.Nil();
        else writeRecord(e.orig);
        if (e.kind == ukDelete) w.Nil();
        else writeRecord(e.rec);
        if (e.kind != ukModify) {
            w.Nil();
            continue;
        }
        // These are positions in which, not column numbers. If column 1 of 0, 1, 2 is client-only,
        // a change in column 2 is sent as 1.
        std::vector<uint32_t> changed;
        for (size_t k = 0; k < which.size(); ++k)
            if (!d->store.CellEqual(e.orig, e.rec, which[k])) changed.push_back(uint32_t(k));
        w.ArrayHeader(uint32_t(changed.size()));
        for (uint32_t k : changed) w.Int(k);
    }
    return WriterBytes(w);
}

void TClientDataSet::SaveToFile(const QString& fileName) const
{
    d->CheckActive();
    const QByteArray data = Data();
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit, so a failed write leaves the previous file as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw AppError(QStringLiteral("无法写入文件：%1").arg(fileName));
}

void TClientDataSet::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("无法读取文件：%1").arg(fileName));
    // Checked before reading, so that an oversized file is not pulled into memory.
    if (file.size() > TPacketLimits().MaxPacketBytes) throw AppError(dsmsg::BadPacket(QStringLiteral("数据包过大")));
    const QByteArray data = file.readAll();
    // SetData would take empty data as a request to close the dataset, so an empty file is
    // reported as an error here.
    if (data.isEmpty()) throw AppError(dsmsg::BadPacket(QStringLiteral("数据包为空")));
    SetData(data);
}

void TClientDataSet::CopyDataSet(const TClientDataSet& source)
{
    if (&source == this) return;
    if (!source.d->active) {
        Close();
        return;
    }
    SetData(source.Data());
    for (const auto& f : d->fields) {
        // Persistent fields keep their own settings; other data fields take those of the source
        // field with the same name.
        if (f->m_persistent || f->m_kind != fkData) continue;
        const TField* s = source.FindField(f->m_name);
        if (!s) continue;
        f->m_label = s->m_label;
        f->m_displayWidth = s->m_displayWidth;
        f->m_visible = s->m_visible;
        f->m_readOnly = s->m_readOnly;
        f->m_required = s->m_required;
        f->m_tag = s->m_tag;
        f->SetClientOnly(s->m_clientOnly);
    }
    d->Notify(ev::Layout);
}

// ---- reconcile

bool TClientDataSet::Reconcile(const QByteArray& answerPacket)
{
    return Reconcile(DecodeApplyAnswer(answerPacket));
}

// Works in two passes: applied changes leave the log together, then each rejected one is put to
// the handler. Returns true when no change is left in the log.
bool TClientDataSet::Reconcile(const TApplyAnswer& answer)
{
    d->CheckBrowse();
    const uint32_t keep = d->CurRec();
    const int keepPos = d->cur;
    // Searches afresh each time, because log positions shift whenever an entry is dropped or the
    // handler changes something.
    auto indexOf = [this](uint32_t changeId) -> int {
        for (size_t i = 0; i < d->log.size(); ++i)
            if (d->log[i].changeId == changeId) return int(i);
        return -1;
    };

    // Applied rows first: the server committed them, whatever happens to the rejected ones.
    std::unordered_map<uint32_t, uint32_t> byId;
    for (uint32_t i = 0; i < d->log.size(); ++i) byId[d->log[i].changeId] = i;
    std::vector<uint32_t> dropped;
    std::vector<uint32_t> touched;
    std::unordered_set<uint32_t> seen;
    for (const TRowOutcome& o : answer.Rows) {
        // An id reported as applied more than once is handled only the first time.
        if (!o.Applied || !seen.insert(o.ChangeId).second) continue;
        const auto it = byId.find(o.ChangeId);
        if (it == byId.end()) continue;
        const LogEntry& e = d->log[it->second];
        if (e.kind != ukDelete && !o.RefreshedValues.isEmpty()) {
            d->ApplyRefreshed(e.rec, o.RefreshedValues);
            touched.push_back(e.rec);
        }
        // Only collected here: the positions in byId hold only as long as nothing is erased.
        dropped.push_back(it->second);
    }
    d->DropEntries(dropped);
    d->undo.clear();
    for (uint32_t rec : touched) d->Reposition(rec);

    bool aborted = false;
    for (const TRowOutcome& o : answer.Rows) {
        if (o.Applied || aborted) continue;
        int idx = indexOf(o.ChangeId);
        if (idx < 0) continue;
        // A copy, because the handler or DropEntries may move the log's storage while e is still
        // needed.
        const LogEntry e = d->log[size_t(idx)];
        const int pos = e.kind == ukDelete ? -1 : d->IndexInView(e.rec);
        if (pos >= 0) d->SetCursor(pos);
        // Without a handler the change is skipped: it stays in the log and goes out again with the
        // next Delta.
        const TReconcileAction action =
            OnReconcileError ? OnReconcileError(*this, e.kind, o.ErrorCode, o.Message) : raSkip;
        if (d->IsEditing()) CheckBrowseMode();
        idx = indexOf(o.ChangeId); // the handler may have changed the log
        switch (action) {
        case raAbort:
            // The remaining rejected changes stay logged and are not shown to the handler.
            aborted = true;
            break;
        case raMerge:
            // Only the entry goes; the row keeps the user's values, which are no longer pending.
            if (idx >= 0) d->DropEntries({uint32_t(idx)});
            break;
        case raCancel:
        case raRefresh:
            if (idx < 0) break;
            d->RevertEntry(uint32_t(idx), true);
            d->DropEntries({uint32_t(idx)});
            // A reverted insert has no row left to refresh. For the other kinds the server's
            // values are laid over the restored ones.
            if (action == raRefresh && e.kind != ukInsert && !o.RefreshedValues.isEmpty()) {
                d->ApplyRefreshed(e.rec, o.RefreshedValues);
                d->Reposition(e.rec);
            }
            break;
        default:
            break;
        }
    }

    const int back = keep != NoRec ? d->IndexInView(keep) : -1;
    d->SetCursor(back >= 0 ? back : keepPos);
    d->Notify(ev::Changed);
    return d->log.empty();
}
