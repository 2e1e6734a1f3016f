/*
 * Keeps the pages in a function-local static, so an entry constructed during start-up finds the
 * list built, whichever source file is initialised first.
 */
#include "shell/DescribedPages.h"

namespace teqa {

namespace {

std::vector<DescribedPage>& Pages()
{
    static std::vector<DescribedPage> pages;
    return pages;
}

} // namespace

DescribedPageEntry::DescribedPageEntry(const char* className, const PageDesc& desc, std::initializer_list<int> ops)
{
    Pages().push_back({className, &desc, ops});
}

const std::vector<DescribedPage>& describedPages()
{
    return Pages();
}

} // namespace teqa
