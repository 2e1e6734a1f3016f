#pragma once
#include "platform/dataset/Packet.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <deque>
#include <string_view>
#include <vector>

// A delta read as DecodeDelta reads it (the same checks and refusals), its cells kept as their
// places in the packet: a value is made the first time it is read and kept while the delta lives.
// A server that applies a change set reads a few cells of most rows and binds texts as the packet
// holds them. Not to be read from two threads at once.
class TDeltaCells {
public:
    struct Row {
        quint32 ChangeId = 0;
        TUpdateKind UpdateKind = ukModify;
        qsizetype Old = -1; // the first cell of each side (one cell per field); -1: no such side
        qsizetype New = -1;
        QList<int> ChangedFields;
    };
    QList<TFieldDef> Fields;
    QList<Row> Rows;

    // Cell `at`, of field `field`, as DecodeDelta gives its value.
    const QVariant& Value(qsizetype at, int field) const;
    bool IsNull(qsizetype at) const { return m_cells[size_t(at)].Kind == CellNull; }
    // The cell's text as UTF-8 where that is exactly what its value encodes back to (a text of
    // a text field, not empty, valid UTF-8 without a byte order mark or a NUL character); else
    // a view with no data.
    std::string_view Utf8(qsizetype at, int field) const;
    // Cells a and b (of one field) hold the same value: the same kind and the same bytes.
    bool SameCell(qsizetype a, qsizetype b) const;

private:
    friend TDeltaCells DecodeDeltaCells(const QByteArray& packet, const TPacketLimits& limits);
    enum CellKind : quint8 { CellNull, CellBytes, CellInt, CellFloat, CellBool };
    struct Cell {
        CellKind Kind = CellNull;
        quint32 Size = 0; // bytes: their length
        union {
            qint64 Int = 0;
            double Real;
            bool Bool;
            quint64 At; // bytes: where they start in the packet
        };
        // Its value once read, in m_values: beside the cell, so that a read finds both in one
        // place of a delta's hundreds of thousands of cells.
        mutable const QVariant* Made = nullptr;
    };
    QByteArray m_packet;
    std::vector<Cell> m_cells;
    mutable std::deque<QVariant> m_values; // what the cells' Made point to, in place
};

TDeltaCells DecodeDeltaCells(const QByteArray& packet, const TPacketLimits& limits = TPacketLimits());
