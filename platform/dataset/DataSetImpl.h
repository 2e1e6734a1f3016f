#pragma once
// Internal: the state behind TClientDataSet, shared by the dataset's source files.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FilterExpr.h"
#include "platform/dataset/MsgPack.h"
#include "platform/dataset/Storage.h"

#include <unordered_map>
#include <vector>

// Texts of the engine's errors, in one place so that they stay consistent.
namespace dsmsg {
QString NotOpen();
QString NotEditing();
QString EmptyDataSet();
QString FieldNotFound(const QString& name);
QString FieldReadOnly(const QString& label);
QString FieldRequired(const QString& label);
QString BadPacket(const QString& detail);
} // namespace dsmsg

struct ColumnMeta {
    QString name;
    TFieldType type = ftUnknown;
    int size = 0;
    bool required = false;
    bool readOnly = false;
    bool clientOnly = false;
};

struct LogEntry {
    uint32_t changeId = 0;
    TUpdateKind kind = ukModify;
    uint32_t rec = NoRec;      // the row (also for deleted rows: kept for a revert)
    uint32_t orig = NoRec;     // record with the original values (modified: a copy; deleted: rec or a copy)
    uint32_t nextHint = NoRec; // deleted rows: the row that followed, to put it back in place
};

// One post or delete, for UndoLastChange: the row's state before it.
struct UndoStep {
    uint32_t rec = NoRec;
    bool wasLive = false;       // the row was among the rows (false: the post inserted it)
    uint32_t values = NoRec;    // a copy of its values before a post that changed it
    uint32_t nextHint = NoRec;  // the row that followed it, to put a deleted row back in place
    bool hadEntry = false;
    LogEntry entry;             // its change-log entry before, when it had one
};

// The first records of every store are buffers, never rows.
enum ScratchRecord : uint32_t { EditRec = 0, KeyRec = 1, RangeRec = 2, SearchRec = 3, ScratchCount = 4 };

struct LoadedData {
    std::vector<ColumnMeta> cols;
    RecordStore store;
    std::vector<uint32_t> rows;
    std::vector<LogEntry> log;
    uint32_t nextChangeId = 1;
};

// Packet codec of datasets (DataPacket.cpp).
void DecodeDataPacket(const char* data, size_t size, LoadedData& out, const TPacketLimits& limits);
QByteArray EncodeDataPacket(const std::vector<ColumnMeta>& cols, int dataCols, const RecordStore& store,
                            const std::vector<uint32_t>& rows, const std::vector<LogEntry>& log);
void ReadFieldDefs(msgpk::Reader& reader, std::vector<ColumnMeta>& cols, const TPacketLimits& limits);
void WriteFieldDefs(msgpk::Writer& writer, const std::vector<ColumnMeta>& cols, const std::vector<int>& which);
void ReadCell(msgpk::Reader& reader, RecordStore& store, uint32_t rec, int col, const TPacketLimits& limits);
void WriteCell(msgpk::Writer& writer, const RecordStore& store, uint32_t rec, int col);
void WriteTypedCell(msgpk::Writer& writer, const RecordStore& store, uint32_t rec, int col, TFieldType type);
void WriteDeltaHeader(msgpk::Writer& writer, const std::vector<ColumnMeta>& cols, const std::vector<int>& which);
QByteArray WriterBytes(msgpk::Writer& writer);

// Conversions between cells and Qt values (Fields.cpp). fieldName is used in error texts.
void SetCellFromVariant(RecordStore& store, uint32_t rec, int col, TFieldType type, const QVariant& value,
                        const QString& fieldName);
QVariant CellToVariant(const RecordStore& store, uint32_t rec, int col, TFieldType type);
// The value of a non-null cell of the bytes or float kind, as CellToVariant gives it.
QVariant BytesCellToVariant(std::string_view bytes, TFieldType type);
QVariant FloatCellToVariant(double value, TFieldType type);
QString CellToString(const RecordStore& store, uint32_t rec, int col, TFieldType type);
QString FormatFloat(double value);

QStringList SplitNames(const QString& names); // "A;B" -> [A, B], blanks dropped

struct SortKey {
    int col;
    bool desc;
    bool ci;
};

// Events delivered to data sources; the order is that of TDataSource::Event.
namespace ev {
constexpr int Active = 0, Layout = 1, Changed = 2, Scrolled = 3, Record = 4, State = 5, UpdateData = 6;
}

// A detail dataset's link to its master's data source.
class MasterLink : public TDataLink {
public:
    explicit MasterLink(TClientDataSet::Impl* detail) : m_detail(detail) {}

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled() override;
    void RecordChanged(TField* field) override;

private:
    TClientDataSet::Impl* m_detail;
};

struct TClientDataSet::Impl {
    explicit Impl(TClientDataSet* owner);
    ~Impl();

    TClientDataSet* q;
    QString name;
    int tag = 0;
    TFieldDefs fieldDefs;
    TIndexDefs indexDefs;
    std::vector<std::unique_ptr<TField>> fields;

    bool active = false;
    TDataSetState state = dsInactive;
    std::vector<ColumnMeta> cols; // data columns first, then internal-calc columns
    int dataCols = 0;
    RecordStore store;
    uint32_t epoch = 0; // changes whenever rows are replaced, so old bookmarks die

    std::vector<uint32_t> rows;  // natural order
    std::vector<uint32_t> rank;  // per record: its order in rows (valid when rankValid)
    bool rankValid = true;
    uint32_t nextRank = 0;
    std::vector<uint32_t> view;  // visible rows in index order (+ the unposted new row)
    int cur = -1;
    bool bof = true, eof = true;

    bool modified = false;
    uint32_t insertBefore = NoRec;  // natural position of a new row
    uint32_t recBeforeInsert = NoRec;
    uint32_t overrideRec = NoRec;   // the row a filter or calc handler is looking at

    // Changes with every notification (and every change of the view), so that what is kept over
    // the rows (the lookup indexes) knows when to build itself again.
    uint64_t version = 0;
    // Lookup() by stored text fields: per key-field list, the first view position of each key.
    struct LookupIndex {
        uint64_t version = ~uint64_t(0);
        std::vector<int> cols; // empty: a key field that is not a data field of text (searched row by row)
        std::unordered_map<std::string, int> rows;
    };
    std::unordered_map<std::string, LookupIndex> lookupIndexes;

    std::vector<QVariant> calcValues; // calculated and lookup fields of calcRec
    uint32_t calcRec = NoRec;
    bool calcBusy = false;

    std::vector<LogEntry> log;
    std::unordered_map<uint32_t, uint32_t> logByRec;
    uint32_t nextChangeId = 1;
    std::vector<UndoStep> undo; // posts and deletes since the log last changed as a whole

    QString filterText;
    bool filtered = false;
    TFilterOptions filterOptions = 0;
    std::unique_ptr<FilterExpr> filterExpr;
    QString indexFieldNames, indexName;
    std::vector<SortKey> sortKeys;

    std::unique_ptr<MasterLink> masterLink;
    QString masterFields;
    std::vector<int> rangeCols; // detail columns compared with RangeRec
    bool rangeActive = false;
    bool rangeEmpty = false;

    int disableCount = 0;
    bool pendingChange = false, pendingState = false, pendingActive = false;
    std::vector<TDataSource*> sources;

    // ---- helpers (ClientDataSet.cpp)
    void CheckActive() const;
    void CheckBrowse();
    uint32_t CurRec() const { return cur >= 0 && cur < int(view.size()) ? view[size_t(cur)] : NoRec; }
    uint32_t ActiveRec() const;
    bool IsEditing() const { return state == dsEdit || state == dsInsert; }
    void Notify(int event, TField* field = nullptr);
    void SetState(TDataSetState s);
    void Scrolled();
    void Fire(const TDataSetNotifyEvent& event) { if (event) event(*q); }
    TField* FieldOfColumn(int col) const;
    int ColumnOf(const QString& name) const; // stored column by name; -1

    // fields and structure
    void BindAndOpen(LoadedData&& data);
    void CloseRows();
    void AfterRowsReplaced(); // view, cursor, events after a load

    // order and view (DataSetView.cpp)
    void EnsureRanks();
    int KeyCompare(uint32_t a, uint32_t b) const;
    bool ViewLess(uint32_t a, uint32_t b) const;
    bool Passes(uint32_t rec);
    bool PassesFilter(uint32_t rec);
    bool PassesRange(uint32_t rec) const;
    void RebuildView(uint32_t keepRec);
    void SortView(uint32_t keepRec);
    int IndexInView(uint32_t rec) const;
    int PlaceInView(uint32_t rec);     // inserts by order; returns position
    void RemoveFromView(uint32_t rec);
    size_t NaturalIndex(uint32_t rec);
    void CompileFilter();
    void ResolveIndex();
    void RefreshRange();
    std::vector<SortKey> ResolveSortFields(const QString& fields, const QString& descFields, TIndexOptions options) const;
    int SearchKey(int keyCount, bool nearest, uint32_t keyRec); // view position or -1
    // The view position of the first row whose text key fields equal values; -1 when none, -2
    // when the key is not all stored text or a value is null (the caller searches row by row).
    int IndexedLookup(const QString& keyFields, const QVariantList& values);
    bool MatchKeys(uint32_t rec, const std::vector<int>& cols, uint32_t keyRec, TLocateOptions options) const;

    // change log (DataSetLog.cpp)
    LogEntry* EntryOf(uint32_t rec);
    void AddEntry(TUpdateKind kind, uint32_t rec, uint32_t orig, uint32_t nextHint = NoRec);
    void RebuildLogIndex();
    void DropEntries(const std::vector<uint32_t>& indexes); // by log index, any order
    // Remembers rec's state before a post or delete changes it; values: keep a copy of its cells.
    void PushUndo(uint32_t rec, bool live, bool values);
    bool DiffersInSentFields(uint32_t a, uint32_t b) const;
    // Restores the row of log entry index (values, or takes an inserted row out, or puts a deleted
    // row back); with keepView the view follows at once, else the caller rebuilds it.
    void RevertEntry(uint32_t index, bool keepView);
    void PutBackRow(uint32_t rec, uint32_t nextHint, bool keepView);
    void RemoveRow(uint32_t rec);
    bool IsLive(uint32_t rec);
    void Reposition(uint32_t rec);
    uint32_t NewRecord();
    void ApplyRefreshed(uint32_t rec, const QVariantMap& values);
    void MasterChanged();
    void SetCursor(int position); // no events

    // values of fields
    QVariant FieldValue(const TField* field, uint32_t rec);
    QString FieldText(const TField* field, uint32_t rec);
    bool FieldIsNull(const TField* field, uint32_t rec);
    void ComputeCalc(uint32_t rec);
    uint32_t WritableRec(const TField* field);
    void AfterWrite(TField* field);
};
