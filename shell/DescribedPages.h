#pragma once
// The described pages of every area with the operations they open their procedure with, listed at
// start-up by an entry beside each description, so that a test holds every one against the
// server's procedures.
//
//   const teqa::DescribedPageEntry kAwardsPage("TXSJLManForm", kAwards, {open_xs_jl::Entry, open_xs_jl::Query});
#include "shell/PageDesc.h"

#include <initializer_list>
#include <vector>

namespace teqa {

struct DescribedPage {
    const char* ClassName;
    const PageDesc* Desc;
    std::vector<int> Ops;
};

struct DescribedPageEntry {
    DescribedPageEntry(const char* className, const PageDesc& desc, std::initializer_list<int> ops);
};

const std::vector<DescribedPage>& describedPages();

} // namespace teqa
