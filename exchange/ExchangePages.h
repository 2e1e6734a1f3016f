#pragma once
// The exchange services' page classes.
class PageRegistry;

void registerExchangePages(PageRegistry& registry);
