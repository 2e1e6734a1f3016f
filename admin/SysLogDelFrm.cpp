/*
 * Asks in a modal dialog whether to delete the whole log or a range of days, and hands the answer
 * to the caller as text. The two radio buttons steer OptionChanged, which keeps the date boxes
 * open only for a range, and OK goes through actOkExecute, which refuses a reversed range.
 * ShowLogDeleteOptions owns the form for a single call.
 */
#include "admin/SysLogDelFrm.h"

#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/DatePicker.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

TSysLogDelForm::TSysLogDelForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("日志删除选项"));
    auto* group = new QGroupBox(QStringLiteral("选项"), Body());
    auto* grid = new QGridLayout(group);
    rbAll = new QRadioButton(QStringLiteral("全部删除"), group);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbRange = new QRadioButton(QStringLiteral("删除下列日期之间的日志"), group);
    rbRange->setObjectName(QStringLiteral("rbRange"));
    const QDate today = QDate::currentDate();
    dtpFrom = new TDatePicker(today.addMonths(-1), group);
    dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
    dtpTo = new TDatePicker(today, group);
    dtpTo->setObjectName(QStringLiteral("dtpTo"));
    grid->addWidget(rbAll, 0, 0, 1, 4);
    grid->addWidget(rbRange, 1, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("从"), group), 2, 0);
    grid->addWidget(dtpFrom, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("到"), group), 2, 2);
    grid->addWidget(dtpTo, 2, 3);
    BodyLayout()->addWidget(group);
    rbAll->setChecked(true);
    // One connection is enough: the two buttons exclude each other, so choosing rbRange also
    // toggles rbAll.
    connect(rbAll, &QRadioButton::toggled, this, [this] { OptionChanged(); });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    // rbAll was checked before the signal was connected, so the date boxes get their first state
    // from this call.
    OptionChanged();
}

void TSysLogDelForm::OptionChanged()
{
    for (QDateEdit* d : {dtpFrom, dtpTo}) {
        d->setEnabled(rbRange->isChecked());
        QPalette p = d->palette();
        p.setColor(QPalette::Base, rbRange->isChecked() ? QColor(Qt::white) : BtnFaceColor());
        d->setPalette(p);
    }
}

void TSysLogDelForm::actOkExecute()
{
    // Equal dates pass, which gives a range of one day; the dates aren't compared when the whole
    // log is chosen.
    CheckAndRaise(rbRange->isChecked() && dtpFrom->date() > dtpTo->date(), QStringLiteral("结束日期不能小于开始日期!"), dtpFrom);
    accept();
}

int ShowLogDeleteOptions(QString& AAll, QString& AFrom, QString& ATo)
{
    TSysLogDelForm form;
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        // Cancel leaves the caller's three strings untouched. The dates are filled in even when
        // AAll is "是".
        AAll = BoolToYesNo(form.rbAll->isChecked());
        AFrom = form.dtpFrom->date().toString(Qt::ISODate);
        ATo = form.dtpTo->date().toString(Qt::ISODate);
    }
    return result;
}
