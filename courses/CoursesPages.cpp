/*
 * Tells the page registry which selectors and forms the course pages consist of. Selectors are
 * data, so each goes in as a name with its descriptor; pages are classes, so each goes in as a
 * template argument together with a frame form.
 */
#include "courses/CoursesPages.h"

#include "courses/CjBkMFrm.h"
#include "courses/CjHkLFrm.h"
#include "courses/CjMGzFrm.h"
#include "courses/CjMXcFrm.h"
#include "courses/CjSFrm.h"
#include "courses/CjShFrm.h"
#include "courses/KcFxMFrm.h"
#include "courses/KcGzSFrm.h"
#include "courses/KcJxbMFrm.h"
#include "courses/KcKkMFrm.h"
#include "courses/KcMFrm.h"
#include "courses/KcMkMFrm.h"
#include "courses/KcXxkMFrm.h"
#include "courses/KcXczSFrm.h"
#include "courses/XsZhsjMFrm.h"
#include "courses/XsZhsjRdMFrm.h"
#include "courses/XsZhsjSFrm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

// Takes the registry by reference and keeps nothing itself. A new course page needs its header
// included above and one line here.
void registerCoursesPages(PageRegistry& registry)
{
    // The name is plain text that the compiler cannot check against its users, so a renamed
    // selector has to be changed wherever the text is used.
    registry.registerSelector(QStringLiteral("TKcXczSelectForm"), kCourseSettingSelector);
    registry.registerPage<TKcManForm, TManBase3Form>();
    registry.registerPage<TKcFxManForm, TManBase3Form>();
    registry.registerSelector(QStringLiteral("TKcGzSelectForm"), kSeniorCourseSelector);
    registry.registerPage<TKcMkManForm, TManBase3Form>();
    registry.registerPage<TKcKkManForm, TManBase3Form>();
    registry.registerPage<TKcJxbManForm, TManBase3Form>();
    registry.registerPage<TKcXxkManForm, TManBaseNormalForm>();
    registry.registerSelector(QStringLiteral("TXsZhsjSelectForm"), kPracticeSelector);
    registry.registerPage<TXsYjxxxManForm, TManBase4Form>();
    registry.registerPage<TXsShsjManForm, TManBase4Form>();
    registry.registerPage<TXsSqfwManForm, TManBase4Form>();
    registry.registerPage<TXsZhsjRdManForm, TManBase4Form>();
    registry.registerSelector(QStringLiteral("TXsZhsjShSelectForm"), kPracticeReviewSelector);
    registry.registerPage<TXsZhsjShManForm, TManBase4Form>();
    registry.registerSelector(QStringLiteral("TCjSelectForm"), kGradeEntrySelector);
    registry.registerPage<TCjManXcForm, TManBase3Form>();
    registry.registerPage<TCjManGzForm, TManBase3Form>();
    registry.registerPage<TCjBkManForm, TManBase3Form>();
    registry.registerPage<TCjHkListForm, TManBase3Form>();
    registry.registerSelector(QStringLiteral("TCjShSelectForm"), kCreditReviewSelector);
    // The second argument is not the page's parent class: TCjShManForm derives from TCjGzBaseForm.
    registry.registerPage<TCjShManForm, TManBase3Form>();
}
