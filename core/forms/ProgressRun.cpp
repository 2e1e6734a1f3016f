#include "core/forms/ProgressRun.h"

#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"

TProgressRun::TProgressRun(int AMax, bool AShowCancel, std::function<void()> AThen) : m_then(std::move(AThen))
{
    if (ProgressForm)
        ProgressForm->ProgressStart(AMax, AShowCancel);
}

TProgressRun::~TProgressRun()
{
    if (ProgressForm)
        ProgressForm->ProgressHide();
    if (m_then)
        UiSeams::Guard(m_then);
}

bool TProgressRun::Step(int APosition, const QString& AHint) const
{
    return ProgressForm && ProgressForm->ProgressStep(APosition, AHint);
}
