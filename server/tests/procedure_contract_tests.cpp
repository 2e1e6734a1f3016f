// Every procedure the server registers is made from a declaration the client is told, answers
// each declared operation and reads exactly the declared values, by their names.
#include "server/tests/contract_check.h"

#include "server/procedures/Procedures.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace procedure_contract_tests {

using namespace server;

namespace {

TEST(ProcedureContract, EveryRegisteredProcedureAnswersItsDeclaration)
{
    ProcedureRegistry registry;
    RegisterAllProcedures(registry);
    QStringList found;
    for (const QString& name : registry.Names()) {
        const protocol::Procedure* decl = registry.Find(name)->Decl;
        if (!decl) {
            found << name + QStringLiteral(": registered without a declaration in protocol/");
            continue;
        }
        found << contract::Disagreements(registry, *decl, std::vector<int>(decl->Ops), QStringLiteral("declaration"));
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace

} // namespace procedure_contract_tests
