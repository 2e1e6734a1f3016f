/*
 * Keeps the login sessions in a map from random token to entry, guarded by one mutex. create adds
 * an entry, the find functions look it up and renew its idle time, and remove or purgeExpired take
 * it out. Expiry is judged on access, so a dead entry may stay in the map until a find with its
 * token or a purge meets it. Sessions are handed out as shared pointers to const data, and update
 * swaps in a new object rather than changing the old one.
 */
#include "platform/remoting/SessionStore.h"

#include "platform/dataset/AppError.h"
#include "platform/remoting/ServiceInterface.h"

#include <openssl/rand.h>

namespace remoting {

QString randomToken(int bytes)
{
    // Smaller requests are raised to 16 bytes; the default of 32 gives 64 hex characters.
    bytes = std::max(bytes, 16);
    QByteArray raw(bytes, Qt::Uninitialized);
    // The buffer starts uninitialized, so it must not be used unless RAND_bytes reports success
    // with 1.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1)
        throw AppError(QStringLiteral("no random source for session tokens"));
    return QString::fromLatin1(raw.toHex());
}

SessionStore::SessionStore(std::chrono::seconds idleTimeout, Clock clock)
    : m_idleTimeout(idleTimeout), m_clock(std::move(clock))
{
}

std::chrono::steady_clock::time_point SessionStore::now() const
{
    // The store calls this with m_mutex held, so a supplied clock must not call back into the
    // store.
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool SessionStore::expired(const Entry& entry, std::chrono::steady_clock::time_point t) const
{
    // Both limits are inclusive: with a timeout of 1800 seconds a session is live 1799 seconds
    // after its last use and gone at 1800. Use moves only the first limit, never endsAt.
    return t - entry.lastUse >= m_idleTimeout || t >= entry.endsAt;
}

QString SessionStore::create(Session session)
{
    session.token = randomToken();
    session.loginTime = QDateTime::currentDateTime();
    // Token and life are copied out first because the session is moved into the entry below.
    const QString token = session.token;
    const int life = session.maxLifeSeconds;
    std::lock_guard lock(m_mutex);
    const auto t = now();
    Entry entry{std::make_shared<const Session>(std::move(session)), t};
    // Zero or less leaves endsAt at the largest time point, so only idleness ends the session.
    if (life > 0)
        entry.endsAt = t + std::chrono::seconds(life);
    m_entries[token] = std::move(entry);
    return token;
}

std::shared_ptr<const Session> SessionStore::find(const QString& token)
{
    return findFor(token, nullptr, nullptr);
}

std::shared_ptr<const Session> SessionStore::find(const QString& token, const QString& clientId,
                                                  const QString& peerAddress)
{
    return findFor(token, &clientId, &peerAddress);
}

std::shared_ptr<const Session> SessionStore::findFor(const QString& token, const QString* clientId,
                                                     const QString* peerAddress)
{
    if (token.isEmpty())
        return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(token);
    if (it == m_entries.end())
        return nullptr;
    const Session& s = *it->second.session;
    // Tested before expiry and lastUse, so a call with the wrong client or address neither renews
    // nor removes the session.
    if ((clientId && s.clientId != *clientId) || (peerAddress && s.peerAddress != *peerAddress))
        return nullptr;
    const auto t = now();
    if (expired(it->second, t)) {
        m_entries.erase(it);
        return nullptr;
    }
    it->second.lastUse = t;
    // The caller's pointer stays valid after a logout or update, but then shows the old data.
    return it->second.session;
}

std::shared_ptr<const Session> SessionStore::require(const QString& token)
{
    auto s = find(token);
    if (!s)
        throw AppError(QString::fromLatin1(errortext::SessionNotFound), QString::fromLatin1(errorclass::SessionNotFound));
    return s;
}

bool SessionStore::remove(const QString& token)
{
    std::lock_guard lock(m_mutex);
    return m_entries.erase(token) > 0;
}

bool SessionStore::update(const QString& token, const Session& session)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(token);
    if (it == m_entries.end() || expired(it->second, now()))
        return false;
    // Holders of the former object go on reading it undisturbed. Neither lastUse nor endsAt
    // changes, so a new maxLifeSeconds has no effect here.
    auto copy = std::make_shared<Session>(session);
    copy->token = it->second.session->token;
    copy->loginTime = it->second.session->loginTime;
    it->second.session = std::move(copy);
    return true;
}

int SessionStore::purgeExpired()
{
    std::lock_guard lock(m_mutex);
    const auto t = now();
    int n = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (expired(it->second, t)) {
            // erase returns the next entry, hence no increment in this branch.
            it = m_entries.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

std::vector<Session> SessionStore::snapshot()
{
    std::lock_guard lock(m_mutex);
    const auto t = now();
    std::vector<Session> out;
    // Expired entries are skipped but not dropped, and being listed does not count as use.
    for (const auto& [token, entry] : m_entries)
        if (!expired(entry, t))
            out.push_back(*entry.session);
    return out;
}

int SessionStore::count()
{
    return static_cast<int>(snapshot().size());
}

void SessionStore::setIdleTimeout(std::chrono::seconds timeout)
{
    std::lock_guard lock(m_mutex);
    // Applies at once to existing sessions too, as expired reads it at each check.
    m_idleTimeout = timeout;
}

} // namespace remoting
