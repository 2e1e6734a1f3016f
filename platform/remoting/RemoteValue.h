#pragma once
// One value of a remote call: what a parameter, a result or an out parameter can hold.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

namespace remoting {

enum class ValueKind { Nil, Bool, Int32, Int64, Double, String, DateTime, Binary, Array };

class Value;
using ValueList = QList<Value>;

class Value {
public:
    Value() = default;  // nil
    Value(bool v) : m_data(v) {}
    Value(qint32 v) : m_data(v) {}
    Value(qint64 v) : m_data(v) {}
    Value(double v) : m_data(v) {}
    Value(const QString& v) : m_data(v) {}
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) {}
    // Date and time travel as wall-clock time without a zone; an invalid one is nil.
    Value(const QDateTime& v);
    Value(const QByteArray& v) : m_data(v) {}
    Value(const ValueList& v) : m_data(v) {}
    static Value fromStringList(const QStringList& list);

    ValueKind kind() const { return static_cast<ValueKind>(m_data.index()); }
    bool isNil() const { return kind() == ValueKind::Nil; }
    bool isArray() const { return kind() == ValueKind::Array; }
    // True for an array whose items are all strings (an empty array counts).
    bool isStringArray() const;

    // Strict accessors: the value must be of that kind, else AppError.
    bool toBool() const;
    qint32 toInt32() const;
    qint64 toInt64() const;  // also accepts Int32
    double toDouble() const;
    QString toString() const;
    QDateTime toDateTime() const;
    QByteArray toBinary() const;
    const ValueList& toArray() const;
    QStringList toStringList() const;

    bool operator==(const Value& other) const { return m_data == other.m_data; }
    bool operator!=(const Value& other) const { return !(*this == other); }

    // Readable form for messages and test output.
    QString debugText() const;

private:
    template <class T> const T& get(const char* what) const;
    std::variant<std::monostate, bool, qint32, qint64, double, QString, QDateTime, QByteArray, ValueList> m_data;
};

const char* kindName(ValueKind kind);

} // namespace remoting
