#include "statistics/StatisticsPages.h"

#include "shell/PageRegistry.h"
#include "statistics/TjJJListFrm.h"
#include "statistics/TjJJSelectFrm.h"

void registerStatisticsPages(PageRegistry& registry)
{
    registry.registerPage<TTjJJSelectForm>(QStringLiteral("TTjJJSelectForm"));
    registry.registerPage<TTjJJListForm>(QStringLiteral("TTjJJListForm"));
}
