/*
 * Registers TXsZHQueryForm with the page registry, the one page registered here.
 */
#include "exchange/ExchangePages.h"

#include "exchange/XsZHQueryFrm.h"
#include "shell/PageRegistry.h"

void registerExchangePages(PageRegistry& registry)
{
    registry.registerPage<TXsZHQueryForm>();
}
