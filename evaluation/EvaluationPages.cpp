/*
 * Fills the page registry with the evaluation's selectors, taken from a table, and with its entry
 * and query pages, named one by one by their types.
 */
#include "evaluation/EvaluationPages.h"

#include "evaluation/PjLdjnFrms.h"
#include "evaluation/PjQueryFrms.h"
#include "evaluation/PjSelectFrm.h"
#include "evaluation/PjSmysFrms.h"
#include "evaluation/PjTjsjFrms.h"
#include "evaluation/PjTncsFrms.h"
#include "evaluation/PjYdjkFrms.h"
#include "shell/PageRegistry.h"

void registerEvaluationPages(PageRegistry& registry)
{
    // The selectors come from PjSelectors::All(), so one added to that table is registered without
    // a change here.
    for (const PjSelectors::Selector& s : PjSelectors::All())
        registry.registerSelector(QLatin1String(s.ClassName), s.Desc);
    // The second type is the base a page is registered under. The entry pages go under
    // TManBase3Form, which TPjManBaseForm builds on; a new page needs its own line here.
    registry.registerPage<TPjYyBxManForm, TManBase3Form>();
    registry.registerPage<TPjMsBxManForm, TManBase3Form>();
    registry.registerPage<TPjYyXxManForm, TManBase3Form>();
    registry.registerPage<TPjMsXxManForm, TManBase3Form>();
    registry.registerPage<TPjYymsZhManForm, TManBase3Form>();
    registry.registerPage<TPjSmysZhManForm, TManBase3Form>();
    registry.registerPage<TPjTjsjManForm, TManBase3Form>();
    registry.registerPage<TPjTjsjZhManForm, TManBase3Form>();
    registry.registerPage<TPjLdjnManForm, TManBase3Form>();
    registry.registerPage<TPjLjwlzpManForm, TManBase3Form>();
    registry.registerPage<TPjLjxxManForm, TManBase3Form>();
    registry.registerPage<TPjLjtycpManForm, TManBase3Form>();
    registry.registerPage<TPjLjtyManForm, TManBase3Form>();
    registry.registerPage<TPjLdjnZhManForm, TManBase3Form>();
    registry.registerPage<TPjKwhdManForm, TManBase3Form>();
    registry.registerPage<TPjTncsManForm, TManBase3Form>();
    registry.registerPage<TPjTncsZhManForm, TManBase3Form>();
    registry.registerPage<TPjYdjkXnManForm, TManBase3Form>();
    registry.registerPage<TPjYdjkZhManForm, TManBase3Form>();
    // These two pages list results instead of taking entries, hence the other base,
    // TQueryListBaseForm.
    registry.registerPage<TPjQueryListForm, TQueryListBaseForm>();
    registry.registerPage<TPjTjListForm, TQueryListBaseForm>();
}
