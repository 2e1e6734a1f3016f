#include "query/QueryPages.h"

#include "query/Query3Frm.h"
#include "query/QueryListFrm.h"
#include "shell/PageRegistry.h"

void registerQueryPages(PageRegistry& registry)
{
    registry.registerPage<TQuerySysForm, TQuery3Form>(QStringLiteral("TQuerySysForm"));
    registry.registerPage<TQueryXxForm, TQuery3Form>(QStringLiteral("TQueryXxForm"));
    registry.registerPage<TQueryXsJbxxForm, TQuery3Form>(QStringLiteral("TQueryXsJbxxForm"));
    registry.registerPage<TQueryStuForm, TQuery3Form>(QStringLiteral("TQueryStuForm"));
    registry.registerPage<TQueryYdForm, TQuery3Form>(QStringLiteral("TQueryYdForm"));
    registry.registerPage<TQueryByForm, TQuery3Form>(QStringLiteral("TQueryByForm"));
    registry.registerPage<TQueryListForm, TQueryListBaseForm>(QStringLiteral("TQueryListForm"));
}
