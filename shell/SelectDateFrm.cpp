/*
 * Shows a modal month calendar and hands the picked day back as text. A half-second timer copies
 * the calendar's date into the read-only line, so that line can trail a click by up to 500 ms,
 * while SelectDate reads the calendar itself.
 */
#include "shell/SelectDateFrm.h"

#include "core/forms/UiSeams.h"

#include <QAction>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QTimer>

TSelectDateForm::TSelectDateForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("日期选择"));
    Calendar = new QCalendarWidget(Body());
    // The dialog sets no starting day: it opens on the date stored with its layout.
    Calendar->setSelectedDate(QDate(2004, 6, 3));
    edtDate = new QLineEdit(Body());
    edtDate->setObjectName(QStringLiteral("edtDate"));
    edtDate->setReadOnly(true);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("当前所选日期:"), Body()));
    row->addWidget(edtDate, 1);
    BodyLayout()->addWidget(Calendar, 1);
    BodyLayout()->addLayout(row);
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    connect(actOk, &QAction::triggered, this, [this] { bbtnOkClick(); });
    // Fills the line at once, as the first tick comes 500 ms after the start.
    TimerTimer();
    Timer->start();
}

// The format is fixed and not the locale's: 3 June 2004 gives 2004/06/03.
QString TSelectDateForm::DateText() const { return Calendar->selectedDate().toString(QStringLiteral("yyyy/MM/dd")); }

void TSelectDateForm::TimerTimer() { edtDate->setText(DateText()); }

void TSelectDateForm::bbtnOkClick() { accept(); }

int SelectDate(QString& DateText)
{
    TSelectDateForm form;
    const int result = UiSeams::ExecModal(form);
    DateText = form.DateText();
    return result;
}
