/*
 * Ties a progress window to a scope: the constructor starts the one-bar or two-bar window, Step
 * forwards to it, and the destructor hides it before running the clean-up. The Step overloads hand
 * over to each other by m_twoBars, so either may be called on either kind of run.
 */
#include "core/forms/ProgressRun.h"

#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"

TProgressRun::TProgressRun(int AMax, bool AShowCancel, std::function<void()> AThen) : m_then(std::move(AThen))
{
    if (ProgressForm)
        ProgressForm->ProgressStart(AMax, AShowCancel);
}

TProgressRun::TProgressRun(int AMax, const TwoBars& ABars, bool AShowCancel, std::function<void()> AThen)
    : m_then(std::move(AThen)), m_twoBars(true)
{
    if (!Progress2Form)
        return;
    // One caption is enough to set both, so the other label then becomes blank.
    if (!ABars.Caption1.isEmpty() || !ABars.Caption2.isEmpty())
        Progress2Form->SetBarCaptions(ABars.Caption1, ABars.Caption2);
    Progress2Form->ProgressStart(AMax, AShowCancel);
    Progress2Form->SetMax2(ABars.Max2);
}

TProgressRun::~TProgressRun()
{
    if (m_twoBars && Progress2Form)
        Progress2Form->ProgressHide();
    else if (!m_twoBars && ProgressForm)
        ProgressForm->ProgressHide();
    if (m_then)
        UiSeams::Guard(m_then);
}

bool TProgressRun::Step(int APosition, const QString& AHint) const
{
    if (m_twoBars)
        return Step(APosition, -1, AHint);
    return ProgressForm && ProgressForm->ProgressStep(APosition, AHint);
}

bool TProgressRun::Step(int APosition, int APosition2, const QString& AHint) const
{
    // A one-bar run drops the second position.
    if (!m_twoBars)
        return Step(APosition, AHint);
    return Progress2Form && Progress2Form->ProgressStep(APosition, APosition2, AHint);
}
