#pragma once
// The quality evaluation's pages (functions 1411 to 1444 and 1506).
class PageRegistry;

void registerEvaluationPages(PageRegistry& registry);
