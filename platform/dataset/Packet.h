#pragma once
// Packets: the binary form in which datasets, change sets and the server's answers travel and are
// stored. The same format is used by the client and the record server.
//
// Every packet is one MessagePack array that opens with the magic "TQDS", the format version (1)
// and the packet kind:
//
//   data   [ "TQDS", 1, 0, fields, rows, log ]
//   delta  [ "TQDS", 1, 1, fields, changes ]
//   answer [ "TQDS", 1, 2, outcomes ]
//
//   fields   [ [name, type, size, attributes], ... ]   type: TFieldType code; attributes: bit 0
//            required, bit 1 read-only, bit 2 client-only
//   rows     [ [v1 .. vn], ... ]  one value per field in field order; nil is null. Text is str,
//            bytes bin, int32/int64 int, float float64, boolean bool, date-times float64 day
//            numbers (TDateTime). Readers also take an int where a float is expected, and
//            refuse NaN and infinities.
//   log      nil, or [ [changeId, kind, row, original], ... ] the pending change log of a data
//            packet: kind 0 modified, 1 inserted, 2 deleted (TUpdateKind codes); row is the index
//            into rows of the current values (nil for deleted); original is a value array with
//            the values before the change (nil for inserted).
//   changes  [ [changeId, kind, old, new, changed], ... ]  one per changed row of a delta; old is
//            nil for inserted rows, new nil for deleted rows; changed lists the indexes (into
//            this delta's fields) of the fields whose value differs from old (modified rows; nil
//            otherwise). Client-only,
//            calculated, lookup and internal-calc fields are never part of a delta.
//   outcomes [ [changeId, applied, errorCode, message, refreshed], ... ]  refreshed is a map
//            field name -> value (values as in rows; date-times as day numbers), e.g. an identity
//            key the server generated.
//
// Readers enforce TPacketLimits: a damaged or hostile packet raises AppError and never crashes or
// allocates beyond what its own length justifies.
#include "platform/dataset/Fields.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstring>
#include <memory>
#include <string_view>

enum TUpdateKind { ukModify = 0, ukInsert = 1, ukDelete = 2 };

// What to do with a row the server rejected (the reconcile dialog's choice).
//   raSkip    leave the row in the change log, go on with the next rejected row
//   raAbort   leave this and every further rejected row in the log without asking again
//   raMerge   keep the client's values and take the row out of the log, as if applied
//   raCorrect the handler corrected the row through the dataset; it stays in the log
//   raCancel  revert the row to its original values and take it out of the log
//   raRefresh revert the row, apply the answer's refreshed values, take it out of the log
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

struct TPacketLimits {
    qint64 MaxPacketBytes = qint64(1) << 31; // whole packet
    int MaxFields = 2048;
    qint64 MaxRows = 50'000'000;
    qint64 MaxValueBytes = qint64(64) << 20; // one string or blob
    int MaxNameLength = 256;                 // field names
};

const QByteArray& PacketMagic(); // "TQDS"
constexpr int PacketVersion = 1;

// A delta as the server reads it. Value lists hold one QVariant per field of Fields (typed as
// TField::Value gives them); OldValues is empty for inserted rows, NewValues for deleted rows.
struct TDeltaRow {
    quint32 ChangeId = 0;
    TUpdateKind UpdateKind = ukModify;
    QVariantList OldValues;
    QVariantList NewValues;
    QList<int> ChangedFields; // field indexes; modified rows only
};

struct TDeltaPacket {
    QList<TFieldDef> Fields;
    QList<TDeltaRow> Rows;
};

TDeltaPacket DecodeDelta(const QByteArray& packet, const TPacketLimits& limits = TPacketLimits());

// The server's answer to a delta: one outcome per row it was sent. Rows not named in the answer
// stay in the client's change log.
struct TRowOutcome {
    quint32 ChangeId = 0;
    bool Applied = false;
    int ErrorCode = 0;           // failed rows: e.g. 1 = "record not found or changed by another user"
    QString Message;             // failed rows: the server's own message
    QVariantMap RefreshedValues; // field name -> value to store in the row (applied or raRefresh)
};

struct TApplyAnswer {
    QList<TRowOutcome> Rows;
};

QByteArray EncodeApplyAnswer(const TApplyAnswer& answer);
TApplyAnswer DecodeApplyAnswer(const QByteArray& packet, const TPacketLimits& limits = TPacketLimits());

// Builds a data packet row by row without a dataset (the server's way to answer a query).
// Values are converted to the field's type as TField::SetValue does; a list shorter than the
// field list leaves the rest null. Raises AppError when a value does not convert.
class TPacketWriter {
public:
    // expectedBytes: what the rows will likely take (e.g. the same answer's last time), so that
    // their buffer is made once instead of grown by steps.
    explicit TPacketWriter(const QList<TFieldDef>& fields, qsizetype expectedBytes = 0);
    // The fields described once for many packets of the same fields (a kept query's answers).
    struct Layout;
    static std::shared_ptr<const Layout> MakeLayout(const QList<TFieldDef>& fields);
    TPacketWriter(std::shared_ptr<const Layout> layout, qsizetype expectedBytes);
    ~TPacketWriter();
    TPacketWriter(const TPacketWriter&) = delete;
    TPacketWriter& operator=(const TPacketWriter&) = delete;

    void AddRow(const QVariantList& values);
    // The same, a cell at a time, for a reader that has no row of QVariants: BeginRow, one
    // Add call per field in order, EndRow (fields not reached stay null). A value that does not
    // convert raises and drops the open row.
    void BeginRow();
    void AddNull()
    {
        if (m_cell >= m_fields)
            return;
        Room(1);
        *m_pos++ = char(0xc0);
        ++m_cell;
    }
    void AddValue(const QVariant& value);
    // A text as its UTF-8 bytes, without a QString in between (a field of another type gets
    // the text converted as AddValue would).
    void AddUtf8(std::string_view text)
    {
        // Short texts in text fields are most cells of an answer: written here, in one step.
        if (m_cell < m_fields && m_text[m_cell] && text.size() <= 31) {
            Room(32);
            *m_pos = char(0xa0 | text.size());
            CopyShort(m_pos + 1, text.data(), text.size());
            m_pos += text.size() + 1;
            ++m_cell;
            return;
        }
        AddOtherUtf8(text);
    }
    // An integer, as AddValue(QVariant(value)) would add it.
    void AddInt64(qint64 value);
    void EndRow();
    int RowCount() const;
    QByteArray Packet() const;
    // The packet, taken out of the writer, which is left empty: no copy of the rows, and room
    // kept before and after them for an envelope around the packet.
    QByteArray TakePacket();

private:
    struct Impl;
    void Room(size_t bytes)
    {
        if (size_t(m_end - m_pos) < bytes)
            Grow(bytes);
    }
    void Grow(size_t bytes);
    void Put(std::string_view bytes);
    // Up to 31 bytes in two overlapping moves of a fixed size, without a call to memcpy.
    static void CopyShort(char* to, const char* from, size_t n)
    {
        if (n >= 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else {
            for (size_t i = 0; i < n; ++i)
                to[i] = from[i];
        }
    }
    void AddOtherUtf8(std::string_view text);
    std::unique_ptr<Impl> d;
    // The rows' buffer: where the next cell goes and the end of its room.
    char* m_pos = nullptr;
    char* m_end = nullptr;
    size_t m_cell = 0;   // the open row's next field
    size_t m_fields = 0;
    const char* m_text = nullptr; // per field: a text stored as its bytes
};
