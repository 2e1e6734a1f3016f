/*
 * Shows the child functions of the page's node as clickable links. AfterOpen copies the
 * navigator's rows, filters them to the node's children and has BuildLinks create a pair of labels
 * for each row. The page is the event filter of its links: it draws the hover effect and, on a
 * click, posts the id kept in the link's "Tag" to the main window, which receives the request to
 * open the function. Rebuilding starts by deleting the old labels, so BuildLinks can run again.
 */
#include "shell/SubNodeSelectFrm.h"

#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "shell/NaviDm.h"
#include "shell/PageRegistry.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The colours also serve as state: eventFilter reads a link's present colour to decide whether to
// change it.
const QColor kLinkColor(0, 0, 255);
const QColor kHoverColor(255, 0, 0);
const QColor kMaroon(128, 0, 0);

QColor TextColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

void SetTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void SetUnderline(QLabel* label, bool on)
{
    QFont font = label->font();
    font.setUnderline(on);
    label->setFont(font);
}

QLabel* NewLabel(QWidget* parent, const QString& text, const QColor& color, bool bold)
{
    auto* label = new QLabel(text, parent);
    QFont font = parent->font();
    font.setPointSize(9);
    font.setBold(bold);
    font.setUnderline(false);
    label->setFont(font);
    // Names and explanations come from data, so markup in them is shown as typed, and the line
    // breaks of SplitExplain are kept.
    label->setTextFormat(Qt::PlainText);
    SetTextColor(label, color);
    return label;
}

} // namespace

TSubNodeSelectForm::TSubNodeSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    setObjectName(QStringLiteral("SubNodeSelectForm"));
    setWindowTitle(QStringLiteral("SubNodeSelectForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    sbMain = new QScrollArea(pnlMain);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setFrameShape(QFrame::NoFrame);
    // The content fills the viewport but does not shrink below its minimum size. The labels are
    // placed by hand without a layout, so BuildLinks has to set that minimum for the scroll bars
    // to appear.
    sbMain->setWidgetResizable(true);
    m_content = new QWidget;
    sbMain->setWidget(m_content);
    mainLayout->addWidget(sbMain);
    layout->addWidget(pnlMain);
}

TSubNodeSelectForm::~TSubNodeSelectForm() = default;

void TSubNodeSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    if (NaviDataModule)
        cdsNodes.CopyDataSet(NaviDataModule->cdsMainNode);
    if (cdsNodes.Active()) {
        // For node 12 the filter is "PARENT_FOLDER_ID=12". It must be on before BuildLinks, which
        // makes a link for every row it meets.
        cdsNodes.SetFilter(QStringLiteral("PARENT_FOLDER_ID=") + QString::number(NodeId));
        cdsNodes.SetFiltered(true);
    }
    BuildLinks();
    UsesIndex = false;
    SetPanelCaption(NodeCaption);
    // Sent last, when the links and the caption are in place.
    SendToMainWindow(WM_FORM_READY, 0, 0);
}

void TSubNodeSelectForm::PageActivated(const void* AParam, int APrevPage)
{
    TNormalForm::PageActivated(AParam, APrevPage);
    SetPanelCaption(NodeCaption);
    ShowReadOnlyState(ControlPanel);
}

void TSubNodeSelectForm::BuildLinks()
{
    ClearLinks();
    if (!cdsNodes.Active() && NaviDataModule)
        cdsNodes.CopyDataSet(NaviDataModule->cdsMainNode);
    if (!cdsNodes.Active())
        return;
    // EXPLAIN may be missing from the rows; the explanation is then empty, while the link is still
    // made.
    TField* explainField = cdsNodes.FindField(QStringLiteral("EXPLAIN"));
    int width = 0;
    int height = 0;
    int n = 0;
    for (cdsNodes.First(); !cdsNodes.Eof(); cdsNodes.Next()) {
        ++n;
        QLabel* link = NewLabel(m_content, cdsNodes.FieldByName(QStringLiteral("CPN_NM"))->AsString(), kLinkColor, true);
        link->setObjectName(QStringLiteral("lblLink%1").arg(n));
        // An id that is not a number becomes 0.
        link->setProperty("Tag", cdsNodes.FieldByName(QStringLiteral("CPN_ID"))->AsString().toInt());
        link->setCursor(Qt::PointingHandCursor);
        // Rows are 60 pixels apart with the explanation 15 below its link: row 1 has them at 5 and
        // 20, row 2 at 65 and 80.
        link->move(115, 60 * n - 55);
        link->adjustSize();
        link->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        link->show();

        const QString explain = explainField ? explainField->AsString() : QString();
        QLabel* label = NewLabel(m_content, SplitExplain(explain), Qt::black, false);
        label->setObjectName(QStringLiteral("lblExplain%1").arg(n));
        label->move(125, 60 * n - 40);
        label->adjustSize();
        label->show();

        Links.append(link);
        Explains.append(label);
        // right() and bottom() name the last pixel inside, hence the + 1: a label at 125 that is
        // 100 wide has right() 224 and needs a width of 225.
        for (const QLabel* l : {link, label}) {
            width = std::max(width, l->geometry().right() + 1);
            height = std::max(height, l->geometry().bottom() + 1);
        }
    }
    // Leaves the dataset on its first row, not at the end where the loop stopped.
    cdsNodes.First();
    // The scroll box scrolls to the last row.
    m_content->setMinimumSize(width, height);
}

// A text of 150 characters gives lines of 68, 68 and 14, the last one also ended by a break. An
// empty text gives an empty result. Words are not looked at, so a piece may end inside one.
QString TSubNodeSelectForm::SplitExplain(const QString& Text)
{
    // Counted in characters, so a character outside the basic plane is never cut in two.
    const QList<uint> chars = Text.toUcs4();
    QString result;
    for (qsizetype at = 0; at < chars.size(); at += ExplainLineLength) {
        const QList<uint> piece = chars.mid(at, ExplainLineLength);
        result += QString::fromUcs4(reinterpret_cast<const char32_t*>(piece.constData()), piece.size());
        result += u'\n';
    }
    return result;
}

bool TSubNodeSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && Links.contains(link)) {
        if (event->type() == QEvent::Enter) {
            SetUnderline(link, true);
            // A maroon link keeps its colour under the mouse and gets only the underline; Leave
            // likewise turns back only the hover colour.
            if (TextColor(link) != kMaroon)
                SetTextColor(link, kHoverColor);
        } else if (event->type() == QEvent::Leave) {
            SetUnderline(link, false);
            if (TextColor(link) == kHoverColor)
                SetTextColor(link, kLinkColor);
        } else if (event->type() == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && link->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // A link that looks like one opens its function; posted, because opening it closes
            // this page.
            PostToMainWindow(WM_OPEN_FUNCTION_ID, link->property("Tag").toInt());
            return true;
        }
    }
    return TNormalForm::eventFilter(watched, event);
}

// The labels are deleted at once, so this must not run while one of them is still handling an
// event.
void TSubNodeSelectForm::ClearLinks()
{
    for (QLabel* label : std::as_const(Links))
        delete label;
    for (QLabel* label : std::as_const(Explains))
        delete label;
    Links.clear();
    Explains.clear();
    // Otherwise a rebuild that finds no rows would keep the old scroll range.
    m_content->setMinimumSize(0, 0);
}

void registerShellPages(PageRegistry& registry)
{
    registry.registerPage<TSubNodeSelectForm>();
}
