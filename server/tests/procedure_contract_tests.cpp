// Every procedure declared for the client is registered under its name, answers each declared
// operation and reads exactly the declared values, by their names.
#include "server/tests/contract_check.h"

#include "protocol/Declarations.h"
#include "server/procedures/Procedures.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace procedure_contract_tests {

using namespace server;

namespace {

TEST(ProcedureContract, TheServerAnswersEveryDeclarationAsDeclared)
{
    ProcedureRegistry registry;
    RegisterAllProcedures(registry);
    QStringList found;
    for (const protocol::Procedure* decl : protocol::kDeclarations)
        found << contract::Disagreements(registry, *decl, std::vector<int>(decl->Ops), QStringLiteral("declaration"));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace

} // namespace procedure_contract_tests
