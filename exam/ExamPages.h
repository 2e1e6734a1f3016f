/*
 * Declares the exam pages' registration, with PageRegistry only forward declared.
 */
#pragma once
class PageRegistry;
void registerExamPages(PageRegistry& registry);
