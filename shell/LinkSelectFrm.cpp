#include "shell/LinkSelectFrm.h"

#include "core/DataUtils.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "shell/ControlFrm.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The links stand one under the other, each with its icon before it and its explanation beside it,
// the explanations in one column after the widest link.
constexpr int kLinkLeft = 115;
constexpr int kIconSize = 16;
constexpr int kIconGap = 6;
constexpr int kFirstLink = 65;
constexpr int kLinkStep = 40;
// Grouped links stand closer, so that eight of them and their captions fit a page.
constexpr int kGroupedLinkStep = 32;
constexpr int kGroupStep = 28;
// The gap between the widest link and the explanations, the gap under a wrapped explanation to
// the next link; the page's right margin, and the narrowest an explanation gets on a narrow page.
constexpr int kExplainGap = 12;
constexpr int kLineGap = 8;
constexpr int kRightMargin = 20;
constexpr int kMinExplainWidth = 240;
constexpr int kNoteGap = 40;
constexpr int kShadowOffset = 2;

// The icon's name follows its link's: "lblMK" has "imgMK".
QByteArray IconName(const char* ALinkName)
{
    const QByteArray name(ALinkName);
    return "img" + (name.startsWith("lbl") ? name.mid(3) : name);
}

} // namespace

TLinkSelectForm::TLinkSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet), m_desc(ADesc), m_datum(ADesc.Datum ? ADesc.Datum() : teqa::SelectorDatum{})
{
    setWindowTitle(U(m_desc.Title));
    QLabel* title = NewPlacedLabel(this, "lblTitle", U(m_desc.Title), kLinkLeft, 20, false);
    if (m_desc.ShadowTitle) {
        // A large bold title over its grey copy, a little to the right and below.
        QFont big = title->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.6);
        title->setFont(big);
        title->adjustSize();
        QLabel* shadow = NewPlacedLabel(this, "lblTitle2", U(m_desc.Title), kLinkLeft + kShadowOffset, 20 + kShadowOffset, false);
        shadow->setFont(big);
        shadow->adjustSize();
        shadow->setStyleSheet(QStringLiteral("color: silver"));
        title->raise();
    }
    QString group;
    for (const teqa::SelectorLink& l : m_desc.Links) {
        QLabel* caption = nullptr;
        if (*l.Group && U(l.Group) != group) {
            group = U(l.Group);
            caption = NewPlacedLabel(this, "", group, kLinkLeft - 20, 0, false);
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            caption->setStyleSheet(QStringLiteral("color: gray"));
            caption->adjustSize();
        }
        QLabel* link = NewPlacedLabel(this, l.Name, U(l.Caption), kLinkLeft, 0, true);
        // The icon is a second place to click the link: it follows the link's state and does what it does.
        QLabel* icon = NewPlacedLabel(this, IconName(l.Name).constData(), QString(), kLinkLeft - kIconSize - kIconGap, 0, false);
        icon->setPixmap(ThemeIcon("go-next", QStyle::SP_ArrowRight).pixmap(kIconSize, kIconSize));
        icon->setFixedSize(kIconSize, kIconSize);
        icon->setCursor(Qt::PointingHandCursor);
        const QByteArray explain = QByteArray(l.Name) + "Explain";
        QLabel* explanation = NewPlacedLabel(this, explain.constData(), U(l.Explanation), kLinkLeft, 0, false);
        explanation->setWordWrap(true);
        link->setEnabled(!l.Disabled);
        icon->setEnabled(!l.Disabled);
        // A link that does nothing must not look like one that does.
        if (l.Disabled)
            link->setStyleSheet(QStringLiteral("color: gray"));
        m_links.emplace_back(link, &l);
        m_icons.emplace(icon, link);
        m_placed.push_back({caption, icon, link, explanation, *l.Group != 0});
        link->installEventFilter(this);
        icon->installEventFilter(this);
    }
    m_close = NewPlacedLabel(this, "lblClose", QStringLiteral("关闭"), kLinkLeft, 0, true);
    m_close->installEventFilter(this);
    if (*m_desc.Note)
        m_note = NewPlacedLabel(this, "lblNote", U(m_desc.Note), kLinkLeft - 20, 0, false);
    PlaceLinks();
}

void TLinkSelectForm::PlaceLinks()
{
    // An explanation longer than the room beside the links goes on in the next line; what follows moves down.
    int widest = 0;
    for (const TPlacedLink& p : m_placed) {
        p.Link->adjustSize();
        widest = std::max(widest, p.Link->width());
    }
    const int explainLeft = kLinkLeft + widest + kExplainGap;
    const int width = std::max(kMinExplainWidth, this->width() - explainLeft - kRightMargin);
    int y = kFirstLink;
    for (const TPlacedLink& p : m_placed) {
        if (p.Group) {
            p.Group->move(kLinkLeft - 20, y);
            y += kGroupStep;
        }
        p.Link->move(kLinkLeft, y);
        p.Icon->move(kLinkLeft - kIconSize - kIconGap, y + std::max(0, (p.Link->height() - kIconSize) / 2));
        p.Explain->setFixedWidth(width);
        const int height = p.Explain->fontMetrics().boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, p.Explain->text()).height();
        p.Explain->setFixedHeight(height);
        // The explanation's first line stands on the link's line.
        p.Explain->move(explainLeft, y + std::max(0, (p.Link->height() - p.Explain->fontMetrics().height()) / 2));
        y += std::max({p.Grouped ? kGroupedLinkStep : kLinkStep, p.Link->height() + kLineGap, height + kLineGap});
    }
    m_close->move(kLinkLeft, y);
    if (m_note)
        m_note->move(kLinkLeft - 20, y + kNoteGap);
}

void TLinkSelectForm::resizeEvent(QResizeEvent* event)
{
    TNormalForm::resizeEvent(event);
    PlaceLinks();
}

QLabel* TLinkSelectForm::Link(const char* AName) const
{
    if (m_close->objectName() == QLatin1String(AName))
        return m_close;
    for (const auto& [link, desc] : m_links)
        if (link->objectName() == QLatin1String(AName))
            return link;
    return nullptr;
}

void TLinkSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    // The function, and so its words, is known only now.
    if (m_desc.Wording) {
        setWindowTitle(Shown(m_desc.Title));
        for (const char* title : {"lblTitle", "lblTitle2"})
            if (auto* label = findChild<QLabel*>(QLatin1String(title))) {
                label->setText(Shown(m_desc.Title));
                label->adjustSize();
            }
        for (std::size_t i = 0; i < m_placed.size(); ++i) {
            m_placed[i].Link->setText(Shown(m_links[i].second->Caption));
            m_placed[i].Explain->setText(Shown(m_links[i].second->Explanation));
        }
        PlaceLinks();
    }
    SetPanelCaption(*m_desc.Caption ? Shown(m_desc.Title) : NodeCaption);
    // The rules read the signed-in user, known only now.
    for (const auto& [link, desc] : m_links) {
        QLabel* icon = IconOf(link);
        if (desc->ShownWhen) {
            link->setVisible(desc->ShownWhen());
            icon->setVisible(link->isVisibleTo(this));
        }
        if (!desc->EnabledWhen)
            continue;
        const bool on = desc->EnabledWhen();
        link->setEnabled(on);
        icon->setEnabled(on);
        if (m_desc.GreyOff)
            link->setStyleSheet(on ? QStringLiteral("color: blue") : QStringLiteral("color: gray"));
        if (auto* explain = findChild<QLabel*>(link->objectName() + QStringLiteral("Explain")))
            explain->setEnabled(on);
    }
    SendToMainWindow(WM_FORM_READY);
}

void TLinkSelectForm::PageActivated(const void*, int)
{
    SetPanelCaption(*m_desc.Caption ? U(m_desc.Caption) : NodeCaption);
    ShowReadOnlyState(ControlPanel);
}

QString TLinkSelectForm::Shown(const char* AText) const
{
    return m_desc.Wording ? m_desc.Wording(U(AText), NodeCaption) : U(AText);
}

void TLinkSelectForm::OpenLink(const teqa::SelectorLink& ALink)
{
    // The steps read the link as the user saw it.
    const QByteArray caption = Shown(ALink.Caption).toUtf8();
    const QByteArray explanation = Shown(ALink.Explanation).toUtf8();
    teqa::SelectorLink shown = ALink;
    shown.Caption = caption.constData();
    shown.Explanation = explanation.constData();
    for (const teqa::BeforeOpenStep* step : {&m_desc.BeforeOpen, &ALink.BeforeOpen})
        if (*step && !(*step)(m_datum, shown))
            return;
    if (ALink.TargetPage == teqa::kNoPage)
        return;
    if (m_datum.Handed)
        PageParam = m_datum.Handed;
    TargetPage = ALink.TargetPage;
    SwitchPage();
}

namespace teqa {

BeforeOpenStep runs(std::function<void()> AWork)
{
    return [AWork = std::move(AWork)](SelectorDatum&, const SelectorLink&) {
        AWork();
        return false;
    };
}

} // namespace teqa

QLabel* TLinkSelectForm::IconOf(const QLabel* ALink) const
{
    for (const auto& [icon, link] : m_icons)
        if (link == ALink)
            return icon;
    return nullptr;
}

bool TLinkSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (const auto it = m_icons.find(link); it != m_icons.end())
        link = it->second; // the icon stands for its link
    if (link && !link->isEnabled())
        return TNormalForm::eventFilter(watched, event);
    if (link && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        SetFontUnderline(link, event->type() == QEvent::Enter);
    } else if (link && event->type() == QEvent::MouseButtonRelease) {
        UiSeams::Guard([this, link] {
            if (link == m_close) {
                actCloseExecute();
                return;
            }
            for (const auto& [l, desc] : m_links)
                if (l == link)
                    OpenLink(*desc);
        });
        return true;
    }
    return TNormalForm::eventFilter(watched, event);
}
