#pragma once
class PageRegistry;
// The query functions' pages.
void registerQueryPages(PageRegistry& registry);
