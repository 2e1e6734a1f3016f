/*
 * Enters the three kindergarten page classes in the given registry, each paired with the base form
 * it is registered under.
 */
#include "kindergarten/KindergartenPages.h"

#include "kindergarten/YeBjMFrm.h"
#include "kindergarten/YeJbxxMFrm.h"
#include "kindergarten/YeXxMFrm.h"
#include "shell/PageRegistry.h"

void registerKindergartenPages(PageRegistry& registry)
{
    registry.registerPage<TYeXxManForm, TManBase3Form>();
    registry.registerPage<TYeBjManForm, TManBase3Form>();
    registry.registerPage<TYeJbxxManForm, TManBaseNormalForm>();
}
