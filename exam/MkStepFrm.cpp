#include "exam/MkStepFrm.h"

#include <QAction>
#include <QLabel>

TMkStepForm::TMkStepForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
    : THKStepForm(AControlForm, AIndex, ASheet, ADesc, kMkSubjectLevels, false)
{
    TakesHandOver<TMKData, THKBMData>(MKData);
    DataLevels = nlClass; // the grade-subject nodes
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择科目。"));
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), [this] {
        if (!AsksOnReturn() || AskSave())
            ReturnToSelector();
    });
    HideBaseActions({actClose}, TBaseKey::Off);
}

void TMkStepForm::LoadNode()
{
    TakeGradeSubject(CurNode.Level2Code);
    SetPanelCaption(NodeCaption + QStringLiteral("-") + MKData.StepCaption + QStringLiteral("(") + TextAfterDash(CurNode.Level2Name)
                    + QStringLiteral(")"));
    LoadSubject();
}
