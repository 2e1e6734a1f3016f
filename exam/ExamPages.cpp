#include "exam/ExamPages.h"

#include "exam/HKBMSelectFrm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

void registerExamPages(PageRegistry& registry)
{
    registry.registerPage<THKBMSelectForm, TLinkSelectForm>();
}
