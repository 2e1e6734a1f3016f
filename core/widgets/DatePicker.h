#pragma once
// TDatePicker: a date edit with a calendar that also takes a date typed as digits. A run of digits
// starts in the section the cursor stands in, or at the year when the whole date is selected or
// the cursor stands before it, and each full section moves on to the next: "20261201" typed after
// a click at the start is 2026-12-01. Left to itself the edit refuses digits typed over a
// selection or at a cursor, and a typed date would be lost without a word.
#include <QDateEdit>

class TDatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit TDatePicker(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_digits = 0; // digits typed since the run began
};
