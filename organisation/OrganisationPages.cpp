#include "organisation/OrganisationPages.h"

#include "organisation/XxBJMFrm.h"
#include "organisation/XxJYJMFrm.h"
#include "organisation/XxNJBJSFrm.h"
#include "organisation/XxNjMFrm.h"
#include "organisation/XxXXCMFrm.h"
#include "organisation/XxXXMFrm.h"
#include "shell/PageRegistry.h"

void registerOrganisationPages(PageRegistry& registry)
{
    registry.registerPage<TXxJYJManForm, TManBase3Form>(QStringLiteral("TXxJYJManForm"));
    registry.registerPage<TXxXXCodeManForm, TManBase3Form>(QStringLiteral("TXxXXCodeManForm"));
    registry.registerPage<TXxXXManForm, TManBase3Form>(QStringLiteral("TXxXXManForm"));
    registry.registerPage<TXxNJBJSelectForm>(QStringLiteral("TXxNJBJSelectForm"));
    registry.registerPage<TXxNjManForm, TManBase3Form>(QStringLiteral("TXxNjManForm"));
    registry.registerPage<TXxBjManForm, TManBase3Form>(QStringLiteral("TXxBjManForm"));
}
