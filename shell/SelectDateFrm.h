#pragma once
// TSelectDateForm ("日期选择"): a month calendar and the chosen date as a short date.
#include "core/forms/DialogFrm.h"

class QCalendarWidget;
class QLineEdit;
class QTimer;

class TSelectDateForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelectDateForm(QWidget* parent = nullptr);

    QCalendarWidget* Calendar = nullptr;
    QLineEdit* edtDate = nullptr; // "当前所选日期:", read-only
    QTimer* Timer = nullptr;      // every 500 ms

    QString DateText() const;
    void bbtnOkClick();
    void TimerTimer();
};

// DateText := the calendar's date as a short date ("yyyy/MM/dd"), whatever the result.
int SelectDate(QString& DateText);
