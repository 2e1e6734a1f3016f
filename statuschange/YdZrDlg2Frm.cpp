/*
 * Asks for the class a student joins and the date, either for a transfer in or for a return from
 * suspension; IsTransfer chooses the wording and adds a date check. ShowYdZrDialog2Form is the way
 * in: it fills the dialog, runs it modally and copies the answers out only when it was accepted.
 * actOkExecute accepts only after its checks pass, so an accepted result means that a class was
 * selected and the date was not empty.
 */
#include "statuschange/YdZrDlg2Frm.h"

#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Transfers.h"

#include <QAction>
#include <QDate>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

TYdZrDialog2Form::TYdZrDialog2Form(bool AIsTransfer, QWidget* parent) : TDialogForm(parent), IsTransfer(AIsTransfer)
{
    setWindowTitle(IsTransfer ? QStringLiteral("选择转入班级") : QStringLiteral("选择复学班级"));
    auto* form = new QFormLayout;
    cedtXM = new QLineEdit(Body());
    cedtXM->setObjectName(QStringLiteral("cedtXM"));
    cedtXM->setReadOnly(true);
    form->addRow(QStringLiteral("学生姓名"), cedtXM);
    lblDW = new QLabel(IsTransfer ? QStringLiteral("*转入班级") : QStringLiteral("*复学班级"), Body());
    cobBJ = new QComboBox(Body());
    cobBJ->setObjectName(QStringLiteral("cobBJ"));
    form->addRow(lblDW, cobBJ);
    lblRQ = new QLabel(IsTransfer ? QStringLiteral("*转入日期") : QStringLiteral("*复学日期"), Body());
    cdatZXRQ = new QLineEdit(Body());
    cdatZXRQ->setObjectName(QStringLiteral("cdatZXRQ"));
    cdatZXRQ->setInputMask(QStringLiteral("9999/99/99; "));
    // The mask takes the server date in its own order and separators.
    QString today = SysInfo.ServerDate.left(10);
    today.replace(QLatin1Char('-'), QLatin1Char('/'));
    // "M/d" reads one or two digits, so "2024-3-5" becomes "2024/03/05" and fits the mask's fixed
    // places. Text that can't be read as a date is offered as it stands.
    const QDate date = QDate::fromString(today, QStringLiteral("yyyy/M/d"));
    cdatZXRQ->setText(date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : today);
    form->addRow(lblRQ, cdatZXRQ);
    dmoBZ = new QPlainTextEdit(Body());
    dmoBZ->setObjectName(QStringLiteral("dmoBZ"));
    MarkEditInput(cedtXM, eiChinese);
    MarkEditInput(cdatZXRQ, eiCode);
    MarkEditInput(dmoBZ, eiChinese);
    form->addRow(QStringLiteral("备注"), dmoBZ);
    BodyLayout()->addLayout(form);
    // A failed check leaves actOkExecute before accept(), so the dialog stays open; Guard keeps
    // the exception from escaping into Qt's signal delivery.
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

// Each item shows the class name and carries the class code as its data; ShowYdZrDialog2Form reads
// both back. The loop leaves the dataset's cursor at the end, and an inactive dataset gives an
// empty list.
void TYdZrDialog2Form::FillClasses(TClientDataSet& Classes)
{
    cobBJ->clear();
    if (Classes.Active())
        for (Classes.First(); !Classes.Eof(); Classes.Next())
            cobBJ->addItem(Classes.FieldByName(QStringLiteral("BJMC"))->AsString(), Classes.FieldByName(QStringLiteral("BJBH"))->AsString());
    // Qt selects the first item added to an empty combo box. With one class that is kept; with
    // none or several the index becomes -1, so the user has to choose and can't confirm the first
    // class by accident.
    cobBJ->setCurrentIndex(cobBJ->count() == 1 ? 0 : -1);
}

void TYdZrDialog2Form::actOkExecute()
{
    CheckAndRaise(cobBJ->currentIndex() < 0,
                  IsTransfer ? QStringLiteral("请选择要转入的班级! 只能转入到同年级班级。") : QStringLiteral("请先选择要复学的班级! 只能复学到休学前的年级。"),
                  cobBJ);
    // The mask's slashes are part of the displayed text even when nothing was typed, so a plain
    // isEmpty() would never be true here.
    CheckAndRaise(IsEmptyDateText(cdatZXRQ->displayText()),
                  QStringLiteral("%1不能为空").arg(IsTransfer ? QStringLiteral("转入日期") : QStringLiteral("复学日期")), cdatZXRQ);
    // Any day that exists: the move's date is the school's to choose.
    if (IsTransfer) {
        // The mask only ensures digits: "2023/02/29" fits it but gives an invalid date and is
        // refused.
        const QDate on = QDate::fromString(cdatZXRQ->displayText().trimmed(), QStringLiteral("yyyy/MM/dd"));
        CheckAndRaise(!on.isValid(), QStringLiteral("转入日期%1不是有效的日期").arg(cdatZXRQ->displayText().trimmed()), cdatZXRQ);
    }
    accept();
}

int ShowYdZrDialog2Form(TClientDataSet& Classes, bool IsTransfer, const QString& StudentName, const QString& ImeName,
                        QString& ClassCode, QString& ClassName, QString& Remark, QString& Date)
{
    TYdZrDialog2Form form(IsTransfer);
    form.SetFormIme(ImeName);
    form.FillClasses(Classes);
    form.cedtXM->setText(StudentName);
    const int result = UiSeams::ExecModal(form);
    // After a cancel the four output parameters keep the caller's values, so the result must be
    // tested before they are used.
    if (result == QDialog::Accepted) {
        ClassCode = form.cobBJ->currentData().toString();
        ClassName = form.cobBJ->currentText();
        Remark = form.dmoBZ->toPlainText().trimmed();
        // Passed on as displayed, with slashes, for example "2024/03/05".
        Date = form.cdatZXRQ->displayText();
    }
    return result;
}
