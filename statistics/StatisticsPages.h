#pragma once
// The statistics' page classes.
class PageRegistry;

void registerStatisticsPages(PageRegistry& registry);
