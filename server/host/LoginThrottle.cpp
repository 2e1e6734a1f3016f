#include "server/host/LoginThrottle.h"

#include <cmath>

namespace server {

using TimePoint = std::chrono::steady_clock::time_point;

LoginThrottle::LoginThrottle(ThrottleSettings settings, Clock clock)
    : m_settings(settings), m_clock(std::move(clock))
{
}

TimePoint LoginThrottle::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

int LoginThrottle::remaining(QHash<QString, Entry>& table, const QString& key, TimePoint t)
{
    const auto it = table.constFind(key);
    if (it == table.constEnd() || it->lockedUntil <= t)
        return 0;
    const double seconds = std::chrono::duration<double>(it->lockedUntil - t).count();
    return std::max(1, static_cast<int>(std::ceil(seconds)));
}

int LoginThrottle::lockedSeconds(const QString& account, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    const TimePoint t = now();
    return std::max(remaining(m_accounts, account.toLower(), t), remaining(m_addresses, address, t));
}

void LoginThrottle::fail(QHash<QString, Entry>& table, const QString& key, int limit, TimePoint t)
{
    Entry& e = table[key];
    if (e.failures == 0 || t - e.windowStart >= m_settings.window) {
        e.failures = 0;
        e.windowStart = t;
    }
    if (++e.failures >= limit) {
        e.lockedUntil = t + m_settings.lockout;
        e.failures = 0;
        e.windowStart = t;
    }
}

void LoginThrottle::recordFailure(const QString& account, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    const TimePoint t = now();
    fail(m_accounts, account.toLower(), m_settings.accountLimit, t);
    fail(m_addresses, address, m_settings.addressLimit, t);
    // Names tried by a guesser must not pile up for ever.
    if (++m_sincePrune >= 1000) {
        m_sincePrune = 0;
        prune(t);
    }
}

void LoginThrottle::recordSuccess(const QString& account, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    m_accounts.remove(account.toLower());
    Q_UNUSED(address);  // other accounts' failures from that address still count
}

void LoginThrottle::prune(TimePoint t)
{
    for (auto* table : {&m_accounts, &m_addresses})
        for (auto it = table->begin(); it != table->end();)
            if (it->lockedUntil <= t && t - it->windowStart >= m_settings.window)
                it = table->erase(it);
            else
                ++it;
}

} // namespace server
