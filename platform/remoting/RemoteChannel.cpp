#include "platform/remoting/RemoteChannel.h"

#include "platform/remoting/Certificates.h"
#include "platform/remoting/ServiceInterface.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>

#include <optional>

namespace remoting {

// ---- CertificatePins ----

namespace {
constexpr const char* kPinsGroup = "CertificatePins";
}

QString CertificatePins::fingerprint(const QString& address) const
{
    QMutexLocker lock(&m_mutex);
    return m_pins.value(address.trimmed().toLower());
}

void CertificatePins::pin(const QString& address, const QString& fingerprint)
{
    QMutexLocker lock(&m_mutex);
    m_pins.insert(address.trimmed().toLower(), normalizeFingerprint(fingerprint));
}

void CertificatePins::unpin(const QString& address)
{
    QMutexLocker lock(&m_mutex);
    m_pins.remove(address.trimmed().toLower());
}

QHash<QString, QString> CertificatePins::all() const
{
    QMutexLocker lock(&m_mutex);
    return m_pins;
}

void CertificatePins::load(QSettings& settings)
{
    settings.beginGroup(QLatin1String(kPinsGroup));
    QHash<QString, QString> pins;
    for (const QString& key : settings.childKeys()) {
        const QString fp = normalizeFingerprint(settings.value(key).toString());
        if (!fp.isEmpty())
            pins.insert(key.trimmed().toLower(), fp);
    }
    settings.endGroup();
    QMutexLocker lock(&m_mutex);
    m_pins = pins;
}

void CertificatePins::save(QSettings& settings) const
{
    const QHash<QString, QString> pins = all();
    settings.beginGroup(QLatin1String(kPinsGroup));
    settings.remove(QString());
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// ---- ClientContext ----

ClientContext::ClientContext() : m_clientId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ClientContext& ClientContext::instance()
{
    static ClientContext context;
    return context;
}

QString ClientContext::sessionToken(const QString& address) const
{
    QMutexLocker lock(&m_mutex);
    return m_tokens.value(address.toLower());
}

void ClientContext::setSessionToken(const QString& address, const QString& token)
{
    QMutexLocker lock(&m_mutex);
    if (token.isEmpty())
        m_tokens.remove(address.toLower());
    else
        m_tokens.insert(address.toLower(), token);
}

// ---- Channel ----

namespace {

using Kind = ChannelError::Kind;

Kind kindOfNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError: return Kind::Timeout;
    case QNetworkReply::SslHandshakeFailedError: return Kind::TlsFailure;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError: return Kind::ProxyFailure;
    default: return Kind::ConnectionFailed;
    }
}

} // namespace

Channel::Channel(CertificatePins& pins, ClientContext* context, QObject* parent)
    : QObject(parent), m_pins(pins), m_context(context ? *context : ClientContext::instance())
{
}

Channel::~Channel() = default;

void Channel::setSettings(const ChannelSettings& settings)
{
    const ChannelSettings& o = m_settings;
    const bool reconnect = o.host != settings.host || o.port != settings.port || o.route != settings.route
                           || o.proxyHost != settings.proxyHost || o.proxyPort != settings.proxyPort
                           || o.proxyAuth != settings.proxyAuth || o.proxyUser != settings.proxyUser
                           || o.proxyPassword != settings.proxyPassword || o.allowPlainHttp != settings.allowPlainHttp
                           || o.caFile != settings.caFile;
    m_settings = settings;
    if (settings.route == Route::HttpProxy && settings.allowPlainHttp
        && !(o.route == Route::HttpProxy && o.allowPlainHttp))
        qWarning("remoting: calls to %s go as plain HTTP through the proxy, unencrypted", qPrintable(settings.host));
    if (reconnect)
        disconnectAll();
}

void Channel::setTarget(const QString& host, quint16 port)
{
    ChannelSettings s = m_settings;
    s.host = host;
    s.port = port;
    setSettings(s);
}

void Channel::disconnectAll()
{
    // A fresh manager forgets pooled connections and cached proxy credentials. A call in
    // flight keeps its manager (and its reply) until it ends.
    if (m_busy) {
        m_resetPending = true;
        return;
    }
    m_resetPending = false;
    if (m_manager) {
        m_manager->deleteLater();
        m_manager = nullptr;
    }
}

Response Channel::call(Request request)
{
    const QString host = m_settings.host;
    if (m_busy)
        throw ChannelError(Kind::Busy, QString::fromLatin1(kChannelBusyText)).withAddress(host);
    if (host.isEmpty())
        throw ChannelError(Kind::ConnectionFailed, QStringLiteral("no server address")).withAddress(host);
    m_busy = true;
    const auto idle = qScopeGuard([this] {
        m_busy = false;
        if (m_resetPending)
            disconnectAll();
    });

    if (request.library.isEmpty())
        request.library = QString::fromLatin1(kLibraryName);
    request.clientId = m_context.clientId();
    request.session = m_context.sessionToken(host);

    Response response = callOnce(encodeRequest(request), host);
    if (response.session)
        m_context.setSessionToken(host, *response.session);
    if (response.isError()) {
        if (response.errorClass == QLatin1String(errorclass::SessionNotFound)) {
            m_context.setSessionToken(host, QString());
            throw ChannelError(Kind::SessionNotFound, response.errorMessage, response.errorClass).withAddress(host);
        }
        throw ChannelError(Kind::ServerException, response.errorMessage, response.errorClass).withAddress(host);
    }
    return response;
}

Response Channel::callOnce(const QByteArray& body, const QString& host)
{
    const ChannelSettings s = m_settings;
    const bool viaProxy = s.route == Route::HttpProxy;
    const bool plain = viaProxy && s.allowPlainHttp;

    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        if (viaProxy)
            m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, s.proxyHost, s.proxyPort,
                                              s.proxyAuth ? s.proxyUser : QString(),
                                              s.proxyAuth ? s.proxyPassword : QString()));
        else
            m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    QNetworkAccessManager* manager = m_manager;

    QUrl url;
    url.setScheme(plain ? QStringLiteral("http") : QStringLiteral("https"));
    url.setHost(host);
    url.setPort(s.port);
    url.setPath(QStringLiteral("/bin"));

    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-msgpack"));
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    if (!plain) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!s.caFile.isEmpty()) {
            const QList<QSslCertificate> cas = QSslCertificate::fromPath(s.caFile, QSsl::Pem);
            if (cas.isEmpty())
                throw ChannelError(Kind::TlsFailure, QStringLiteral("CA file %1 holds no certificate").arg(s.caFile))
                    .withAddress(host);
            tls.setCaCertificates(cas);
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        } else {
            // The pinned fingerprint decides, checked when the handshake is done.
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        req.setSslConfiguration(tls);
    }

    QNetworkReply* reply = manager->post(req, body);
    // The manager owns the reply too; whoever goes first, the reply is freed once.
    const QPointer<QNetworkReply> guarded(reply);
    const auto cleanup = qScopeGuard([guarded] {
        if (guarded) {
            guarded->disconnect(guarded.data());  // the handlers below refer to this frame
            guarded->deleteLater();
        }
    });

    std::optional<ChannelError> trustFailure;
    QStringList sslErrorTexts;
    bool timedOut = false;

    bool encrypted = false;
    connect(
        reply, &QNetworkReply::encrypted, reply,
        [&, reply] {
            encrypted = true;
            if (!s.caFile.isEmpty())
                return;  // verified against the CA file already
            const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
            const QString actual = QString::fromLatin1(peer.digest(QCryptographicHash::Sha256).toHex());
            const QString pinned = m_pins.fingerprint(host);
            if (pinned.isEmpty())
                trustFailure.emplace(Kind::UnknownCertificate,
                                     QStringLiteral("the certificate of %1 is not trusted yet").arg(host));
            else if (pinned != actual)
                trustFailure.emplace(Kind::CertificateMismatch,
                                     QStringLiteral("the certificate of %1 differs from the pinned one").arg(host));
            if (trustFailure) {
                trustFailure->withAddress(host).withFingerprint(actual);
                reply->abort();
            }
        },
        Qt::DirectConnection);
    // Asked again means the proxy turned the given credentials (or none) down; leaving the
    // authenticator empty ends the attempt.
    bool proxyAuthRejected = false;
    const QMetaObject::Connection proxyAuth = connect(
        manager, &QNetworkAccessManager::proxyAuthenticationRequired, reply,
        [&](const QNetworkProxy&, QAuthenticator*) { proxyAuthRejected = true; }, Qt::DirectConnection);
    const auto disconnectProxyAuth = qScopeGuard([proxyAuth] { QObject::disconnect(proxyAuth); });
    connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            sslErrorTexts.append(e.errorString());
    });

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    timer.start(std::max(1, s.timeoutMs));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (trustFailure)
        throw *trustFailure;
    if (timedOut)
        throw ChannelError(Kind::Timeout, QStringLiteral("no answer from %1 within %2 ms").arg(host).arg(s.timeoutMs))
            .withAddress(host);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();

    if (status == 0) {
        // No HTTP answer at all: the transport failed.
        QString text = reply->errorString();
        if (!sslErrorTexts.isEmpty())
            text += QStringLiteral(" (") + sslErrorTexts.join(QStringLiteral("; ")) + QLatin1Char(')');
        // Before the tunnel stands, an unspecific failure is the proxy's answer to CONNECT
        // (credentials refused, port not allowed, server not reachable from the proxy).
        const bool proxyRefused =
            proxyAuthRejected || (viaProxy && !plain && !encrypted && error == QNetworkReply::UnknownNetworkError);
        const Kind kind = proxyRefused ? Kind::ProxyFailure
                          : error == QNetworkReply::NoError ? Kind::ConnectionFailed
                                                            : kindOfNetworkError(error);
        throw ChannelError(kind, text).withAddress(host);
    }

    // A pooled connection was checked when it was opened; a pin changed since then still counts.
    if (!plain && s.caFile.isEmpty()) {
        const QString actual = QString::fromLatin1(
            reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256).toHex());
        const QString pinned = m_pins.fingerprint(host);
        if (actual != pinned) {
            disconnectAll();
            throw ChannelError(pinned.isEmpty() ? Kind::UnknownCertificate : Kind::CertificateMismatch,
                               QStringLiteral("the certificate of %1 is not the pinned one").arg(host))
                .withAddress(host)
                .withFingerprint(actual);
        }
    }

    // An error status may still carry an error answer (the body cap does).
    std::optional<Response> decoded;
    try {
        decoded = decodeResponse(answer);
    } catch (const MessageError& e) {
        if (status == 200)
            throw ChannelError(Kind::BadAnswer,
                               QStringLiteral("unreadable answer from %1: %2").arg(host, QString::fromUtf8(e.what())))
                .withAddress(host);
    }
    if (viaProxy && status == 407)
        throw ChannelError(Kind::ProxyFailure, QStringLiteral("the proxy requires other credentials")).withAddress(host);
    if (status != 200 && !(decoded && decoded->isError()))
        throw ChannelError(Kind::HttpError, QStringLiteral("HTTP %1 from %2").arg(status).arg(host))
            .withAddress(host)
            .withHttpStatus(status);
    return *decoded;
}

} // namespace remoting
