#pragma once
// Failed-login throttling, per account and per client address. Failures within a window are
// counted; once a key reaches its limit, every login on that key is refused (without checking
// the password) until the lock ends. A successful login clears the account's count. Thread-safe.
#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>

namespace server {

struct ThrottleSettings {
    int accountLimit = 5;      // failures of one account within the window
    int addressLimit = 20;     // failures from one address within the window (any accounts)
    std::chrono::seconds window = std::chrono::minutes(15);
    std::chrono::seconds lockout = std::chrono::minutes(5);
};

class LoginThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit LoginThrottle(ThrottleSettings settings = {}, Clock clock = {});

    // Seconds until a login for that account from that address may be tried again; 0 when it may
    // be tried now.
    int lockedSeconds(const QString& account, const QString& address);
    void recordFailure(const QString& account, const QString& address);
    void recordSuccess(const QString& account, const QString& address);

private:
    struct Entry {
        int failures = 0;
        std::chrono::steady_clock::time_point windowStart;
        std::chrono::steady_clock::time_point lockedUntil;
    };
    void fail(QHash<QString, Entry>& table, const QString& key, int limit, std::chrono::steady_clock::time_point now);
    int remaining(QHash<QString, Entry>& table, const QString& key, std::chrono::steady_clock::time_point now);
    void prune(std::chrono::steady_clock::time_point now);
    std::chrono::steady_clock::time_point now() const;

    ThrottleSettings m_settings;
    Clock m_clock;
    QMutex m_mutex;
    QHash<QString, Entry> m_accounts;  // key: lower-case account name
    QHash<QString, Entry> m_addresses;
    int m_sincePrune = 0;
};

} // namespace server
