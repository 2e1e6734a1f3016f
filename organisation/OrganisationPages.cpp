/*
 * Registers the organisation pages with the shell's registry and turns a school's record into the
 * form that the grade and class rules take. The two-step selector is registered under a name of
 * its own and offers the grades before the classes, because classes need their grade first.
 * MissingSchoolInfo goes through StagesOfSchool, so the check and its other callers read the
 * school by one mapping.
 */
#include "organisation/OrganisationPages.h"

#include "organisation/XxBJMFrm.h"
#include "organisation/XxJYJMFrm.h"
#include "organisation/XxNjMFrm.h"
#include "organisation/XxXXCMFrm.h"
#include "organisation/XxXXMFrm.h"
#include "core/RmtSvrDm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

namespace {

// The grade and class setup in two steps: the grades of the school year, then the classes of the term.
const teqa::SelectorDesc kGradesClasses = {
    .Title = "年级班级设置",
    .Links = {{"lblNJ", "第一步: 年级设置", "设置当前学期的学校年级，每学年设置一次。", 1},
              {"lblBJ", "第二步: 班级设置",
               "设置当前学期学校开设的班级，每学期设置一次，在设置班级前必须先设置好年级。设置好班级后才能录入学生。", 2}},
};

} // namespace

void registerOrganisationPages(PageRegistry& registry)
{
    registry.registerPage<TXxJYJManForm, TManBase3Form>();
    registry.registerPage<TXxXXCodeManForm, TManBase3Form>();
    registry.registerPage<TXxXXManForm, TManBase3Form>();
    registry.registerSelector(QStringLiteral("TXxNJBJSelectForm"), kGradesClasses);
    registry.registerPage<TXxNjManForm, TManBase3Form>();
    registry.registerPage<TXxBjManForm, TManBase3Form>();
}

// The type and the stage flags are copied one by one. ClassTypeFilter of the class page starts
// from this result as well, so a field dropped here is lost to the type list and the missing-data
// check alike.
protocol::school::SchoolStages StagesOfSchool(const TSchoolInfoResult& school)
{
    protocol::school::SchoolStages s;
    s.Type = school.XXLXM;
    s.YJNZM = school.YJNZM;
    s.QTDM = school.QTDM;
    s.SFXXB = school.SFXXB;
    s.SFCZB = school.SFCZB;
    s.SFZCB = school.SFZCB;
    s.SFGZB = school.SFGZB;
    s.SFZGB = school.SFZGB;
    s.SFMRB = school.SFMRB;
    s.SFLYB = school.SFLYB;
    s.SFRZB = school.SFRZB;
    return s;
}

QString MissingSchoolInfo(const TSchoolInfoResult& school)
{
    return protocol::school::MissingSchoolInfoFault(StagesOfSchool(school));
}
