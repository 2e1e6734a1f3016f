/*
 * Lets the user set one student to graduated or completed and demands a reason for it.
 * ShowBySpecForm runs the dialog modally, OK goes through bbtnOkClick, and the choice returns as
 * code 98 (毕业) or 99 (结业). After a cancel the caller's State and Reason are unchanged.
 */
#include "graduation/ByExceptionFrm.h"

#include "core/forms/UiSeams.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TBySpecForm::TBySpecForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("特殊学生毕(结)业设置"));
    auto* explain = new QLabel(QStringLiteral("高中学生的毕(结)业情况由程序根据文件规定自动判别，对于特殊学生，如学生参军等，可以由教育局个别调整毕业状态，并注明理由。"),
                               Body());
    explain->setWordWrap(true);
    BodyLayout()->addWidget(explain);
    auto* group = new QGroupBox(QStringLiteral("设置学生的毕(结)业状态"), Body());
    auto* states = new QVBoxLayout(group);
    rabBY = new QRadioButton(QStringLiteral("设为毕业"), group);
    rabBY->setObjectName(QStringLiteral("rabBY"));
    rabJY = new QRadioButton(QStringLiteral("设为结业"), group);
    rabJY->setObjectName(QStringLiteral("rabJY"));
    states->addWidget(rabBY);
    states->addWidget(rabJY);
    // The two buttons share a parent and exclude each other, so with one checked from the start
    // exactly one is always chosen. That is why ShowBySpecForm need only ask rabBY.
    rabBY->setChecked(true);
    BodyLayout()->addWidget(group);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("理由"), Body()));
    dmoBZ = new QPlainTextEdit(Body());
    dmoBZ->setObjectName(QStringLiteral("dmoBZ"));
    BodyLayout()->addWidget(dmoBZ);
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { bbtnOkClick(); }); });
}

void TBySpecForm::bbtnOkClick()
{
    // Blanks and line breaks alone count as no reason. The trimming serves this test only; the
    // caller receives the text as typed.
    CheckAndRaise(dmoBZ->toPlainText().trimmed().isEmpty(), QStringLiteral("%1不能为空").arg(QStringLiteral("设置理由")), dmoBZ);
    accept();
}

int ShowBySpecForm(const QString& ImeName, QString& State, QString& Reason)
{
    TBySpecForm form(QApplication::activeWindow());
    form.SetFormIme(ImeName);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        State = form.rabBY->isChecked() ? QStringLiteral("98") : QStringLiteral("99");
        Reason = form.dmoBZ->toPlainText();
    }
    return result;
}
