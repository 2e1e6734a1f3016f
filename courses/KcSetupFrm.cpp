#include "courses/KcSetupFrm.h"

void TKcSetupForm::PageActivated(const void* AParam, int APrevPage)
{
    if (APrevPage != 0)
        return;
    if (AParam)
        KcData = *static_cast<const TXxKCData*>(AParam);
    TManBase3Form::PageActivated(AParam, APrevPage);
    UpdatePanelState();
    SetPanelCaption(KcData.Caption);
}
