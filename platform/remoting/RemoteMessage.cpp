#include "RemoteMessage.h"

#include <QStringDecoder>

#include <msgpack.hpp>

namespace remoting {

namespace {

constexpr int kVersion = 1;
// Extension types: kinds that MessagePack's own types would blur.
constexpr int8_t kExtInt64 = 1;     // 8 bytes, big-endian two's complement
constexpr int8_t kExtDateTime = 2;  // 8 bytes, big-endian milliseconds of the wall-clock time read as UTC

using Packer = msgpack::packer<msgpack::sbuffer>;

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

qint64 wallClockMs(const QDateTime& dt)
{
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch();
}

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
    case ValueKind::Int32: pk.pack_int32(v.toInt32()); break;
    case ValueKind::Int64: packExt64(pk, kExtInt64, v.toInt64()); break;
    case ValueKind::Double: pk.pack_double(v.toDouble()); break;
    case ValueKind::String: packString(pk, v.toString()); break;
    case ValueKind::DateTime: packExt64(pk, kExtDateTime, wallClockMs(v.toDateTime())); break;
    case ValueKind::Binary: {
        const QByteArray b = v.toBinary();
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

void packParams(Packer& pk, const ParamList& params)
{
    pk.pack_array(static_cast<uint32_t>(params.size()));
    for (const Param& p : params) {
        pk.pack_array(2);
        packString(pk, p.name);
        packValue(pk, p.value);
    }
}

QByteArray toByteArray(const msgpack::sbuffer& buf)
{
    return QByteArray(buf.data(), static_cast<qsizetype>(buf.size()));
}

[[noreturn]] void malformed(const std::string& detail)
{
    throw MessageError(MessageError::Reason::Malformed, detail);
}

QString readString(const msgpack::object& o, const char* what)
{
    if (o.type != msgpack::type::STR)
        malformed(std::string(what) + " is not a string");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder.decode(QByteArrayView(o.via.str.ptr, o.via.str.size));
    if (decoder.hasError())
        malformed(std::string(what) + " is not valid UTF-8");
    return s;
}

qint64 readExt64(const msgpack::object& o)
{
    if (o.via.ext.size != 8)
        malformed("extension value of wrong size");
    quint64 u = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(o.via.ext.data());
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | data[i];
    return static_cast<qint64>(u);
}

Value readValue(const msgpack::object& o)
{
    switch (o.type) {
    case msgpack::type::NIL: return Value();
    case msgpack::type::BOOLEAN: return Value(o.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
        if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<qint32>::max()))
            malformed("integer out of 32-bit range");
        return Value(static_cast<qint32>(o.via.u64));
    case msgpack::type::NEGATIVE_INTEGER:
        if (o.via.i64 < std::numeric_limits<qint32>::min())
            malformed("integer out of 32-bit range");
        return Value(static_cast<qint32>(o.via.i64));
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64: return Value(o.via.f64);
    case msgpack::type::STR: return Value(readString(o, "value"));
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
    explicit Envelope(const msgpack::object& root)
    {
        if (root.type != msgpack::type::MAP)
            malformed("message is not a map");
        for (uint32_t i = 0; i < root.via.map.size; ++i) {
            const msgpack::object_kv& kv = root.via.map.ptr[i];
            if (kv.key.type != msgpack::type::STR)
                malformed("message key is not a string");
            m_fields.emplace_back(std::string(kv.key.via.str.ptr, kv.key.via.str.size), &kv.val);
        }
        const msgpack::object* v = find("v");
        if (!v || v->type != msgpack::type::POSITIVE_INTEGER || v->via.u64 != kVersion)
            malformed("unsupported message version");
    }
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
    std::vector<std::pair<std::string, const msgpack::object*>> m_fields;
};

template <class F> auto unpackWithLimits(const QByteArray& data, const DecodeLimits& limits, F&& read)
{
    if (data.size() > limits.maxMessageBytes)
        throw MessageError(MessageError::Reason::TooLarge, "message exceeds the size limit");
    const auto arrayLimit = static_cast<std::size_t>(limits.maxArrayItems);
    const msgpack::unpack_limit limit(arrayLimit, 32, static_cast<std::size_t>(limits.maxStringBytes),
                                      static_cast<std::size_t>(limits.maxBinaryBytes), 16,
                                      static_cast<std::size_t>(limits.maxDepth) + 4);
    try {
        std::size_t offset = 0;
        msgpack::object_handle handle =
            msgpack::unpack(data.constData(), static_cast<std::size_t>(data.size()), offset, nullptr, nullptr, limit);
        if (offset != static_cast<std::size_t>(data.size()))
            malformed("trailing bytes after the message");
        return read(Envelope(handle.get()));
    } catch (const msgpack::size_overflow& e) {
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
    msgpack::sbuffer buf;
    Packer pk(buf);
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
    return toByteArray(buf);
}

QByteArray encodeResponse(const Response& response)
{
    msgpack::sbuffer buf;
    Packer pk(buf);
    if (response.isError()) {
        pk.pack_map(4);
        packKey(pk, "v");
        pk.pack_int32(kVersion);
        packKey(pk, "kind");
        packKey(pk, "error");
        packKey(pk, "class");
        packString(pk, response.errorClass);
        packKey(pk, "msg");
        packString(pk, response.errorMessage);
        return toByteArray(buf);
    }
    pk.pack_map(response.session ? 5 : 4);
    packKey(pk, "v");
    pk.pack_int32(kVersion);
    packKey(pk, "kind");
    packKey(pk, "response");
    packKey(pk, "result");
    packValue(pk, response.result);
    packKey(pk, "out");
    packParams(pk, response.outParams);
    if (response.session) {
        packKey(pk, "sid");
        packString(pk, *response.session);
    }
    return toByteArray(buf);
}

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
        if (env.find("sid"))
            r.session = env.string("sid");
        return r;
    });
}

const Value* findParam(const ParamList& params, const QString& name)
{
    for (const Param& p : params)
        if (p.name == name)
            return &p.value;
    return nullptr;
}

} // namespace remoting
