#include "graduation/GraduationPages.h"

#include "graduation/BySFrm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

void registerGraduationPages(PageRegistry& registry)
{
    registry.registerPage<TBySelectForm, TLinkSelectForm>();
}
