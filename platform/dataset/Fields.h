#pragma once
// Fields of a client dataset: the type set, field definitions and the TField accessor objects.
//
// A TField belongs to one TClientDataSet and reads or writes the dataset's active record: the
// current row in browse state, the edit buffer in edit/insert state, the key buffer in set-key
// state. Getters on a null value return the type's empty value ("" / 0 / false / day 0); IsNull
// tells them apart. Setters need edit, insert or set-key state (or OnCalcFields for calculated
// fields) and raise AppError otherwise.
//
// Storage classes of the types (what a value becomes inside the dataset and in a packet):
//   text     ftString ftFixedChar ftWideString ftMemo ftWideMemo ftGuid   UTF-8; Size counts characters
//   bytes    ftBlob ftGraphic ftBytes ftVarBytes                            raw bytes (JPEG photos ...)
//   int32    ftSmallint ftInteger ftWord ftAutoInc
//   int64    ftLargeint
//   float    ftFloat ftCurrency ftBCD ftFMTBcd
//   datetime ftDate ftTime ftDateTime ftTimeStamp                          day number (TDateTime)
//   boolean  ftBoolean
#include "platform/dataset/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class TClientDataSet;

// The numbers are the type codes of the packet format: never renumber.
enum TFieldType {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFixedChar = 18,
    ftWideString = 19,
    ftLargeint = 20,
    ftGuid = 21,
    ftTimeStamp = 22,
    ftFMTBcd = 23,
    ftWideMemo = 24,
};

// fkData: stored, travels in packets. fkInternalCalc: stored and writable like data, never in a
// packet. fkCalculated: computed by the dataset's OnCalcFields whenever a row is read.
// fkLookup: read from LookupDataSet by KeyFields -> LookupKeyFields, giving LookupResultField.
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

bool IsTextType(TFieldType type);     // the "text" class above
bool IsBlobType(TFieldType type);     // memo and bytes types
bool IsNumericType(TFieldType type);  // int32, int64 and float classes
bool IsDateTimeType(TFieldType type);
QString FieldTypeName(TFieldType type);

// One column of a dataset's stored structure.
struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;            // characters for text types, 0 elsewhere
    bool Required = false;
    bool ReadOnly = false;
    bool ClientOnly = false; // kept in data packets, never in a delta; TFieldDefs::Add sets it for "SELECT"
};

class TFieldDefs {
public:
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return int(m_items.size()); }
    TFieldDef& Items(int index) { return m_items[index]; }
    const TFieldDef& Items(int index) const { return m_items[index]; }
    int IndexOf(const QString& name) const; // case-insensitive; -1 when absent
    TFieldDef* Find(const QString& name);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    void Update() {} // definitions are always current; kept for callers written against it
    const QList<TFieldDef>& List() const { return m_items; }

private:
    QList<TFieldDef> m_items;
};

class TField {
public:
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TClientDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    TFieldKind FieldKind() const { return m_kind; }
    int Index() const; // position in the dataset's field list
    // Moves the field to that position (clamped); the others keep their order. Grids follow.
    void SetIndex(int index);

    QString DisplayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void SetDisplayLabel(const QString& label) { m_label = label; }
    int DisplayWidth() const; // characters; defaults by type (text: Size)
    void SetDisplayWidth(int width) { m_displayWidth = width; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // A client-only field never enters a delta. A field named "SELECT" starts client-only.
    bool ClientOnly() const { return m_clientOnly; }
    void SetClientOnly(bool clientOnly);
    bool IsBlob() const { return IsBlobType(m_type); }

    // Lookup fields.
    QString KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString& names) { m_keyFields = names; }
    TClientDataSet* LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TClientDataSet* dataSet) { m_lookupDataSet = dataSet; }
    QString LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString& names) { m_lookupKeyFields = names; }
    QString LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString& name) { m_lookupResultField = name; }

    // Values of the active record. Text conversions: dates "yyyy/MM/dd" (date-times add
    // " hh:mm:ss" when not midnight), booleans "True"/"False", floats shortest form ("12.5").
    // Setting text to a string field longer than Size keeps the first Size characters.
    // A text that does not convert raises AppError; an empty text sets a non-text field to null.
    bool IsNull() const;
    void Clear(); // sets null
    QString AsString() const;
    void SetAsString(const QString& value);
    qint32 AsInteger() const;
    void SetAsInteger(qint32 value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    QByteArray AsBytes() const; // raw bytes of blob types, UTF-8 of text types
    void SetAsBytes(const QByteArray& value);
    // Null is an invalid QVariant. Otherwise: text QString, bytes QByteArray, int32 int, int64
    // qlonglong, float double, boolean bool, ftDate QDate, ftTime QTime, other date-times QDateTime.
    // SetValue converts from any of these, from numbers and from text; a double sets a date-time
    // field as a day number.
    QVariant Value() const;
    void SetValue(const QVariant& value);
    // The value before the pending changes of this row (the change log's original), or the
    // current stored value when the row is unchanged.
    QVariant OldValue() const;

    // Called after a value of this field changed in the active record.
    std::function<void(TField&)> OnChange;

private:
    friend class TClientDataSet;
    TField(TClientDataSet* dataSet, const QString& name, TFieldType type, int size, TFieldKind kind);

    TClientDataSet* m_dataSet;
    QString m_name;
    TFieldType m_type;
    int m_size;
    TFieldKind m_kind;
    QString m_label;
    int m_displayWidth = -1;
    int m_tag = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    bool m_clientOnly = false;
    bool m_persistent = false; // created by AddField, kept and bound by name on every open
    int m_column = -1;         // stored column (data, internal-calc) or calculated slot
    QString m_keyFields, m_lookupKeyFields, m_lookupResultField;
    TClientDataSet* m_lookupDataSet = nullptr;
};
