/*
 * Refuses over-long input in a line edit and explains the refusal in a small label below it. The
 * edit runs validate on a change; on Invalid it keeps its old text and emits inputRejected, which
 * leads through Refused to ShowLimitTip. validate leaves the measured length in m_tried for
 * Refused to read, so it has to run first. The tip is a child of the edit, found again by object
 * name and reused.
 */
#include "platform/grid/LineLimit.h"

#include "protocol/TextRules.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

namespace {

// One per edit, a child of it; hides itself on the edit's next key, focus loss or hiding.
class TLimitTip : public QLabel {
public:
    static QString Name() { return QStringLiteral("limitTip"); }
    explicit TLimitTip(QWidget* edit) : QLabel(edit, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
    {
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(2);
        setObjectName(Name());
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Qt numbers Shift, Control, Meta, Alt, CapsLock, NumLock and ScrollLock in one run,
            // so a range test covers them. Pressing Ctrl for a new paste keeps the tip; the V then
            // hides it.
            if (key < Qt::Key_Shift || key > Qt::Key_ScrollLock) // modifiers alone leave it
                hide();
            break;
        }
        case QEvent::FocusOut:
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
        return QLabel::eventFilter(watched, event);
    }
};

} // namespace

TLineLimit::TLineLimit(QLineEdit* edit, std::function<int()> size) : QValidator(edit), m_edit(edit), m_size(std::move(size))
{
    // The edit reports an input the validator refused; the tip names what was tried.
    connect(edit, &QLineEdit::inputRejected, this, [this] { Refused(); });
}

TLineLimit* TLineLimit::Install(QLineEdit* edit, int size)
{
    edit->setMaxLength(32767);
    auto* limit = new TLineLimit(edit, [size] { return size; });
    edit->setValidator(limit);
    edit->setToolTip(size > 0 ? QStringLiteral("最多%1字").arg(size) : QString());
    return limit;
}

QValidator::State TLineLimit::validate(QString& input, int& pos) const
{
    if (protocol::HasLineBreak(input)) {
        const qsizetype before = input.size();
        input = protocol::OneLine(input);
        // The cursor moves back by the characters lost: with one fewer, position 5 becomes 4. It
        // stops at 0.
        pos = std::max(0, pos - int(before - input.size()));
    }
    const int size = m_size();
    if (!protocol::TextTooLong(input, size))
        return Acceptable;
    // Written only on a refusal, and mutable because validate is const.
    m_tried = protocol::TextLength(input);
    return Invalid;
}

void TLineLimit::Refused() const
{
    const int size = m_size();
    if (size <= 0 || m_tried <= size || m_edit->isReadOnly())
        return;
    ShowLimitTip(m_edit, LineLimitMessage(size, m_tried));
}

QString LineLimitMessage(int size, qsizetype typed)
{
    return QStringLiteral("最多%1字，输入的内容有%2字，请删减后再输入").arg(size).arg(typed);
}

void ShowLimitTip(QWidget* edit, const QString& text)
{
    auto* tip = edit->findChild<QLabel*>(TLimitTip::Name(), Qt::FindDirectChildrenOnly);
    if (!tip)
        tip = new TLimitTip(edit);
    // The text is set before adjustSize so that a reused tip fits its new words. A tooltip window
    // is placed in screen coordinates, hence mapToGlobal on the edit's lower left corner.
    tip->setText(text);
    tip->adjustSize();
    tip->move(edit->mapToGlobal(QPoint(0, edit->height())));
    tip->show();
}

QString LimitTipText(const QWidget* edit)
{
    const auto* tip = edit->findChild<const QLabel*>(TLimitTip::Name(), Qt::FindDirectChildrenOnly);
    // A hidden tip keeps its last text, so visibility decides.
    return tip && tip->isVisible() ? tip->text() : QString();
}
