/*
 * Enters the query functions' pages in the caller's registry: six query forms, each paired with
 * TQuery3Form, and the result list, paired with its base class TQueryListBaseForm.
 */
#include "query/QueryPages.h"

#include "query/Query3Frm.h"
#include "query/QueryListFrm.h"
#include "shell/PageRegistry.h"

void registerQueryPages(PageRegistry& registry)
{
    registry.registerPage<TQuerySysForm, TQuery3Form>();
    registry.registerPage<TQueryXxForm, TQuery3Form>();
    registry.registerPage<TQueryXsJbxxForm, TQuery3Form>();
    registry.registerPage<TQueryStuForm, TQuery3Form>();
    registry.registerPage<TQueryYdForm, TQuery3Form>();
    registry.registerPage<TQueryByForm, TQuery3Form>();
    registry.registerPage<TQueryListForm, TQueryListBaseForm>();
}
