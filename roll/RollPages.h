#pragma once
// The roll's page classes.
class PageRegistry;

void registerRollPages(PageRegistry& registry);
