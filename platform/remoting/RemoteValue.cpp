/*
 * Builds, checks and unpacks the tagged value that remote calls carry. The kind is the index of
 * the alternative held in the variant, so the ValueKind enumerators and the variant's types must
 * stay in the same order. The typed accessors go through one template that throws on a mismatch,
 * and the array helpers and the debug text recurse or loop over nested values.
 */
#include "platform/remoting/RemoteValue.h"

#include "platform/dataset/AppError.h"

namespace remoting {

Value::Value(const QDateTime& v)
{
    // Without this test an invalid time would be stored as kind DateTime and isNil() would be
    // false.
    if (v.isValid())
        m_data = v;
}

Value Value::fromStringList(const QStringList& list)
{
    // An empty list becomes an empty Array, not nil.
    ValueList items;
    items.reserve(list.size());
    for (const QString& s : list)
        items.append(Value(s));
    return Value(items);
}

bool Value::isStringArray() const
{
    if (!isArray())
        return false;
    for (const Value& v : std::get<ValueList>(m_data))
        if (v.kind() != ValueKind::String)
            return false;
    return true;
}

// The text in what only words the error: toString() on an Int32 throws "remote value is Int32, not
// String".
template <class T> const T& Value::get(const char* what) const
{
    if (const T* p = std::get_if<T>(&m_data))
        return *p;
    throw AppError(QStringLiteral("remote value is %1, not %2").arg(QString::fromLatin1(kindName(kind())),
                                                                     QString::fromLatin1(what)));
}

bool Value::toBool() const { return get<bool>("Bool"); }
qint32 Value::toInt32() const { return get<qint32>("Int32"); }
qint64 Value::toInt64() const
{
    // Widening loses nothing. The reverse is refused: toInt32() throws on an Int64 holding 5,
    // although it would fit.
    if (kind() == ValueKind::Int32)
        return std::get<qint32>(m_data);
    return get<qint64>("Int64");
}
double Value::toDouble() const { return get<double>("Double"); }
QString Value::toString() const { return get<QString>("String"); }
QDateTime Value::toDateTime() const { return get<QDateTime>("DateTime"); }
QByteArray Value::toBinary() const { return get<QByteArray>("Binary"); }
const ValueList& Value::toArray() const { return get<ValueList>("Array"); }

QStringList Value::toStringList() const
{
    QStringList out;
    // The first item that is not a string throws, so no partial list is returned; isStringArray()
    // tests this beforehand.
    for (const Value& v : toArray())
        out.append(v.toString());
    return out;
}

QString Value::debugText() const
{
    switch (kind()) {
    case ValueKind::Nil: return QStringLiteral("nil");
    case ValueKind::Bool: return std::get<bool>(m_data) ? QStringLiteral("true") : QStringLiteral("false");
    case ValueKind::Int32: return QString::number(std::get<qint32>(m_data));
    // The suffix tells the integer kinds apart: 5 is Int32, 5L is Int64.
    case ValueKind::Int64: return QString::number(std::get<qint64>(m_data)) + QLatin1Char('L');
    // 17 significant digits identify a double exactly, so 0.1 shows as 0.10000000000000001.
    case ValueKind::Double: return QString::number(std::get<double>(m_data), 'g', 17);
    case ValueKind::String: return QLatin1Char('"') + std::get<QString>(m_data) + QLatin1Char('"');
    case ValueKind::DateTime: return std::get<QDateTime>(m_data).toString(Qt::ISODateWithMs);
    // Only the byte count is shown, which keeps large packets out of messages.
    case ValueKind::Binary: return QStringLiteral("bin(%1)").arg(std::get<QByteArray>(m_data).size());
    case ValueKind::Array: {
        QStringList parts;
        for (const Value& v : std::get<ValueList>(m_data))
            parts.append(v.debugText());
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    }
    return {};
}

const char* kindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Nil: return "Nil";
    case ValueKind::Bool: return "Bool";
    case ValueKind::Int32: return "Int32";
    case ValueKind::Int64: return "Int64";
    case ValueKind::Double: return "Double";
    case ValueKind::String: return "String";
    case ValueKind::DateTime: return "DateTime";
    case ValueKind::Binary: return "Binary";
    case ValueKind::Array: return "Array";
    }
    return "?";
}

} // namespace remoting
