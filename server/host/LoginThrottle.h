#pragma once
// Failed-login throttling, per account and address and per address. A stranger's guesses at an
// account delay only his own address's tries at it: the account's owners sign in from theirs as
// before. After a few failures of an account from one address, each further failure makes that
// pair wait longer (the delay doubles up to a cap) until a success from that address; an address
// that fails on many accounts is locked for a while. The password is not checked while a key
// waits. Thread-safe.
#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>

namespace server {

struct ThrottleSettings {
    int accountLimit = 5;      // failures of one account from one address before the delays begin
    int addressLimit = 20;     // failures from one address within the window (any accounts)
    std::chrono::seconds window = std::chrono::minutes(15);   // failures further apart start anew
    std::chrono::seconds firstDelay = std::chrono::seconds(30); // the wait after the account limit
    std::chrono::seconds maxDelay = std::chrono::minutes(15);   // the longest wait of a pair
    std::chrono::seconds lockout = std::chrono::minutes(5);     // an address over its limit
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
        std::chrono::steady_clock::time_point last;
        std::chrono::steady_clock::time_point lockedUntil;
    };
    int remaining(QHash<QString, Entry>& table, const QString& key, std::chrono::steady_clock::time_point now);
    void prune(std::chrono::steady_clock::time_point now);
    std::chrono::steady_clock::time_point now() const;
    static QString pairKey(const QString& account, const QString& address);

    ThrottleSettings m_settings;
    Clock m_clock;
    QMutex m_mutex;
    QHash<QString, Entry> m_pairs;     // key: lower-case account name and address
    QHash<QString, Entry> m_addresses;
    int m_sincePrune = 0;
};

} // namespace server
