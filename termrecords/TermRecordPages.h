#pragma once
// The term records' page classes.
class PageRegistry;

void registerTermRecordPages(PageRegistry& registry);
