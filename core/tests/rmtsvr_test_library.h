#pragma once
// A small procedure library for the tests that run the record server's code: the core tables plus
// a table of students with an identity key that change sets may write, a procedure that opens it
// and one that always fails.
#include "localdb/AdoDm.h"

#include "server/core/CoreTables.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

inline constexpr const char* kTestTable = "TEST_XS";
inline constexpr const char* kTestPassword = "Test-Pass-42";

inline std::shared_ptr<const server::Schema> TestSchema()
{
    auto schema = std::make_shared<server::Schema>();
    server::AddCoreTables(*schema);
    schema->AddTable(QString::fromLatin1(kTestTable))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("XH"), 10)
        .Text(QStringLiteral("XM"), 20)
        .AllowChangeSets();
    return schema;
}

inline void AddTestProcedures(server::ProcedureRegistry& registry)
{
    registry.Add(
        QStringLiteral("open_test_rows"),
        [](const server::ProcCall& call) {
            return server::ProcResult::FromPacket(
                call.Db.QueryPacket(QStringLiteral("SELECT ID, XH, XM FROM TEST_XS ORDER BY ID")));
        },
        server::ParamLayout::Free);
    registry.Add(
        QStringLiteral("pub_test_fail"),
        [](const server::ProcCall&) -> server::ProcResult { throw AppError(QStringLiteral("学校代码不存在")); },
        server::ParamLayout::Free);
}

inline TProcedureLibrary TestLibrary() { return TProcedureLibrary{TestSchema(), AddTestProcedures}; }
