#pragma once
// TMkStepForm: a step of the exempt schools' scores that works on a subject of the index tree
// (the proofreading, the import, the grading): entered from the selector it copies TMKData and
// asks for the exempt schools with their grade-subject nodes; a grade-subject node gives the
// subject and adds its name to the panel caption. "返回" goes back to the selector.
#include "exam/HKStepFrm.h"
#include "exam/MkSelectFrm.h"

class TMkStepForm : public THKStepForm {
    Q_OBJECT
public:
    TMkStepForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc);

    TMKData MKData;
    QAction* actReturn = nullptr;

protected:
    QString CaptionFor() const override { return NodeCaption + QStringLiteral("-") + MKData.StepCaption; }
    // A grade-subject node: the subject taken and the caption with the subject's name; then the
    // step's own load.
    void LoadNode() override;
    virtual void LoadSubject() = 0;
    // Whether "返回" asks to save first.
    virtual bool AsksOnReturn() const { return true; }
};
