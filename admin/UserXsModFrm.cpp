/*
 * A modal dialog edits the login name, password and enabled flag of one web account. ShowUserXsMod
 * copies the caller's strings into the widgets, runs the dialog and copies them back only on OK,
 * so a cancel leaves them unchanged. Nothing is stored here; that is the caller's work.
 */
#include "admin/UserXsModFrm.h"

#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/grid/LineLimit.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TUserXsModForm::TUserXsModForm(bool AIsStudent, QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(AIsStudent ? QStringLiteral("登录名密码修改-学生") : QStringLiteral("登录名密码修改-家长"));
    auto* tip = new QLabel(QStringLiteral("请输入要修改的登录名和密码。如果仅修改用户的启用或停用状态，请保持登录名和密码不变。"), Body());
    tip->setWordWrap(true);
    BodyLayout()->addWidget(tip);
    auto* form = new QFormLayout;
    edtLoginName = new QLineEdit(Body());
    edtLoginName->setObjectName(QStringLiteral("edtLoginName"));
    // The same 30 as the width of USER_NM in the account list.
    TLineLimit::Install(edtLoginName, 30);
    edtPassword = new TCcEdit(Body());
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->SetKeySet(ksAlNum);
    chkUse = new QCheckBox(QStringLiteral("是否启用"), Body());
    chkUse->setObjectName(QStringLiteral("chkUse"));
    form->addRow(QStringLiteral("登录名"), edtLoginName);
    form->addRow(QStringLiteral("密码"), edtPassword);
    form->addRow(QString(), chkUse);
    BodyLayout()->addLayout(form);
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

void TUserXsModForm::actOkExecute()
{
    // Trimmed before the test, so a name of spaces alone counts as empty.
    CheckAndRaise(edtLoginName->text().trimmed().isEmpty(), QStringLiteral("登录名不能为空!"), edtLoginName);
    accept();
}

int ShowUserXsMod(QString& ALoginName, QString& APassword, QString& ASFUSE, bool AIsStudent)
{
    TUserXsModForm form(AIsStudent);
    form.edtLoginName->setText(ALoginName);
    form.edtPassword->setText(APassword);
    // Any value other than 是, an empty one included, shows unticked and comes back as 否 on OK.
    form.chkUse->setChecked(ASFUSE == QStringLiteral("是"));
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        ALoginName = form.edtLoginName->text().trimmed();
        // Unlike the name, the password is returned untrimmed.
        APassword = form.edtPassword->text();
        ASFUSE = form.chkUse->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    }
    return result;
}
