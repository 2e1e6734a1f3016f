#pragma once
// Throw-away databases for server tests: a SQLite file in a temporary folder, or a fresh
// database on the PostgreSQL cluster named by TEQA_TEST_PG_URL (absent: the test is skipped).
#include "server/core/Schema.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"

#include <QTemporaryDir>

#include <memory>

namespace server::test {

enum class Engine { SQLite, PostgreSQL };

class TestDatabase {
public:
    // nullptr for PostgreSQL when no cluster is named; the caller skips.
    static std::unique_ptr<TestDatabase> Create(Engine engine, SchemaPtr schema = nullptr);
    ~TestDatabase();
    Store& Db() { return *m_store; }
    QString Target() const { return m_target; }

private:
    TestDatabase() = default;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Store> m_admin; // PostgreSQL: the connection that created the database
    std::unique_ptr<Store> m_store;
    QString m_name;
    QString m_target;
};

// A school administrator of the demo county's first school.
SessionContext SchoolAdminSession();

} // namespace server::test
