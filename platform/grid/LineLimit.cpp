#include "platform/grid/LineLimit.h"

#include "protocol/TextRules.h"

#include <QLineEdit>
#include <QToolTip>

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
        pos = std::max(0, pos - int(before - input.size()));
    }
    const int size = m_size();
    if (!protocol::TextTooLong(input, size))
        return Acceptable;
    m_tried = protocol::TextLength(input);
    return Invalid;
}

void TLineLimit::Refused() const
{
    const int size = m_size();
    if (size <= 0 || m_tried <= size || m_edit->isReadOnly())
        return;
    QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), LineLimitMessage(size, m_tried), m_edit);
}

QString LineLimitMessage(int size, qsizetype typed)
{
    return QStringLiteral("最多%1字，输入的内容有%2字，请删减后再输入").arg(size).arg(typed);
}
