/*
 * Asks for the certificate number, date and remark of a student, and composes the remark that
 * records a reissue. ShowByConfigForm fills the dialog from the caller's Number and Remark, runs
 * it modally and writes all three strings back only on OK, so a cancelled dialog leaves them
 * untouched. The caller's Date is not read, as the dialog starts from the server's date. OK passes
 * through bbtnOkClick, which closes the dialog only once number and date are filled.
 */
#include "graduation/ByCfgFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcMaskEdit.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

TByConfigForm::TByConfigForm(QWidget* parent, const QString& Name, const QString& Number, const QString& Remark)
    : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("设置毕业参数"));
    auto* grid = new QGridLayout;
    int row = 0;
    // Takes row by reference and advances it, so the order of the calls is the order of the lines
    // in the grid.
    const auto place = [&](const QString& caption, QWidget* edit) {
        auto* label = new QLabel(caption, Body());
        label->setBuddy(edit); // a refusal of the edit names it by this caption
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    };
    cedtXM = new QLineEdit(Name, Body());
    cedtXM->setObjectName(QStringLiteral("cedtXM"));
    cedtXM->setReadOnly(true);
    place(QStringLiteral("姓名"), cedtXM);
    cedtBYZS = new QLineEdit(Body());
    cedtBYZS->setObjectName(QStringLiteral("cedtBYZS"));
    cedtBYZS->setMaxLength(18);
    cedtBYZS->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), cedtBYZS));
    // A number that is not a digit string (as some stored ones are) is not offered.
    cedtBYZS->setText(Number);
    // The length limit cuts a longer number: of 20 digits 18 remain, the comparison fails, and the
    // field is emptied instead of offering a shortened number.
    if (cedtBYZS->text() != Number)
        cedtBYZS->clear();
    place(QStringLiteral("毕业证书号"), cedtBYZS);
    cedtBYRQ = new TCcDateEdit(Body());
    cedtBYRQ->setObjectName(QStringLiteral("cedtBYRQ"));
    cedtBYRQ->SetEnableToday(false);
    cedtBYRQ->setText(SysInfo.ServerDate);
    place(QStringLiteral("毕业日期"), cedtBYRQ);
    memoBZ = new QPlainTextEdit(Remark, Body());
    memoBZ->setObjectName(QStringLiteral("memoBZ"));
    place(QStringLiteral("备注"), memoBZ);
    BodyLayout()->addLayout(grid);
    cedtBYRQ->setFocus();
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { bbtnOkClick(); }); });
}

void TByConfigForm::bbtnOkClick()
{
    CheckAndRaise(cedtBYZS->text().isEmpty(), QStringLiteral("%1不能为空").arg(QStringLiteral("毕业证书号")), cedtBYZS);
    // Separators alone are no date: a text of slashes and blanks has nothing left after the
    // stripping and is refused as empty.
    QString digits = cedtBYRQ->text();
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    CheckAndRaise(digits.isEmpty(), QStringLiteral("%1不能为空").arg(QStringLiteral("毕业日期")), cedtBYRQ);
    accept();
}

int ShowByConfigForm(const QString& ImeName, const QString& Name, QString& Date, QString& Remark, QString& Number)
{
    TByConfigForm form(QApplication::activeWindow(), Name, Number, Remark);
    form.SetFormIme(ImeName);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        Date = form.cedtBYRQ->text();
        Remark = form.memoBZ->toPlainText();
        Number = form.cedtBYZS->text();
    }
    return result;
}

// With remark A and date 2010/06/30 the result is A, a line break, then 2010/06/30补发毕业证书. An empty
// remark gives the second part alone, without a leading break.
QString ReissueRemark(const QString& Remark, const QString& Date)
{
    const QString reissue = QStringLiteral("%1补发毕业证书").arg(Date);
    return Remark.isEmpty() ? reissue : Remark + QStringLiteral("\r\n") + reissue;
}
