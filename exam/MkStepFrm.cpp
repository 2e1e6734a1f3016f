/*
 * Sets up what the exempt schools' step pages share: the handed-over context, the hint line, the
 * return action and the loading of a grade-subject node.
 */
#include "exam/MkStepFrm.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>

TMkStepForm::TMkStepForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
    : THKStepForm(AControlForm, AIndex, ASheet, ADesc, kMkSubjectLevels, false)
{
    TakesHandOver<TMKData, THKBMData>(MKData);
    DataLevels = nlClass; // the grade-subject nodes
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择科目。"));
    // The steps' buttons leave the hint a sliver beside them: it takes its own line above them.
    pnlFunc->layout()->removeWidget(lblInfo);
    // The cast is unchecked: the page's outer layout must be a box layout.
    auto* column = static_cast<QBoxLayout*>(layout());
    column->insertWidget(column->indexOf(pnlButton), lblInfo);
    lblInfo->setContentsMargins(4, 4, 4, 0);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), [this] {
        if (!AsksOnReturn() || AskSave())
            ReturnToSelector();
    });
    HideBaseActions({actClose}, TBaseKey::Off);
}

void TMkStepForm::LoadNode()
{
    // The subject must be taken before LoadSubject, whose implementations load for the subject of
    // the current node.
    TakeGradeSubject(CurNode.Level2Code);
    SetPanelCaption(NodeCaption + QStringLiteral("-") + MKData.StepCaption + QStringLiteral("(") + TextAfterDash(CurNode.Level2Name)
                    + QStringLiteral(")"));
    LoadSubject();
}
