#pragma once
// What one county's server states to another county's server through a client: a statement its
// delegation-ticket key signs, naming the county it is for, which that county's server accepts
// only with the key it trusts for the signer. The host makes both halves (it holds the key and
// the trusted keys) and installs them per store; a store without them signs and accepts nothing.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace server {

class Store;

struct CountyStatements {
    // The statement of parts for the server of target, as text.
    std::function<QString(const QString& target, const QStringList& parts)> Sign;
    // The parts of a statement the server of from made for this server: AppError when the text is
    // not such a statement, is signed by another key or has expired.
    std::function<QStringList(const QString& from, const QString& text)> Accept;
    // The same for a one-time change: the statement is spent in the caller's transaction, and one
    // spent before is refused, so that a replay within its lifetime changes nothing.
    std::function<QStringList(const QString& from, const QString& text)> AcceptOnce;
};

// Installs statements for db until the returned handle goes (nullptr statements: none).
class CountyStatementsScope {
public:
    CountyStatementsScope(Store& db, std::shared_ptr<const CountyStatements> statements);
    ~CountyStatementsScope();
    CountyStatementsScope(const CountyStatementsScope&) = delete;
    CountyStatementsScope& operator=(const CountyStatementsScope&) = delete;

private:
    Store& m_db;
};

// The statements installed for db; nullptr when none are.
std::shared_ptr<const CountyStatements> CountyStatementsOf(Store& db);

} // namespace server
