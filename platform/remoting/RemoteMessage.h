#pragma once
// The message that travels between client and record server: a request names library, service
// and operation and carries named typed parameters in declared order; a response carries the
// result and the out parameters, or an exception class and message. Encoded as MessagePack.
#include "platform/remoting/RemoteValue.h"

#include <optional>

namespace remoting {

struct Param {
    QString name;
    Value value;
    bool operator==(const Param& o) const { return name == o.name && value == o.value; }
};
using ParamList = QList<Param>;

struct Request {
    QString library;    // "VorendSvrLibrary"
    QString service;
    QString operation;
    QString clientId;   // one per client run
    QString session;    // token issued by ServerLogin; empty before the login
    ParamList params;   // in declared order
};

struct Response {
    // An error answer has a non-empty errorClass; result and out parameters are then empty.
    QString errorClass;
    QString errorMessage;
    Value result;
    ParamList outParams;  // in declared order
    // Set by the server when the call started (token) or ended (empty) a session.
    std::optional<QString> session;

    bool isError() const { return !errorClass.isEmpty(); }
    static Response error(const QString& errorClass, const QString& message);
};

// Caps applied while decoding anything that came over the wire.
struct DecodeLimits {
    qsizetype maxMessageBytes = 64 * 1024 * 1024;
    qsizetype maxStringBytes = 16 * 1024 * 1024;
    qsizetype maxBinaryBytes = 64 * 1024 * 1024;
    qsizetype maxArrayItems = 1000000;
    int maxDepth = 16;  // nesting of arrays inside one value
    // What decoding may build: this many bytes per byte of the message, plus the slack. Every
    // item costs its decoded form whatever its size on the wire (an empty array is one byte).
    qsizetype memoryPerByte = 8;
    qsizetype memorySlack = 1024 * 1024;
};

// A message that cannot be decoded (malformed, wrong kind of message, beyond the limits).
class MessageError : public std::runtime_error {
public:
    enum class Reason { Malformed, TooLarge };
    MessageError(Reason reason, const std::string& detail) : std::runtime_error(detail), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Room an encoded answer keeps free before its bytes: the transport writes its own head there
// (QByteArray::prepend then moves nothing), so the answer goes out from where it was encoded.
inline constexpr qsizetype kAnswerHeadRoom = 192;

QByteArray encodeRequest(const Request& request);
QByteArray encodeResponse(const Response& response);
// The same bytes; a large binary result the answer alone holds (a data packet) gets the message
// written around it, in place where it has room before and after, instead of copied into it.
QByteArray encodeResponse(Response&& response);
Request decodeRequest(const QByteArray& data, const DecodeLimits& limits = {});
Response decodeResponse(const QByteArray& data, const DecodeLimits& limits = {});

// The client id and session token of a request from its first bytes (they come before the
// parameters); nothing when the prefix does not show them.
struct RequestIds {
    QString clientId;
    QString session;
};
std::optional<RequestIds> peekRequestIds(QByteArrayView prefix);
// Whether a request's first bytes name this service and operation (they come before the
// parameters); false when the prefix does not show them.
bool peekNamesOperation(QByteArrayView prefix, QByteArrayView service, QByteArrayView operation);

// The parameter of that name, or nullptr.
const Value* findParam(const ParamList& params, const QString& name);

} // namespace remoting
