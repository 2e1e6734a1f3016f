/*
 * Declares the call that adds the kindergarten pages to a registry.
 */
#pragma once
class PageRegistry;
void registerKindergartenPages(PageRegistry& registry);
