#include "exchange/ExchangePages.h"

#include "shell/PageRegistry.h"

void registerExchangePages(PageRegistry&)
{
}
