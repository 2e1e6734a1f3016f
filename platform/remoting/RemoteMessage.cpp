/*
 * Turns requests and answers into MessagePack bytes and back. Encoding packs one top-level map
 * straight into a byte array, keys in a fixed order and nested values by recursion. Decoding runs
 * in stages that must keep their order: total size, a dry walk over the encoded items, the real
 * unpacking into a zone kept per thread, then reading the fields through an envelope that checks
 * the version. What the readers return owns its data, because the zone is emptied after each
 * message. Two peek functions skip all that and look at the leading map entries alone, which works
 * because requests carry their parameters last.
 */
#include "platform/remoting/RemoteMessage.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <utility>

#include <msgpack.hpp>

namespace remoting {

namespace {

// Written into each message and compared for equality when decoding, so two ends with different
// numbers refuse each other's messages outright.
constexpr int kVersion = 1;
// Extension types: kinds that MessagePack's own types would blur.
constexpr int8_t kExtInt64 = 1;     // 8 bytes, big-endian two's complement
constexpr int8_t kExtDateTime = 2;  // 8 bytes, big-endian milliseconds of the wall-clock time read as UTC

// Packs straight into the message's bytes: a large binary (a data packet, a file chunk) is
// copied once, not into a buffer first and then into the message.
struct ByteArrayStream {
    // The caller's own array, held by reference: it must outlive the stream, and the stream must
    // outlive the packer built on it.
    QByteArray& out;
    void write(const char* data, std::size_t size) { out.append(data, static_cast<qsizetype>(size)); }
};
using Packer = msgpack::packer<ByteArrayStream>;

// The bytes of the larger binaries among the values: what the message will at least hold.
qsizetype binaryBytes(const Value& v)
{
    if (v.kind() == ValueKind::Binary)
        return v.toBinary().size();
    // Other kinds, strings included, add nothing. The sum serves as a reservation, so a low figure
    // costs a reallocation and not correctness.
    qsizetype n = 0;
    if (v.kind() == ValueKind::Array)
        for (const Value& item : v.toArray())
            n += binaryBytes(item);
    return n;
}

// The length sent counts UTF-8 bytes, not characters: "é" is one QChar but goes out with length 2.
// A null string goes out as an empty one.
void packString(Packer& pk, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    pk.pack_str(static_cast<uint32_t>(utf8.size()));
    pk.pack_str_body(utf8.constData(), static_cast<uint32_t>(utf8.size()));
}

void packKey(Packer& pk, const char* key)
{
    const auto n = static_cast<uint32_t>(std::strlen(key));
    pk.pack_str(n);
    pk.pack_str_body(key, n);
}

// Fills the buffer from its last byte to its first, so the most significant byte leads: 258
// becomes 00 00 00 00 00 00 01 02, and -1 becomes eight ff bytes. Shifting an unsigned copy keeps
// the sign bit from being dragged along. readExt64 is the reverse.
void packExt64(Packer& pk, int8_t type, qint64 v)
{
    char bytes[8];
    auto u = static_cast<quint64>(v);
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<char>(u & 0xff);
        u >>= 8;
    }
    pk.pack_ext(8, type);
    pk.pack_ext_body(bytes, 8);
}

// Keeps the date and time as a clock would show them and drops their time zone: 01:00 on 1 January
// 1970 gives 3600000 on a machine in any zone.
qint64 wallClockMs(const QDateTime& dt)
{
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch();
}

// Takes the digits out in UTC and labels them local time, so sender and receiver show the same
// clock reading even when their zones differ. Converting with toLocalTime() instead would shift it
// by the zone's offset.
QDateTime fromWallClockMs(qint64 ms)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QDateTime(utc.date(), utc.time());
}

void packValue(Packer& pk, const Value& v)
{
    switch (v.kind()) {
    case ValueKind::Nil: pk.pack_nil(); break;
    case ValueKind::Bool: v.toBool() ? pk.pack_true() : pk.pack_false(); break;
    // The packer picks the shortest integer form, so 5 takes a single byte and its width is lost.
    // A plain integer is therefore read back as Int32, and Int64 has to travel as an extension to
    // keep its kind.
    case ValueKind::Int32: pk.pack_int32(v.toInt32()); break;
    case ValueKind::Int64: packExt64(pk, kExtInt64, v.toInt64()); break;
    case ValueKind::Double: pk.pack_double(v.toDouble()); break;
    case ValueKind::String: packString(pk, v.toString()); break;
    case ValueKind::DateTime: packExt64(pk, kExtDateTime, wallClockMs(v.toDateTime())); break;
    case ValueKind::Binary: {
        const QByteArray& b = v.toBinary();
        pk.pack_bin(static_cast<uint32_t>(b.size()));
        pk.pack_bin_body(b.constData(), static_cast<uint32_t>(b.size()));
        break;
    }
    case ValueKind::Array: {
        const ValueList& items = v.toArray();
        pk.pack_array(static_cast<uint32_t>(items.size()));
        for (const Value& item : items)
            packValue(pk, item);
        break;
    }
    }
}

// Each parameter is a two-item array of name and value rather than a map entry, which keeps the
// order and lets a name occur twice; findParam then returns the first.
void packParams(Packer& pk, const ParamList& params)
{
    pk.pack_array(static_cast<uint32_t>(params.size()));
    for (const Param& p : params) {
        pk.pack_array(2);
        packString(pk, p.name);
        packValue(pk, p.value);
    }
}


// Being marked noreturn, it can end a function or a switch case that would otherwise have to
// return a value.
[[noreturn]] void malformed(const std::string& detail)
{
    throw MessageError(MessageError::Reason::Malformed, detail);
}

// The second argument names the field in the error text. The returned string is a copy and does
// not depend on the unpacked message.
QString readString(const msgpack::object& o, const char* what)
{
    if (o.type != msgpack::type::STR)
        malformed(std::string(what) + " is not a string");
    // Names, tokens and codes, most strings of a request, are ASCII: valid as they are, and
    // widened without the decoder's set-up.
    const auto* bytes = reinterpret_cast<const unsigned char*>(o.via.str.ptr);
    // ASCII bytes mean the same in Latin-1 and UTF-8, which makes the cheaper conversion exact. An
    // empty string passes this test too and comes back empty.
    if (std::all_of(bytes, bytes + o.via.str.size, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(o.via.str.ptr, static_cast<qsizetype>(o.via.str.size));
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion happens on assignment to a QString. With
    // auto here, hasError() would be asked before anything had been decoded.
    QString s = decoder.decode(QByteArrayView(o.via.str.ptr, o.via.str.size));
    if (decoder.hasError())
        malformed(std::string(what) + " is not valid UTF-8");
    return s;
}

qint64 readExt64(const msgpack::object& o)
{
    // The size leaves out the type byte, so both extension kinds have exactly 8 here.
    if (o.via.ext.size != 8)
        malformed("extension value of wrong size");
    quint64 u = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(o.via.ext.data());
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | data[i];
    return static_cast<qint64>(u);
}

// Builds an owning value from an unpacked object, calling itself for arrays. The recursion is
// bounded because unpackWithLimits has already refused messages nested too deeply.
Value readValue(const msgpack::object& o)
{
    switch (o.type) {
    case msgpack::type::NIL: return Value();
    case msgpack::type::BOOLEAN: return Value(o.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
        // Wider numbers are sent as the Int64 extension, so a plain integer must fit 32 bits:
        // 2147483647 is accepted, 2147483648 is refused instead of being cut.
        if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<qint32>::max()))
            malformed("integer out of 32-bit range");
        return Value(static_cast<qint32>(o.via.u64));
    case msgpack::type::NEGATIVE_INTEGER:
        if (o.via.i64 < std::numeric_limits<qint32>::min())
            malformed("integer out of 32-bit range");
        return Value(static_cast<qint32>(o.via.i64));
    case msgpack::type::FLOAT32:
    // The unpacker stores a 32-bit float widened to double, so one member serves both types.
    case msgpack::type::FLOAT64: return Value(o.via.f64);
    case msgpack::type::STR: return Value(readString(o, "value"));
    // Copies the bytes, since the unpacked ones vanish when the zone is cleared.
    case msgpack::type::BIN: return Value(QByteArray(o.via.bin.ptr, static_cast<qsizetype>(o.via.bin.size)));
    case msgpack::type::EXT:
        switch (o.via.ext.type()) {
        case kExtInt64: return Value(readExt64(o));
        case kExtDateTime: {
            const QDateTime dt = fromWallClockMs(readExt64(o));
            if (!dt.isValid())
                malformed("date-time out of range");
            return Value(dt);
        }
        default: malformed("unknown extension type");
        }
    case msgpack::type::ARRAY: {
        ValueList items;
        // The declared size was held against the bytes present and the memory budget before
        // unpacking, so it can be reserved as it stands.
        items.reserve(o.via.array.size);
        for (uint32_t i = 0; i < o.via.array.size; ++i)
            items.append(readValue(o.via.array.ptr[i]));
        return Value(items);
    }
    case msgpack::type::MAP: malformed("map is not a value");
    }
    malformed("unknown value type");
}

ParamList readParams(const msgpack::object& o)
{
    if (o.type != msgpack::type::ARRAY)
        malformed("parameters are not an array");
    ParamList params;
    params.reserve(o.via.array.size);
    for (uint32_t i = 0; i < o.via.array.size; ++i) {
        const msgpack::object& pair = o.via.array.ptr[i];
        if (pair.type != msgpack::type::ARRAY || pair.via.array.size != 2)
            malformed("parameter is not a name and a value");
        params.append(Param{readString(pair.via.array.ptr[0], "parameter name"), readValue(pair.via.array.ptr[1])});
    }
    return params;
}

// The top-level map by key.
class Envelope {
public:
    // Indexes the fields and checks the version before anything can be read. Unknown keys are kept
    // but cause no error, so an additional entry does not stop decoding.
    explicit Envelope(const msgpack::object& root)
    {
        if (root.type != msgpack::type::MAP)
            malformed("message is not a map");
        m_fields.reserve(root.via.map.size);
        for (uint32_t i = 0; i < root.via.map.size; ++i) {
            const msgpack::object_kv& kv = root.via.map.ptr[i];
            if (kv.key.type != msgpack::type::STR)
                malformed("message key is not a string");
            m_fields.emplace_back(std::string_view(kv.key.via.str.ptr, kv.key.via.str.size), &kv.val);
        }
        const msgpack::object* v = find("v");
        if (!v || v->type != msgpack::type::POSITIVE_INTEGER || v->via.u64 != kVersion)
            malformed("unsupported message version");
    }
    // A linear search, enough for a handful of entries. If a key is repeated, the first one wins;
    // peekHead follows the same rule.
    const msgpack::object* find(const char* key) const
    {
        for (const auto& [k, v] : m_fields)
            if (k == key)
                return v;
        return nullptr;
    }
    const msgpack::object& require(const char* key) const
    {
        if (const msgpack::object* v = find(key))
            return *v;
        malformed(std::string("message lacks ") + key);
    }
    QString string(const char* key) const { return readString(require(key), key); }

private:
    // Keys point into the decoded message, which outlives the envelope.
    std::vector<std::pair<std::string_view, const msgpack::object*>> m_fields;
};

[[noreturn]] void tooLarge(const char* detail)
{
    throw MessageError(MessageError::Reason::TooLarge, detail);
}

// The caller must have made sure that the bytes are there. The two bytes 01 2c give 300.
std::uint64_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Walks the encoded items without building anything and weighs what decoding them would build:
// every item its decoded form, strings and binaries their bytes. A container may not declare
// more items than bytes are left (each item takes at least one), and the whole must stay within
// the memory budget; this bounds what the unpacker allocates before it allocates it.
void checkShape(const QByteArray& data, const DecodeLimits& limits)
{
    // Charged for every item, map keys and nils included, because a message of many tiny items
    // grows most when decoded.
    constexpr qint64 kItemCost = sizeof(msgpack::object) + sizeof(Value);
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const auto n = static_cast<std::uint64_t>(data.size());
    // Grows with the message: at 50 per byte and a slack of 1000, for instance, 100 bytes may
    // decode into 6000. The cast makes the product 64 bits wide.
    const qint64 budget = static_cast<qint64>(limits.memoryPerByte) * data.size() + limits.memorySlack;
    qint64 cost = 0;
    std::uint64_t pos = 0;
    // An explicit stack instead of recursion, so deep nesting cannot exhaust the call stack. For
    // 92 01 02 (an array of 1 and 2) it goes from [1] to [0, 2], then [0, 1] and [0, 0], and both
    // entries are popped. The walk ends with the root item; bytes after it are caught later by the
    // unpacker's offset.
    std::vector<std::uint64_t> open{1};  // items still to read per open container; the root first
    // Since pos never passes n, the subtraction cannot wrap, whereas pos + bytes could for a huge
    // declared length.
    auto need = [&](std::uint64_t bytes) {
        if (bytes > n - pos)
            malformed("truncated message");
    };
    while (!open.empty()) {
        if (open.back() == 0) {
            open.pop_back();
            continue;
        }
        --open.back();
        need(1);
        const unsigned char b = p[pos++];
        cost += kItemCost;
        std::uint64_t payload = 0;  // bytes that follow
        std::uint64_t items = 0;    // items that follow (a container)
        bool container = false;
        int weight = 0;             // bytes built per payload byte
        auto length = [&](int bytes) {
            need(static_cast<std::uint64_t>(bytes));
            const std::uint64_t v = bigEndian(p + pos, bytes);
            pos += static_cast<std::uint64_t>(bytes);
            return v;
        };
        // Small integers, nil, false and true are complete in this one byte, so nothing is left to
        // skip.
        if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
        } else if (b <= 0x8f) {
            // A map entry is two items, key and value: 82 announces four.
            container = true, items = 2u * (b & 0x0fu);
        } else if (b <= 0x9f) {
            container = true, items = b & 0x0fu;
        } else if (b <= 0xbf) {
            payload = b & 0x1fu, weight = 3;
        } else {
            switch (b) {
            case 0xc4: payload = length(1), weight = 2; break;
            case 0xc5: payload = length(2), weight = 2; break;
            case 0xc6: payload = length(4), weight = 2; break;
            // The extra byte is the extension's type, which the declared length leaves out. The
            // fixed sizes below include it as well: d7 is followed by 1 + 8 = 9 bytes.
            case 0xc7: payload = length(1) + 1, weight = 2; break;
            case 0xc8: payload = length(2) + 1, weight = 2; break;
            case 0xc9: payload = length(4) + 1, weight = 2; break;
            case 0xca: payload = 4; break;
            case 0xcb: payload = 8; break;
            case 0xcc: case 0xd0: payload = 1; break;
            case 0xcd: case 0xd1: payload = 2; break;
            case 0xce: case 0xd2: payload = 4; break;
            case 0xcf: case 0xd3: payload = 8; break;
            case 0xd4: payload = 2; break;
            case 0xd5: payload = 3; break;
            case 0xd6: payload = 5; break;
            case 0xd7: payload = 9; break;
            case 0xd8: payload = 17; break;
            // Strings weigh 3 per byte: one for the unpacker's copy and two for the UTF-16
            // character an ASCII byte becomes. Binaries weigh 2, for the unpacker's copy and the
            // QByteArray.
            case 0xd9: payload = length(1), weight = 3; break;
            case 0xda: payload = length(2), weight = 3; break;
            case 0xdb: payload = length(4), weight = 3; break;
            case 0xdc: container = true, items = length(2); break;
            case 0xdd: container = true, items = length(4); break;
            case 0xde: container = true, items = 2 * length(2); break;
            // Computed in 64 bits, so doubling even the largest 32-bit count does not wrap.
            case 0xdf: container = true, items = 2 * length(4); break;
            default: malformed("invalid type byte");
            }
        }
        if (container) {
            // Every item takes at least a byte: a container that declares more than the bytes
            // left is a cut or forged message, not a large one.
            if (items > n - pos)
                malformed("container declares more items than the message holds");
            // The 4 extra levels make room for what surrounds a value: the top-level map, the
            // parameter array and the name-value pair. The unpacker is given the same allowance,
            // so change both together.
            if (open.size() > static_cast<std::size_t>(limits.maxDepth) + 4)
                tooLarge("nesting too deep");
            open.push_back(items);
        } else {
            need(payload);
            pos += payload;
            cost += weight * static_cast<qint64>(payload);
        }
        // Tested after each item, so the walk stops soon after the budget is passed. Payloads were
        // checked against the bytes present, which keeps the sum far from overflowing.
        if (cost > budget)
            tooLarge("message would decode into too much memory");
    }
}

// Runs the stages and passes the envelope to the given reader while the zone still holds the
// objects. The reader must return owning data, and must not decode another message on the same
// thread: the inner call would clear the zone the outer one is still reading.
template <class F> auto unpackWithLimits(const QByteArray& data, const DecodeLimits& limits, F&& read)
{
    if (data.size() > limits.maxMessageBytes)
        throw MessageError(MessageError::Reason::TooLarge, "message exceeds the size limit");
    checkShape(data, limits);
    const auto arrayLimit = static_cast<std::size_t>(limits.maxArrayItems);
    // The arguments are positional: array, map, string, binary, extension, depth. The fixed 32 and
    // 16 leave room above the 8 map entries and 8-byte extensions written here.
    const msgpack::unpack_limit limit(arrayLimit, 32, static_cast<std::size_t>(limits.maxStringBytes),
                                      static_cast<std::size_t>(limits.maxBinaryBytes), 16,
                                      static_cast<std::size_t>(limits.maxDepth) + 4);
    // The decoded items live in a zone of the thread's, kept between messages: a zone of its own
    // cost every message two allocations, one of them its first 8 KB. Emptied after each message
    // (back to that first block), whatever the outcome.
    thread_local msgpack::zone zone;
    // Declared before the try block, so its destructor runs after the reader's result is complete,
    // and also when something throws.
    struct Emptied {
        ~Emptied() { zone.clear(); }
    } emptied;
    try {
        std::size_t offset = 0;
        bool referenced = false;
        const msgpack::object root = msgpack::unpack(zone, data.constData(), static_cast<std::size_t>(data.size()),
                                                     offset, referenced, nullptr, nullptr, limit);
        // The root must use up the whole array; a valid message with anything appended is refused.
        if (offset != static_cast<std::size_t>(data.size()))
            malformed("trailing bytes after the message");
        return read(Envelope(root));
    } catch (const msgpack::size_overflow& e) {
        // The base class of the unpacker's separate limit errors, so it has to be caught ahead of
        // std::exception to be reported as TooLarge.
        throw MessageError(MessageError::Reason::TooLarge, e.what());
    } catch (const MessageError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw MessageError(MessageError::Reason::TooLarge, "message too large to hold");
    } catch (const std::exception& e) {
        malformed(e.what());
    }
}

} // namespace

Response Response::error(const QString& errorClass, const QString& message)
{
    Response r;
    r.errorClass = errorClass;
    r.errorMessage = message;
    return r;
}

QByteArray encodeRequest(const Request& request)
{
    QByteArray out;
    qsizetype binaries = 0;
    for (const Param& p : request.params)
        binaries += binaryBytes(p.value);
    // The 512 is room for keys, names and small values. A message that needs more makes the array
    // grow.
    out.reserve(binaries + 512);
    ByteArrayStream stream{out};
    Packer pk(stream);
    // Must equal the number of key and value pairs written below, or a reader takes the wrong
    // items for entries. Keep params last: peekHead stops at the first value that is not a short
    // string or small integer, so keys placed after it would not be found. It also accepts no more
    // than 15 entries.
    pk.pack_map(8);
    packKey(pk, "v");
    pk.pack_int32(kVersion);
    packKey(pk, "kind");
    packKey(pk, "request");
    packKey(pk, "lib");
    packString(pk, request.library);
    packKey(pk, "svc");
    packString(pk, request.service);
    packKey(pk, "op");
    packString(pk, request.operation);
    packKey(pk, "cid");
    packString(pk, request.clientId);
    packKey(pk, "sid");
    packString(pk, request.session);
    packKey(pk, "params");
    packParams(pk, request.params);
    return out;
}

namespace {

// An answer's message up to its result's key, and what follows the result.
void packResponseHead(Packer& pk, const Response& response)
{
    // Counts the entries of the tail too: v, kind, result and out, plus sid if a session is set.
    // The head ends on a key, so the result's value has to be the very next thing written.
    pk.pack_map(response.session ? 5 : 4);
    packKey(pk, "v");
    pk.pack_int32(kVersion);
    packKey(pk, "kind");
    packKey(pk, "response");
    packKey(pk, "result");
}

void packResponseTail(Packer& pk, const Response& response)
{
    packKey(pk, "out");
    packParams(pk, response.outParams);
    // Must test the same condition as the count in packResponseHead. A session that is set but
    // empty is still sent, while an unset one leaves the key out.
    if (response.session) {
        packKey(pk, "sid");
        packString(pk, *response.session);
    }
}

// A result smaller than this is copied: writing around it saves less than a copy costs.
constexpr qsizetype kWrappedResultBytes = 4096;

// An empty array with room for bytes after kAnswerHeadRoom kept free before them: dropping bytes
// from the front moves the start instead of the bytes, and appending keeps that room.
QByteArray answerBuffer(qsizetype bytes)
{
    QByteArray out(kAnswerHeadRoom + bytes + 1, Qt::Uninitialized);
    out.remove(0, kAnswerHeadRoom);
    // Sets the length to zero but keeps the allocation, which clear() would give up.
    out.resize(0);
    return out;
}

} // namespace

QByteArray encodeResponse(const Response& response)
{
    qsizetype binaries = binaryBytes(response.result);
    for (const Param& p : response.outParams)
        binaries += binaryBytes(p.value);
    QByteArray out = answerBuffer(binaries + 512);
    ByteArrayStream stream{out};
    Packer pk(stream);
    if (response.isError()) {
        // An error answer carries its class and message alone; result, out parameters and session
        // are not written.
        pk.pack_map(4);
        packKey(pk, "v");
        pk.pack_int32(kVersion);
        packKey(pk, "kind");
        packKey(pk, "error");
        packKey(pk, "class");
        packString(pk, response.errorClass);
        packKey(pk, "msg");
        packString(pk, response.errorMessage);
        return out;
    }
    packResponseHead(pk, response);
    packValue(pk, response.result);
    packResponseTail(pk, response);
    return out;
}

// Gives the same message as the other overload, but builds it around a large binary result where
// it lies: the head goes in front of the bytes and the tail behind them. On that path the caller's
// response is left with a nil result.
QByteArray encodeResponse(Response&& response)
{
    if (response.isError() || response.result.kind() != ValueKind::Binary)
        return encodeResponse(std::as_const(response));
    QByteArray out = response.result.toBinary();
    response.result = Value(); // the result's bytes are now out's alone, unless shared elsewhere
    if (out.size() < kWrappedResultBytes) {
        // Put back because the copying overload reads the result from the response.
        response.result = Value(out);
        return encodeResponse(std::as_const(response));
    }
    QByteArray head;
    {
        ByteArrayStream stream{head};
        Packer pk(stream);
        packResponseHead(pk, response);
        // Writes just the binary's header, as its body is already in place. The size must be taken
        // before the head is prepended: 5000 bytes give c5 13 88.
        pk.pack_bin(static_cast<uint32_t>(out.size()));
    }
    // Without free room in front, such as answerBuffer leaves, this still gives the right bytes
    // but has to move them.
    out.prepend(head);
    ByteArrayStream stream{out};
    Packer pk(stream);
    packResponseTail(pk, response);
    return out;
}

// Every field is required, though strings may be empty. A missing key or one of the wrong type
// raises Malformed, so a half-filled request is not returned.
Request decodeRequest(const QByteArray& data, const DecodeLimits& limits)
{
    return unpackWithLimits(data, limits, [](const Envelope& env) {
        if (env.string("kind") != QLatin1String("request"))
            malformed("not a request");
        Request r;
        r.library = env.string("lib");
        r.service = env.string("svc");
        r.operation = env.string("op");
        r.clientId = env.string("cid");
        r.session = env.string("sid");
        r.params = readParams(env.require("params"));
        return r;
    });
}

Response decodeResponse(const QByteArray& data, const DecodeLimits& limits)
{
    return unpackWithLimits(data, limits, [](const Envelope& env) {
        const QString kind = env.string("kind");
        if (kind == QLatin1String("error")) {
            Response r = Response::error(env.string("class"), env.string("msg"));
            if (r.errorClass.isEmpty())
                malformed("error answer without a class");
            return r;
        }
        if (kind != QLatin1String("response"))
            malformed("not a response");
        Response r;
        r.result = readValue(env.require("result"));
        r.outParams = readParams(env.require("out"));
        // An absent key leaves the session unset, while an empty string sets it to empty, so a
        // caller can tell the two apart.
        if (env.find("sid"))
            r.session = env.string("sid");
        return r;
    });
}

namespace {

// The short string or small integer values of the top-level map's first entries, by key, until
// every wanted key was seen or anything else comes (the parameters come last). Asked for every
// request by the host's lane choice: it allocates nothing.
template <std::size_t N> struct PeekedHead {
    // Views into the caller's prefix, valid as long as those bytes are. An entry holding an
    // integer leaves its view empty.
    std::array<QByteArrayView, N> values;
    std::size_t found = 0;
};

template <std::size_t N> PeekedHead<N> peekHead(QByteArrayView prefix, const std::array<const char*, N>& wanted)
{
    const auto* p = reinterpret_cast<const unsigned char*>(prefix.data());
    const auto n = static_cast<std::size_t>(prefix.size());
    std::size_t pos = 0;
    // A short string or a small integer at pos; false for anything else or a cut-off one.
    auto scalar = [&](QByteArrayView* text) {
        if (pos >= n)
            return false;
        const unsigned char b = p[pos];
        // Skips the number without reporting it, which is how the leading version entry is passed
        // over.
        if (b <= 0x7f) {
            ++pos;
            return true;
        }
        std::size_t len = 0, head = 1;
        if (b >= 0xa0 && b <= 0xbf)
            len = b & 0x1fu;
        else if (b == 0xd9 && pos + 1 < n)
            len = p[pos + 1], head = 2;
        else
            return false;
        // Refuses a string cut off by the end of the prefix, so a partial token is not mistaken
        // for a whole one.
        if (pos + head + len > n)
            return false;
        if (text)
            *text = QByteArrayView(prefix.data() + pos + head, static_cast<qsizetype>(len));
        pos += head + len;
        return true;
    };
    PeekedHead<N> head;
    std::array<bool, N> seen{};
    // Accepts the one-byte map header, for up to 15 entries; a request starts with 88. Anything
    // else finds nothing.
    if (n == 0 || (p[0] & 0xf0u) != 0x80u)
        return head;
    const unsigned entries = p[0] & 0x0fu;
    pos = 1;
    for (unsigned i = 0; i < entries && head.found < N; ++i) {
        QByteArrayView key, value;
        // Stops at the first entry that is not a pair of scalars and returns what was found so
        // far, so callers must check the count.
        if (!scalar(&key) || !scalar(&value))
            break;
        for (std::size_t w = 0; w < N; ++w)
            if (!seen[w] && key == wanted[w]) {
                seen[w] = true;
                head.values[w] = value;
                ++head.found;
            }
    }
    return head;
}

} // namespace

std::optional<RequestIds> peekRequestIds(QByteArrayView prefix)
{
    const auto head = peekHead<2>(prefix, {"cid", "sid"});
    // No result means that the prefix did not show both ids, perhaps because it was too short, and
    // not that the message is invalid. Kind and version are not checked here.
    if (head.found != 2)
        return std::nullopt;
    // Copies, so the ids outlive the prefix. Malformed UTF-8 is replaced here, where readString
    // would refuse it.
    return RequestIds{QString::fromUtf8(head.values[0]), QString::fromUtf8(head.values[1])};
}

// Compares raw bytes, so case matters. False can also mean that the prefix ended before both names
// were seen.
bool peekNamesOperation(QByteArrayView prefix, QByteArrayView service, QByteArrayView operation)
{
    const auto head = peekHead<2>(prefix, {"svc", "op"});
    return head.found == 2 && head.values[0] == service && head.values[1] == operation;
}

// The pointer refers into the list and holds until the list is changed or destroyed. A null
// pointer means no such parameter, which differs from a parameter whose value is nil.
const Value* findParam(const ParamList& params, const QString& name)
{
    for (const Param& p : params)
        if (p.name == name)
            return &p.value;
    return nullptr;
}

} // namespace remoting
