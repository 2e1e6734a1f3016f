/*
 * Gives each test a database of its own with an open Store on it, and a fixed session to make
 * calls as. Create records what it made in the TestDatabase, and the destructor undoes it from
 * those members.
 */
#include "server/tests/ServerTestSupport.h"

#include "server/core/DemoData.h"

#include <QCoreApplication>
#include <QUrl>

#include <atomic>

namespace server::test {

std::unique_ptr<TestDatabase> TestDatabase::Create(Engine engine, SchemaPtr schema)
{
    std::unique_ptr<TestDatabase> t(new TestDatabase());
    if (engine == Engine::SQLite) {
        t->m_dir = std::make_unique<QTemporaryDir>();
        t->m_target = t->m_dir->filePath(QStringLiteral("test.db"));
    } else {
        const QString base = qEnvironmentVariable("TEQA_TEST_PG_URL");
        if (base.isEmpty())
            return nullptr;
        static std::atomic<int> counter{0};
        // Process id plus counter keeps parallel test processes on one cluster apart: process
        // 4711's second database is teqa_test_4711_2.
        t->m_name = QStringLiteral("teqa_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        t->m_admin = Store::Open(base);
        t->m_admin->Exec(QStringLiteral("CREATE DATABASE %1").arg(t->m_name));
        QUrl url(base);
        url.setPath(QLatin1Char('/') + t->m_name);
        t->m_target = url.toString();
    }
    // If this throws, t's destructor still drops the database just created.
    t->m_store = Store::Open(t->m_target, schema);
    return t;
}

TestDatabase::~TestDatabase()
{
    // Closed before the drop, and before m_dir deletes the SQLite file's folder.
    m_store.reset();
    if (m_admin)
        m_admin->Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

// The registry's spoofing test swaps "1" in for UserKind, UserId and SXM, so none may equal "1".
SessionContext SchoolAdminSession()
{
    SessionContext s;
    s.UserId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    s.LoginName = QLatin1String(demo::kSchool1Admin);
    s.FullName = QStringLiteral("张老师");
    s.UserKind = QStringLiteral("3");
    s.XXDM = QLatin1String(demo::kSchool1);
    s.SXM = QLatin1String(demo::kCounty);
    s.PeerAddress = QStringLiteral("127.0.0.1");
    s.SessionToken = QStringLiteral("token");
    return s;
}

} // namespace server::test
