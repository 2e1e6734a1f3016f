/*
 * Stores records column by column: each column fills the one typed vector that its StoreKind
 * selects and keeps a bitmap of nulls beside it. Text and bytes go into an append-only arena, and
 * their cells hold just a 64-bit reference to it. All columns share one record count, so growth
 * passes through SizeColumn to keep them equally long. New cells start as null, and the null bit,
 * not the stored value, decides whether a cell has content.
 */
#include "platform/dataset/Storage.h"

#include "platform/dataset/MsgPack.h"

#include <algorithm>
#include <cstring>

namespace {
// Large enough that block bookkeeping is negligible, small enough that the unused tail of the last
// block does not matter for small datasets.
constexpr size_t kBlockSize = 256 * 1024;
}

// Groups field types by their storage form; dates and decimals share Float64, and any type not
// listed is kept as raw bytes.
StoreKind StoreKindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        return StoreKind::Int32;
    case ftLargeint:
        return StoreKind::Int64;
    case ftBoolean:
        return StoreKind::Bool;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return StoreKind::Float64;
    default:
        return StoreKind::Bytes;
    }
}

// Appends a length prefix and the bytes, and answers the reference to store in a cell. Existing
// entries are never rewritten, which is what lets several cells share one reference.
uint64_t StringArena::Add(const char* data, size_t size)
{
    // The length is written seven bits at a time, lowest first, with the top bit set while more
    // follow: 300 becomes ac 02. Ten bytes are enough for any 64-bit length.
    uint8_t len[10];
    int lenBytes = 0;
    for (uint64_t n = size;;) {
        uint8_t b = uint8_t(n & 0x7f);
        n >>= 7;
        len[lenBytes++] = uint8_t(b | (n ? 0x80 : 0));
        if (!n) break;
    }
    const size_t need = size + size_t(lenBytes);
    // An entry never spans two blocks. If it does not fit, the rest of the last block stays
    // unused, and an entry larger than kBlockSize gets a block of exactly its own size.
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < need) {
        if (m_blocks.size() >= (size_t(1) << 30))
            msgpk::Fail("文本存储已满");
        Block block;
        block.capacity = std::max(kBlockSize, need);
        block.data.reset(new char[block.capacity]);
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    // The block index sits from bit 33 up and the offset in bits 1 to 32, leaving bit 0 clear;
    // block 2 at offset 5 gives 2 << 33 \| 10. The limit on blocks above keeps the index within 30
    // bits.
    const uint64_t ref = uint64_t(m_blocks.size() - 1) << 33 | uint64_t(block.used) << 1;
    std::memcpy(block.data.get() + block.used, len, size_t(lenBytes));
    std::memcpy(block.data.get() + block.used + lenBytes, data, size);
    block.used += need;
    return ref;
}

// Counts whole blocks, including their unused room, since that is what is allocated.
size_t StringArena::Bytes() const
{
    size_t total = 0;
    for (const Block& b : m_blocks) total += b.capacity;
    return total;
}

namespace {
template <typename T>
void Grow(std::vector<T>& v, uint32_t n)
{
    v.resize(n);
}

// Brings one column from oldCount to n records. oldCount must be the column's present length, as
// only the records from there on are marked null.
void SizeColumn(Column& col, uint32_t oldCount, uint32_t n)
{
    switch (col.kind) {
    case StoreKind::Int32: Grow(col.i32, n); break;
    case StoreKind::Int64: Grow(col.i64, n); break;
    case StoreKind::Float64: Grow(col.f64, n); break;
    case StoreKind::Bool: Grow(col.b, n); break;
    case StoreKind::Bytes: Grow(col.s, n); break;
    }
    // One bit per record, rounded up to whole words: 65 records need two. Record 70 is bit 6 of
    // word 1.
    col.nulls.resize((size_t(n) + 63) / 64, 0);
    // When shrinking, this loop does not run. Old bits may remain in the last word, but they do no
    // harm because a record added there later is marked null anyway.
    for (uint32_t r = oldCount; r < n; ++r)
        col.nulls[r >> 6] |= uint64_t(1) << (r & 63);
}

void ReserveColumn(Column& col, uint32_t n)
{
    switch (col.kind) {
    case StoreKind::Int32: col.i32.reserve(n); break;
    case StoreKind::Int64: col.i64.reserve(n); break;
    case StoreKind::Float64: col.f64.reserve(n); break;
    case StoreKind::Bool: col.b.reserve(n); break;
    case StoreKind::Bytes: col.s.reserve(n); break;
    }
    col.nulls.reserve((size_t(n) + 63) / 64);
}
} // namespace

// Replaces the whole column layout and drops all records; Clear is the one that keeps the layout.
void RecordStore::Init(const std::vector<StoreKind>& kinds)
{
    m_cols.clear();
    m_cols.resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        m_cols[i].kind = kinds[i];
    m_arena.Clear();
    m_count = 0;
}

void RecordStore::AddColumn(StoreKind kind)
{
    m_cols.emplace_back();
    m_cols.back().kind = kind;
    // Records that already exist get a null cell in the new column, keeping it as long as the
    // others.
    SizeColumn(m_cols.back(), 0, m_count);
}

// Only makes room; the record count and the contents stay the same.
void RecordStore::Reserve(uint32_t records)
{
    for (Column& col : m_cols) ReserveColumn(col, records);
}

uint32_t RecordStore::AddRecord()
{
    // Stops early enough that no record index can ever equal NoRec.
    if (m_count == NoRec - 1)
        msgpk::Fail("记录数超出限制");
    Resize(m_count + 1);
    return m_count - 1;
}

void RecordStore::Resize(uint32_t records)
{
    for (Column& col : m_cols) SizeColumn(col, m_count, records);
    // Updated last, because SizeColumn needs the old count to know which records are new.
    // Shrinking does not give back arena text; that waits for Clear or Init.
    m_count = records;
}

void RecordStore::Clear()
{
    for (Column& col : m_cols) {
        col.nulls.clear();
        col.i32.clear();
        col.i64.clear();
        col.f64.clear();
        col.b.clear();
        col.s.clear();
    }
    // The arena may be emptied only together with the cells, whose references would otherwise
    // point at text that is gone.
    m_arena.Clear();
    m_count = 0;
}

// Stores an integer in the column's own form. For Int32 the caller must pass a value in range,
// since the cast does not check.
void RecordStore::SetInt(uint32_t r, int c, int64_t v)
{
    Column& k = m_cols[c];
    switch (k.kind) {
    case StoreKind::Int32: k.i32[r] = int32_t(v); break;
    case StoreKind::Int64: k.i64[r] = v; break;
    case StoreKind::Bool: k.b[r] = v ? 1 : 0; break;
    case StoreKind::Float64: k.f64[r] = double(v); break;
    // Returns before ClearNull, so a Bytes cell keeps both its content and its null state.
    case StoreKind::Bytes: return;
    }
    ClearNull(r, c);
}

void RecordStore::CopyCell(uint32_t dst, uint32_t src, int c)
{
    Column& k = m_cols[c];
    switch (k.kind) {
    case StoreKind::Int32: k.i32[dst] = k.i32[src]; break;
    case StoreKind::Int64: k.i64[dst] = k.i64[src]; break;
    case StoreKind::Float64: k.f64[dst] = k.f64[src]; break;
    case StoreKind::Bool: k.b[dst] = k.b[src]; break;
    // Copies the reference, not the text, so both cells then share one arena entry. Setting one
    // later does not affect the other.
    case StoreKind::Bytes: k.s[dst] = k.s[src]; break;
    }
    // The null state is copied separately, because the value of a null cell carries no meaning.
    if (IsNull(src, c)) SetNull(dst, c);
    else ClearNull(dst, c);
}

void RecordStore::CopyRecord(uint32_t dst, uint32_t src)
{
    for (int c = 0; c < int(m_cols.size()); ++c) CopyCell(dst, src, c);
}

bool RecordStore::CellEqual(uint32_t a, uint32_t b, int c) const
{
    const bool na = IsNull(a, c), nb = IsNull(b, c);
    // Two nulls count as equal, and a null never equals a value.
    if (na || nb) return na == nb;
    const Column& k = m_cols[c];
    switch (k.kind) {
    case StoreKind::Int32: return k.i32[a] == k.i32[b];
    case StoreKind::Int64: return k.i64[a] == k.i64[b];
    case StoreKind::Float64: return k.f64[a] == k.f64[b];
    case StoreKind::Bool: return k.b[a] == k.b[b];
    // Cells that share a reference are equal without reading the text; different references may
    // still hold the same bytes.
    case StoreKind::Bytes: return k.s[a] == k.s[b] || Bytes(a, c) == Bytes(b, c);
    }
    return false;
}

// Answers exactly -1, 0 or 1. Bytes compare as unsigned, and when one text is the start of the
// other the shorter comes first, so "ab" sorts before "abc".
int CompareText(std::string_view a, std::string_view b, bool caseInsensitive)
{
    if (!caseInsensitive) {
        const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        if (r) return r < 0 ? -1 : 1;
    } else {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
            // Folds only ASCII letters, and to upper case, so 'a' sorts before '_' here although
            // its own byte is higher. Bytes of multi-byte characters compare unchanged.
            if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
            if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
            if (x != y) return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Orders two records by one column for sorting, with nulls before every value and equal to each
// other.
int RecordStore::CompareCell(uint32_t a, uint32_t b, int c, bool caseInsensitive) const
{
    const bool na = IsNull(a, c), nb = IsNull(b, c);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    const Column& k = m_cols[c];
    switch (k.kind) {
    case StoreKind::Int32: return k.i32[a] < k.i32[b] ? -1 : (k.i32[a] > k.i32[b] ? 1 : 0);
    case StoreKind::Int64: return k.i64[a] < k.i64[b] ? -1 : (k.i64[a] > k.i64[b] ? 1 : 0);
    case StoreKind::Float64: return k.f64[a] < k.f64[b] ? -1 : (k.f64[a] > k.f64[b] ? 1 : 0);
    // Works as a three-way result because SetInt stores booleans as 0 or 1.
    case StoreKind::Bool: return int(k.b[a]) - int(k.b[b]);
    case StoreKind::Bytes: return CompareText(Bytes(a, c), Bytes(b, c), caseInsensitive);
    }
    return 0;
}

// Adds up capacities, not lengths, so room that was reserved or left over after Clear is included.
size_t RecordStore::HeapBytes() const
{
    size_t total = m_arena.Bytes();
    for (const Column& k : m_cols)
        total += k.nulls.capacity() * 8 + k.i32.capacity() * 4 + k.i64.capacity() * 8 +
                 k.f64.capacity() * 8 + k.b.capacity() + k.s.capacity() * 8;
    return total;
}
