/*
 * Fills the page registry it is given with the administration's pages and menus, in one function
 * that keeps no state of its own. A form is registered by its class together with a base form
 * class, while a menu of links is registered as a selector under a quoted name with a descriptor.
 * The code tables' menu is described here; the other descriptors come in through the includes.
 */
#include "admin/AdminPages.h"

#include "admin/CfgJjFuncMFrm.h"
#include "admin/ConfigPjblMFrm.h"
#include "admin/ConfigRSMFrm.h"
#include "admin/ConfigSFrm.h"
#include "admin/ConfigSZMFrm.h"
#include "admin/ConfigXSMFrm.h"
#include "admin/ConfigYdMFrm.h"
#include "admin/ConfigZPMFrm.h"
#include "admin/MbByqxMFrm.h"
#include "admin/MbCommMFrm.h"
#include "admin/MbJfMFrm.h"
#include "admin/MbRxfsMFrm.h"
#include "admin/MbXzMFrm.h"
#include "admin/PrtSFrm.h"
#include "admin/RightClassMFrm.h"
#include "admin/RightFuncGLYMFrm.h"
#include "admin/RightFuncMFrm.h"
#include "admin/RightKCMFrm.h"
#include "admin/RightMKMFrm.h"
#include "admin/RightSchoolMFrm.h"
#include "admin/SysBakMFrm.h"
#include "admin/SysLogMFrm.h"
#include "admin/SysNewsMFrm.h"
#include "admin/SysStaLFrm.h"
#include "admin/SysXqxxMFrm.h"
#include "admin/SysUtilSFrm.h"
#include "admin/UserGroupJYJMFrm.h"
#include "admin/UserGroupMFrm.h"
#include "admin/UserJYJMFrm.h"
#include "admin/UserMFrm.h"
#include "admin/UserSFrm.h"
#include "admin/UserXsMFrm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

namespace {

// A link carries a name, a title, an explanation and a number; the numbers run from 1 to 5 without
// a repeat, so a new link needs one not yet taken. The constant lives as long as the program, so a
// reference to it stays valid after registration.
const teqa::SelectorDesc kCodeTables = {
    .Title = "码表维护",
    .Links = {{"lblXZ", "乡镇、村居代码维护", "乡镇(街道)及其所辖村(居)委会的代码。", 1},
              {"lblRXFS", "入学方式维护", "学生入学方式的代码及其适用的学段。", 2},
              {"lblJF", "计分代码维护", "计分类型及其等级、分数。", 3},
              {"lblBYQX", "毕业去向代码维护", "毕业生去向的代码及其适用的学段。", 4},
              {"lblComm", "其他代码维护", "其他可以维护的代码表。", 5}},
};

} // namespace

// One line a page; the users' and rights' pages first, the settings' pages after them, then the
// code tables and the system's pages.
void registerAdminPages(PageRegistry& registry)
{
    // A selector call names no class, so its key is written as a string. The compiler checks the
    // page classes below but not this spelling.
    registry.registerSelector(QStringLiteral("TUserSelectForm"), kSchoolUsersSelector);
    registry.registerSelector(QStringLiteral("TUserSelectJyjForm"), kBureauUsersSelector);
    // The second type is the form's base: TConfigPjblManForm and TConfigJJFuncManForm, for
    // example, derive from TManBaseNormalForm and are registered with it. Keep the two in step
    // when a form changes its base.
    registry.registerPage<TUserGroupManForm, TManBase3Form>();
    registry.registerPage<TUserManForm, TManBase3Form>();
    registry.registerPage<TUserXsManForm, TManBase3Form>();
    registry.registerPage<TUserGroupJYJManForm, TManBase3Form>();
    registry.registerPage<TUserJYJManForm, TManBase3Form>();
    registry.registerPage<TRightFuncManForm, TManBaseNormalForm>();
    registry.registerPage<TRightClassManForm, TManBaseNormalForm>();
    registry.registerPage<TRightKCManForm, TManBaseNormalForm>();
    registry.registerPage<TRightMKManForm, TManBaseNormalForm>();
    registry.registerPage<TRightSchoolManForm, TManBaseNormalForm>();
    registry.registerPage<TRightFuncGLYManForm, TManBaseNormalForm>();
    registry.registerPage<TSysXqxxManForm, TNormalForm>();
    registry.registerPage<TSysBakManForm, TNormalForm>();
    registry.registerSelector(QStringLiteral("TConfigSelectForm"), kBureauSettingsSelector);
    registry.registerSelector(QStringLiteral("TConfigSelectXxForm"), kSchoolSettingsSelector);
    registry.registerPage<TConfigYdManForm, TManBase3Form>();
    registry.registerPage<TConfigRSManForm, TManBase3Form>();
    registry.registerPage<TConfigXsManForm, TManBase3Form>();
    registry.registerPage<TConfigSZManForm, TManBase3Form>();
    registry.registerPage<TConfigPjblManForm, TManBaseNormalForm>();
    registry.registerPage<TConfigZPManForm, TManBase3Form>();
    // The five forms after this menu stand in the order of its links, from the townships (1) to
    // the other tables (5).
    registry.registerSelector(QStringLiteral("TMbSelectForm"), kCodeTables);
    registry.registerPage<TMbXzManForm, TManBase3Form>();
    registry.registerPage<TMbRxfsManForm, TManBase3Form>();
    registry.registerPage<TMbJfManForm, TManBase3Form>();
    registry.registerPage<TMbByqxManForm, TManBase3Form>();
    registry.registerPage<TMbCommManForm, TManBaseNormalForm>();
    registry.registerPage<TSysLogManForm, TManBase3Form>();
    registry.registerPage<TSysStatusListForm, TQueryListBaseForm>();
    registry.registerPage<TSysNewsManForm, TManBaseNormalForm>();
    registry.registerPage<TConfigJJFuncManForm, TManBaseNormalForm>();
    registry.registerSelector(QStringLiteral("TSysUtilSelectForm"), kUtilitiesSelector);
    registry.registerSelector(QStringLiteral("TPrintSelectForm"), kPrintCentreSelector);
}
