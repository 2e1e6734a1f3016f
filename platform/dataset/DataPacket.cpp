// Packet codec: field definitions, cells, data packets, deltas, answers and the packet writer.
#include "platform/dataset/DataSetImpl.h"
#include "platform/dataset/DeltaCells.h"
#include "platform/dataset/Utf8Text.h"

#include <QSet>
#include <QStringEncoder>
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_set>

namespace {
enum PacketKind { KindData = 0, KindDelta = 1, KindAnswer = 2 };
enum Attr { AttrRequired = 1, AttrReadOnly = 2, AttrClientOnly = 4 };

bool ValidType(int64_t t)
{
    return t >= ftString && t <= ftWideMemo;
}

// Opens a packet: size limit, magic, version and kind; returns the number of elements that follow.
uint32_t OpenPacket(msgpk::Reader& r, size_t size, int expectedKind, uint32_t minElements,
                    const TPacketLimits& limits)
{
    if (qint64(size) > limits.MaxPacketBytes) msgpk::Fail("数据包过大");
    if (size == 0) msgpk::Fail("数据包为空");
    const uint32_t n = r.ReadArrayHeader();
    if (n < minElements) msgpk::Fail("数据包结构不完整");
    if (r.ReadStr(16) != std::string_view("TQDS", 4)) msgpk::Fail("不是本系统的数据包");
    const int64_t version = r.ReadInt();
    if (version < 1 || version > PacketVersion)
        throw AppError(dsmsg::BadPacket(QStringLiteral("不支持的数据包版本 %1").arg(version)));
    if (r.ReadInt() != expectedKind) msgpk::Fail("数据包种类不符");
    return n - 3;
}

void ClosePacket(msgpk::Reader& r, uint32_t extra)
{
    for (uint32_t i = 0; i < extra; ++i) r.Skip(); // elements a later version may add
    if (!r.AtEnd()) msgpk::Fail("数据包末尾有多余数据");
}

void WriteHeader(msgpk::Writer& w, uint32_t elements, int kind)
{
    w.ArrayHeader(elements);
    w.Str("TQDS");
    w.Int(PacketVersion);
    w.Int(kind);
}

QByteArray ToBytes(msgpk::Writer& w)
{
    const std::string& s = w.Buffer();
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Reads a value whose type is not declared (refreshed values of an answer).
QVariant ReadLooseValue(msgpk::Reader& r, const TPacketLimits& limits)
{
    if (r.TryNil()) return QVariant();
    const uint8_t t = r.Peek();
    if (t == 0xc2 || t == 0xc3) return r.ReadBool();
    if (r.IsInt()) return QVariant(qlonglong(r.ReadInt()));
    if (t == 0xca || t == 0xcb) return r.ReadNumber();
    if (r.IsStr()) {
        const std::string_view s = r.ReadBytes(uint64_t(limits.MaxValueBytes));
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    if (r.IsBin()) {
        const std::string_view s = r.ReadBytes(uint64_t(limits.MaxValueBytes));
        return QByteArray(s.data(), qsizetype(s.size()));
    }
    msgpk::Fail("不支持的值类型");
}

void WriteLooseValue(msgpk::Writer& w, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) { w.Nil(); return; }
    switch (v.typeId()) {
    case QMetaType::Bool: w.Bool(v.toBool()); break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Long: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar:
        w.Int(v.toLongLong());
        break;
    case QMetaType::ULongLong: case QMetaType::ULong:
        w.Int(qint64(qMin<qulonglong>(v.toULongLong(), qulonglong(INT64_MAX))));
        break;
    case QMetaType::Double: case QMetaType::Float: w.Double(v.toDouble()); break;
    case QMetaType::QDate: w.Double(TDateTime::FromDate(v.toDate()).Value()); break;
    case QMetaType::QTime: w.Double(TDateTime::FromTime(v.toTime()).Value()); break;
    case QMetaType::QDateTime: w.Double(TDateTime::FromDateTime(v.toDateTime()).Value()); break;
    case QMetaType::QByteArray: { const QByteArray b = v.toByteArray(); w.Bin({b.constData(), size_t(b.size())}); break; }
    default: { const QByteArray b = v.toString().toUtf8(); w.Str({b.constData(), size_t(b.size())}); break; }
    }
}
} // namespace

const QByteArray& PacketMagic()
{
    static const QByteArray magic("TQDS");
    return magic;
}

void ReadFieldDefs(msgpk::Reader& r, std::vector<ColumnMeta>& cols, const TPacketLimits& limits)
{
    const uint32_t n = r.ReadArrayHeader();
    if (n == 0) msgpk::Fail("数据包没有字段");
    if (qint64(n) > limits.MaxFields) msgpk::Fail("字段数超出限制");
    cols.clear();
    cols.reserve(n);
    QSet<QString> names;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t parts = r.ReadArrayHeader();
        if (parts < 4) msgpk::Fail("字段定义不完整");
        ColumnMeta c;
        const std::string_view name = r.ReadStr(uint64_t(limits.MaxNameLength) * 4);
        c.name = QString::fromUtf8(name.data(), qsizetype(name.size())).trimmed();
        if (c.name.isEmpty() || c.name.size() > limits.MaxNameLength) msgpk::Fail("字段名无效");
        if (names.contains(c.name.toUpper())) msgpk::Fail("字段名重复");
        names.insert(c.name.toUpper());
        const int64_t type = r.ReadInt();
        if (!ValidType(type)) msgpk::Fail("字段类型无效");
        c.type = TFieldType(type);
        const int64_t size = r.ReadInt();
        if (size < 0 || size > limits.MaxValueBytes) msgpk::Fail("字段长度无效");
        c.size = IsTextType(c.type) ? int(size) : 0;
        const int64_t attrs = r.ReadInt();
        c.required = attrs & AttrRequired;
        c.readOnly = attrs & AttrReadOnly;
        c.clientOnly = attrs & AttrClientOnly;
        for (uint32_t k = 4; k < parts; ++k) r.Skip();
        cols.push_back(std::move(c));
    }
}

void WriteFieldDefs(msgpk::Writer& w, const std::vector<ColumnMeta>& cols, const std::vector<int>& which)
{
    w.ArrayHeader(uint32_t(which.size()));
    for (int i : which) {
        const ColumnMeta& c = cols[size_t(i)];
        w.ArrayHeader(4);
        const QByteArray name = c.name.toUtf8();
        w.Str({name.constData(), size_t(name.size())});
        w.Int(c.type);
        w.Int(c.size);
        w.Int((c.required ? AttrRequired : 0) | (c.readOnly ? AttrReadOnly : 0) | (c.clientOnly ? AttrClientOnly : 0));
    }
}

namespace {
// Reads the value of a non-null cell of a column of this kind, with the column's checks, and
// hands it to take as a std::string_view (bytes), int64_t (integers), double or bool.
template <class Take>
auto ReadCellValue(msgpk::Reader& r, StoreKind kind, const TPacketLimits& limits, Take&& take)
{
    switch (kind) {
    case StoreKind::Bytes: return take(r.ReadBytes(uint64_t(limits.MaxValueBytes)));
    case StoreKind::Int32: {
        const int64_t v = r.ReadInt();
        if (v < INT32_MIN || v > INT32_MAX) msgpk::Fail("整数超出字段范围");
        return take(v);
    }
    case StoreKind::Int64: return take(r.ReadInt());
    case StoreKind::Float64: return take(r.ReadNumber());
    case StoreKind::Bool: break;
    }
    return take(r.ReadBool());
}

// A cell read straight into the value CellToVariant gives for it once stored.
QVariant ReadCellVariant(msgpk::Reader& r, StoreKind kind, TFieldType type, const TPacketLimits& limits)
{
    if (r.TryNil()) return QVariant();
    return ReadCellValue(r, kind, limits, [&](auto v) -> QVariant {
        using T = decltype(v);
        if constexpr (std::is_same_v<T, std::string_view>) return BytesCellToVariant(v, type);
        else if constexpr (std::is_same_v<T, double>) return FloatCellToVariant(v, type);
        else if constexpr (std::is_same_v<T, bool>) return QVariant(v);
        else return kind == StoreKind::Int32 ? QVariant(int(v)) : QVariant(qlonglong(v));
    });
}
} // namespace

void ReadCell(msgpk::Reader& r, RecordStore& store, uint32_t rec, int col, const TPacketLimits& limits)
{
    if (r.TryNil()) return; // cells start null
    ReadCellValue(r, store.Kind(col), limits, [&](auto v) {
        using T = decltype(v);
        if constexpr (std::is_same_v<T, std::string_view>) store.SetBytes(rec, col, v.data(), v.size());
        else if constexpr (std::is_same_v<T, double>) store.SetFloat(rec, col, v);
        else if constexpr (std::is_same_v<T, bool>) store.SetBool(rec, col, v);
        else store.SetInt(rec, col, v);
    });
}

void WriteCell(msgpk::Writer& w, const RecordStore& store, uint32_t rec, int col)
{
    if (store.IsNull(rec, col)) { w.Nil(); return; }
    switch (store.Kind(col)) {
    case StoreKind::Bytes: w.Str(store.Bytes(rec, col)); break;
    case StoreKind::Int32: case StoreKind::Int64: w.Int(store.Int(rec, col)); break;
    case StoreKind::Float64: w.Double(store.Float(rec, col)); break;
    case StoreKind::Bool: w.Bool(store.Bool(rec, col)); break;
    }
}

// Blob types travel as bin, everything else as the store writes it.
void WriteTypedCell(msgpk::Writer& w, const RecordStore& store, uint32_t rec, int col, TFieldType type)
{
    if (store.Kind(col) == StoreKind::Bytes && !IsTextType(type) && !store.IsNull(rec, col))
        w.Bin(store.Bytes(rec, col));
    else
        WriteCell(w, store, rec, col);
}

namespace {
void ReadRecord(msgpk::Reader& r, RecordStore& store, uint32_t rec, int fieldCount, const TPacketLimits& limits)
{
    if (r.ReadArrayHeader() != uint32_t(fieldCount)) msgpk::Fail("行的值个数与字段数不符");
    for (int c = 0; c < fieldCount; ++c) ReadCell(r, store, rec, c, limits);
}
} // namespace

void DecodeDataPacket(const char* data, size_t size, LoadedData& out, const TPacketLimits& limits)
{
    msgpk::Reader r(data, size);
    const uint32_t rest = OpenPacket(r, size, KindData, 6, limits);
    ReadFieldDefs(r, out.cols, limits);
    const int fieldCount = int(out.cols.size());
    std::vector<StoreKind> kinds;
    for (const ColumnMeta& c : out.cols) kinds.push_back(StoreKindOf(c.type));
    out.store.Init(kinds);

    const uint32_t rowCount = r.ReadArrayHeader();
    if (qint64(rowCount) > limits.MaxRows) msgpk::Fail("行数超出限制");
    // Each row is an array of fieldCount values of at least one byte each.
    if (uint64_t(rowCount) * uint64_t(fieldCount + 1) > r.Remaining()) msgpk::Fail("行数超出数据");
    out.store.Resize(ScratchCount + rowCount);
    out.rows.resize(rowCount);
    for (uint32_t i = 0; i < rowCount; ++i) {
        const uint32_t rec = ScratchCount + i;
        ReadRecord(r, out.store, rec, fieldCount, limits);
        out.rows[i] = rec;
    }

    out.log.clear();
    out.nextChangeId = 1;
    if (!r.TryNil()) {
        const uint32_t entries = r.ReadArrayHeader();
        std::unordered_set<uint32_t> ids, logged;
        for (uint32_t i = 0; i < entries; ++i) {
            if (r.ReadArrayHeader() < 4) msgpk::Fail("变更记录不完整");
            LogEntry e;
            const int64_t id = r.ReadInt();
            if (id <= 0 || id >= int64_t(UINT32_MAX) || !ids.insert(uint32_t(id)).second) msgpk::Fail("变更编号无效");
            e.changeId = uint32_t(id);
            const int64_t kind = r.ReadInt();
            if (kind < ukModify || kind > ukDelete) msgpk::Fail("变更种类无效");
            e.kind = TUpdateKind(kind);
            if (r.TryNil()) {
                if (e.kind != ukDelete) msgpk::Fail("变更记录缺少行");
            } else {
                const int64_t row = r.ReadInt();
                if (e.kind == ukDelete || row < 0 || row >= int64_t(rowCount)) msgpk::Fail("变更记录的行号无效");
                e.rec = ScratchCount + uint32_t(row);
                if (!logged.insert(e.rec).second) msgpk::Fail("同一行有多条变更记录");
            }
            if (r.TryNil()) {
                if (e.kind != ukInsert) msgpk::Fail("变更记录缺少原值");
            } else {
                if (e.kind == ukInsert) msgpk::Fail("插入的行不应有原值");
                const uint32_t orig = out.store.AddRecord();
                ReadRecord(r, out.store, orig, fieldCount, limits);
                e.orig = orig;
                if (e.kind == ukDelete) e.rec = orig;
            }
            out.nextChangeId = std::max(out.nextChangeId, e.changeId + 1);
            out.log.push_back(e);
        }
    }
    ClosePacket(r, rest - 3);
}

QByteArray EncodeDataPacket(const std::vector<ColumnMeta>& cols, int dataCols, const RecordStore& store,
                            const std::vector<uint32_t>& rows, const std::vector<LogEntry>& log)
{
    msgpk::Writer w;
    w.Buffer().reserve(64 + rows.size() * size_t(dataCols) * 6);
    WriteHeader(w, 6, KindData);
    std::vector<int> which(static_cast<size_t>(dataCols));
    for (int i = 0; i < dataCols; ++i) which[size_t(i)] = i;
    WriteFieldDefs(w, cols, which);
    auto writeRecord = [&](uint32_t rec) {
        w.ArrayHeader(uint32_t(dataCols));
        for (int c = 0; c < dataCols; ++c) WriteTypedCell(w, store, rec, c, cols[size_t(c)].type);
    };
    w.ArrayHeader(uint32_t(rows.size()));
    for (uint32_t rec : rows) writeRecord(rec);
    if (log.empty()) {
        w.Nil();
    } else {
        std::unordered_map<uint32_t, uint32_t> rowOf;
        std::unordered_set<uint32_t> logged;
        for (const LogEntry& e : log)
            if (e.kind != ukDelete) logged.insert(e.rec);
        for (uint32_t i = 0; i < rows.size(); ++i)
            if (logged.count(rows[i])) rowOf[rows[i]] = i;
        w.ArrayHeader(uint32_t(log.size()));
        for (const LogEntry& e : log) {
            w.ArrayHeader(4);
            w.Int(e.changeId);
            w.Int(e.kind);
            if (e.kind == ukDelete) w.Nil();
            else w.Int(rowOf.at(e.rec));
            if (e.kind == ukInsert) w.Nil();
            else writeRecord(e.orig);
        }
    }
    return ToBytes(w);
}

// ---- Delta (server side)

namespace {

// The delta's frame, fields and rows with every check, each side's values read by readSide(r,
// cols, kinds, row, old) into the row; DecodeDelta and DecodeDeltaCells differ only there.
// onRows(rows, fields, bytes) learns the rows announced and the bytes left for them first.
template <class Packet, class OnRows, class ReadSide>
Packet ReadDelta(const QByteArray& packet, const TPacketLimits& limits, OnRows&& onRows, ReadSide&& readSide)
{
    msgpk::Reader r(packet.constData(), size_t(packet.size()));
    const uint32_t rest = OpenPacket(r, size_t(packet.size()), KindDelta, 5, limits);
    std::vector<ColumnMeta> cols;
    ReadFieldDefs(r, cols, limits);
    const int n = int(cols.size());
    Packet out;
    for (const ColumnMeta& c : cols) {
        TFieldDef def;
        def.Name = c.name;
        def.DataType = c.type;
        def.Size = c.size;
        def.Required = c.required;
        def.ReadOnly = c.readOnly;
        def.ClientOnly = c.clientOnly;
        out.Fields.append(def);
    }
    std::vector<StoreKind> kinds;
    kinds.reserve(size_t(n));
    for (const ColumnMeta& c : cols) kinds.push_back(StoreKindOf(c.type));
    const uint32_t count = r.ReadArrayHeader();
    if (qint64(count) > limits.MaxRows) msgpk::Fail("行数超出限制");
    onRows(size_t(count), size_t(n), r.Remaining());
    // A row takes at least six bytes (its header and five elements).
    out.Rows.reserve(qsizetype(std::min<size_t>(count, r.Remaining() / 6)));
    std::unordered_set<uint32_t> ids;
    ids.reserve(size_t(out.Rows.capacity())); // grown once, not rehashed as the rows come
    for (uint32_t i = 0; i < count; ++i) {
        if (r.ReadArrayHeader() < 5) msgpk::Fail("变更行不完整");
        typename decltype(out.Rows)::value_type row;
        const int64_t id = r.ReadInt();
        if (id <= 0 || id >= int64_t(UINT32_MAX) || !ids.insert(uint32_t(id)).second) msgpk::Fail("变更编号无效");
        row.ChangeId = uint32_t(id);
        const int64_t kind = r.ReadInt();
        if (kind < ukModify || kind > ukDelete) msgpk::Fail("变更种类无效");
        row.UpdateKind = TUpdateKind(kind);
        if (!r.TryNil()) {
            if (row.UpdateKind == ukInsert) msgpk::Fail("插入的行不应有原值");
            if (r.ReadArrayHeader() != uint32_t(n)) msgpk::Fail("行的值个数与字段数不符");
            readSide(r, cols, kinds, row, true);
        } else if (row.UpdateKind != ukInsert) {
            msgpk::Fail("变更行缺少原值");
        }
        if (!r.TryNil()) {
            if (row.UpdateKind == ukDelete) msgpk::Fail("删除的行不应有新值");
            if (r.ReadArrayHeader() != uint32_t(n)) msgpk::Fail("行的值个数与字段数不符");
            readSide(r, cols, kinds, row, false);
        } else if (row.UpdateKind != ukDelete) {
            msgpk::Fail("变更行缺少新值");
        }
        if (!r.TryNil()) {
            const uint32_t m = r.ReadArrayHeader();
            if (m > uint32_t(n)) msgpk::Fail("变更字段列表无效");
            for (uint32_t k = 0; k < m; ++k) {
                const int64_t f = r.ReadInt();
                if (f < 0 || f >= n) msgpk::Fail("变更字段序号无效");
                row.ChangedFields.append(int(f));
            }
        }
        out.Rows.append(std::move(row));
    }
    ClosePacket(r, rest - 2);
    return out;
}

// A delta read into lists, which grow as they read.
void NoRoom(size_t, size_t, size_t) {}

} // namespace

TDeltaPacket DecodeDelta(const QByteArray& packet, const TPacketLimits& limits)
{
    // The last value read fresh in each column and its bytes in the packet. The same bytes decode
    // to the same value, so a cell that repeats them shares that QVariant instead of building and
    // later freeing its own: a modified row repeats most of its old values, and codes repeat from
    // row to row. The shared value stays in place: every list is reserved for all its fields
    // before its first cell, and moving a row keeps its lists' storage.
    struct Seen {
        std::string_view bytes;
        const QVariant* value = nullptr;
    };
    std::vector<Seen> seen;
    return ReadDelta<TDeltaPacket>(packet, limits, NoRoom, [&](msgpk::Reader& r, const std::vector<ColumnMeta>& cols,
                                                               const std::vector<StoreKind>& kinds, TDeltaRow& row, bool old) {
        const int n = int(cols.size());
        seen.resize(size_t(n));
        QVariantList& values = old ? row.OldValues : row.NewValues;
        values.reserve(n);
        for (int c = 0; c < n; ++c) {
            Seen& last = seen[size_t(c)];
            if (last.value && r.TrySkipBytes(last.bytes)) {
                values.append(*last.value);
                continue;
            }
            const char* at = r.Position();
            values.append(ReadCellVariant(r, kinds[size_t(c)], cols[size_t(c)].type, limits));
            last = {std::string_view(at, size_t(r.Position() - at)), &values.constLast()};
        }
    });
}

TDeltaCells DecodeDeltaCells(const QByteArray& packet, const TPacketLimits& limits)
{
    std::vector<TDeltaCells::Cell> cells;
    // Room for both sides of every row, made once instead of grown row by row; a cell takes a byte
    // of the packet at least, so a packet that announces more rows than it holds gets no more room
    // than its bytes.
    const auto room = [&cells](size_t rows, size_t fields, size_t bytes) { cells.reserve(std::min(rows * 2 * fields, bytes)); };
    TDeltaCells out = ReadDelta<TDeltaCells>(packet, limits, room, [&](msgpk::Reader& r, const std::vector<ColumnMeta>& cols,
                                                                        const std::vector<StoreKind>& kinds, TDeltaCells::Row& row, bool old) {
        const int n = int(cols.size());
        (old ? row.Old : row.New) = qsizetype(cells.size());
        for (int c = 0; c < n; ++c) {
            TDeltaCells::Cell& cell = cells.emplace_back();
            if (r.TryNil())
                continue;
            ReadCellValue(r, kinds[size_t(c)], limits, [&](auto v) {
                using T = decltype(v);
                if constexpr (std::is_same_v<T, std::string_view>) {
                    cell.Kind = TDeltaCells::CellBytes;
                    cell.Size = quint32(v.size());
                    cell.At = quint64(v.data() - packet.constData());
                } else if constexpr (std::is_same_v<T, double>) {
                    cell.Kind = TDeltaCells::CellFloat;
                    cell.Real = v;
                } else if constexpr (std::is_same_v<T, bool>) {
                    cell.Kind = TDeltaCells::CellBool;
                    cell.Bool = v;
                } else {
                    cell.Kind = TDeltaCells::CellInt;
                    cell.Int = v;
                }
            });
        }
    });
    out.m_packet = packet;
    out.m_cells = std::move(cells);
    return out;
}

const QVariant& TDeltaCells::Value(qsizetype at, int field) const
{
    const Cell& cell = m_cells[size_t(at)];
    const QVariant*& made = cell.Made;
    if (made)
        return *made;
    const TFieldType type = Fields[field].DataType;
    switch (cell.Kind) {
    case CellNull: m_values.emplace_back(); break;
    case CellBytes: m_values.push_back(BytesCellToVariant(std::string_view(m_packet.constData() + cell.At, cell.Size), type)); break;
    case CellFloat: m_values.push_back(FloatCellToVariant(cell.Real, type)); break;
    case CellBool: m_values.emplace_back(cell.Bool); break;
    case CellInt:
        // As ReadCellVariant makes it: the field's kind decides the integer's width.
        if (StoreKindOf(type) == StoreKind::Int32)
            m_values.emplace_back(int(cell.Int));
        else
            m_values.emplace_back(qlonglong(cell.Int));
        break;
    }
    made = &m_values.back();
    return *made;
}

bool TDeltaCells::SameCell(qsizetype a, qsizetype b) const
{
    const Cell& x = m_cells[size_t(a)];
    const Cell& y = m_cells[size_t(b)];
    if (x.Kind != y.Kind)
        return false;
    switch (x.Kind) {
    case CellNull: return true;
    case CellBytes:
        return x.Size == y.Size && std::memcmp(m_packet.constData() + x.At, m_packet.constData() + y.At, x.Size) == 0;
    case CellBool: return x.Bool == y.Bool;
    case CellFloat: return std::bit_cast<quint64>(x.Real) == std::bit_cast<quint64>(y.Real); // the same bits
    default: return x.Int == y.Int;
    }
}

std::string_view TDeltaCells::Utf8(qsizetype at, int field) const
{
    const Cell& cell = m_cells[size_t(at)];
    if (cell.Kind != CellBytes || cell.Size == 0 || !IsTextType(Fields[field].DataType))
        return {};
    return RoundTripUtf8(std::string_view(m_packet.constData() + cell.At, cell.Size));
}

// ---- Answer

QByteArray EncodeApplyAnswer(const TApplyAnswer& answer)
{
    msgpk::Writer w;
    WriteHeader(w, 4, KindAnswer);
    w.ArrayHeader(uint32_t(answer.Rows.size()));
    for (const TRowOutcome& o : answer.Rows) {
        w.ArrayHeader(5);
        w.Int(o.ChangeId);
        w.Bool(o.Applied);
        w.Int(o.ErrorCode);
        const QByteArray msg = o.Message.toUtf8();
        w.Str({msg.constData(), size_t(msg.size())});
        w.MapHeader(uint32_t(o.RefreshedValues.size()));
        for (auto it = o.RefreshedValues.cbegin(); it != o.RefreshedValues.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            w.Str({key.constData(), size_t(key.size())});
            WriteLooseValue(w, it.value());
        }
    }
    return ToBytes(w);
}

TApplyAnswer DecodeApplyAnswer(const QByteArray& packet, const TPacketLimits& limits)
{
    msgpk::Reader r(packet.constData(), size_t(packet.size()));
    const uint32_t rest = OpenPacket(r, size_t(packet.size()), KindAnswer, 4, limits);
    TApplyAnswer out;
    const uint32_t n = r.ReadArrayHeader();
    if (qint64(n) > limits.MaxRows) msgpk::Fail("行数超出限制");
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t parts = r.ReadArrayHeader();
        if (parts < 5) msgpk::Fail("应答行不完整");
        TRowOutcome o;
        const int64_t id = r.ReadInt();
        if (id <= 0 || id >= int64_t(UINT32_MAX)) msgpk::Fail("变更编号无效");
        o.ChangeId = uint32_t(id);
        o.Applied = r.ReadBool();
        const int64_t code = r.ReadInt();
        if (code < INT32_MIN || code > INT32_MAX) msgpk::Fail("错误代码无效");
        o.ErrorCode = int(code);
        const std::string_view msg = r.ReadStr(uint64_t(limits.MaxValueBytes));
        o.Message = QString::fromUtf8(msg.data(), qsizetype(msg.size()));
        const uint32_t m = r.ReadMapHeader();
        if (qint64(m) > limits.MaxFields) msgpk::Fail("字段数超出限制");
        for (uint32_t k = 0; k < m; ++k) {
            const std::string_view key = r.ReadStr(uint64_t(limits.MaxNameLength) * 4);
            QVariant v = ReadLooseValue(r, limits);
            o.RefreshedValues.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), v);
        }
        for (uint32_t k = 5; k < parts; ++k) r.Skip();
        out.Rows.append(std::move(o));
    }
    ClosePacket(r, rest - 1);
    return out;
}

// ---- Writer

namespace {
// Room kept before and after a taken packet's bytes, so that an envelope around it (a reply's
// head and the transport's head before, its out parameters after) is written in place rather
// than around a copy.
constexpr size_t kEnvelopeHead = 256;
constexpr size_t kEnvelopeTail = 256;
} // namespace

struct TPacketWriter::Layout {
    std::vector<ColumnMeta> cols;
    std::vector<char> text; // a text column stored as its bytes
    std::vector<StoreKind> kinds;
    std::string fieldsHead; // the packet's start up to its rows' count
    std::string rowHead;    // every row's array header, the same for each
};

std::shared_ptr<const TPacketWriter::Layout> TPacketWriter::MakeLayout(const QList<TFieldDef>& fields)
{
    auto layout = std::make_shared<Layout>();
    layout->cols.reserve(size_t(fields.size()));
    layout->kinds.reserve(size_t(fields.size()));
    layout->text.reserve(size_t(fields.size()));
    for (const TFieldDef& f : fields) {
        ColumnMeta c;
        c.name = f.Name;
        c.type = f.DataType;
        c.size = f.Size;
        c.required = f.Required;
        c.readOnly = f.ReadOnly;
        c.clientOnly = f.ClientOnly;
        layout->cols.push_back(c);
        layout->kinds.push_back(StoreKindOf(f.DataType));
        layout->text.push_back(layout->kinds.back() == StoreKind::Bytes && IsTextType(f.DataType));
    }
    msgpk::Writer head;
    WriteHeader(head, 6, KindData);
    std::vector<int> which(layout->cols.size());
    for (size_t i = 0; i < which.size(); ++i) which[i] = int(i);
    WriteFieldDefs(head, layout->cols, which);
    layout->fieldsHead = std::move(head.Buffer());
    msgpk::Writer row;
    row.ArrayHeader(uint32_t(layout->cols.size()));
    layout->rowHead = std::move(row.Buffer());
    return layout;
}

struct TPacketWriter::Impl {
    std::shared_ptr<const Layout> layout;
    // One record that converts a value the way a dataset's field would, made when the first
    // value needs it (texts and integers do not); each value sets its own cell whole, so the
    // record is never cleared between rows.
    RecordStore row;
    bool rowMade = false;
    // The packet's bytes: room for its header (the fields and the rows' count) and an envelope's
    // head, the rows from rowsStart on, room for the end and an envelope's tail.
    QByteArray buf;
    size_t rowsStart = 0;
    size_t rowStart = 0; // where the open row began
    int count = 0;
    msgpk::Writer cellBytes; // a cell that is not a short text, encoded before it is put
    // Texts are encoded into this reused buffer: an answer is mostly texts, and a fresh
    // allocation per value cost more than the encoding.
    QStringEncoder utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<char> scratch;

    // The header before the rows; the packet is the header, the rows and "no change log".
    std::string Head() const
    {
        msgpk::Writer head;
        head.Buffer() = layout->fieldsHead;
        head.ArrayHeader(uint32_t(count));
        return std::move(head.Buffer());
    }
};

TPacketWriter::TPacketWriter(const QList<TFieldDef>& fields, qsizetype expectedBytes)
    : TPacketWriter(MakeLayout(fields), expectedBytes)
{
}

TPacketWriter::TPacketWriter(std::shared_ptr<const Layout> layout, qsizetype expectedBytes) : d(new Impl)
{
    d->layout = std::move(layout);
    m_fields = d->layout->cols.size();
    m_text = d->layout->text.data();
    // The header's size with a row count of the widest form.
    d->rowsStart = kEnvelopeHead + d->layout->fieldsHead.size() + 5;
    // A hint is capped: one large answer should not make every later one of the same query large.
    const size_t hint = size_t(std::min<qsizetype>(expectedBytes, 1 << 20));
    const size_t rows = hint > 0 ? hint + hint / 8 : 16 * 1024;
    d->buf.resize(qsizetype(d->rowsStart + rows + 1 + kEnvelopeTail));
    m_pos = d->buf.data() + d->rowsStart;
    m_end = d->buf.data() + d->buf.size() - 1 - kEnvelopeTail;
}

TPacketWriter::~TPacketWriter() = default;

void TPacketWriter::Grow(size_t bytes)
{
    const size_t used = size_t(m_pos - d->buf.data());
    const size_t room = std::max(size_t(d->buf.size()) * 2, used + bytes + 1 + kEnvelopeTail);
    d->buf.resize(qsizetype(room));
    m_pos = d->buf.data() + used;
    m_end = d->buf.data() + d->buf.size() - 1 - kEnvelopeTail;
}

void TPacketWriter::Put(std::string_view bytes)
{
    Room(bytes.size());
    std::memcpy(m_pos, bytes.data(), bytes.size());
    m_pos += bytes.size();
}

void TPacketWriter::AddRow(const QVariantList& values)
{
    BeginRow();
    const int n = int(m_fields);
    for (int c = 0; c < n && c < values.size(); ++c)
        AddValue(values[c]);
    EndRow();
}

void TPacketWriter::BeginRow()
{
    d->rowStart = size_t(m_pos - d->buf.data());
    m_cell = 0;
    if (d->rowMade)
        d->row.Arena().Clear(); // long bytes of the row before
    Put(d->layout->rowHead);
}

void TPacketWriter::AddInt64(qint64 value)
{
    const size_t c = m_cell;
    if (c >= m_fields)
        return;
    // Integers into integer fields, the key of most answers, go in as they are.
    const StoreKind kind = d->layout->kinds[c];
    if (kind == StoreKind::Int64 || (kind == StoreKind::Int32 && value >= INT32_MIN && value <= INT32_MAX)) {
        // Written in place: the key of every row went through a buffer of its own before.
        Room(9);
        m_pos += msgpk::PutInt(m_pos, value);
        ++m_cell;
        return;
    }
    AddValue(QVariant(value));
}

void TPacketWriter::AddValue(const QVariant& value)
{
    const size_t c = m_cell;
    if (c >= m_fields)
        return;
    if (!value.isValid() || value.isNull())
        return AddNull();
    // Texts, most of a packet, go in as they are, without the row's store.
    if (m_text[c] && value.typeId() == QMetaType::QString) {
        const QString& text = *static_cast<const QString*>(value.constData());
        const size_t room = size_t(d->utf8.requiredSpace(text.size()));
        if (d->scratch.size() < room)
            d->scratch.resize(room);
        const char* end = d->utf8.appendToBuffer(d->scratch.data(), text);
        return AddUtf8(std::string_view(d->scratch.data(), size_t(end - d->scratch.data())));
    }
    const StoreKind kind = d->layout->kinds[c];
    if ((kind == StoreKind::Int32 || kind == StoreKind::Int64)
        && (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)) {
        const qint64 n = value.toLongLong();
        if (kind == StoreKind::Int64 || (n >= INT32_MIN && n <= INT32_MAX))
            return AddInt64(n);
    }
    const ColumnMeta& col = d->layout->cols[c];
    if (!d->rowMade) {
        d->row.Init(d->layout->kinds);
        d->row.Resize(1);
        d->rowMade = true;
    }
    try {
        SetCellFromVariant(d->row, 0, int(c), col.type, value, col.name);
    } catch (...) {
        m_pos = d->buf.data() + d->rowStart; // a refused value leaves no part of its row behind
        throw;
    }
    d->cellBytes.Buffer().clear();
    WriteTypedCell(d->cellBytes, d->row, 0, int(c), col.type);
    Put(d->cellBytes.Buffer());
    ++m_cell;
}

void TPacketWriter::AddOtherUtf8(std::string_view text)
{
    const size_t c = m_cell;
    if (c >= m_fields)
        return;
    if (!m_text[c])
        return AddValue(QString::fromUtf8(text.data(), qsizetype(text.size())));
    d->cellBytes.Buffer().clear();
    d->cellBytes.StrHeader(text.size());
    Put(d->cellBytes.Buffer());
    Put(text);
    ++m_cell;
}

void TPacketWriter::EndRow()
{
    while (m_cell < m_fields)
        AddNull();
    ++d->count;
}

int TPacketWriter::RowCount() const { return d->count; }

QByteArray TPacketWriter::Packet() const
{
    if (d->buf.isEmpty())
        return QByteArray(); // taken
    const std::string head = d->Head();
    const std::string_view rows(d->buf.constData() + d->rowsStart, size_t(m_pos - d->buf.constData()) - d->rowsStart);
    QByteArray packet(qsizetype(head.size() + rows.size() + 1), Qt::Uninitialized);
    char* out = packet.data();
    std::memcpy(out, head.data(), head.size());
    std::memcpy(out + head.size(), rows.data(), rows.size());
    out[head.size() + rows.size()] = char(0xc0); // no change log
    return packet;
}

QByteArray TPacketWriter::TakePacket()
{
    if (d->buf.isEmpty())
        return QByteArray(); // taken already
    // The header goes just before the rows; the room left before it is dropped from the front,
    // which Qt does by moving the start, not the bytes.
    const std::string head = d->Head();
    const size_t start = d->rowsStart - head.size();
    std::memcpy(d->buf.data() + start, head.data(), head.size());
    *m_pos++ = char(0xc0); // no change log
    const qsizetype end = m_pos - d->buf.data();
    QByteArray packet = std::move(d->buf);
    packet.truncate(end);
    packet.remove(0, qsizetype(start));
    d->buf = QByteArray();
    m_pos = m_end = nullptr;
    m_fields = 0; // nothing more goes in
    return packet;
}

// ---- Delta writing needs the dataset: see DataSetLog.cpp (it uses these helpers).
void WriteDeltaHeader(msgpk::Writer& w, const std::vector<ColumnMeta>& cols, const std::vector<int>& which)
{
    WriteHeader(w, 5, KindDelta);
    WriteFieldDefs(w, cols, which);
}

QByteArray WriterBytes(msgpk::Writer& w) { return ToBytes(w); }
