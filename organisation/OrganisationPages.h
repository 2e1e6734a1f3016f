#pragma once
class PageRegistry;
void registerOrganisationPages(PageRegistry& registry);
