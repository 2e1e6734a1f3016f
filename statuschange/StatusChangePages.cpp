/*
 * Enters the pages of the status-change area in the PageRegistry the caller passes in. Each page
 * is named by its form type as a template argument, so its header has to be included here for the
 * type to be known. All but the hub also name a base form as a second argument. A new page of this
 * area needs both its include and its line in this function.
 */
#include "statuschange/StatusChangePages.h"

#include "shell/ManBase3Frm.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/PageRegistry.h"
#include "statuschange/YdBjtzMFrm.h"
#include "statuschange/YdFxMFrm.h"
#include "statuschange/YdHbMFrm.h"
#include "statuschange/YdLjMFrm.h"
#include "statuschange/YdQtjsMFrm.h"
#include "statuschange/YdQtzjMFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdSpMFrm.h"
#include "statuschange/YdSwMFrm.h"
#include "statuschange/YdTjMFrm.h"
#include "statuschange/YdTxMFrm.h"
#include "statuschange/YdXsJbxxMFrm.h"
#include "statuschange/YdXxMFrm.h"
#include "statuschange/YdZcSnMFrm.h"
#include "statuschange/YdZcSwMFrm.h"
#include "statuschange/YdZcXqnMFrm.h"
#include "statuschange/YdZrSnMFrm.h"
#include "statuschange/YdZrSwMFrm.h"
#include "statuschange/YdZrXqnMFrm.h"

void registerStatusChangePages(PageRegistry& registry)
{
    registry.registerPage<TYdSelectForm>();
    registry.registerPage<TYdXxManForm, TManBaseNormalForm>();
    registry.registerPage<TYdTxManForm, TManBaseNormalForm>();
    registry.registerPage<TYdSwManForm, TManBaseNormalForm>();
    registry.registerPage<TYdZcSwManForm, TManBaseNormalForm>();
    registry.registerPage<TYdLjManForm, TManBaseNormalForm>();
    registry.registerPage<TYdTjManForm, TManBaseNormalForm>();
    // The approval page is the one entry that names TManBase3Form; the kind pages around it name
    // TManBaseNormalForm.
    registry.registerPage<TYdSpManForm, TManBase3Form>();
    registry.registerPage<TYdQtjsManForm, TManBaseNormalForm>();
    registry.registerPage<TYdFxManForm, TManBaseNormalForm>();
    registry.registerPage<TYdZcXqnManForm, TManBaseNormalForm>();
    registry.registerPage<TYdZrXqnManForm, TManBaseNormalForm>();
    registry.registerPage<TYdQTZJManForm, TManBaseNormalForm>();
    registry.registerPage<TYdZrSwManForm, TManBaseNormalForm>();
    registry.registerPage<TYdXsJbxxManForm, TManBaseNormalForm>();
    registry.registerPage<TYdZcSnManForm, TManBaseNormalForm>();
    registry.registerPage<TYdZrSnManForm, TManBaseNormalForm>();
    registry.registerPage<TYdBjtzManForm, TManBaseNormalForm>();
    registry.registerPage<TYdHBManForm, TManBaseNormalForm>();
}
