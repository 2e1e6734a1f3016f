#pragma once
// General routines over client datasets: copying rows between datasets, setting a column for all
// rows, bookmarks that survive re-sorting, the "SELECT" tick column, the parameter array of
// server calls, and the key objects of list items. Failures raise AppError.
#include "core/NaviNode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <initializer_list>

#include "platform/dataset/ClientDataSet.h"

// A UTF-8 literal as a QString: the pages' captions and messages are written in UTF-8.
inline QString U(const char* text) { return QString::fromUtf8(text); }

// The named field's text in the current row ("" for null or when there is no row; a closed
// dataset reads "" too, so that enable rules may ask before the first load). A field the dataset
// does not have raises the dataset's field-not-found error: a misspelt or dropped column fails
// where it is read instead of passing on as an empty text. A caller reading a column that only
// some answers carry asks FindField first.
QString FieldText(const TClientDataSet& dataSet, const char* name);

// The text of a value as a field of its type would show it, so that it converts back: dates in
// the session's date form, floating-point numbers in their shortest exact form, booleans as
// "True"/"False", null as "".
QString ValueText(const QVariant& value);

// ---- Row copying. Field names are looked up as the dataset does (ignoring case); a name missing
// in a source dataset raises the dataset's own field-not-found error.

// Only when Target is in insert, edit or set-key state: every field of Source that Target has as a
// writable data or internal-calc field takes Source's value (types kept); then Target is posted.
void CopyRecordFields(TClientDataSet& source, TClientDataSet& target);
// Only when Target is in insert, edit or set-key state: each listed field that Target has as a
// writable data or internal-calc field takes Source's value as text (null becomes ""); no post.
void CopySelectedFields(TClientDataSet& source, TClientDataSet& target, const QStringList& fieldNames);
// Sets each named field as text to the paired value as text, putting the dataset in edit state;
// no post. Lists of different length: "字段长度不匹配!".
void SetFieldValues(TClientDataSet& dataSet, const QStringList& fieldNames, const QVariantList& values);
// Appends every row of Source to Target (each appended row is posted).
void AppendAllRecords(TClientDataSet& source, TClientDataSet& target);
// Appends every row of Source with the listed fields; the last appended row is left unposted.
void AppendCopySelected(TClientDataSet& source, TClientDataSet& target, const QStringList& fieldNames);
// For each Source row, the Target row with the same key text (exact) gets the listed fields;
// the last updated row is left in edit state.
void UpdateMatchingRecords(TClientDataSet& source, TClientDataSet& target, const QString& keyField,
                           const QStringList& fieldNames);
// For each Source row, the Target row with the same key text (exact) gets, field by field and
// posted each time, targetFields[i] := sourceFields[i] as text. Lists of different length:
// "字段长度不匹配!".
void UpdateMappedRecords(TClientDataSet& source, TClientDataSet& target, const QString& keyField,
                         const QStringList& targetFields, const QStringList& sourceFields);
// Every row gets fieldName as text := value; nothing when the dataset is closed. The former
// current row is current again afterwards (in natural order: the sort order is dropped), also
// when a row fails.
void SetFieldForAll(TClientDataSet& dataSet, const QString& fieldName, const QString& value);

// ---- Structure

// Drops every index definition and the current order: the rows return to their natural order.
void ClearIndexes(TClientDataSet& dataSet);
// Closes the dataset and creates it again, empty, from its fields: the same shape without rows.
void RecreateClientDataSet(TClientDataSet& dataSet);
// Adds a definition unless the name exists; size is kept only for ftString.
void AddFieldDefIfMissing(TFieldDefs& fieldDefs, const QString& name, TFieldType dataType, int size);

// ---- Bookmarks and the selection column "SELECT" (1 = ticked)

// Drops the sort order (so that the bookmark stays valid), then gives the current row's bookmark.
TBookmark SaveBookmark(TClientDataSet& dataSet);
// Goes to the bookmark when the dataset is not empty and the bookmark is non-empty and still
// valid; never fails.
void RestoreBookmark(TClientDataSet& dataSet, const TBookmark& bookmark);
// Raises message when no row is ticked (nothing when message is empty); the cursor stays.
void RequireSelection(TClientDataSet& dataSet, const QString& message);
// The number of ticked rows; the cursor is left after the last row.
int CountSelected(TClientDataSet& dataSet);

// ---- Other

// Dest := Source; no source: Level -1 and empty texts.
void CopyNaviNode(TNaviNode& dest, const TNaviNode* source);
// The parameter array of a server procedure call, values in order.
QVariantList ParamsToVarArray(std::initializer_list<QVariant> values);

// The key carried by a list item (for example the code behind a displayed name).
class TString {
public:
    explicit TString(const QString& value) : Value(value) {}
    QString Value;
};

// Texts with an optional key object per item, as list and combo controls carry them. The list
// owns the objects: clearing or destroying it frees them.
class TStrings {
public:
    TStrings() = default;
    ~TStrings();
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    int Add(const QString& text, TString* object = nullptr); // takes the object; gives the index
    int Count() const { return int(m_texts.size()); }
    QString Strings(int index) const { return m_texts.at(index); }
    TString* Objects(int index) const { return m_objects.at(index); }

private:
    friend void ClearStringsObjects(TStrings* strings);
    QStringList m_texts;
    QList<TString*> m_objects;
};

// Frees every item's object and empties the list; no list: nothing.
void ClearStringsObjects(TStrings* strings);
