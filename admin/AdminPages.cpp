#include "admin/AdminPages.h"

#include "admin/ConfigPjblMFrm.h"
#include "admin/ConfigRSMFrm.h"
#include "admin/ConfigSFrm.h"
#include "admin/ConfigSZMFrm.h"
#include "admin/ConfigXSMFrm.h"
#include "admin/ConfigYdMFrm.h"
#include "admin/ConfigZPMFrm.h"
#include "admin/RightClassMFrm.h"
#include "admin/RightFuncGLYMFrm.h"
#include "admin/RightFuncMFrm.h"
#include "admin/RightKCMFrm.h"
#include "admin/RightMKMFrm.h"
#include "admin/RightSchoolMFrm.h"
#include "admin/SysBakMFrm.h"
#include "admin/SysXqxxMFrm.h"
#include "admin/UserGroupJYJMFrm.h"
#include "admin/UserGroupMFrm.h"
#include "admin/UserJYJMFrm.h"
#include "admin/UserMFrm.h"
#include "admin/UserSFrm.h"
#include "admin/UserXsMFrm.h"
#include "shell/PageRegistry.h"

// One line a page; the users' and rights' pages first, the settings' pages after them.
void registerAdminPages(PageRegistry& registry)
{
    registry.registerPage<TUserSelectForm, TLinkSelectForm>();
    registry.registerPage<TUserSelectJyjForm, TLinkSelectForm>();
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
    registry.registerPage<TConfigSelectForm, TLinkSelectForm>();
    registry.registerPage<TConfigSelectXxForm, TLinkSelectForm>();
    registry.registerPage<TConfigYdManForm, TManBase3Form>();
    registry.registerPage<TConfigRSManForm, TManBase3Form>();
    registry.registerPage<TConfigXsManForm, TManBase3Form>();
    registry.registerPage<TConfigSZManForm, TManBase3Form>();
    registry.registerPage<TConfigPjblManForm, TManBaseNormalForm>();
    registry.registerPage<TConfigZPManForm, TManBase3Form>();
}
