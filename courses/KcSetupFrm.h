#pragma once
// TKcSetupForm: a page of the course settings reached from their selector: it keeps what the
// selector handed it and, arriving from there, shows its index tree and its caption.
#include "courses/KcData.h"
#include "shell/ManBase3Frm.h"

class TKcSetupForm : public TManBase3Form {
    Q_OBJECT
public:
    TXxKCData KcData;

protected:
    TKcSetupForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
        : TManBase3Form(AControlForm, AIndex, ASheet, ADesc)
    {
        TakesHandOver(KcData);
    }
    QString CaptionFor() const override { return KcData.Caption; }
    void IndexRebuilt() override { UpdatePanelState(); }
};
