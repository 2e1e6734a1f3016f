/*
 * Builds a menu of change kinds from a fixed table, one picture and one label per kind, and opens
 * the page of the kind clicked. The constructor fills Kinds, which the later lookups, switches and
 * clicks all search. AfterOpen then reads the server's settings and lets ApplyKindSwitch mark the
 * kinds switched off, so the widgets must exist before it runs. Picture clicks arrive through a
 * signal and label clicks through eventFilter, and both end in OpenKind, which hands the shared
 * Data to the target page.
 */
#include "statuschange/YdSelectFrm.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/ControlFrm.h"
#include "protocol/Core.h"
#include "protocol/StatusChange.h"
#include "protocol/UserKind.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// Caption is shown on the menu and matched against the setting's name, while Word is what the
// opened page receives as KindName. They can differ: page 5 shows "转往县区内" but hands over "转出".
struct TKindRow {
    int Page;
    const char* Caption;
    const char* Word;
    QStyle::StandardPixmap Picture;
};

// The three columns top to bottom; "Page" is the kind's page in the function.
const TKindRow kColumns[3][7] = {
    {{1, "休学", "休学", QStyle::SP_MediaPause},
     {2, "退学", "退学", QStyle::SP_DialogCancelButton},
     {3, "死亡", "死亡", QStyle::SP_TrashIcon},
     {4, "其它减少", "学籍减少", QStyle::SP_ArrowDown},
     {5, "转往县区内", "转出", QStyle::SP_ArrowRight},
     {6, "转往省内", "转往省内", QStyle::SP_ArrowForward},
     {7, "转往省外", "转往省外", QStyle::SP_DriveNetIcon}},
    {{8, "复学", "复学", QStyle::SP_MediaPlay},
     {12, "其它增加", "学籍增加", QStyle::SP_ArrowUp},
     {9, "县区内转入", "转入", QStyle::SP_ArrowLeft},
     {10, "省内转入", "省内转入", QStyle::SP_ArrowBack},
     {11, "省外转入", "省外转入", QStyle::SP_DriveNetIcon},
     {0, nullptr, nullptr, QStyle::SP_CustomBase},
     {0, nullptr, nullptr, QStyle::SP_CustomBase}},
    {{13, "换班(文理分班)", "换班", QStyle::SP_BrowserReload},
     {14, "留级", "留级", QStyle::SP_MediaSkipBackward},
     {15, "跳级", "跳级", QStyle::SP_MediaSkipForward},
     {0, nullptr, nullptr, QStyle::SP_CustomBase},
     {0, nullptr, nullptr, QStyle::SP_CustomBase},
     {0, nullptr, nullptr, QStyle::SP_CustomBase},
     {0, nullptr, nullptr, QStyle::SP_CustomBase}},
};
// Indexed by column like kColumns, so both must keep the same order.
const char* const kHeadings[3] = {"学籍减少", "学籍增加", "校内变动"};

bool IsBureau() { return protocol::IsBureau(SysInfo.UserType); }

} // namespace

TYdSelectForm::TYdSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    setWindowTitle(QStringLiteral("学籍变更"));
    NewPlacedLabel(this, "lblTitle", QStringLiteral("学籍变更"), 40, 16, false);
    // Columns start at x = 40, 250 and 460. Rows are 44 apart from y = 90, so the seventh row lies
    // at 354, above the close label at 420.
    for (int column = 0; column < 3; ++column) {
        const int x = 40 + column * 210;
        NewPlacedLabel(this, "lblGroup", QString::fromUtf8(kHeadings[column]), x, 56, false);
        // A null caption ends a column early, which gives seven, five and three kinds. An entry
        // placed after an empty row would not be shown.
        for (int row = 0; row < 7 && kColumns[column][row].Caption; ++row) {
            const TKindRow& k = kColumns[column][row];
            const int y = 90 + row * 44;
            TKind kind{k.Page, QString::fromUtf8(k.Caption), QString::fromUtf8(k.Word)};
            kind.Picture = new QToolButton(this);
            kind.Picture->setIcon(StandardIcon(k.Picture));
            kind.Picture->setIconSize(QSize(28, 28));
            // Two pictures name the province in their hint; the switches still go by the caption.
            kind.Picture->setToolTip(k.Page == 7    ? QStringLiteral("转往泓屿省外")
                                     : k.Page == 11 ? QStringLiteral("从泓屿省外转入")
                                                    : kind.Caption);
            kind.Picture->setCursor(Qt::PointingHandCursor);
            kind.Picture->setAutoRaise(true);
            kind.Picture->setGeometry(x, y, 36, 36);
            const int page = k.Page;
            connect(kind.Picture, &QToolButton::clicked, this, [this, page] { UiSeams::Guard([this, page] { OpenKind(page); }); });
            kind.Label = NewPlacedLabel(this, "lblKind", kind.Caption, x + 44, y + 9, true);
            kind.Label->installEventFilter(this);
            // The list stores a copy, so Picture and Label must be set before this point.
            Kinds << kind;
        }
    }
    lblClose = NewPlacedLabel(this, "lblClose", QStringLiteral("关闭"), 40, 420, true);
    lblClose->installEventFilter(this);
    NewPlacedLabel(this, "lblNote", QStringLiteral("注：县内和省内转学实行网上转学"), 40, 452, false);
}

// Puts the kind's word into Data and switches to the page of that number. PageParam points at the
// member Data, not at a local, so it stays valid after this method returns. A page number without
// a kind would leave the previous KindName in place.
void TYdSelectForm::OpenKind(int APage)
{
    for (const TKind& kind : Kinds)
        if (kind.Page == APage)
            Data.KindName = kind.Word;
    TargetPage = APage;
    PageParam = &Data;
    SwitchPage();
}

// Compares the text now on the label, not the stored caption. Once a kind is marked "(学校禁用)" it is
// no longer found here, so a repeated setting does not append the mark twice.
QLabel* TYdSelectForm::KindLabel(const QString& ACaption) const
{
    for (const TKind& kind : Kinds)
        if (kind.Label->text() == ACaption)
            return kind.Label;
    return nullptr;
}

QToolButton* TYdSelectForm::KindPicture(const QString& ACaption) const
{
    for (const TKind& kind : Kinds)
        if (kind.Caption == ACaption)
            return kind.Picture;
    return nullptr;
}

// Applies each name and value row of the system settings. Rows whose name is no kind's caption
// change nothing, and a result without the two expected fields leaves the menu as built.
void TYdSelectForm::LoadKindSwitches()
{
    TClientDataSet settings;
    settings.SetData(teqa::openProc(protocol::pub_return_sys_config::Proc, protocol::pub_return_sys_config::All, {QString()}));
    TField* name = settings.FindField(QStringLiteral("CONFIGNAME"));
    TField* value = settings.FindField(QStringLiteral("CONFIGVALUE"));
    if (!name || !value)
        return;
    for (settings.First(); !settings.Eof(); settings.Next())
        ApplyKindSwitch(name->AsString(), value->AsString());
}

// Marks the label for everybody but disables the kind just for users outside the bureau. The
// picture is found by the stored caption, so changing the label's text first does not hide it from
// KindPicture.
void TYdSelectForm::ApplyKindSwitch(const QString& AName, const QString& AValue)
{
    if (!protocol::kind_switch::SwitchedOff(AValue))
        return;
    if (QLabel* label = KindLabel(AName)) {
        label->setText(AName + QStringLiteral("(学校禁用)"));
        label->adjustSize();
        if (!IsBureau()) {
            label->setStyleSheet(QStringLiteral("color: black;"));
            // Hover underline and click both come through the event filter, so removing it stops
            // both.
            label->removeEventFilter(this);
            label->setCursor(Qt::ArrowCursor);
        }
    }
    if (QToolButton* picture = KindPicture(AName); picture && !IsBureau()) {
        picture->setEnabled(false);
        picture->disconnect(this);
        picture->setCursor(Qt::ArrowCursor);
    }
}

void TYdSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    SetPanelCaption(NodeCaption);
    // A failed settings call is shown and leaves every kind enabled.
    UiSeams::Guard([this] { LoadKindSwitches(); });
    SendToMainWindow(WM_FORM_READY);
}

void TYdSelectForm::PageActivated(const void*, int)
{
    SetPanelCaption(NodeCaption);
    ShowReadOnlyState(ControlPanel);
}

// Underlines a label while the pointer is over it and treats a mouse release as a click. The
// release is consumed here; enter and leave still go on to the base class.
bool TYdSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        SetFontUnderline(label, event->type() == QEvent::Enter);
    } else if (label && event->type() == QEvent::MouseButtonRelease) {
        UiSeams::Guard([this, label] {
            if (label == lblClose) {
                actCloseExecute();
                return;
            }
            for (const TKind& kind : Kinds)
                if (kind.Label == label)
                    OpenKind(kind.Page);
        });
        return true;
    }
    return TNormalForm::eventFilter(watched, event);
}
