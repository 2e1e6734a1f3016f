#pragma once
// The feature areas of the client: each registers its page classes at start-up.
class PageRegistry;

// The shell's own pages and every area's, in the order of the areas' list.
void registerAreaPages(PageRegistry& registry);
