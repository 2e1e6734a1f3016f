/*
 * Watches a plain-text edit and puts the last accepted text back when a change goes past the
 * limit. Every change is compared with m_last, and m_restoring keeps both signal handlers quiet
 * while the class itself writes to the edit.
 */
#include "core/widgets/TextLimit.h"

#include "platform/grid/LineLimit.h"
#include "protocol/TextRules.h"

#include <QPlainTextEdit>
#include <QTextCursor>

TTextLimit::TTextLimit(QPlainTextEdit* edit, int limit) : QObject(edit), m_edit(edit)
{
    SetLimit(limit);
    connect(edit, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_restoring)
            m_lastCursor = m_edit->textCursor().position();
    });
}

void TTextLimit::SetLimit(int limit)
{
    m_limit = qMax(0, limit);
    m_edit->setToolTip(m_limit > 0 ? QStringLiteral("最多%1字").arg(m_limit) : QString());
    Accept();
}

void TTextLimit::SetText(const QString& text)
{
    m_restoring = true;
    m_edit->setPlainText(text);
    m_restoring = false;
    Accept();
}

void TTextLimit::Accept()
{
    m_last = m_edit->toPlainText();
    m_lastCursor = m_edit->textCursor().position();
}

void TTextLimit::Changed()
{
    if (m_restoring)
        return;
    const QString text = m_edit->toPlainText();
    // Shortening is always taken, so a text that was already too long can be cut down.
    const qsizetype length = protocol::TextLength(text);
    // With a limit of 10 and an accepted text of 15, a change to 14 or 15 passes and 16 is
    // refused.
    if (m_limit <= 0 || length <= m_limit || length <= protocol::TextLength(m_last)) {
        m_last = text;
        return;
    }
    m_restoring = true;
    const int cursor = m_lastCursor;
    m_edit->setPlainText(m_last);
    QTextCursor c = m_edit->textCursor();
    // setPlainText puts the cursor at the start, so the remembered place is restored, at most at
    // the text's end.
    c.setPosition(qMin(cursor, int(m_last.size())));
    m_edit->setTextCursor(c);
    m_restoring = false;
    ShowLimitTip(m_edit, LineLimitMessage(m_limit, length));
}
