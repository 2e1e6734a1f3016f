#pragma once
// Login sessions of the server: a random token of 256 bits per session, an idle expiry (and a
// session's own end of life where it sets one), an explicit end at logout. Thread-safe: the server's worker threads share one store.
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace remoting {

// Who is signed in. The server takes identity from here, never from request parameters.
struct Session {
    QString token;        // set by the store
    QString clientId;     // client identifier of the run that signed in
    QString peerAddress;  // address the login came from
    QString appId;
    QString userId;
    QString loginName;
    QString userName;
    QString userType;
    QString sxm;          // region (county) code of the user's unit
    QString xxdm;         // school code; empty for bureau users
    QVariantMap extra;    // whatever else the server keeps per session
    QDateTime loginTime;  // set by the store
    // Seconds after the sign-in at which the session ends however busy it is (0: only when idle):
    // a session standing on a ticket must not outlive it.
    int maxLifeSeconds = 0;
};

class SessionStore {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SessionStore(std::chrono::seconds idleTimeout = std::chrono::minutes(30), Clock clock = {});

    // Stores the session under a new token and returns the token.
    QString create(Session session);
    // The live session of that token, or nullptr when unknown or expired; a hit counts as use.
    std::shared_ptr<const Session> find(const QString& token);
    // As find, but only for the client run and the address the session was issued to; a
    // mismatch is answered like an unknown token (and does not count as use).
    std::shared_ptr<const Session> find(const QString& token, const QString& clientId, const QString& peerAddress);
    // As find, but an unknown or expired token raises AppError of class SessionNotFound.
    std::shared_ptr<const Session> require(const QString& token);
    // Ends the session; false when there was none.
    bool remove(const QString& token);
    // Replaces the data of a live session (token and login time are kept); false when there is none.
    bool update(const QString& token, const Session& session);

    // Drops expired sessions; returns how many.
    int purgeExpired();
    // A copy of the live sessions (online users).
    std::vector<Session> snapshot();
    int count();

    void setIdleTimeout(std::chrono::seconds timeout);

private:
    struct Entry {
        std::shared_ptr<const Session> session;
        std::chrono::steady_clock::time_point lastUse;
        std::chrono::steady_clock::time_point endsAt = std::chrono::steady_clock::time_point::max();
    };
    bool expired(const Entry& entry, std::chrono::steady_clock::time_point now) const;
    // Both finds: a null client id or address is not checked.
    std::shared_ptr<const Session> findFor(const QString& token, const QString* clientId, const QString* peerAddress);
    std::chrono::steady_clock::time_point now() const;

    std::mutex m_mutex;
    std::map<QString, Entry> m_entries;
    std::chrono::seconds m_idleTimeout;
    Clock m_clock;
};

// A random token of `bytes` bytes as lower-case hex (at least 16 bytes).
QString randomToken(int bytes = 32);

} // namespace remoting
