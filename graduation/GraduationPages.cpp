/*
 * Fills the page registry with three groups of pages: graduation, admission and the review of
 * admissions. Each group begins with its selector, registered under a form name and a selector
 * constant, and is followed by the pages that belong to it.
 */
#include "graduation/GraduationPages.h"

#include "graduation/ByBFMFrm.h"
#include "graduation/ByGZMFrm.h"
#include "graduation/ByJYMFrm.h"
#include "graduation/ByQXMFrm.h"
#include "graduation/BySFrm.h"
#include "graduation/ByXCMFrm.h"
#include "graduation/ZsFBMFrm.h"
#include "graduation/ZsLQMFrm.h"
#include "graduation/ZsRKMFrm.h"
#include "graduation/ZsSFrm.h"
#include "graduation/ZsShBysMFrm.h"
#include "graduation/ZsShLqMFrm.h"
#include "graduation/ZsShSFrm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/ManBase2Frm.h"
#include "shell/ManBase3Frm.h"
#include "shell/PageRegistry.h"

void registerGraduationPages(PageRegistry& registry)
{
    registry.registerSelector(QStringLiteral("TBySelectForm"), kGraduationSelector);
    // The second type argument is the shell base that the page class derives from, as TByXCManForm
    // does from TManBase2Form. A page moved to another base needs this argument changed with it.
    registry.registerPage<TByXCManForm, TManBase2Form>();
    registry.registerPage<TBYGZManForm, TManBase2Form>();
    registry.registerPage<TByJYManForm, TManBase3Form>();
    registry.registerPage<TByBFManForm, TManBase3Form>();
    registry.registerPage<TByQXManForm, TManBase3Form>();
    registry.registerSelector(QStringLiteral("TZsSelectForm"), kAdmissionSelector);
    registry.registerPage<TZsLQManForm, TManBaseNormalForm>();
    registry.registerPage<TZsFBManForm, TManBaseNormalForm>();
    registry.registerPage<TZsRKManForm, TManBaseNormalForm>();
    registry.registerSelector(QStringLiteral("TZsShSelectForm"), kAdmissionReviewSelector);
    registry.registerPage<TZsShBysManForm, TManBaseNormalForm>();
    registry.registerPage<TZsShBys2ManForm, TManBaseNormalForm>();
    registry.registerPage<TZsShLqManForm, TManBaseNormalForm>();
}
