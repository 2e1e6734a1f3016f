#include "termrecords/TermRecordPages.h"

#include "shell/ManBase4Frm.h"
#include "shell/PageRegistry.h"
#include "termrecords/XSJLManFrm.h"
#include "termrecords/XsCFManFrm.h"
#include "termrecords/XsJLCFSelectFrm.h"

void registerTermRecordPages(PageRegistry& registry)
{
    registry.registerPage<TXsJLCFSelectForm>(QStringLiteral("TXsJLCFSelectForm"));
    registry.registerPage<TXSJLManForm, TManBase4Form>(QStringLiteral("TXSJLManForm"));
    registry.registerPage<TXsCFManForm, TManBase4Form>(QStringLiteral("TXsCFManForm"));
}
