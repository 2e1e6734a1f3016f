/*
 * Keeps a process-wide map from store address to the county statements installed for it, filled
 * and emptied by CountyStatementsScope under one mutex.
 */
#include "server/core/CountyStatements.h"

#include <QHash>
#include <QMutex>

namespace server {

namespace {

QMutex& Lock()
{
    static QMutex lock;
    return lock;
}

QHash<const Store*, std::shared_ptr<const CountyStatements>>& Installed()
{
    static QHash<const Store*, std::shared_ptr<const CountyStatements>> installed;
    return installed;
}

} // namespace

CountyStatementsScope::CountyStatementsScope(Store& db, std::shared_ptr<const CountyStatements> statements) : m_db(db)
{
    QMutexLocker hold(&Lock());
    Installed().insert(&db, std::move(statements));
}

CountyStatementsScope::~CountyStatementsScope()
{
    QMutexLocker hold(&Lock());
    Installed().remove(&m_db);
}

std::shared_ptr<const CountyStatements> CountyStatementsOf(Store& db)
{
    QMutexLocker hold(&Lock());
    // The returned shared pointer keeps the statements alive after their scope has gone; an
    // unlisted store yields null.
    return Installed().value(&db);
}

} // namespace server
