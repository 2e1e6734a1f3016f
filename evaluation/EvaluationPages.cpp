#include "evaluation/EvaluationPages.h"

#include "evaluation/PjSelectFrm.h"
#include "evaluation/PjSmysFrms.h"
#include "shell/PageRegistry.h"

void registerEvaluationPages(PageRegistry& registry)
{
    for (const PjSelectors::Selector& s : PjSelectors::All())
        registry.registerSelector<TPjSelectForm>(QLatin1String(s.ClassName), s.Desc);
    registry.registerPage<TPjYyBxManForm, TManBase3Form>();
}
