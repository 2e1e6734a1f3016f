/*
 * Converts between MessagePack bytes and C++ values, with multi-byte numbers stored most
 * significant byte first. Reader is a cursor over bytes it does not own: the Is and Peek tests
 * leave it in place, while a successful read moves it past the value. Container headers yield only
 * a count, so the caller must then read that many elements, or twice that many values for a map.
 * Writer mirrors this by appending to one string, and it does not check that a header is followed
 * by the promised number of elements.
 */
#pragma once
// Internal: a small MessagePack reader and writer for the packet format. The reader checks every
// length against the bytes that remain, so a declared count can never make it allocate more than
// the packet itself justifies; any damage raises AppError.
#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace msgpk {

// Must leave by raising: the readers rely on it not returning, since their last else branches
// leave the length unset.
[[noreturn]] void Fail(const char* detail);

// An integer in its smallest form, written at out (room for 9 bytes); answers the bytes written.
inline size_t PutInt(char* out, int64_t v)
{
    // Writes the type byte, then the low bytes of bits from the highest down. For example 300
    // gives cd 01 2c and the answer 3.
    const auto be = [out](uint8_t type, uint64_t bits, int bytes) {
        out[0] = char(type);
        for (int i = 0; i < bytes; ++i) out[1 + i] = char(bits >> (8 * (bytes - 1 - i)));
        return size_t(bytes + 1);
    };
    if (v >= 0) {
        if (v <= 0x7f) {
            out[0] = char(v);
            return 1;
        }
        if (v <= 0xff) return be(0xcc, uint64_t(v), 1);
        if (v <= 0xffff) return be(0xcd, uint64_t(v), 2);
        if (v <= 0xffffffffLL) return be(0xce, uint64_t(v), 4);
        return be(0xcf, uint64_t(v), 8);
    }
    // From -32 to -1 the value's own byte is the whole encoding: -32 is e0 and -1 is ff, a range
    // no type byte uses.
    if (v >= -32) {
        out[0] = char(int8_t(v));
        return 1;
    }
    // The casts keep just the two's complement bytes of the chosen width, so -100 becomes d0 9c.
    if (v >= -128) return be(0xd0, uint8_t(int8_t(v)), 1);
    if (v >= -32768) return be(0xd1, uint16_t(int16_t(v)), 2);
    if (v >= INT32_MIN) return be(0xd2, uint32_t(int32_t(v)), 4);
    return be(0xd3, uint64_t(v), 8);
}

// The bytes must outlive both the reader and the views it hands out, because nothing is copied.
class Reader {
public:
    Reader(const char* data, size_t size) : m_p(reinterpret_cast<const uint8_t*>(data)),
        m_end(reinterpret_cast<const uint8_t*>(data) + size) {}

    size_t Remaining() const { return size_t(m_end - m_p); }
    const char* Position() const { return reinterpret_cast<const char*>(m_p); }
    // True, and past them, when the next bytes are exactly these.
    bool TrySkipBytes(std::string_view bytes)
    {
        // Too few remaining bytes count as a mismatch, not as damage, and a mismatch leaves the
        // cursor where it was.
        if (Remaining() < bytes.size() || std::memcmp(m_p, bytes.data(), bytes.size()) != 0) return false;
        m_p += bytes.size();
        return true;
    }
    bool AtEnd() const { return m_p == m_end; }
    uint8_t Peek() const { Need(1); return *m_p; }

    // Lets a caller test for null before reading a typed value. At the end of the data Peek
    // raises, so false means that another value is there.
    bool TryNil()
    {
        if (Peek() == 0xc0) { ++m_p; return true; }
        return false;
    }

    // Every element takes at least one byte, so a count above the remaining bytes is damage.
    uint32_t ReadArrayHeader()
    {
        uint8_t t = Take();
        uint32_t n;
        if ((t & 0xf0) == 0x90) n = t & 0x0f;
        else if (t == 0xdc) n = Be16();
        else if (t == 0xdd) n = Be32();
        else Fail("应为数组");
        if (n > Remaining()) Fail("数组长度超出数据");
        return n;
    }

    uint32_t ReadMapHeader()
    {
        uint8_t t = Take();
        uint32_t n;
        if ((t & 0xf0) == 0x80) n = t & 0x0f;
        else if (t == 0xde) n = Be16();
        else if (t == 0xdf) n = Be32();
        else Fail("应为映射");
        // Each entry needs a key and a value, hence at least two bytes. The product is taken in 64
        // bits because a count of 2^31 or more would wrap in 32.
        if (uint64_t(n) * 2 > Remaining()) Fail("映射长度超出数据");
        return n;
    }

    bool IsInt() const
    {
        uint8_t t = Peek();
        // Single-byte integers lie at both ends of the byte range, and cc to d3 are the types with
        // a payload.
        return t <= 0x7f || t >= 0xe0 || (t >= 0xcc && t <= 0xd3);
    }

    int64_t ReadInt()
    {
        uint8_t t = Take();
        if (t <= 0x7f) return t;
        if (t >= 0xe0) return int8_t(t);
        switch (t) {
        case 0xcc: return Take();
        case 0xcd: return Be16();
        case 0xce: return Be32();
        // The upper half of the unsigned range has no int64 equivalent and is refused instead of
        // turning negative.
        case 0xcf: { uint64_t v = Be64(); if (v > uint64_t(INT64_MAX)) Fail("整数超出范围"); return int64_t(v); }
        case 0xd0: return int8_t(Take());
        // The narrow signed cast extends the sign: ff 9c is read as 65436 and becomes -100.
        case 0xd1: return int16_t(Be16());
        case 0xd2: return int32_t(Be32());
        case 0xd3: return int64_t(Be64());
        default: Fail("应为整数");
        }
    }

    // A finite float64/float32, or an integer. NaN and infinities have no place in a dataset
    // (they would break the ordering of indexes).
    double ReadNumber()
    {
        uint8_t t = Peek();
        double d;
        // The type byte has only been peeked at, so it is stepped over here, while ReadInt below
        // still needs to take it itself. The payload's bits are copied into the double unchanged.
        if (t == 0xcb) { ++m_p; uint64_t b = Be64(); std::memcpy(&d, &b, 8); }
        else if (t == 0xca) { ++m_p; uint32_t b = Be32(); float f; std::memcpy(&f, &b, 4); d = f; }
        else return double(ReadInt());
        if (!std::isfinite(d)) Fail("数值无效");
        return d;
    }

    bool ReadBool()
    {
        uint8_t t = Take();
        if (t == 0xc2) return false;
        if (t == 0xc3) return true;
        Fail("应为布尔值");
    }

    // Short strings carry their length in the low five bits of the type byte, so a0 to bf all
    // match the mask.
    bool IsStr() const { uint8_t t = Peek(); return (t & 0xe0) == 0xa0 || t == 0xd9 || t == 0xda || t == 0xdb; }
    bool IsBin() const { uint8_t t = Peek(); return t == 0xc4 || t == 0xc5 || t == 0xc6; }

    // A str or bin; the view points into the packet.
    std::string_view ReadBytes(uint64_t maxLength)
    {
        uint8_t t = Take();
        uint32_t n;
        if ((t & 0xe0) == 0xa0) n = t & 0x1f;
        else if (t == 0xd9 || t == 0xc4) n = Take();
        else if (t == 0xda || t == 0xc5) n = Be16();
        else if (t == 0xdb || t == 0xc6) n = Be32();
        else Fail("应为字符串或二进制值");
        // The caller's limit is tested before the remaining data, so an oversized value is
        // reported as such even when the packet is also cut short.
        if (n > maxLength) Fail("值的长度超出限制");
        Need(n);
        std::string_view v(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        return v;
    }

    // Unlike ReadBytes, this refuses a bin value, for places where only text is valid.
    std::string_view ReadStr(uint64_t maxLength)
    {
        if (!IsStr()) Fail("应为字符串");
        return ReadBytes(maxLength);
    }

    // Skips one value of any kind; nesting deeper than maxDepth is damage.
    void Skip(int maxDepth = 8)
    {
        // Each container level uses up one of maxDepth, which bounds the recursion whatever the
        // packet holds. With the default of 8, a scalar may sit inside at most seven containers.
        if (maxDepth <= 0) Fail("嵌套过深");
        uint8_t t = Peek();
        if (t == 0xc0 || t == 0xc2 || t == 0xc3) { ++m_p; return; }
        if (IsInt()) { ReadInt(); return; }
        // Skipped values go through the normal readers, so a NaN or a truncated payload raises
        // here too.
        if (t == 0xca || t == 0xcb) { ReadNumber(); return; }
        // The limit is lifted because nothing is stored; ReadBytes still requires the bytes to be
        // present.
        if (IsStr() || IsBin()) { ReadBytes(UINT32_MAX); return; }
        if ((t & 0xf0) == 0x90 || t == 0xdc || t == 0xdd) {
            for (uint32_t i = 0, n = ReadArrayHeader(); i < n; ++i) Skip(maxDepth - 1);
            return;
        }
        if ((t & 0xf0) == 0x80 || t == 0xde || t == 0xdf) {
            for (uint32_t i = 0, n = ReadMapHeader(); i < n; ++i) { Skip(maxDepth - 1); Skip(maxDepth - 1); }
            return;
        }
        Fail("不支持的值类型");
    }

private:
    // Compares against the distance left instead of advancing the pointer first, so a huge n
    // cannot overflow the address.
    void Need(size_t n) const { if (size_t(m_end - m_p) < n) Fail("数据不完整"); }
    uint8_t Take() { Need(1); return *m_p++; }
    uint16_t Be16() { Need(2); uint16_t v = uint16_t(m_p[0] << 8 | m_p[1]); m_p += 2; return v; }
    uint32_t Be32()
    {
        Need(4);
        uint32_t v = uint32_t(m_p[0]) << 24 | uint32_t(m_p[1]) << 16 | uint32_t(m_p[2]) << 8 | m_p[3];
        m_p += 4;
        return v;
    }
    // The high half is read in its own statement because two Be32 calls in one expression would
    // have no guaranteed order.
    uint64_t Be64() { uint64_t hi = Be32(); return hi << 32 | Be32(); }

    const uint8_t* m_p;
    const uint8_t* m_end;
};

// Collects the encoded values in one growing string, in call order. Callers write a container's
// header first and its elements after it.
class Writer {
public:
    std::string& Buffer() { return m_buf; }

    void Nil() { m_buf.push_back(char(0xc0)); }
    void Bool(bool v) { m_buf.push_back(char(v ? 0xc3 : 0xc2)); }

    void Int(int64_t v)
    {
        // Nine bytes hold the longest form, a type byte and eight bytes of payload.
        char bytes[9];
        m_buf.append(bytes, PutInt(bytes, v));
    }

    // Always takes nine bytes. The value should be finite, as ReadNumber refuses anything else.
    void Double(double v)
    {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        Byte(0xcb);
        Be(b, 8);
    }

    void Str(std::string_view s)
    {
        // A short text, most of an answer's cells, goes in with its header in one append.
        if (s.size() <= 31) {
            // Room for the header byte and the 31 bytes that the short form can describe.
            char tmp[32];
            tmp[0] = char(0xa0 | s.size());
            std::memcpy(tmp + 1, s.data(), s.size());
            m_buf.append(tmp, s.size() + 1);
            return;
        }
        StrHeader(s.size());
        m_buf.append(s);
    }
    // Writes the header alone; the caller must append exactly n bytes of text to Buffer
    // afterwards.
    void StrHeader(size_t n) { Header(n, 0xa0, 0xd9, 0xda, 0xdb, true); }
    // Bin has no short form, so five bytes start with c4 05, and the fix argument goes unused.
    void Bin(std::string_view s) { Header(s.size(), 0, 0xc4, 0xc5, 0xc6, false); m_buf.append(s); }

    void ArrayHeader(uint32_t n)
    {
        // Up to 15 the count fits in the type byte: 15 is 9f, while 16 becomes dc 00 10.
        if (n <= 15) Byte(uint8_t(0x90 | n));
        else if (n <= 0xffff) { Byte(0xdc); Be(n, 2); }
        else { Byte(0xdd); Be(n, 4); }
    }

    void MapHeader(uint32_t n)
    {
        if (n <= 15) Byte(uint8_t(0x80 | n));
        else if (n <= 0xffff) { Byte(0xde); Be(n, 2); }
        else { Byte(0xdf); Be(n, 4); }
    }

private:
    void Byte(uint8_t b) { m_buf.push_back(char(b)); }
    void Be(uint64_t v, int bytes)
    {
        char tmp[8];
        for (int i = 0; i < bytes; ++i) tmp[i] = char(v >> (8 * (bytes - 1 - i)));
        m_buf.append(tmp, size_t(bytes));
    }
    void Header(size_t n, uint8_t fix, uint8_t t8, uint8_t t16, uint8_t t32, bool hasFix)
    {
        // Checked before anything is appended, so a refused value leaves the buffer as it was.
        if (n > 0xffffffffULL) Fail("值过长，无法编码");
        if (hasFix && n <= 31) Byte(uint8_t(fix | n));
        else if (n <= 0xff) { Byte(t8); Byte(uint8_t(n)); }
        else if (n <= 0xffff) { Byte(t16); Be(n, 2); }
        else { Byte(t32); Be(n, 4); }
    }

    std::string m_buf;
};

} // namespace msgpk
