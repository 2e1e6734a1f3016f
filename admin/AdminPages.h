#pragma once
// The administration's pages (functions 821, 822 and the settings' functions).
class PageRegistry;

void registerAdminPages(PageRegistry& registry);
