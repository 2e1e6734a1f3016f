/*
 * Declares the one call that registers the course pages.
 */
#pragma once
class PageRegistry;
void registerCoursesPages(PageRegistry& registry);
