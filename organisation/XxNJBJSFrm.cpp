/*
 * Puts up a start page whose labels act as links: a click on a step sets TargetPage and calls
 * SwitchPage, and a click on the close label runs the close action. The three link labels share
 * one event filter, which tells them apart by comparing the watched pointer with the stored label
 * members.
 */
#include "organisation/XxNJBJSFrm.h"

#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "shell/ControlFrm.h"

#include <QEvent>
#include <QLabel>

namespace {

const QString kTitle = QStringLiteral("年级班级设置");

} // namespace

TXxNJBJSelectForm::TXxNJBJSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    setWindowTitle(kTitle);
    NewPlacedLabel(this, "lblTitle", kTitle, 115, 20, false);
    lblNJ = NewPlacedLabel(this, "lblNJ", QStringLiteral("第一步: 年级设置"), 115, 65, true);
    NewPlacedLabel(this, "lblNJExplain", QStringLiteral("设置当前学期的学校年级，每学年设置一次。"), 125, 85, false);
    lblBJ = NewPlacedLabel(this, "lblBJ", QStringLiteral("第二步: 班级设置"), 115, 125, true);
    NewPlacedLabel(this, "lblBJExplain",
          QStringLiteral("设置当前学期学校开设的班级，每学期设置一次，在设置班级前必须先设置好年级。设置好班级后才能录入学生。"), 125, 145,
          false);
    lblClose = NewPlacedLabel(this, "lblClose", QStringLiteral("关闭"), 115, 185, true);
    for (QLabel* link : {lblNJ, lblBJ, lblClose})
        link->installEventFilter(this);
}

void TXxNJBJSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    SetPanelCaption(NodeCaption);
    SendToMainWindow(WM_FORM_READY);
}

void TXxNJBJSelectForm::PageActivated(const void*, int)
{
    SetPanelCaption(NodeCaption);
    ShowReadOnlyState(ControlPanel);
}

// Hover events only change the underline and still reach the base class, while a mouse release on
// a label is consumed. In the release branch lblNJ gives page 1 and any other label except
// lblClose gives page 2, so a further link needs its own case here.
bool TXxNJBJSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        SetFontUnderline(link, event->type() == QEvent::Enter);
    } else if (link && event->type() == QEvent::MouseButtonRelease) {
        UiSeams::Guard([this, link] {
            if (link == lblClose) {
                actCloseExecute();
                return;
            }
            TargetPage = link == lblNJ ? 1 : 2;
            SwitchPage();
        });
        return true;
    }
    return TNormalForm::eventFilter(watched, event);
}
