#pragma once
// The evaluation's selector pages (functions 1411 to 1444 and 1506): each function's description,
// whose links hand the page they open a TPjData with its title and the item, the fitness class or
// kind, or the query's scope.
#include "shell/LinkSelectFrm.h"

#include <QList>

namespace PjSelectors {
struct Selector {
    const char* ClassName;
    teqa::SelectorDesc Desc;
};
// Every selector of the evaluation, in the order of the functions.
const QList<Selector>& All();
} // namespace PjSelectors
