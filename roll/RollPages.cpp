/*
 * Registers the roll's main page and makes four of its dialogs reachable by name with nothing but
 * a school code and a school name. Each lambda adapts that two-argument call to the dialog's
 * longer signature, filling the rest with a fixed scope, empty strings or null pointers.
 */
#include "roll/RollPages.h"

#include "roll/XsJbxxMFrm.h"
#include "roll/XsJbxxPicInFrm.h"
#include "roll/XsJbxxPicOutFrm.h"
#include "roll/XsJbxxSFZFrm.h"
#include "roll/XsJbxxXJFHFrm.h"
#include "shell/DialogEntries.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/PageRegistry.h"

void registerRollPages(PageRegistry& registry)
{
    registry.registerPage<TXsJbxxManForm, TManBaseNormalForm>();
    // The school's checks and photo tools, which the utilities open too. Scope 4: no class or
    // grade chosen yet.
    teqa::registerSchoolDialog(QStringLiteral("ShowXsJbxxSFZForm"), [](const QString& code, const QString& name) {
        ShowXsJbxxSFZForm(4, code, name, QString(), QString(), QString(), QString());
    });
    teqa::registerSchoolDialog(QStringLiteral("ShowXsJbxxXJFHForm"), [](const QString& code, const QString& name) {
        ShowXsJbxxXJFHForm(4, code, name, QString(), QString(), QString(), QString());
    });
    // The two photo dialogs take no scope number; what the caller cannot supply goes in as null
    // here and as an empty string below.
    teqa::registerSchoolDialog(QStringLiteral("ShowXsJbxxPicInForm"), [](const QString& code, const QString& name) {
        ShowXsJbxxPicInForm(code, name, nullptr, nullptr);
    });
    teqa::registerSchoolDialog(QStringLiteral("ShowXsJbxxPicOutForm"), [](const QString& code, const QString& name) {
        ShowXsJbxxPicOutForm(code, name, QString());
    });
}
