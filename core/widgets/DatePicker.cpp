/*
 * Counts the digits of a typing run so that only the first one chooses a section, and leaves the
 * editing itself to QDateEdit. Any other key, a click or gaining the focus ends the run.
 */
#include "core/widgets/DatePicker.h"

#include <QKeyEvent>
#include <QLineEdit>

TDatePicker::TDatePicker(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
}

void TDatePicker::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.size() == 1 && text[0].isDigit()) {
        if (m_digits == 0) {
            const QLineEdit* line = lineEdit();
            const bool whole = line->hasSelectedText() && line->selectedText() == line->text();
            // Setting the section selects its text, so the digit replaces it. A partial selection
            // is left as it is.
            if (!line->hasSelectedText() || whole)
                setSelectedSection(whole ? QDateTimeEdit::YearSection : currentSection());
        }
        ++m_digits;
    } else {
        m_digits = 0;
    }
    QDateEdit::keyPressEvent(event);
}

void TDatePicker::focusInEvent(QFocusEvent* event)
{
    m_digits = 0;
    QDateEdit::focusInEvent(event);
}

void TDatePicker::mousePressEvent(QMouseEvent* event)
{
    m_digits = 0;
    QDateEdit::mousePressEvent(event);
}
