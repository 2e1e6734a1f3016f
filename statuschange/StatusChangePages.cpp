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
    registry.registerPage<TYdSelectForm>(QStringLiteral("TYdSelectForm"));
    registry.registerPage<TYdXxManForm, TManBaseNormalForm>(QStringLiteral("TYdXxManForm"));
    registry.registerPage<TYdTxManForm, TManBaseNormalForm>(QStringLiteral("TYdTxManForm"));
    registry.registerPage<TYdSwManForm, TManBaseNormalForm>(QStringLiteral("TYdSwManForm"));
    registry.registerPage<TYdZcSwManForm, TManBaseNormalForm>(QStringLiteral("TYdZcSwManForm"));
    registry.registerPage<TYdLjManForm, TManBaseNormalForm>(QStringLiteral("TYdLjManForm"));
    registry.registerPage<TYdTjManForm, TManBaseNormalForm>(QStringLiteral("TYdTjManForm"));
    registry.registerPage<TYdSpManForm, TManBase3Form>(QStringLiteral("TYdSpManForm"));
    registry.registerPage<TYdQtjsManForm, TManBaseNormalForm>(QStringLiteral("TYdQtjsManForm"));
    registry.registerPage<TYdFxManForm, TManBaseNormalForm>(QStringLiteral("TYdFxManForm"));
    registry.registerPage<TYdZcXqnManForm, TManBaseNormalForm>(QStringLiteral("TYdZcXqnManForm"));
    registry.registerPage<TYdZrXqnManForm, TManBaseNormalForm>(QStringLiteral("TYdZrXqnManForm"));
    registry.registerPage<TYdQTZJManForm, TManBaseNormalForm>(QStringLiteral("TYdQTZJManForm"));
    registry.registerPage<TYdZrSwManForm, TManBaseNormalForm>(QStringLiteral("TYdZrSwManForm"));
    registry.registerPage<TYdXsJbxxManForm, TManBaseNormalForm>(QStringLiteral("TYdXsJbxxManForm"));
    registry.registerPage<TYdZcSnManForm, TManBaseNormalForm>(QStringLiteral("TYdZcSnManForm"));
    registry.registerPage<TYdZrSnManForm, TManBaseNormalForm>(QStringLiteral("TYdZrSnManForm"));
    registry.registerPage<TYdBjtzManForm, TManBaseNormalForm>(QStringLiteral("TYdBjtzManForm"));
    registry.registerPage<TYdHBManForm, TManBaseNormalForm>(QStringLiteral("TYdHBManForm"));
}
