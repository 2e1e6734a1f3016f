// Every described page's open procedure is declared, and the server has it, answers the
// operations the page calls and reads as many values as the page sends, by the declared names.
// (Every registered procedure is held against its declaration in server_tests.)
#include "app/Areas.h"
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/Procedures.h"
#include "server/tests/contract_check.h"
#include "shell/DescribedPages.h"
#include "shell/PageRegistry.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace procedure_contract_tests {

namespace {

const server::ProcedureRegistry& Registry()
{
    static const server::ProcedureRegistry registry = [] {
        server::ProcedureRegistry r;
        server::RegisterAllProcedures(r);
        return r;
    }();
    return registry;
}

TEST(ProcedureContract, EveryDescribedPageSendsWhatItsProcedureReads)
{
    // The areas' registration brings in every page the client can open, with its description.
    PageRegistry registry;
    registerAreaPages(registry);
    ASSERT_FALSE(teqa::describedPages().empty());
    QStringList found;
    for (const teqa::DescribedPage& page : teqa::describedPages()) {
        const QString caller = QLatin1String(page.ClassName);
        if (!registry.isRegistered(caller))
            found << caller + QStringLiteral(": not a registered page");
        const teqa::OpenDesc& open = page.Desc->Open;
        const protocol::Procedure* decl = open.Proc;
        if (!decl) {
            found << caller + QStringLiteral(": opens no declared procedure");
            continue;
        }
        // Registered from this very declaration, so that the server's own contract test holds it too.
        const server::ProcedureDef* def = Registry().Find(QLatin1String(decl->Name));
        if (def && def->Decl != decl)
            found << QStringLiteral("%1: the server registers %2 from another declaration").arg(caller, QLatin1String(decl->Name));
        found << contract::Disagreements(Registry(), *decl, page.Ops, caller);
        if (open.Args.size() != decl->Values.size())
            found << QStringLiteral("%1: sends %2 values, %3 declares %4")
                         .arg(caller)
                         .arg(open.Args.size())
                         .arg(QLatin1String(decl->Name))
                         .arg(decl->Values.size());
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace

} // namespace procedure_contract_tests
