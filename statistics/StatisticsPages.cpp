/*
 * Registers the two statistics page classes with the registry the caller passes in.
 */
#include "statistics/StatisticsPages.h"

#include "shell/PageRegistry.h"
#include "statistics/TjJJListFrm.h"
#include "statistics/TjJJSelectFrm.h"

void registerStatisticsPages(PageRegistry& registry)
{
    registry.registerPage<TTjJJSelectForm>();
    registry.registerPage<TTjJJListForm>();
}
