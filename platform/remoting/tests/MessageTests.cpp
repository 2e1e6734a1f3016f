// The message codec: every value kind survives, and hostile bytes are refused with the right reason.
#include "platform/remoting/RemoteMessage.h"

#include "platform/dataset/Packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <msgpack.hpp>

// Its own namespace: the test files of a binary are compiled together.
namespace message_tests {

using namespace remoting;

namespace {

// The order counts: a test below looks at items 5 and 10 by index, so add new values at the end.
// The values sit at the edges: both ends of the 32-bit range, and 9007199254740993, which is 2 to
// the power of 53 plus 1 and would be rounded by a detour through a double.
Value everyKind()
{
    return Value(ValueList{
        Value(), Value(true), Value(false), Value(qint32(-2147483647 - 1)), Value(qint32(2147483647)),
        Value(qint64(-1)), Value(qint64(9007199254740993LL)), Value(3.25), Value(QStringLiteral("学籍 ok")),
        Value(QString()), Value(QDateTime(QDate(2024, 9, 1), QTime(8, 30, 15, 250))), Value(QByteArray("\0\x01\xff", 3)),
        Value(QByteArray()), Value::fromStringList({QStringLiteral("a"), QStringLiteral("乙")}),
        Value(ValueList{Value(ValueList{Value(qint32(1))})})});
}

// Writes MessagePack directly, past the codec, so that tests can build messages the encoder would
// never produce. The bytes are copied because the buffer goes away on return.
QByteArray packed(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write)
{
    msgpack::sbuffer buf;
    msgpack::packer<msgpack::sbuffer> pk(buf);
    write(pk);
    return QByteArray(buf.data(), static_cast<qsizetype>(buf.size()));
}

// A request whose single parameter is produced by `writeValue`.
QByteArray requestWithRawValue(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& writeValue)
{
    return packed([&](auto& pk) {
        // The count must match the eight keys written below, from "v" to "params". With a wrong
        // count the message would be refused for its frame, and the value under test would never
        // be reached.
        pk.pack_map(8);
        pk.pack(std::string("v")); pk.pack(1);
        pk.pack(std::string("kind")); pk.pack(std::string("request"));
        pk.pack(std::string("lib")); pk.pack(std::string("VorendSvrLibrary"));
        pk.pack(std::string("svc")); pk.pack(std::string("DBService"));
        pk.pack(std::string("op")); pk.pack(std::string("OpenMidasProc"));
        pk.pack(std::string("cid")); pk.pack(std::string("c"));
        pk.pack(std::string("sid")); pk.pack(std::string(""));
        pk.pack(std::string("params"));
        // A list with one parameter, which is itself a pair of name and value. The callback
        // therefore has to write exactly one value; what it leaves open or adds makes the message
        // malformed.
        pk.pack_array(1);
        pk.pack_array(2);
        pk.pack(std::string("AInParams"));
        writeValue(pk);
    });
}

// Returns why the decoder refused the bytes. If they decode after all, the failure is recorded
// here, and the Malformed returned is only a filler, since a case that expects that reason would
// otherwise pass unnoticed.
MessageError::Reason decodeFailure(const QByteArray& data, const DecodeLimits& limits = {})
{
    try {
        decodeRequest(data, limits);
    } catch (const MessageError& e) {
        return e.reason();
    }
    ADD_FAILURE() << "decoded without complaint";
    return MessageError::Reason::Malformed;
}

} // namespace

TEST(Message, RequestKeepsEveryValueKindAndParameterOrder)
{
    Request r;
    r.library = QStringLiteral("VorendSvrLibrary");
    r.service = QStringLiteral("DBService");
    r.operation = QStringLiteral("SaveMidasDataV");
    r.clientId = QStringLiteral("client-1");
    r.session = QStringLiteral("abc");
    // The names are in reverse alphabetical order, so sorting them anywhere on the way would show.
    r.params = {{QStringLiteral("Z"), Value(qint32(1))}, {QStringLiteral("A"), everyKind()}};
    const Request back = decodeRequest(encodeRequest(r));
    EXPECT_EQ(back.library, r.library);
    EXPECT_EQ(back.service, r.service);
    EXPECT_EQ(back.operation, r.operation);
    EXPECT_EQ(back.clientId, r.clientId);
    EXPECT_EQ(back.session, r.session);
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(back.params.size(), 2);
    EXPECT_EQ(back.params[0].name, QStringLiteral("Z"));
    EXPECT_EQ(back.params[1].value, everyKind()) << back.params[1].value.debugText().toStdString();
    // Kinds that MessagePack alone would blur stay apart.
    EXPECT_EQ(back.params[1].value.toArray()[5].kind(), ValueKind::Int64);
    // Compares the time down to its 250 milliseconds, which a codec working in whole seconds would
    // lose.
    EXPECT_EQ(back.params[1].value.toArray()[10].toDateTime().time(), QTime(8, 30, 15, 250));
}

TEST(Message, ResponsesCarryResultOutsSessionOrError)
{
    Response ok;
    ok.result = Value(qint32(0));
    ok.outParams = {{QStringLiteral("AFileSize"), Value(qint64(5))}, {QStringLiteral("AFileData"), Value(QByteArray("hello"))}};
    ok.session = QString();  // an ended session travels as an empty token
    const Response back = decodeResponse(encodeResponse(ok));
    EXPECT_FALSE(back.isError());
    EXPECT_EQ(back.result, ok.result);
    EXPECT_EQ(back.outParams, ok.outParams);
    // Three states must stay apart: no token in the answer, an empty one for an ended session, and
    // a real one. The optional tells the first two from each other, which the response without a
    // session below confirms from the other side.
    ASSERT_TRUE(back.session.has_value());
    EXPECT_TRUE(back.session->isEmpty());

    Response noSession;
    EXPECT_FALSE(decodeResponse(encodeResponse(noSession)).session.has_value());

    const Response err = decodeResponse(encodeResponse(Response::error(QStringLiteral("EFoo"), QStringLiteral("坏了"))));
    EXPECT_TRUE(err.isError());
    EXPECT_EQ(err.errorClass, QStringLiteral("EFoo"));
    EXPECT_EQ(err.errorMessage, QStringLiteral("坏了"));
}

// A large binary result is wrapped where it lies (room before and after it) or copied (none, or
// shared with the caller, whose copy must stay as it was): the message's bytes are the same.
TEST(Message, LargeBinaryResultEncodesTheSameWrappedInPlaceOrCopied)
{
    // 70000 bytes make the result a large one; the last case further down uses three bytes for
    // comparison.
    QByteArray packet(70000, Qt::Uninitialized);
    for (int i = 0; i < packet.size(); ++i) packet[i] = char(i * 13);
    // Builds the same packet with spare room around it: 70200 bytes are allocated, the packet goes
    // to offset 100, and the tail and then the front are cut off. What remains equals the packet,
    // as the assertion checks.
    QByteArray roomy(packet.size() + 200, '\0');
    roomy.replace(100, packet.size(), packet);
    roomy.truncate(100 + packet.size());
    roomy.remove(0, 100);
    ASSERT_EQ(roomy, packet);

    Response r;
    r.outParams = {{QStringLiteral("ARows"), Value(qint32(7))}};
    r.session = QStringLiteral("token-1");
    r.result = Value(packet);
    // std::as_const selects the overload that may not change its argument, so this message is the
    // copied form, and decoding it first proves that the form itself is right.
    const QByteArray copied = encodeResponse(std::as_const(r));
    ASSERT_EQ(decodeResponse(copied).result, Value(packet));

    const struct {
        const char* what;
        QByteArray bytes;
        bool shared;
    } cases[] = {{"room before and after", roomy, false}, {"no room", QByteArray(packet.constData(), packet.size()), false},
                 {"shared with the caller", packet, true}, {"small", QByteArray("abc"), false}};
    for (const auto& c : cases) {
        QByteArray held = c.bytes;
        Response moved = r;
        moved.result = Value(held);
        if (!c.shared) held = QByteArray();
        Response expected = r;
        expected.result = Value(c.bytes);
        // The left side gives the response away and the right side encodes a constant one. A
        // receiver must not be able to tell which way was taken, so the bytes have to be equal,
        // not merely decode alike.
        EXPECT_EQ(encodeResponse(std::move(moved)), encodeResponse(std::as_const(expected))) << c.what;
        if (c.shared) {
            EXPECT_EQ(held, c.bytes) << c.what;
        }
    }
}

// The host writes its head into the room before an answer: the answer's bytes stay where they
// were encoded, whether the message was written around a packet or the values copied into it.
TEST(Message, AnswersKeepRoomForTheTransportsHeadInFrontOfThem)
{
    // Makes a new packet on every call, so that no other variable shares its buffer. With 2000
    // rows of a 15-byte UTF-8 text it is over 30000 bytes, enough to count as a large result.
    const auto packet = [] {
        TPacketWriter rows({{QStringLiteral("ID"), ftInteger}, {QStringLiteral("XM"), ftString, 30}});
        for (int i = 0; i < 2000; ++i) {
            rows.BeginRow();
            rows.AddInt64(i);
            rows.AddUtf8("第一行的值");
            rows.EndRow();
        }
        return rows.TakePacket();
    };
    // Takes the bytes by value and moves them on, so the response becomes their only owner when it
    // is passed a temporary.
    const auto answer = [](QByteArray result) {
        Response r;
        r.result = Value(std::move(result));
        r.outParams = {{QStringLiteral("ARows"), Value(qint32(7))}};
        return r;
    };
    // Functions rather than finished messages: a message kept in the table would share its buffer
    // with the copy under test, and prepending to a shared buffer has to allocate a new one.
    const struct {
        const char* what;
        std::function<QByteArray()> encode;
    } cases[] = {
        {"a packet written around", [&] { return encodeResponse(answer(packet())); }},
        {"a small answer", [&] {
             // A named constant object, so this case goes through the copying overload, unlike the
             // temporary in the case above.
             const Response small = answer("abc");
             return encodeResponse(small);
         }},
        {"an error", [] { return encodeResponse(Response::error(QStringLiteral("EServer"), QStringLiteral("失败"))); }},
    };
    // As long as the promised room, so that it fills the space completely; a single byte less in
    // front of the answer would force it to move.
    const QByteArray head(kAnswerHeadRoom, 'h');
    for (const auto& c : cases) {
        QByteArray bytes = c.encode();
        // The address is remembered before the head is written, and the content is copied on the
        // next line into a buffer of its own. The first serves to show that nothing moved, the
        // second that nothing was overwritten.
        const char* at = bytes.constData();
        const QByteArray copy(at, bytes.size());
        bytes.prepend(head);
        // Compares addresses, not contents: the answer now starts after the head but must lie
        // where it was encoded. If the prepend had to reallocate, this would fail even though the
        // message is still correct.
        EXPECT_EQ(bytes.constData() + kAnswerHeadRoom, at) << c.what;
        EXPECT_EQ(bytes.mid(kAnswerHeadRoom), copy) << c.what;
    }
    // Encodes an equal answer by copying, to show that the form written around the packet has the
    // same bytes here as well.
    const Response copied = answer(packet());
    EXPECT_EQ(cases[0].encode(), encodeResponse(copied));
}

TEST(Message, HostileBytesAreRefused)
{
    // A valid request without parameters. The cases below cut its end off or add one byte, so the
    // damage is the only thing wrong with them.
    const QByteArray good = encodeRequest(Request{QStringLiteral("L"), QStringLiteral("S"), QStringLiteral("O"), {}, {}, {}});
    using R = MessageError::Reason;
    struct Case {
        const char* name;
        QByteArray data;
        R reason;
    };
    // Most cases break one rule inside an otherwise valid request. The declared sizes are the
    // important ones: an array that claims 0xffffffff items and brings none must be refused from
    // its count, before memory is set aside for it.
    const Case cases[] = {
        {"empty", QByteArray(), R::Malformed},
        {"garbage", QByteArray("\xc1\xc1\xc1", 3), R::Malformed},
        {"truncated", good.left(good.size() - 3), R::Malformed},
        {"trailing bytes", good + QByteArray(1, '\0'), R::Malformed},
        {"not a map", packed([](auto& pk) { pk.pack_array(0); }), R::Malformed},
        {"wrong version", packed([](auto& pk) { pk.pack_map(1); pk.pack(std::string("v")); pk.pack(2); }), R::Malformed},
        {"a response", encodeResponse(Response()), R::Malformed},
        {"invalid UTF-8", requestWithRawValue([](auto& pk) { pk.pack_str(2); pk.pack_str_body("\xff\xfe", 2); }), R::Malformed},
        {"integer beyond 32 bits", requestWithRawValue([](auto& pk) { pk.pack(uint64_t(1) << 40); }), R::Malformed},
        {"unknown extension", requestWithRawValue([](auto& pk) { pk.pack_ext(1, 42); pk.pack_ext_body("x", 1); }), R::Malformed},
        {"short Int64", requestWithRawValue([](auto& pk) { pk.pack_ext(4, 1); pk.pack_ext_body("abcd", 4); }), R::Malformed},
        {"map as value", requestWithRawValue([](auto& pk) { pk.pack_map(0); }), R::Malformed},
        {"huge declared array", requestWithRawValue([](auto& pk) { pk.pack_array(0xffffffffu); }), R::Malformed},
        {"more items declared than bytes left", requestWithRawValue([](auto& pk) { pk.pack_array(100); pk.pack_nil(); }),
         R::Malformed},
        // One byte each on the wire, far more each once decoded.
        {"a million empty arrays", requestWithRawValue([](auto& pk) {
             // Well-formed, and only about a million bytes long, but each one-byte item becomes a
             // full value in memory. The decoder has to weigh what the items will cost once
             // decoded, so the reason is TooLarge and not Malformed.
             pk.pack_array(1000000);
             for (int i = 0; i < 1000000; ++i)
                 pk.pack_array(0);
         }),
         R::TooLarge},
    };
    // The name is printed with a failure, because the reasons alone would not tell the cases
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure(c.data), c.reason) << c.name;
}

TEST(Message, LimitsAreEnforced)
{
    // Tiny limits let small values go over them. Each check below breaks one of them, and the
    // reason must be TooLarge, which tells a message that is too big from one that is damaged.
    DecodeLimits limits;
    limits.maxStringBytes = 8;
    limits.maxBinaryBytes = 8;
    limits.maxArrayItems = 4;
    limits.maxDepth = 3;
    auto req = [](const Value& v) {
        return encodeRequest(Request{QStringLiteral("L"), QStringLiteral("S"), QStringLiteral("O"), {}, {},
                                     {{QStringLiteral("P"), v}}});
    };
    // Six lists around one number, twice the permitted depth of 3. Each list has a single item, so
    // the limit on items cannot be what refuses it.
    Value deep(qint32(1));
    for (int i = 0; i < 6; ++i)
        deep = Value(ValueList{deep});
    using R = MessageError::Reason;
    // Nine characters against a limit of 8, just one too many; the byte array and the list of five
    // below go over their limits by one in the same way.
    EXPECT_EQ(decodeFailure(req(QStringLiteral("123456789")), limits), R::TooLarge);
    EXPECT_EQ(decodeFailure(req(QByteArray(9, 'x')), limits), R::TooLarge);
    EXPECT_EQ(decodeFailure(req(Value(ValueList(5, Value()))), limits), R::TooLarge);
    EXPECT_EQ(decodeFailure(req(deep), limits), R::TooLarge);
    // The value is empty here, but the request's keys and names alone take more than 10 bytes, so
    // the limit on the whole message is what applies.
    limits.maxMessageBytes = 10;
    EXPECT_EQ(decodeFailure(req(Value()), limits), R::TooLarge);
    // Small values travel within the budget's slack.
    EXPECT_NO_THROW(decodeRequest(req(Value(ValueList(10000, Value(qint32(1)))))));
    // Within the limits the same shapes pass.
    EXPECT_NO_THROW(decodeRequest(req(Value(ValueList(4, Value(QByteArray(8, 'x')))))));
}

} // namespace message_tests
