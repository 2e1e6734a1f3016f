#pragma once
// Routes decoded requests to the handlers registered for the served operations, checks the
// session and the parameters first, and turns every failure into an error answer.
#include "platform/remoting/RemoteMessage.h"
#include "platform/remoting/ServerHost.h"
#include "platform/remoting/SessionStore.h"

#include <QHash>

namespace remoting {

struct OperationDecl;

class CallContext {
public:
    CallContext(const Request& request, const PeerInfo& peer, SessionStore& sessions,
                std::shared_ptr<const Session> session);

    const Request& request() const { return m_request; }
    const PeerInfo& peer() const { return m_peer; }
    SessionStore& sessions() { return m_sessions; }
    // The caller's session; nullptr only for operations registered without a session check.
    const std::shared_ptr<const Session>& session() const { return m_session; }

    // Parameters by name; the dispatcher has already checked presence, order and kinds.
    const Value& param(const QString& name) const;
    QString stringParam(const QString& name) const { return param(name).toString(); }

    void setResult(const Value& result) { m_response.result = result; }
    void setOut(const QString& name, const Value& value);
    // Hands the token of a session just created to the client.
    void startSession(const QString& token);
    // Ends the caller's session (logout).
    void endSession();

    Response& response() { return m_response; }

private:
    const Request& m_request;
    const PeerInfo& m_peer;
    SessionStore& m_sessions;
    std::shared_ptr<const Session> m_session;
    Response m_response;
};

// A handler sets the result and out parameters on the context, or throws AppError (its
// errorClass, or ServerError, goes to the client with its message).
using OperationHandler = std::function<void(CallContext&)>;

enum class SessionCheck { Required, None };

class Dispatcher {
public:
    explicit Dispatcher(SessionStore& sessions, DecodeLimits limits = {});

    // Registers the handler of a served operation, before the host starts serving (handle() reads
    // the table from several threads). AppError when the operation is not one of the served ones
    // (it stays "unknown operation").
    void registerOperation(const QString& service, const QString& operation, OperationHandler handler,
                           SessionCheck check = SessionCheck::Required);

    // Decodes, dispatches, encodes; never throws. Usable as the ServerHost's handler.
    QByteArray handle(const QByteArray& request, const PeerInfo& peer) const;
    RequestHandler requestHandler() const;
    // Lets a body beyond the host's small cap go on only for a caller with a live session of
    // its own (logins and tickets are small).
    BodyGate bodyGate() const;

    // Dispatches an already decoded request; never throws.
    Response dispatch(const Request& request, const PeerInfo& peer) const;

private:
    struct Entry {
        const OperationDecl* decl;
        OperationHandler handler;
        SessionCheck check;
    };
    SessionStore& m_sessions;
    DecodeLimits m_limits;
    using OperationTable = QHash<QString, Entry>; // by operation
    QHash<QString, OperationTable> m_entries;     // by service
};

} // namespace remoting
