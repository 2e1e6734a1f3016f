/*
 * Declares the call that puts the graduation pages into a PageRegistry.
 */
#pragma once
class PageRegistry;
void registerGraduationPages(PageRegistry& registry);
