#include "roll/RollPages.h"

#include "roll/XsJbxxMFrm.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/PageRegistry.h"

void registerRollPages(PageRegistry& registry)
{
    registry.registerPage<TXsJbxxManForm, TManBaseNormalForm>();
}
