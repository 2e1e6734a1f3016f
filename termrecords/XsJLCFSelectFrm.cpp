#include "termrecords/XsJLCFSelectFrm.h"

#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

const QString kTitle = QStringLiteral("学生奖励与处分登记");

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, bool link)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    if (link) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: blue"));
        label->setCursor(Qt::PointingHandCursor);
    }
    label->adjustSize();
    return label;
}

} // namespace

TXsJLCFSelectForm::TXsJLCFSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    setWindowTitle(kTitle);
    Label(this, "lblTitle", kTitle, 115, 20, false);
    lblJL = Label(this, "lblJL", QStringLiteral("学生奖励登记"), 115, 65, true);
    Label(this, "lblJLExplain", QStringLiteral("登记当前学期学生所获奖励。"), 125, 85, false);
    lblCF = Label(this, "lblCF", QStringLiteral("学生处分登记"), 115, 125, true);
    Label(this, "lblCFExplain", QStringLiteral("登记当前学期学生的处分，或取消以前所受的处分。"), 125, 145, false);
    lblClose = Label(this, "lblClose", QStringLiteral("关闭"), 115, 185, true);
    for (QLabel* link : {lblJL, lblCF, lblClose})
        link->installEventFilter(this);
}

void TXsJLCFSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    SetPanelCaption(kTitle);
    SendToMainWindow(WM_FORM_READY);
}

void TXsJLCFSelectForm::PageActivated(const void*, int)
{
    SetPanelCaption(QStringLiteral("奖励和处分登记"));
    ShowReadOnlyState(ControlPanel);
}

bool TXsJLCFSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        QFont font = link->font();
        font.setUnderline(event->type() == QEvent::Enter);
        link->setFont(font);
    } else if (link && event->type() == QEvent::MouseButtonRelease) {
        UiSeams::Guard([this, link] {
            if (link == lblClose) {
                actCloseExecute();
                return;
            }
            TargetPage = link == lblJL ? 1 : 2;
            SwitchPage();
        });
        return true;
    }
    return TNormalForm::eventFilter(watched, event);
}
