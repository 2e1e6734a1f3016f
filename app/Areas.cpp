/*
 * Fills the page registry by walking a fixed table of function pointers, so a new area needs only
 * its header included and its function added to the table.
 */
#include "app/Areas.h"

#include "admin/AdminPages.h"
#include "courses/CoursesPages.h"
#include "evaluation/EvaluationPages.h"
#include "exam/ExamPages.h"
#include "exchange/ExchangePages.h"
#include "graduation/GraduationPages.h"
#include "kindergarten/KindergartenPages.h"
#include "organisation/OrganisationPages.h"
#include "query/QueryPages.h"
#include "roll/RollPages.h"
#include "shell/PageRegistry.h"
#include "shell/SubNodeSelectFrm.h"
#include "statistics/StatisticsPages.h"
#include "statuschange/StatusChangePages.h"
#include "termrecords/TermRecordPages.h"

namespace {

// One line per area; a function whose classes nobody registered opens placeholder pages.
void (*const kAreas[])(PageRegistry&) = {
    registerShellPages,
    registerExchangePages,
    registerRollPages,
    registerOrganisationPages,
    registerKindergartenPages,
    registerTermRecordPages,
    registerCoursesPages,
    registerEvaluationPages,
    registerExamPages,
    registerGraduationPages,
    registerStatusChangePages,
    registerQueryPages,
    registerStatisticsPages,
    registerAdminPages,
};

} // namespace

// RunClient calls this before the login dialog or a local copy can create the main window, so the
// page classes are registered by then.
void registerAreaPages(PageRegistry& registry)
{
    // The array takes its length from its initialiser, so there is no count to keep in step.
    for (auto registerPages : kAreas)
        registerPages(registry);
}
