#include "shell/LinkSelectFrm.h"

#include "core/DataUtils.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "shell/ControlFrm.h"

#include <QEvent>
#include <QLabel>

namespace {

// The links stand one under the other, each explanation indented a little under its link.
constexpr int kLinkLeft = 115;
constexpr int kFirstLink = 65;
constexpr int kLinkStep = 60;
// Grouped links stand closer, so that eight of them and their captions fit a page.
constexpr int kGroupedLinkStep = 48;
constexpr int kGroupStep = 28;

} // namespace

TLinkSelectForm::TLinkSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet), m_desc(ADesc)
{
    setWindowTitle(U(m_desc.Title));
    NewPlacedLabel(this, "lblTitle", U(m_desc.Title), kLinkLeft, 20, false);
    int y = kFirstLink;
    QString group;
    for (const teqa::SelectorLink& l : m_desc.Links) {
        if (*l.Group && U(l.Group) != group) {
            group = U(l.Group);
            QLabel* caption = NewPlacedLabel(this, "", group, kLinkLeft - 20, y, false);
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            caption->setStyleSheet(QStringLiteral("color: gray"));
            caption->adjustSize();
            y += kGroupStep;
        }
        QLabel* link = NewPlacedLabel(this, l.Name, U(l.Caption), kLinkLeft, y, true);
        const QByteArray explain = QByteArray(l.Name) + "Explain";
        NewPlacedLabel(this, explain.constData(), U(l.Explanation), kLinkLeft + 10, y + 20, false);
        m_links.emplace_back(link, l.TargetPage);
        link->installEventFilter(this);
        y += *l.Group ? kGroupedLinkStep : kLinkStep;
    }
    m_close = NewPlacedLabel(this, "lblClose", QStringLiteral("关闭"), kLinkLeft, y, true);
    m_close->installEventFilter(this);
}

QLabel* TLinkSelectForm::Link(const char* AName) const
{
    if (m_close->objectName() == QLatin1String(AName))
        return m_close;
    for (const auto& [link, page] : m_links)
        if (link->objectName() == QLatin1String(AName))
            return link;
    return nullptr;
}

void TLinkSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    SetPanelCaption(*m_desc.Caption ? U(m_desc.Title) : NodeCaption);
    SendToMainWindow(WM_FORM_READY);
}

void TLinkSelectForm::PageActivated(const void*, int)
{
    SetPanelCaption(*m_desc.Caption ? U(m_desc.Caption) : NodeCaption);
    ShowReadOnlyState(ControlPanel);
}

bool TLinkSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        SetFontUnderline(link, event->type() == QEvent::Enter);
    } else if (link && event->type() == QEvent::MouseButtonRelease) {
        UiSeams::Guard([this, link] {
            if (link == m_close) {
                actCloseExecute();
                return;
            }
            for (const auto& [l, page] : m_links)
                if (l == link)
                    TargetPage = page;
            SwitchPage();
        });
        return true;
    }
    return TNormalForm::eventFilter(watched, event);
}
