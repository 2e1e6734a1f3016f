/*
 * Converts between the dataset's msgpack packets and JSON, in both directions. A data packet is
 * unpacked, its header checked, its field list read, and each row's positional cells are then
 * named and converted by that list. A change set goes the other way: the columns are settled
 * first, from "fields" or from the rows themselves, and each row is then packed against that one
 * list, so cell positions agree across the packet. The server's answer is decoded elsewhere and
 * only reshaped here. Malformed input ends in an AppError and no partial result is returned.
 */
#include "server/call/PacketJson.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/DateTime.h"
#include "platform/dataset/Fields.h"
#include "platform/dataset/Packet.h"

#include <QJsonValue>
#include <QStringList>

#include <msgpack.hpp>

#include <cmath>
#include <limits>

namespace teqacall {

namespace {

AppError packetError(const QString& what)
{
    return AppError(QStringLiteral("数据包格式不正确：%1").arg(what));
}

QString str(const msgpack::object& o)
{
    // The text in a msgpack object is a pointer and a byte count, so the size has to be passed
    // along when the QString is built.
    if (o.type != msgpack::type::STR)
        throw packetError(QStringLiteral("text expected"));
    return QString::fromUtf8(o.via.str.ptr, static_cast<qsizetype>(o.via.str.size));
}

qint64 integer(const msgpack::object& o)
{
    // Non-negative numbers arrive unsigned. One above the qint64 maximum falls through to the
    // error instead of wrapping to a negative value.
    if (o.type == msgpack::type::POSITIVE_INTEGER && o.via.u64 <= quint64(std::numeric_limits<qint64>::max()))
        return static_cast<qint64>(o.via.u64);
    if (o.type == msgpack::type::NEGATIVE_INTEGER)
        return o.via.i64;
    throw packetError(QStringLiteral("integer expected"));
}

const msgpack::object_array& array(const msgpack::object& o)
{
    if (o.type != msgpack::type::ARRAY)
        throw packetError(QStringLiteral("array expected"));
    return o.via.array;
}

// The msgpack type picks the conversion; the column type matters only for numbers. Each case
// returns, except a number in a date or time column, which breaks out of the switch to be turned
// into text below it.
QJsonValue cellToJson(const msgpack::object& o, TFieldType type)
{
    switch (o.type) {
    case msgpack::type::NIL: return QJsonValue::Null;
    case msgpack::type::BOOLEAN: return o.via.boolean;
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER:
        if (IsDateTimeType(type))
            break;
        return QJsonValue(integer(o));
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64:
        if (IsDateTimeType(type))
            break;
        return o.via.f64;
    case msgpack::type::STR: return str(o);
    case msgpack::type::BIN:
        // The same {"base64": ...} shape that inferType recognises as a blob and packValue reads
        // back, so a printed binary value can be reused in a change set.
        return QJsonObject{{QStringLiteral("base64"),
                            QString::fromLatin1(QByteArray(o.via.bin.ptr, static_cast<qsizetype>(o.via.bin.size)).toBase64())}};
    default: throw packetError(QStringLiteral("unexpected value"));
    }
    // Date values count in days and may come as a float or as a whole number. Both float widths
    // are held in via.f64 once unpacked.
    const double day = o.type == msgpack::type::FLOAT32 || o.type == msgpack::type::FLOAT64 ? o.via.f64
                                                                                             : double(integer(o));
    const TDateTime t(day);
    if (type == ftDate)
        return t.DateText();
    if (type == ftTime)
        return t.TimeText();
    return t.DateTimeText();
}

// Compares the name with every type from ftString to ftWideMemo, ignoring case, outer blanks and a
// leading "ft", so "ftInteger", " integer " and "Integer" all give ftInteger.
TFieldType typeByName(const QString& name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1String("ft"), Qt::CaseInsensitive))
        n = n.mid(2);
    for (int t = ftString; t <= ftWideMemo; ++t)
        if (FieldTypeName(static_cast<TFieldType>(t)).compare(n, Qt::CaseInsensitive) == 0)
            return static_cast<TFieldType>(t);
    throw AppError(QStringLiteral("未知的字段类型：%1").arg(name));
}

// Chooses a column type from one sample: 3 gives ftInteger, 3.5 ftFloat, 3000000000 ftLargeint
// because it exceeds 2147483647. Null and text both give ftString, so a date column stays text
// unless "fields" declares it.
TFieldType inferType(const QJsonValue& v)
{
    if (v.isBool())
        return ftBoolean;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d != std::floor(d))
            return ftFloat;
        return std::fabs(d) <= std::numeric_limits<qint32>::max() ? ftInteger : ftLargeint;
    }
    // An object without "base64" ends up as ftString, and packValue then refuses it with the
    // field's name.
    if (v.isObject() && v.toObject().contains(QStringLiteral("base64")))
        return ftBlob;
    return ftString;
}

using Packer = msgpack::packer<msgpack::sbuffer>;

void packText(Packer& pk, const QString& s)
{
    // The length in the header counts UTF-8 bytes, not QString characters, so the text is encoded
    // before anything is packed.
    const QByteArray utf8 = s.toUtf8();
    pk.pack_str(static_cast<uint32_t>(utf8.size()));
    pk.pack_str_body(utf8.constData(), static_cast<uint32_t>(utf8.size()));
}

// The column's type decides the wire form and which JSON values are accepted for it. A refusal
// throws out of deltaFromJson, so the half-written buffer is dropped.
void packValue(Packer& pk, const TFieldDef& f, const QJsonValue& v)
{
    // A name the row lacks reads as undefined, so a missing column and an explicit null are both
    // sent as nil, whatever the column's type.
    if (v.isNull() || v.isUndefined()) {
        pk.pack_nil();
        return;
    }
    const auto bad = [&] { return AppError(QStringLiteral("字段%1的值不正确").arg(f.Name)); };
    const TFieldType t = f.DataType;
    // Numbers in a text column are written with up to 17 significant digits, enough to restore the
    // same double: 4701 becomes "4701", while 0.1 becomes "0.10000000000000001".
    if (IsTextType(t)) {
        if (v.isString())
            packText(pk, v.toString());
        else if (v.isDouble())
            packText(pk, QString::number(v.toDouble(), 'g', 17));
        else if (v.isBool())
            packText(pk, v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else
            throw bad();
    } else if (t == ftBoolean) {
        // Only JSON true and false pass here; 1 or "true" is refused.
        if (!v.isBool())
            throw bad();
        pk.pack(v.toBool());
    } else if (IsDateTimeType(t)) {
        // A JSON number is taken as the day value itself and a text has to parse. Either way the
        // packet carries a double, the form cellToJson turns back into text.
        TDateTime dt;
        if (v.isDouble())
            dt = TDateTime(v.toDouble());
        else if (!v.isString() || !TDateTime::TryParse(v.toString(), dt))
            throw bad();
        pk.pack_double(dt.Value());
    } else if (t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd) {
        // A text is accepted when all of it parses as a number, so "12.50" is sent as 12.5. A
        // boolean or object reads as empty text, which fails the parse.
        bool ok = v.isDouble();
        const double d = ok ? v.toDouble() : v.toString().toDouble(&ok);
        if (!ok)
            throw bad();
        pk.pack_double(d);
    } else if (IsNumericType(t)) {
        // A fraction such as 3.5 is refused: ok is false, and a JSON number's toString() is empty
        // and does not parse either. A whole number given as text keeps all its digits, where a
        // double is exact only up to 2^53.
        bool ok = v.isDouble() && v.toDouble() == std::floor(v.toDouble());
        const qint64 i = ok ? static_cast<qint64>(v.toDouble()) : v.toString().toLongLong(&ok);
        if (!ok)
            throw bad();
        pk.pack_int64(i);
    } else if (IsBlobType(t)) {
        if (!v.isObject() || !v.toObject().value(QStringLiteral("base64")).isString())
            throw bad();
        const QByteArray bytes =
            QByteArray::fromBase64(v.toObject().value(QStringLiteral("base64")).toString().toLatin1());
        pk.pack_bin(static_cast<uint32_t>(bytes.size()));
        pk.pack_bin_body(bytes.constData(), static_cast<uint32_t>(bytes.size()));
    } else {
        // Reached by column types that none of the branches covers; such a column can still carry
        // null, which was packed at the top.
        throw bad();
    }
}

// Writes one cell per field in field order, since the cells carry no names of their own. Names in
// the row that are not among the fields are not sent.
void packRow(Packer& pk, const QList<TFieldDef>& fields, const QJsonObject& row)
{
    pk.pack_array(static_cast<uint32_t>(fields.size()));
    for (const TFieldDef& f : fields)
        packValue(pk, f, row.value(f.Name));
}

} // namespace

QJsonObject dataPacketToJson(const QByteArray& packet)
{
    // The limits are, in order, array items, map items, text bytes, binary bytes, extension bytes
    // and nesting depth. The packet layout has no maps or extensions, so both are set to 0, and
    // its own nesting is three arrays deep: packet, row list, row.
    const msgpack::unpack_limit limit(50'000'000, 0, 64u << 20, 64u << 20, 0, 8);
    // Owns the memory behind each object and array reference taken below, so it has to live until
    // the JSON is built.
    msgpack::object_handle oh;
    try {
        oh = msgpack::unpack(packet.constData(), static_cast<std::size_t>(packet.size()), nullptr, nullptr, limit);
    } catch (const std::exception& e) {
        throw packetError(QString::fromUtf8(e.what()));
    }
    const msgpack::object_array& root = array(oh.get());
    // The size test comes first because the indexing after it relies on it. The third item has to
    // be 0 here; deltaFromJson writes 1 in that place, so a delta packet is refused.
    if (root.size < 5 || str(root.ptr[0]).toLatin1() != PacketMagic() || integer(root.ptr[1]) != PacketVersion ||
        integer(root.ptr[2]) != 0)
        throw packetError(QStringLiteral("not a data packet"));

    QList<TFieldDef> fields;
    QJsonArray fieldsJson;
    const msgpack::object_array& fa = array(root.ptr[3]);
    for (uint32_t i = 0; i < fa.size; ++i) {
        const msgpack::object_array& f = array(fa.ptr[i]);
        // Only name, type and size are read. A longer entry is accepted and its further items are
        // ignored.
        if (f.size < 3)
            throw packetError(QStringLiteral("field"));
        TFieldDef def;
        def.Name = str(f.ptr[0]);
        def.DataType = static_cast<TFieldType>(integer(f.ptr[1]));
        def.Size = static_cast<int>(integer(f.ptr[2]));
        fields.append(def);
        QJsonObject fj{{QStringLiteral("name"), def.Name}, {QStringLiteral("type"), FieldTypeName(def.DataType)}};
        if (def.Size > 0)
            fj.insert(QStringLiteral("size"), def.Size);
        fieldsJson.append(fj);
    }
    QJsonArray rowsJson;
    const msgpack::object_array& ra = array(root.ptr[4]);
    for (uint32_t r = 0; r < ra.size; ++r) {
        const msgpack::object_array& row = array(ra.ptr[r]);
        QJsonObject rj;
        // A row shorter than the field list is filled up with nulls, and cells beyond the list are
        // ignored. If two fields share a name, the later cell replaces the earlier one in the JSON
        // object.
        for (int c = 0; c < fields.size(); ++c)
            rj.insert(fields[c].Name, c < static_cast<int>(row.size) ? cellToJson(row.ptr[c], fields[c].DataType)
                                                                     : QJsonValue(QJsonValue::Null));
        rowsJson.append(rj);
    }
    return QJsonObject{{QStringLiteral("fields"), fieldsJson}, {QStringLiteral("rows"), rowsJson}};
}

QByteArray deltaFromJson(const QJsonObject& changeSet)
{
    // A missing "rows", or one that is not an array, reads as an empty array and gets the same
    // refusal as an empty one.
    const QJsonArray rows = changeSet.value(QStringLiteral("rows")).toArray();
    if (rows.isEmpty())
        throw AppError(QStringLiteral("修改集中没有记录(\"rows\")"));

    QList<TFieldDef> fields;
    if (changeSet.contains(QStringLiteral("fields"))) {
        for (const QJsonValue& v : changeSet.value(QStringLiteral("fields")).toArray()) {
            const QJsonObject f = v.toObject();
            TFieldDef def;
            def.Name = f.value(QStringLiteral("name")).toString();
            def.DataType = typeByName(f.value(QStringLiteral("type")).toString(QStringLiteral("String")));
            def.Size = f.value(QStringLiteral("size")).toInt();
            if (def.Name.isEmpty())
                throw AppError(QStringLiteral("字段没有名称"));
            fields.append(def);
        }
    } else {
        // Columns in the order the rows first name them, typed by their first non-null value.
        QStringList names;
        QList<QJsonValue> samples;
        // Each row's "old" names are taken before its "new" ones. QJsonObject iterates in key
        // order, so a first row {"B": 1, "A": 2} gives the columns A, B.
        for (const QJsonValue& rv : rows)
            for (const char* part : {"old", "new"}) {
                const QJsonObject values = rv.toObject().value(QLatin1String(part)).toObject();
                for (auto it = values.begin(); it != values.end(); ++it) {
                    const qsizetype i = names.indexOf(it.key());
                    if (i < 0) {
                        names.append(it.key());
                        samples.append(it.value());
                    } else if (samples[i].isNull()) {
                        // Keeps replacing a null sample until a real value turns up. A column that
                        // is null throughout keeps its null and is typed ftString.
                        samples[i] = it.value();
                    }
                }
            }
        for (qsizetype i = 0; i < names.size(); ++i) {
            TFieldDef def;
            def.Name = names[i];
            def.DataType = inferType(samples[i]);
            fields.append(def);
        }
    }
    if (fields.isEmpty())
        throw AppError(QStringLiteral("修改集中没有字段"));

    msgpack::sbuffer buffer;
    Packer pk(buffer);
    // The packet's five items: magic, version, packet kind, fields, rows. A msgpack array declares
    // its count up front, so each pack_array here has to match the number of items packed after
    // it.
    pk.pack_array(5);
    packText(pk, QString::fromLatin1(PacketMagic()));
    pk.pack(PacketVersion);
    pk.pack(1);
    pk.pack_array(static_cast<uint32_t>(fields.size()));
    for (const TFieldDef& f : fields) {
        pk.pack_array(4);
        packText(pk, f.Name);
        pk.pack(static_cast<int>(f.DataType));
        pk.pack(f.Size);
        pk.pack(0);
    }
    pk.pack_array(static_cast<uint32_t>(rows.size()));
    // Numbers the rows from 1 in the order given. The answer's ChangeId is printed as "row", which
    // leads the user back to the entry in the change set.
    quint32 changeId = 0;
    for (const QJsonValue& rv : rows) {
        const QJsonObject row = rv.toObject();
        const QString kind = row.value(QStringLiteral("kind")).toString().toLower();
        const QJsonObject oldValues = row.value(QStringLiteral("old")).toObject();
        QJsonObject newValues = row.value(QStringLiteral("new")).toObject();
        // Five items for every kind of change: id, kind, old row, new row, changed column indexes.
        // Parts that do not apply are packed as nil, which keeps the positions fixed.
        pk.pack_array(5);
        pk.pack(++changeId);
        if (kind == QLatin1String("insert")) {
            pk.pack(int(ukInsert));
            pk.pack_nil();
            packRow(pk, fields, newValues);
            pk.pack_nil();
        } else if (kind == QLatin1String("delete")) {
            pk.pack(int(ukDelete));
            packRow(pk, fields, oldValues);
            pk.pack_nil();
            pk.pack_nil();
        } else if (kind == QLatin1String("modify")) {
            QList<int> changed;
            // Starts from the old row so that "new" may name just the changes. With fields A, B,
            // C, old {A:1, B:2, C:3} and new {B:5}, changed is [1] and the new row is sent as 1,
            // 5, 3.
            QJsonObject full = oldValues;
            for (int i = 0; i < fields.size(); ++i) {
                const QString& name = fields[i].Name;
                // A value repeated unchanged in "new" is not listed as changed.
                if (newValues.contains(name) && newValues.value(name) != oldValues.value(name)) {
                    changed.append(i);
                    full.insert(name, newValues.value(name));
                }
            }
            pk.pack(int(ukModify));
            packRow(pk, fields, oldValues);
            packRow(pk, fields, full);
            pk.pack_array(static_cast<uint32_t>(changed.size()));
            for (int i : changed)
                pk.pack(i);
        } else {
            throw AppError(QStringLiteral("第%1条记录的kind必须是insert、modify或delete").arg(changeId));
        }
    }
    // Copies the bytes, because the sbuffer frees its own when the function returns.
    return QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

QJsonArray applyAnswerToJson(const QByteArray& answerPacket)
{
    const TApplyAnswer answer = DecodeApplyAnswer(answerPacket);
    QJsonArray out;
    for (const TRowOutcome& r : answer.Rows) {
        QJsonObject o{{QStringLiteral("row"), static_cast<qint64>(r.ChangeId)}, {QStringLiteral("applied"), r.Applied}};
        // Code and message are left out for a row applied with code 0, but kept for an applied row
        // that still carries a nonzero code.
        if (!r.Applied || r.ErrorCode != 0) {
            o.insert(QStringLiteral("code"), r.ErrorCode);
            o.insert(QStringLiteral("message"), r.Message);
        }
        if (!r.RefreshedValues.isEmpty())
            o.insert(QStringLiteral("refreshed"), QJsonObject::fromVariantMap(r.RefreshedValues));
        out.append(o);
    }
    return out;
}

} // namespace teqacall
