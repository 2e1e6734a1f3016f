/*
 * Holds the rules by which values enter and leave a dataset's typed cells, and the TField
 * accessors built on them. A write goes from the SetAs methods to SetValue, which obtains a
 * writable record, shortens long text, converts through SetCellFromVariant and then reports with
 * AfterWrite. Reads take the cell straight from the store where its kind allows it, and otherwise
 * convert a variant with the same helpers. Values that cannot be converted raise AppError. Fields
 * keep no values themselves: they work on the dataset's current record, so their results change as
 * it moves.
 */
#include "platform/dataset/DataSetImpl.h"

#include "protocol/TextRules.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

// ---- Messages

namespace dsmsg {
QString NotOpen() { return QStringLiteral("数据集未打开，无法执行此操作"); }
QString NotEditing() { return QStringLiteral("数据集不在编辑或插入状态"); }
QString EmptyDataSet() { return QStringLiteral("数据集为空，无法执行此操作"); }
QString FieldNotFound(const QString& name) { return QStringLiteral("找不到字段“%1”").arg(name); }
QString FieldReadOnly(const QString& label) { return QStringLiteral("字段“%1”不能修改").arg(label); }
QString FieldRequired(const QString& label) { return QStringLiteral("字段“%1”必须有值").arg(label); }
QString BadPacket(const QString& detail) { return QStringLiteral("数据包已损坏或格式不正确：%1").arg(detail); }
} // namespace dsmsg

namespace msgpk {
void Fail(const char* detail) { throw AppError(dsmsg::BadPacket(QString::fromUtf8(detail))); }
} // namespace msgpk

QStringList SplitNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(QLatin1Char(';'))) {
        // Blank parts are dropped, so "A; ;B;" gives A and B; order and duplicates are kept.
        const QString name = part.trimmed();
        if (!name.isEmpty()) out << name;
    }
    return out;
}

// ---- Types

bool IsTextType(TFieldType type)
{
    // Memo types count as text here and as blobs in IsBlobType, so the two tests are not
    // opposites.
    switch (type) {
    case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftWideMemo: case ftGuid:
        return true;
    default:
        return false;
    }
}

bool IsBlobType(TFieldType type)
{
    switch (type) {
    case ftMemo: case ftWideMemo: case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes:
        return true;
    default:
        return false;
    }
}

bool IsNumericType(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

QString FieldTypeName(TFieldType type)
{
    // Indexed by the enum's number, so the order of the names must follow TFieldType; a number
    // beyond the table yields "Unknown".
    static const char* const names[] = {"Unknown", "String", "Smallint", "Integer", "Word", "Boolean",
        "Float", "Currency", "BCD", "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob",
        "Memo", "Graphic", "FixedChar", "WideString", "Largeint", "Guid", "TimeStamp", "FMTBcd", "WideMemo"};
    const int i = int(type);
    return i >= 0 && i < int(std::size(names)) ? QString::fromLatin1(names[i]) : QStringLiteral("Unknown");
}

// ---- Field definitions

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    // Only text types carry a size; one given for another type is dropped.
    def.Size = IsTextType(type) ? size : 0;
    def.Required = required;
    def.ClientOnly = name.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
    m_items.append(def);
    // The reference points into the list, so a later Add or Delete may invalidate it.
    return m_items.last();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    // Names compare without regard to case, and the first of several equal names wins.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name)
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[i];
}

void TFieldDefs::Delete(int index) { m_items.removeAt(index); }

// ---- Conversions

QString FormatFloat(double value)
{
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3. From 1e15 upwards the
    // 'g' format switches to an exponent.
    return QString::number(value, 'g', 15);
}

namespace {

[[noreturn]] void BadValue(const QString& text, const char* what)
{
    // Both texts are passed in one arg call, so a "%2" inside the user's text is not taken for a
    // placeholder.
    throw AppError(QStringLiteral("'%1'不是有效的%2").arg(text, QString::fromUtf8(what)));
}

bool IsBlankText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

qint64 ToInt(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        // The limit lies just under 2^63 (about 9.22e18), so the rounding below cannot overflow;
        // NaN and infinities are refused as well.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) BadValue(v.toString(), "整数值");
        return qRound64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        // Text must be a whole number: "2.5" is refused here although the double 2.5 rounds to 3.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok) BadValue(v.toString(), "整数值");
        return n;
    }
    case QMetaType::QDate: case QMetaType::QDateTime:
        // Gives the day number without the time: 1900-01-01 12:00 is 2.5 and becomes 2. Rounding
        // would move afternoons to the next day.
        return qint64(std::trunc(TDateTime::FromDateTime(v.toDateTime()).Value()));
    default: {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok) BadValue(v.toString(), "整数值");
        return n;
    }
    }
}

double ToFloatUnchecked(const QVariant& v);

// Checks the result of every branch in one place, because both text and numeric variants can yield
// an infinity or NaN.
double ToFloat(const QVariant& v)
{
    const double d = ToFloatUnchecked(v);
    if (!std::isfinite(d)) BadValue(v.toString(), "浮点数值");
    return d;
}

double ToFloatUnchecked(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        bool ok = false;
        // The C locale keeps the decimal sign a point whatever the user's settings are.
        const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (!ok) BadValue(v.toString(), "浮点数值");
        return d;
    }
    case QMetaType::QDate: return TDateTime::FromDate(v.toDate()).Value();
    case QMetaType::QTime: return TDateTime::FromTime(v.toTime()).Value();
    case QMetaType::QDateTime: return TDateTime::FromDateTime(v.toDateTime()).Value();
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) BadValue(v.toString(), "浮点数值");
        return d;
    }
    }
}

double ToDayUnchecked(const QVariant& v);

double ToDay(const QVariant& v)
{
    const double d = ToDayUnchecked(v);
    if (!std::isfinite(d)) BadValue(v.toString(), "日期时间值");
    return d;
}

double ToDayUnchecked(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return TDateTime::FromDate(v.toDate()).Value();
    case QMetaType::QTime: return TDateTime::FromTime(v.toTime()).Value();
    case QMetaType::QDateTime: return TDateTime::FromDateTime(v.toDateTime()).Value();
    case QMetaType::QString: {
        TDateTime t;
        // Text has to look like a date or time; "2.5" is refused here, while a numeric variant
        // falls to the default branch and is taken as a day number.
        if (!TDateTime::TryParse(v.toString(), t)) BadValue(v.toString(), "日期时间值");
        return t.Value();
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) BadValue(v.toString(), "日期时间值");
        return d;
    }
    }
}

bool ToBool(const QVariant& v)
{
    // Only true, false, 1 and 0 are accepted as text, so "2" throws, although the number 2 counts
    // as true.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")) return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) return false;
        BadValue(t, "布尔值");
    }
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return ToFloat(v) != 0;
}

QByteArray ToBytes(const QVariant& v, TFieldType type)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray: return v.toByteArray();
    // Same spelling as CellToString uses, so a boolean put into a text column reads like one shown
    // from a boolean column.
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
    case QMetaType::Double: case QMetaType::Float: return FormatFloat(v.toDouble()).toUtf8();
    case QMetaType::QDate: return TDateTime::FromDate(v.toDate()).DateText().toUtf8();
    case QMetaType::QTime: return TDateTime::FromTime(v.toTime()).TimeText().toUtf8();
    case QMetaType::QDateTime: return TDateTime::FromDateTime(v.toDateTime()).DateTimeText().toUtf8();
    default: return v.toString().toUtf8();
    }
}

} // namespace

void SetCellFromVariant(RecordStore& store, uint32_t rec, int col, TFieldType type, const QVariant& value,
                        const QString& fieldName)
{
    if (!value.isValid() || value.isNull()) {
        store.SetNull(rec, col);
        return;
    }
    const StoreKind kind = store.Kind(col);
    // An emptied edit control delivers "" or blanks; for numbers, dates and booleans that means no
    // value, not a conversion error. Byte columns are left out because blanks are legitimate
    // content there.
    if (kind != StoreKind::Bytes && IsBlankText(value)) {
        store.SetNull(rec, col);
        return;
    }
    switch (kind) {
    case StoreKind::Bytes: {
        const QByteArray bytes = ToBytes(value, type);
        store.SetBytes(rec, col, bytes.constData(), size_t(bytes.size()));
        break;
    }
    case StoreKind::Int32: {
        const qint64 n = ToInt(value);
        // ToInt works in 64 bits, so the narrower range has to be checked before storing:
        // 3000000000 passes ToInt and is refused here. The field name serves only this message.
        if (n < INT32_MIN || n > INT32_MAX)
            throw AppError(QStringLiteral("%1超出字段“%2”的取值范围").arg(n).arg(fieldName));
        store.SetInt(rec, col, n);
        break;
    }
    case StoreKind::Int64: store.SetInt(rec, col, ToInt(value)); break;
    // The declared type decides how text is read, as dates and plain numbers share this store
    // kind: "12:00" becomes 0.5 in a ftTime column and is an error in a ftFloat one.
    case StoreKind::Float64: store.SetFloat(rec, col, IsDateTimeType(type) ? ToDay(value) : ToFloat(value)); break;
    case StoreKind::Bool: store.SetBool(rec, col, ToBool(value)); break;
    }
}

QVariant BytesCellToVariant(std::string_view v, TFieldType type)
{
    if (IsTextType(type)) return QString::fromUtf8(v.data(), qsizetype(v.size()));
    return QByteArray(v.data(), qsizetype(v.size()));
}

QVariant FloatCellToVariant(double d, TFieldType type)
{
    // The inverse of that choice: 0.5 comes back as 12:00 for ftTime and as 0.5 for ftFloat. Day
    // numbers outside years 1 to 9999 come back as invalid dates.
    switch (type) {
    case ftDate: return TDateTime(d).ToDate();
    case ftTime: return TDateTime(d).ToTime();
    case ftDateTime: case ftTimeStamp: return TDateTime(d).ToDateTime();
    default: return d;
    }
}

QVariant CellToVariant(const RecordStore& store, uint32_t rec, int col, TFieldType type)
{
    // No record and a null cell look the same to the caller: an invalid variant.
    if (rec == NoRec || store.IsNull(rec, col)) return QVariant();
    switch (store.Kind(col)) {
    case StoreKind::Bytes: return BytesCellToVariant(store.Bytes(rec, col), type);
    case StoreKind::Int32: return QVariant(int(store.Int(rec, col)));
    case StoreKind::Int64: return QVariant(qlonglong(store.Int(rec, col)));
    case StoreKind::Bool: return QVariant(store.Bool(rec, col));
    case StoreKind::Float64: return FloatCellToVariant(store.Float(rec, col), type);
    }
    return QVariant();
}

QString CellToString(const RecordStore& store, uint32_t rec, int col, TFieldType type)
{
    if (rec == NoRec || store.IsNull(rec, col)) return QString();
    switch (store.Kind(col)) {
    case StoreKind::Bytes: {
        const std::string_view v = store.Bytes(rec, col);
        // Blob bytes are decoded as UTF-8 too, so binary content does not survive this route;
        // AsBytes reads such cells unconverted.
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    case StoreKind::Int32: case StoreKind::Int64: return QString::number(store.Int(rec, col));
    case StoreKind::Bool: return store.Bool(rec, col) ? QStringLiteral("True") : QStringLiteral("False");
    case StoreKind::Float64: {
        const double d = store.Float(rec, col);
        switch (type) {
        case ftDate: return TDateTime(d).DateText();
        case ftTime: return TDateTime(d).TimeText();
        case ftDateTime: case ftTimeStamp: return TDateTime(d).DateTimeText();
        default: return FormatFloat(d);
        }
    }
    }
    return QString();
}

namespace {
// Converts a value to what a field of this type holds, through a one-cell store.
QVariant Coerce(TFieldType type, const QVariant& value, const QString& name)
{
    // Going through a real cell gives calculated fields the same conversions, range checks and
    // blank-to-null rule as stored ones: " 7 " for an Int32 kind comes back as the int 7.
    RecordStore tmp;
    tmp.Init({StoreKindOf(type)});
    tmp.AddRecord();
    SetCellFromVariant(tmp, 0, 0, type, value, name);
    return CellToVariant(tmp, 0, 0, type);
}
} // namespace

// ---- TField

TField::TField(TClientDataSet* dataSet, const QString& name, TFieldType type, int size, TFieldKind kind)
    : m_dataSet(dataSet), m_name(name), m_type(type), m_size(IsTextType(type) ? size : 0), m_kind(kind)
{
    // The same naming rule as in TFieldDefs::Add, so a field made directly starts with the same
    // flag; SetClientOnly can change it later.
    m_clientOnly = name.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
}

int TField::Index() const
{
    const auto& fields = m_dataSet->d->fields;
    // The position is searched for on each call, so reordering has no stored index to update.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].get() == this) return int(i);
    return -1;
}

void TField::SetIndex(int index)
{
    auto& fields = m_dataSet->d->fields;
    const int from = Index();
    const int to = std::clamp(index, 0, int(fields.size()) - 1);
    if (from < 0 || from == to) return;
    // Ownership is taken out first; erasing the slot while it still held the pointer would destroy
    // this field.
    std::unique_ptr<TField> self = std::move(fields[size_t(from)]);
    fields.erase(fields.begin() + from);
    // After the erase, index `to` is the final position: moving A to 2 in A,B,C,D leaves B,C,D and
    // inserts to give B,C,A,D.
    fields.insert(fields.begin() + to, std::move(self));
    if (m_dataSet->d->active) m_dataSet->d->Notify(ev::Layout);
}

int TField::DisplayWidth() const
{
    // A negative stored width means none was set, and one is derived from the type.
    if (m_displayWidth >= 0) return m_displayWidth;
    switch (StoreKindOf(m_type)) {
    case StoreKind::Bytes: return IsBlobType(m_type) ? 10 : qMax(m_size, 1);
    // Room for "-2147483648", the longest 32-bit value.
    case StoreKind::Int32: case StoreKind::Int64: return 11;
    case StoreKind::Bool: return 5;
    case StoreKind::Float64:
        // Lengths of the texts CellToString makes: "yyyy/MM/dd" is 10, "hh:mm:ss" 8, and both with
        // a space 19.
        return m_type == ftDate ? 10 : (m_type == ftTime ? 8 : (IsDateTimeType(m_type) ? 19 : 10));
    }
    return 10;
}

void TField::SetVisible(bool visible)
{
    if (m_visible == visible) return;
    m_visible = visible;
    if (m_dataSet->d->active) m_dataSet->d->Notify(ev::Layout);
}

void TField::SetClientOnly(bool clientOnly)
{
    m_clientOnly = clientOnly;
    auto* d = m_dataSet->d.get();
    // The column keeps its own copy of the flag, which must follow. The kind is tested because
    // m_column of a calculated field is an index into calcValues, not a store column.
    if ((m_kind == fkData) && m_column >= 0 && m_column < d->dataCols) d->cols[size_t(m_column)].clientOnly = clientOnly;
}

bool TField::IsNull() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    return d->FieldIsNull(this, d->ActiveRec());
}

QVariant TField::Value() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    return d->FieldValue(this, d->ActiveRec());
}

QString TField::AsString() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    return d->FieldText(this, d->ActiveRec());
}

qint32 TField::AsInteger() const { return qint32(AsLargeInt()); }

qint64 TField::AsLargeInt() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    const uint32_t rec = d->ActiveRec();
    // The kind test has to come before any use of m_column on the store. Integer and boolean cells
    // are then read without building a variant; float and byte cells go on to ToInt, so a text
    // cell that is no whole number throws.
    if (m_kind == fkData || m_kind == fkInternalCalc) {
        if (rec == NoRec || d->store.IsNull(rec, m_column)) return 0;
        const StoreKind k = d->store.Kind(m_column);
        if (k == StoreKind::Int32 || k == StoreKind::Int64 || k == StoreKind::Bool) return d->store.Int(rec, m_column);
    }
    const QVariant v = d->FieldValue(this, rec);
    return v.isValid() ? ToInt(v) : 0;
}

double TField::AsFloat() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    const uint32_t rec = d->ActiveRec();
    if ((m_kind == fkData || m_kind == fkInternalCalc) && d->store.Kind(m_column) != StoreKind::Bytes) {
        // Null reads as 0, so callers who must tell the two apart need IsNull.
        if (rec == NoRec || d->store.IsNull(rec, m_column)) return 0;
        return d->store.Float(rec, m_column);
    }
    const QVariant v = d->FieldValue(this, rec);
    return v.isValid() ? ToFloat(v) : 0;
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    return v.isValid() ? ToBool(v) : false;
}

TDateTime TField::AsDateTime() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    const uint32_t rec = d->ActiveRec();
    if ((m_kind == fkData || m_kind == fkInternalCalc) && d->store.Kind(m_column) == StoreKind::Float64) {
        if (rec == NoRec || d->store.IsNull(rec, m_column)) return TDateTime();
        // The stored number is returned as it is, without the rounding to milliseconds that a trip
        // through QDateTime brings.
        return TDateTime(d->store.Float(rec, m_column));
    }
    const QVariant v = d->FieldValue(this, rec);
    return v.isValid() ? TDateTime(ToDay(v)) : TDateTime();
}

QByteArray TField::AsBytes() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    const uint32_t rec = d->ActiveRec();
    if ((m_kind == fkData || m_kind == fkInternalCalc) && d->store.Kind(m_column) == StoreKind::Bytes) {
        if (rec == NoRec || d->store.IsNull(rec, m_column)) return QByteArray();
        const std::string_view v = d->store.Bytes(rec, m_column);
        // The view points into the store, so the bytes are copied before they leave.
        return QByteArray(v.data(), qsizetype(v.size()));
    }
    // Other fields give the UTF-8 of their display text, not the raw bytes of the number.
    return AsString().toUtf8();
}

QVariant TField::OldValue() const
{
    auto* d = m_dataSet->d.get();
    d->CheckActive();
    const uint32_t rec = d->CurRec();
    if (rec == NoRec || (m_kind != fkData && m_kind != fkInternalCalc)) return Value();
    // A log entry with an orig record supplies the value from before the edit, in the same column.
    // Without one, the current record's own cell is the old value.
    if (const LogEntry* e = d->EntryOf(rec); e && e->orig != NoRec)
        return CellToVariant(d->store, e->orig, m_column, m_type);
    return CellToVariant(d->store, rec, m_column, m_type);
}

void TField::SetValue(const QVariant& value)
{
    auto* d = m_dataSet->d.get();
    const uint32_t rec = d->WritableRec(this);
    if (rec == NoRec) { // calculated or lookup field inside OnCalcFields
        // No record is involved, so the value goes into the calcValues slot, and neither the
        // length limit nor AfterWrite applies.
        d->calcValues[size_t(m_column)] = Coerce(m_type, value, m_name);
        return;
    }
    QVariant v = value;
    // Overlong text is shortened, not refused. A size of 0 means no limit, and memos are exempt
    // whatever their size.
    if (m_size > 0 && !IsBlobType(m_type) && v.typeId() == QMetaType::QString) {
        // The size counts characters, as the store's columns do.
        const QString text = v.toString();
        if (protocol::TextTooLong(text, m_size)) v = protocol::TextLeft(text, m_size);
    }
    SetCellFromVariant(d->store, rec, m_column, m_type, v, DisplayLabel());
    // Comes after the cell is written; if the conversion throws, it is not reached.
    d->AfterWrite(this);
}

void TField::SetAsString(const QString& value) { SetValue(QVariant(value)); }
void TField::SetAsInteger(qint32 value) { SetValue(QVariant(value)); }
void TField::SetAsLargeInt(qint64 value) { SetValue(QVariant(qlonglong(value))); }
void TField::SetAsFloat(double value) { SetValue(QVariant(value)); }
void TField::SetAsBoolean(bool value) { SetValue(QVariant(value)); }
// Text fields get a QString so that the length limit in SetValue applies; a QByteArray would pass
// it by.
void TField::SetAsBytes(const QByteArray& value) { SetValue(IsTextType(m_type) ? QVariant(QString::fromUtf8(value)) : QVariant(value)); }
void TField::Clear() { SetValue(QVariant()); }

void TField::SetAsDateTime(TDateTime value)
{
    // Checked before a writable record is requested, so a bad number leaves the dataset untouched.
    if (!std::isfinite(value.Value())) throw AppError(QStringLiteral("'%1'不是有效的日期时间值").arg(value.Value()));
    if (StoreKindOf(m_type) == StoreKind::Float64 && (m_kind == fkData || m_kind == fkInternalCalc)) {
        auto* d = m_dataSet->d.get();
        const uint32_t rec = d->WritableRec(this);
        // Writes the day number directly, which keeps its full precision and skips the variant
        // conversions.
        d->store.SetFloat(rec, m_column, value.Value());
        d->AfterWrite(this);
        return;
    }
    // Other columns convert the date by their own kind: for 1900-01-01 12:00 a text field receives
    // "1900/01/01 12:00:00" and an integer field 2.
    SetValue(QVariant(value.ToDateTime()));
}
