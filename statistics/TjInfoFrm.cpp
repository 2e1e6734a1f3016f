/*
 * Shows a report's name, number, unit and explanation in a modal dialog that cannot be edited. The
 * constructor builds the fields empty, and ShowTjInfo fills them before it hands the form to
 * UiSeams::ExecModal. The form lives on the stack, so it is gone when the call returns, and the
 * modal result is dropped.
 */
#include "statistics/TjInfoFrm.h"

#include "core/forms/UiSeams.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TTjInfoForm::TTjInfoForm(QWidget* parent) : TDialogForm(parent)
{
    setObjectName(QStringLiteral("TjInfoForm"));
    setWindowTitle(QStringLiteral("报表信息"));
    auto* form = new QFormLayout();
    BodyLayout()->addLayout(form);
    // The object name repeats the member's name, so each edit can be looked up by it.
    const auto readOnly = [this](const char* name) {
        auto* edit = new QLineEdit(Body());
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        return edit;
    };
    edtName = readOnly("edtName");
    edtNo = readOnly("edtNo");
    edtUnit = readOnly("edtUnit");
    memSM = new QPlainTextEdit(Body());
    memSM->setObjectName(QStringLiteral("memSM"));
    memSM->setReadOnly(true);
    form->addRow(QStringLiteral("报表名"), edtName);
    form->addRow(QStringLiteral("报表号"), edtNo);
    form->addRow(QStringLiteral("制表单位"), edtUnit);
    form->addRow(QStringLiteral("说明"), memSM);
    // Only a close button: the dialog shows and changes nothing.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
    resize(420, 300);
}

void ShowTjInfo(const QString& ReportName, const QString& ReportNo, const QString& Unit, const QString& Explain)
{
    TTjInfoForm form;
    form.edtName->setText(ReportName);
    form.edtNo->setText(ReportNo);
    form.edtUnit->setText(Unit);
    form.memSM->setPlainText(Explain);
    UiSeams::ExecModal(form);
}
