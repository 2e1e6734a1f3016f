#pragma once
// The status-change area's pages: the hub and kind pages of function 33, the approval of 40.
class PageRegistry;

void registerStatusChangePages(PageRegistry& registry);
