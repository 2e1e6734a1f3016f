/*
 * Shows a small menu of clickable labels that leads to the awards page, the punishments page or
 * out of the form. The labels have no click handling of their own here: the constructor installs
 * the form as their event filter, and eventFilter turns mouse events into underlining, a page
 * switch or closing.
 */
#include "termrecords/XsJLCFSelectFrm.h"

#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

const QString kTitle = QStringLiteral("学生奖励与处分登记");

} // namespace

TXsJLCFSelectForm::TXsJLCFSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    setWindowTitle(kTitle);
    NewPlacedLabel(this, "lblTitle", kTitle, 115, 20, false);
    lblJL = NewPlacedLabel(this, "lblJL", QStringLiteral("学生奖励登记"), 115, 65, true);
    NewPlacedLabel(this, "lblJLExplain", QStringLiteral("登记当前学期学生所获奖励。"), 125, 85, false);
    lblCF = NewPlacedLabel(this, "lblCF", QStringLiteral("学生处分登记"), 115, 125, true);
    NewPlacedLabel(this, "lblCFExplain", QStringLiteral("登记当前学期学生的处分，或取消以前所受的处分。"), 125, 145, false);
    lblClose = NewPlacedLabel(this, "lblClose", QStringLiteral("关闭"), 115, 185, true);
    // Only the three links are watched; the title and the explaining labels keep plain label
    // behaviour.
    for (QLabel* link : {lblJL, lblCF, lblClose})
        link->installEventFilter(this);
}

void TXsJLCFSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    // A menu page has no use for the index tree.
    UsesIndex = false;
    SetPanelCaption(kTitle);
    SendToMainWindow(WM_FORM_READY);
}

void TXsJLCFSelectForm::PageActivated(const void*, int)
{
    SetPanelCaption(QStringLiteral("奖励和处分登记"));
    ShowReadOnlyState(ControlPanel);
}

// Entering and leaving only change the underline and go on to the base; a mouse release is
// consumed.
bool TXsJLCFSelectForm::eventFilter(QObject* watched, QEvent* event)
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
            // SwitchPage takes no argument, so the target must be set before it is called.
            TargetPage = link == lblJL ? 1 : 2;
            SwitchPage();
        });
        return true;
    }
    return TNormalForm::eventFilter(watched, event);
}
