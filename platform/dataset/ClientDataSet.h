#pragma once
// TClientDataSet: an in-memory table with a cursor, a change log and packets (see Packet.h).
//
// Rows and order
//   Rows are kept in their natural order (load order; Append adds at the end, Insert before the
//   current row). The visible rows ("the view") are the natural rows that pass the master/detail
//   range and, while Filtered, the filter text and OnFilterRecord, ordered by the current index.
//   Sorting is stable: rows with equal keys keep their natural order. Null sorts before any value.
//   Text compares by Unicode code point; ixCaseInsensitive folds ASCII letters only.
//
// Fields
//   Fields made with AddField before opening are persistent: every open binds them by name to the
//   packet's columns (a persistent data field without a column raises AppError). Every column
//   without a field gets a field of its own, appended after the existing ones. Field objects live
//   as long as the dataset while their column exists; Close keeps them, so pointers stay valid
//   across reloads of the same structure.
//
// States and cursor
//   Open places the cursor on the first row (Bof true; Eof true too when empty). Next on the last
//   row and Last set Eof; Prior on the first row and First set Bof. Moving the cursor while editing
//   posts the row first (cancels it when nothing changed). Append/Insert give a new row in the edit
//   buffer; it appears in the view at once (RowCount counts it, RecordCount not) and takes its
//   sorted place when posted. A posted row that no longer passes the filter or range leaves the view.
//
// Change log
//   Every posted change is logged per row with the original values and a stable change id
//   (inserted, modified, deleted; an inserted row stays "inserted" after edits; deleting an inserted
//   row removes it from the log; a row edited back to its original values leaves the log; changes
//   that touch only client-only fields are not logged). Delta() gives the log as a delta packet;
//   Reconcile() applies the server's answer.
//
// Filter text
//   Comparisons = <> < > <= >=, AND binds tighter than OR, NOT, parentheses, SUBSTRING(f,start,len)
//   (1-based, in characters; SUBSTRING(f,start) runs to the end), f LIKE 'p' (% any run, _ one
//   character), f NOT LIKE 'p', f IS NULL, f IS NOT NULL (also written f = NULL, f <> NULL),
//   string literals in single quotes ('' is a quote), numbers. Field names and keywords ignore
//   case; stored fields only (data and internal-calc). A literal compared with a field takes the field's type (a date field
//   compares with 'yyyy/MM/dd' or 'yyyy-MM-dd'). A comparison with a null value is false.
//   foCaseInsensitive folds ASCII letters in comparisons and LIKE. Unknown fields or malformed
//   text raise AppError when the filter is set on an open dataset (or when it opens).
//
// Errors are AppError with a Chinese message; nothing here shows UI.
#include "platform/dataset/AppError.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DateTime.h"
#include "platform/dataset/Fields.h"
#include "platform/dataset/Packet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

enum TDataSetState : int { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
enum TFilterOption : unsigned { foCaseInsensitive = 1 };
using TFilterOptions = unsigned;
enum TIndexOption : unsigned { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
using TIndexOptions = unsigned;
enum TAggregateKind { agCount, agSum, agMin, agMax, agAvg };

// A bookmark is the row's identity as text ("" = none). It survives sorting, filtering, posts and
// merges; it dies with the row or when new data is loaded.
using TBookmark = QString;

// An index: Fields "A;B"; with ixDescending every field is descending unless DescFields names
// the descending ones ("B").
struct TIndexDef {
    QString Name;
    QString Fields;
    TIndexOptions Options = 0;
    QString DescFields;
};

class TIndexDefs {
public:
    // Adding a definition whose name exists replaces it.
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = 0,
                   const QString& descFields = QString());
    int Count() const { return int(m_items.size()); }
    const TIndexDef& Items(int index) const { return m_items[index]; }
    int IndexOf(const QString& name) const; // case-insensitive
    const TIndexDef* Find(const QString& name) const;
    void Delete(int index);
    void Clear(); // the dataset falls back to natural order when its selected index is gone
    void Update() {}

private:
    friend class TClientDataSet;
    explicit TIndexDefs(TClientDataSet* owner) : m_owner(owner) {}
    TClientDataSet* m_owner;
    QList<TIndexDef> m_items;
};

class TClientDataSet {
public:
    TClientDataSet();
    virtual ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    QString Name() const;
    void SetName(const QString& name);
    int Tag() const;
    void SetTag(int tag);

    // ---- Structure
    TFieldDefs& FieldDefs();
    const TFieldDefs& FieldDefs() const;
    // A persistent field; only while closed. Data and internal-calc fields become columns at
    // CreateDataSet, calculated and lookup fields are computed.
    TField* AddField(const QString& name, TFieldType type, int size = 0, TFieldKind kind = fkData);
    int FieldCount() const;
    TField* Fields(int index) const;
    TField* FieldByName(const QString& name) const; // case-insensitive; AppError when missing
    TField* FindField(const QString& name) const;   // nullptr when missing
    QStringList FieldNames() const;

    // ---- Opening
    // Close drops the rows and the change log (fields and definitions stay). Data comes only from
    // SetData, LoadFromFile, CopyDataSet or CreateDataSet, which open the dataset; Open on a closed
    // dataset therefore raises AppError, and does nothing on an open one.
    void Open();
    void Close();
    bool Active() const;
    void SetActive(bool active);
    // An empty open dataset from FieldDefs, or from the data and internal-calc fields when
    // FieldDefs is empty. Raises AppError when neither gives a column.
    void CreateDataSet();
    void EmptyDataSet(); // removes every row and clears the change log
    TDataSetState State() const;
    bool Modified() const; // the edit buffer differs from the row it started from
    bool IsEmpty() const;

    // ---- Packets and files
    QByteArray Data() const;               // rows and change log; empty when closed
    void SetData(const QByteArray& packet); // replaces structure and rows; empty closes
    // Appends the rows of a packet; columns match by name, missing ones stay null. The rows are
    // not logged as changes.
    void AppendData(const QByteArray& packet);
    // Posts a pending edit, then gives the change log as a delta packet. With no changes raises
    // AppError "Delta is empty." (the save routines test for this text).
    QByteArray Delta();
    void SaveToFile(const QString& fileName) const; // written atomically
    void LoadFromFile(const QString& fileName);
    // Makes this dataset an independent copy of source: field definitions, field properties,
    // rows and change log. Cursor, filter and index are this dataset's own (not copied).
    void CopyDataSet(const TClientDataSet& source);

    // ---- Change log
    int ChangeCount() const;
    void MergeChangeLog(); // accepts every change: the current values become the originals
    void CancelUpdates();  // undoes every change (deleted rows come back)
    void RevertRecord();   // undoes the changes of the current row
    // Undoes the last post or delete (repeatable, newest first); changes logged before the last
    // load or reconcile are undone a whole row at a time, newest first. A row being edited is
    // cancelled first. FollowChange moves the cursor to the restored row. False when the change
    // log is empty.
    bool UndoLastChange(bool FollowChange);
    TUpdateStatus UpdateStatus() const; // of the current row
    // Applies the server's answer to the last delta: applied rows leave the log (refreshed values
    // stored first); for each failed row OnReconcileError chooses the action (raSkip without a
    // handler). The cursor is on the failed row while the handler runs (when the row is visible)
    // and goes back to where it was afterwards. True when the change log is empty afterwards.
    bool Reconcile(const TApplyAnswer& answer);
    bool Reconcile(const QByteArray& answerPacket);

    // ---- Navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // rows actually moved, signed
    bool Bof() const;
    bool Eof() const;
    int RecNo() const; // 1-based position in the view; 0 when empty
    void SetRecNo(int recNo);
    int RecordCount() const; // posted rows in the view

    // ---- Editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a modified edit, cancels an unmodified one

    // ---- Filter
    QString Filter() const;
    void SetFilter(const QString& filter);
    bool Filtered() const;
    void SetFiltered(bool filtered); // re-evaluates the rows even when unchanged; cursor to the first row
    TFilterOptions FilterOptions() const;
    void SetFilterOptions(TFilterOptions options);

    // ---- Indexes and searching
    TIndexDefs& IndexDefs();
    const TIndexDefs& IndexDefs() const;
    QString IndexFieldNames() const;
    void SetIndexFieldNames(const QString& names); // ascending on "A;B"; clears IndexName
    QString IndexName() const;
    void SetIndexName(const QString& name);        // one of IndexDefs; clears IndexFieldNames
    void AddIndex(const QString& name, const QString& fields, TIndexOptions options = 0,
                  const QString& descFields = QString());
    void DeleteIndex(const QString& name);
    QStringList CurrentIndexFields() const; // fields of the current order (empty: natural order)
    // Exact search over the current index fields (the first keyValues.size() of them).
    bool FindKey(const QVariantList& keyValues);
    // Moves to the first row whose key is at or after keyValues in index order (last row when none).
    void FindNearest(const QVariantList& keyValues);
    void SetKey(); // set-key state: field writes fill the key buffer
    bool GotoKey();
    void GotoNearest();
    // keyFields "A;B"; keyValues a single value or a QVariantList, one per field. Searches the
    // view from its first row; moves the cursor only when found. loCaseInsensitive folds ASCII
    // letters; loPartialKey matches text that starts with the value. A value that cannot convert
    // to the field's type matches nothing.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
    // Like Locate without moving: the value of resultFields (a QVariantList for "A;B"), or an
    // invalid QVariant when no row matches.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // ---- Bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark); // AppError when not valid
    bool BookmarkValid(const TBookmark& bookmark) const; // the row exists and is in the view

    // ---- Controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // ---- Master/detail: the detail shows the rows whose first index fields equal the master's
    // MasterFields ("A;B") of the master's current row (when the detail's index has fewer fields,
    // the detail fields named like the master fields are used); new detail rows get those values.
    // With the master closed, empty or inserting, the detail shows no rows.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    QString MasterFields() const;
    void SetMasterFields(const QString& names);

    // ---- Aggregates over the view's posted rows. agCount without a field counts rows, with a
    // field its non-null values. Sum of integer fields is qlonglong, of floats double; Avg double;
    // Min/Max typed as Value. Null (invalid QVariant) when no value takes part.
    QVariant Aggregate(TAggregateKind kind, const QString& fieldName = QString());

    // ---- Reading any row of the view without moving the cursor (grids). Rows count from 0 and
    // include an unposted new row; the current row reads the edit buffer.
    int RowCount() const;
    int CurrentRow() const; // -1 when empty
    QVariant ValueAt(int row, int fieldIndex);
    QString TextAt(int row, int fieldIndex); // AsString of that row
    TUpdateStatus RowStatus(int row) const;
    TBookmark RowBookmark(int row) const;

    // ---- Events
    using TDataSetNotifyEvent = std::function<void(TClientDataSet&)>;
    TDataSetNotifyEvent AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord;
    TDataSetNotifyEvent BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnCalcFields; // write the calculated fields of the active row
    std::function<bool(TClientDataSet&)> OnFilterRecord; // true accepts the active row
    std::function<TReconcileAction(TClientDataSet&, TUpdateKind, int errorCode, const QString& message)>
        OnReconcileError;

    struct Impl; // opaque: the engine's own state

private:
    friend class TField;
    friend class TIndexDefs;
    friend class TDataSource;
    friend class MasterLink;
    std::unique_ptr<Impl> d;
};
