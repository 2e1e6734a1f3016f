/*
 * Turns the bytes of a request into the bytes of an answer by way of registered handlers. handle
 * decodes, lets dispatch do the work and encodes, and turns the failures of each stage into error
 * answers. dispatch finds the operation, checks session and parameters in that order, runs the
 * handler on a CallContext and compares what it left there with the declaration. Operations are
 * registered first, and the two functions handed to the transport, requestHandler and bodyGate,
 * point back to the dispatcher. Sessions live in the SessionStore, which the context also uses to
 * bind and remove them.
 */
#include "platform/remoting/Dispatcher.h"

#include "platform/dataset/AppError.h"
#include "platform/remoting/ServiceInterface.h"

#include <QDebug>

namespace remoting {

namespace {

Response errorAnswer(const char* errorClass, const QString& message)
{
    return Response::error(QString::fromLatin1(errorClass), message);
}

Response errorAnswer(const char* errorClass, const char* message)
{
    return errorAnswer(errorClass, QString::fromLatin1(message));
}

QString kindText(ParamKind kind)
{
    switch (kind) {
    case ParamKind::Variant: return QStringLiteral("Variant");
    case ParamKind::Bool: return QStringLiteral("Boolean");
    case ParamKind::Int32: return QStringLiteral("Integer");
    case ParamKind::Int64: return QStringLiteral("Int64");
    case ParamKind::Double: return QStringLiteral("Double");
    case ParamKind::String: return QStringLiteral("String");
    case ParamKind::DateTime: return QStringLiteral("DateTime");
    case ParamKind::Binary: return QStringLiteral("Binary");
    case ParamKind::StringArray:
    case ParamKind::OptionalStringArray: return QStringLiteral("StringArray");
    case ParamKind::VariantArray: return QStringLiteral("VariantArray");
    }
    return {};
}

// Empty when the parameters are exactly the declared ones, in order and of their kinds.
QString checkParams(const OperationDecl& decl, const ParamList& params)
{
    // Compared first, so that the loop can index params by the declared positions.
    if (static_cast<size_t>(params.size()) != decl.in.size())
        return QStringLiteral("%1 expects %2 parameters, got %3")
            .arg(QLatin1String(decl.operation))
            .arg(decl.in.size())
            .arg(params.size());
    for (size_t i = 0; i < decl.in.size(); ++i) {
        const Param& p = params[static_cast<qsizetype>(i)];
        // Names are compared by position, so the right parameters in another order are refused.
        // The message counts from 1.
        if (p.name != QLatin1String(decl.in[i].name))
            return QStringLiteral("parameter %1 of %2 must be %3")
                .arg(i + 1)
                .arg(QLatin1String(decl.operation), QLatin1String(decl.in[i].name));
        if (!valueMatches(p.value, decl.in[i].kind))
            return QStringLiteral("parameter %1 must be %2").arg(p.name, kindText(decl.in[i].kind));
    }
    return {};
}

Value emptyValue(ParamKind kind)
{
    switch (kind) {
    case ParamKind::Bool: return Value(false);
    case ParamKind::Int32: return Value(qint32(0));
    case ParamKind::Int64: return Value(qint64(0));
    case ParamKind::Double: return Value(0.0);
    case ParamKind::String: return Value(QString());
    case ParamKind::Binary: return Value(QByteArray());
    case ParamKind::StringArray:
    case ParamKind::VariantArray: return Value(ValueList());
    // Variant, DateTime and OptionalStringArray end here and get a value without content.
    default: return Value();
    }
}

} // namespace

// dispatch passes a null session for an operation registered without SessionCheck::Required, even
// if the request carries a token.
CallContext::CallContext(const Request& request, const PeerInfo& peer, SessionStore& sessions,
                         std::shared_ptr<const Session> session)
    : m_request(request), m_peer(peer), m_sessions(sessions), m_session(std::move(session))
{
}

const Value& CallContext::param(const QString& name) const
{
    if (const Value* v = findParam(m_request.params, name))
        return *v;
    // The error class travels in the AppError, and dispatch copies it into the answer, so the
    // client sees InvalidParameters and not a general server error.
    throw AppError(QStringLiteral("missing parameter %1").arg(name), QString::fromLatin1(errorclass::InvalidParameters));
}

void CallContext::setOut(const QString& name, const Value& value)
{
    // A name set twice keeps its place and takes the later value, so the list holds no duplicates.
    for (Param& p : m_response.outParams)
        if (p.name == name) {
            p.value = value;
            return;
        }
    m_response.outParams.append(Param{name, value});
}

void CallContext::startSession(const QString& token)
{
    // The session is bound to the client run and the address of this call, whatever the
    // handler filled in: a token seen elsewhere is worth nothing.
    if (const auto s = m_sessions.find(token)) {
        if (s->clientId != m_request.clientId || s->peerAddress != m_peer.address) {
            // The session found is left untouched: a copy is changed and put back through update.
            // When client and address already agree, nothing is written.
            Session bound = *s;
            bound.clientId = m_request.clientId;
            bound.peerAddress = m_peer.address;
            m_sessions.update(token, bound);
        }
    }
    m_response.session = token;
}

void CallContext::endSession()
{
    // m_session is set only if the operation required one. For other operations the token in the
    // request is looked up with the client run and address of this call, so a token issued to
    // another client ends nothing.
    if (m_session)
        m_sessions.remove(m_session->token);
    else if (m_sessions.find(m_request.session, m_request.clientId, m_peer.address))
        m_sessions.remove(m_request.session);
    // Clears a token that startSession may have set earlier in the same call.
    m_response.session = QString();
}

Dispatcher::Dispatcher(SessionStore& sessions, DecodeLimits limits) : m_sessions(sessions), m_limits(limits) {}

void Dispatcher::registerOperation(const QString& service, const QString& operation, OperationHandler handler,
                                   SessionCheck check)
{
    // Only declared operations can be registered, so each entry has a declaration for dispatch to
    // check against. Registering the same pair again replaces the earlier handler.
    const OperationDecl* decl = findOperation(service, operation);
    if (!decl)
        throw AppError(QStringLiteral("%1.%2 is not a served operation").arg(service, operation));
    m_entries[service].insert(operation, Entry{decl, std::move(handler), check});
}

RequestHandler Dispatcher::requestHandler() const
{
    // The returned function captures this, as does the one from bodyGate, so the dispatcher must
    // outlive both and must not move while they are in use.
    return [this](const QByteArray& request, const PeerInfo& peer) { return handle(request, peer); };
}

BodyGate Dispatcher::bodyGate() const
{
    // Decides from the first bytes of a message, before the whole of it is decoded. A prefix
    // without readable ids is answered with false, and so is a token that does not fit the client
    // run and address. dispatch makes its own check later.
    return [this](QByteArrayView prefix, const PeerInfo& peer) {
        const std::optional<RequestIds> ids = peekRequestIds(prefix);
        return ids && m_sessions.find(ids->session, ids->clientId, peer.address) != nullptr;
    };
}

QByteArray Dispatcher::handle(const QByteArray& data, const PeerInfo& peer) const
{
    Response response;
    try {
        // dispatch catches whatever a handler throws, so a MessageError arriving here comes from
        // decoding. Size gets its own error class; other message errors share one.
        response = dispatch(decodeRequest(data, m_limits), peer);
    } catch (const MessageError& e) {
        response = e.reason() == MessageError::Reason::TooLarge
                       ? errorAnswer(errorclass::MessageTooLarge, errortext::MessageTooLarge)
                       : errorAnswer(errorclass::MalformedMessage, errortext::MalformedMessage);
    } catch (const std::exception& e) {
        qWarning("remoting: failure while decoding a request: %s", e.what());
        response = errorAnswer(errorclass::InternalError, errortext::InternalError);
    }
    try {
        return encodeResponse(std::move(response));
    } catch (const std::exception& e) {
        qWarning("remoting: failure while encoding an answer: %s", e.what());
        // The first answer was moved into the failed encoding and cannot be used again, so a fixed
        // error answer is built instead.
        return encodeResponse(errorAnswer(errorclass::InternalError, errortext::InternalError));
    }
}

Response Dispatcher::dispatch(const Request& request, const PeerInfo& peer) const
{
    // Looked up by service, then operation: no key is built for a call.
    const auto service = request.library == QLatin1String(kLibraryName) ? m_entries.constFind(request.service)
                                                                        : m_entries.constEnd();
    // The default iterator only fills the other branch. The condition below tests the service
    // first, so it is neither compared nor read; that order must stay.
    const auto it = service != m_entries.constEnd() ? service->constFind(request.operation) : OperationTable::const_iterator();
    if (service == m_entries.constEnd() || it == service->constEnd())
        return errorAnswer(errorclass::UnknownOperation, errortext::UnknownOperation);
    const Entry& entry = it.value();

    std::shared_ptr<const Session> session;
    if (entry.check == SessionCheck::Required) {
        // A token counts only from the client run and the address it was issued to.
        session = m_sessions.find(request.session, request.clientId, peer.address);
        if (!session)
            return errorAnswer(errorclass::SessionNotFound, errortext::SessionNotFound);
    }
    // Comes after the session check, so a caller without a valid session gets SessionNotFound even
    // if the parameters are wrong too. Handlers can rely on names, order and kinds.
    const QString paramProblem = checkParams(*entry.decl, request.params);
    if (!paramProblem.isEmpty())
        return errorAnswer(errorclass::InvalidParameters, paramProblem);

    CallContext ctx(request, peer, m_sessions, std::move(session));
    try {
        entry.handler(ctx);
    } catch (const AppError& e) {
        // The message of an AppError is meant for the client and goes out unchanged. One without a
        // class is sent as ServerError.
        return Response::error(e.errorClass().isEmpty() ? QString::fromLatin1(errorclass::ServerError) : e.errorClass(),
                               e.message());
    } catch (const std::exception& e) {
        // The details may name internals; they go to the server's log, not to the client.
        qWarning("remoting: %s.%s failed: %s", qPrintable(request.service), qPrintable(request.operation), e.what());
        return errorAnswer(errorclass::InternalError, errortext::InternalError);
    } catch (...) {
        qWarning("remoting: %s.%s failed", qPrintable(request.service), qPrintable(request.operation));
        return errorAnswer(errorclass::InternalError, errortext::InternalError);
    }
    Response& r = ctx.response();
    // A result of the wrong kind is an error in the handler and not in the request, so the client
    // gets InternalError and the log names the operation.
    if (!valueMatches(r.result, entry.decl->result)) {
        qWarning("remoting: %s.%s answered a result of the wrong kind", qPrintable(request.service),
                 qPrintable(request.operation));
        return errorAnswer(errorclass::InternalError, errortext::InternalError);
    }
    // Out parameters go back in declared order; one the handler left unset goes as its kind's empty value.
    ParamList outs;
    // The list is built anew from the declaration, so a name the handler set but the operation
    // does not declare is dropped. The empty values are checked against their kind like the
    // others.
    for (const ParamDecl& d : entry.decl->out) {
        const QString name = QLatin1String(d.name);
        const Value* v = findParam(r.outParams, name);
        outs.append(Param{name, v ? *v : emptyValue(d.kind)});
        if (!valueMatches(outs.last().value, d.kind)) {
            qWarning("remoting: %s.%s answered %s of the wrong kind", qPrintable(request.service),
                     qPrintable(request.operation), d.name);
            return errorAnswer(errorclass::InternalError, errortext::InternalError);
        }
    }
    r.outParams = outs;
    return std::move(r); // the context ends here: its answer moves out, packet and all
}

} // namespace remoting
