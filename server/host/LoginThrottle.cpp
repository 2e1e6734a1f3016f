/*
 * Counts failed sign-ins in two tables, one keyed by account and address, one by address alone,
 * and turns the counts into waiting times. lockedSeconds gives the longer of the two waits;
 * recordFailure raises both counts, while recordSuccess clears just the pair. One mutex guards
 * both tables: remaining and prune expect it to be held already.
 */
#include "server/host/LoginThrottle.h"

#include <algorithm>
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

QString LoginThrottle::pairKey(const QString& account, const QString& address)
{
    // Lower case makes "Admin" and "admin" share one count.
    return account.toLower() + u'\n' + address;
}

int LoginThrottle::remaining(QHash<QString, Entry>& table, const QString& key, TimePoint t)
{
    const auto it = table.constFind(key);
    if (it == table.constEnd() || it->lockedUntil <= t)
        return 0;
    // Rounded up, so 0.2 s left gives 1; 0 would mean the wait is over.
    const double seconds = std::chrono::duration<double>(it->lockedUntil - t).count();
    return std::max(1, static_cast<int>(std::ceil(seconds)));
}

int LoginThrottle::lockedSeconds(const QString& account, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    const TimePoint t = now();
    return std::max(remaining(m_pairs, pairKey(account, address), t), remaining(m_addresses, address, t));
}

void LoginThrottle::recordFailure(const QString& account, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    const TimePoint t = now();
    const auto count = [&](Entry& e) {
        if (t - e.last >= m_settings.window && e.lockedUntil <= t)
            e.failures = 0;
        // Set after the window test above, which needs the time of the previous failure.
        e.last = t;
        return ++e.failures;
    };
    // The pair waits longer with every failure beyond the limit.
    const int beyond = count(m_pairs[pairKey(account, address)]) - m_settings.accountLimit;
    if (beyond >= 0) {
        // With the defaults, failure 5 waits 30 s, failure 6 60 s, and failure 10 900 s instead of
        // 960. Capping the shift at 20 keeps the product from overflowing.
        const auto delay = std::min<std::chrono::seconds>(m_settings.maxDelay, m_settings.firstDelay * (1LL << std::min(beyond, 20)));
        m_pairs[pairKey(account, address)].lockedUntil = t + delay;
    }
    Entry& a = m_addresses[address];
    if (count(a) >= m_settings.addressLimit) {
        a.lockedUntil = t + m_settings.lockout;
        // Without this reset, the first failure after the lockout could lock the address again at
        // once.
        a.failures = 0;
    }
    // Names tried by a guesser must not pile up for ever.
    if (++m_sincePrune >= 1000) {
        m_sincePrune = 0;
        prune(t);
    }
}

void LoginThrottle::recordSuccess(const QString& account, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    // Only this address's failures at the account go: a guesser elsewhere keeps waiting, and the
    // address's failures at other accounts still count.
    m_pairs.remove(pairKey(account, address));
}

void LoginThrottle::prune(TimePoint t)
{
    for (auto* table : {&m_pairs, &m_addresses})
        for (auto it = table->begin(); it != table->end();)
            if (it->lockedUntil <= t && t - it->last >= m_settings.window)
                it = table->erase(it);
            else
                ++it;
}

} // namespace server
