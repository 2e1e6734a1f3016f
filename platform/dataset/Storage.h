#pragma once
// Internal: column storage of a dataset's rows.
//
// Records are numbered; each column keeps one cell per record in a typed vector plus a null bit.
// Text and bytes cells are 8 bytes: up to 7 bytes are kept inline in the cell, longer values live
// in a shared arena of large blocks (varint length, then the bytes). Arena values are immutable, so
// copying a cell copies its reference; garbage from replaced values is dropped when new data loads.
#include "platform/dataset/Fields.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little, "inline text cells assume little-endian");

enum class StoreKind : uint8_t { Int32, Int64, Float64, Bool, Bytes };

inline int64_t ClampToInt(double v)
{
    if (!(v > -9.2e18)) return v != v ? 0 : INT64_MIN; // NaN -> 0
    if (v >= 9.2e18) return INT64_MAX;
    return int64_t(v);
}
StoreKind StoreKindOf(TFieldType type);

constexpr uint32_t NoRec = 0xffffffffu;

class StringArena {
public:
    uint64_t Add(const char* data, size_t size); // a cell reference (even number)
    std::string_view Get(uint64_t ref) const
    {
        const char* p = m_blocks[size_t(ref >> 33)].data.get() + ((ref >> 1) & 0xffffffffu);
        uint64_t n = 0;
        int shift = 0;
        for (;;) {
            uint8_t b = uint8_t(*p++);
            n |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
            shift += 7;
        }
        return std::string_view(p, size_t(n));
    }
    void Clear() { m_blocks.clear(); }
    size_t Bytes() const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t used = 0;
        size_t capacity = 0;
    };
    std::vector<Block> m_blocks;
};

struct Column {
    StoreKind kind = StoreKind::Int32;
    std::vector<uint64_t> nulls; // bit set = null
    std::vector<int32_t> i32;
    std::vector<int64_t> i64;
    std::vector<double> f64;
    std::vector<uint8_t> b;
    std::vector<uint64_t> s;
};

class RecordStore {
public:
    void Init(const std::vector<StoreKind>& kinds);
    void AddColumn(StoreKind kind); // existing records get null cells
    int ColumnCount() const { return int(m_cols.size()); }
    StoreKind Kind(int col) const { return m_cols[col].kind; }
    uint32_t Count() const { return m_count; }
    void Reserve(uint32_t records);
    uint32_t AddRecord();           // every cell null
    void Resize(uint32_t records);  // new records all null
    void Clear();                   // no records, columns kept
    StringArena& Arena() { return m_arena; }

    bool IsNull(uint32_t r, int c) const { return (m_cols[c].nulls[r >> 6] >> (r & 63)) & 1; }
    void SetNull(uint32_t r, int c) { m_cols[c].nulls[r >> 6] |= uint64_t(1) << (r & 63); }

    int64_t Int(uint32_t r, int c) const
    {
        const Column& k = m_cols[c];
        switch (k.kind) {
        case StoreKind::Int32: return k.i32[r];
        case StoreKind::Int64: return k.i64[r];
        case StoreKind::Bool: return k.b[r];
        case StoreKind::Float64: return ClampToInt(k.f64[r]);
        default: return 0;
        }
    }
    double Float(uint32_t r, int c) const
    {
        const Column& k = m_cols[c];
        return k.kind == StoreKind::Float64 ? k.f64[r] : double(Int(r, c));
    }
    bool Bool(uint32_t r, int c) const { return Int(r, c) != 0; }
    std::string_view Bytes(uint32_t r, int c) const
    {
        const uint64_t& cell = m_cols[c].s[r];
        if (cell & 1)
            return std::string_view(reinterpret_cast<const char*>(&cell) + 1, size_t((cell >> 1) & 7));
        return m_arena.Get(cell);
    }

    void SetInt(uint32_t r, int c, int64_t v);
    void SetFloat(uint32_t r, int c, double v) { m_cols[c].f64[r] = v; ClearNull(r, c); }
    void SetBool(uint32_t r, int c, bool v) { m_cols[c].b[r] = v ? 1 : 0; ClearNull(r, c); }
    void SetBytes(uint32_t r, int c, const char* data, size_t size)
    {
        uint64_t cell;
        if (size <= 7) {
            cell = 1 | uint64_t(size) << 1;
            for (size_t i = 0; i < size; ++i)
                cell |= uint64_t(uint8_t(data[i])) << (8 * (i + 1));
        } else {
            cell = m_arena.Add(data, size);
        }
        m_cols[c].s[r] = cell;
        ClearNull(r, c);
    }

    void CopyCell(uint32_t dst, uint32_t src, int c);
    void CopyRecord(uint32_t dst, uint32_t src);
    bool CellEqual(uint32_t a, uint32_t b, int c) const;
    // Orders two cells of one column: null first, text by bytes (ASCII letters folded when asked).
    int CompareCell(uint32_t a, uint32_t b, int c, bool caseInsensitive = false) const;
    size_t HeapBytes() const;

private:
    void ClearNull(uint32_t r, int c) { m_cols[c].nulls[r >> 6] &= ~(uint64_t(1) << (r & 63)); }
    std::vector<Column> m_cols;
    StringArena m_arena;
    uint32_t m_count = 0;
};

// Byte-wise text order with optional ASCII case folding.
int CompareText(std::string_view a, std::string_view b, bool caseInsensitive);
