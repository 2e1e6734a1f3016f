/*
 * Asks for a user group's name and remark in a modal dialog and copies them back to the caller's
 * strings only when it is accepted.
 */
#include "admin/UserGroupEditFrm.h"

#include "core/forms/UiSeams.h"
#include "core/widgets/TextLimit.h"
#include "platform/grid/LineLimit.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

TUserGroupEditForm::TUserGroupEditForm(bool ANew, QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(ANew ? QStringLiteral("新增用户组") : QStringLiteral("用户组编辑"));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("请正确填写内容(用户组名称必须填写)"), Body()));
    auto* form = new QFormLayout;
    edtParent = new QLineEdit(Body());
    edtParent->setObjectName(QStringLiteral("edtParent"));
    edtParent->setReadOnly(true);
    edtName = new QLineEdit(Body());
    edtName->setObjectName(QStringLiteral("edtName"));
    TLineLimit::Install(edtName, 30);
    // Read-only stops typing but not setText, so ShowUserGroupEdit can still fill in an existing
    // group's name.
    edtName->setReadOnly(!ANew);
    memRemark = new QPlainTextEdit(Body());
    memRemark->setObjectName(QStringLiteral("memRemark"));
    new TTextLimit(memRemark, 50); // the remark column's size: the server refuses a longer one
    form->addRow(QStringLiteral("上级用户组"), edtParent);
    form->addRow(QStringLiteral("*用户组名称"), edtName);
    form->addRow(QStringLiteral("用户组备注"), memRemark);
    BodyLayout()->addLayout(form);
    // The check in actOkExecute may throw, so it runs inside Guard; the dialog then stays open
    // because accept is not reached.
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

void TUserGroupEditForm::actOkExecute()
{
    // Trimmed first, so a name of spaces alone is refused.
    CheckAndRaise(edtName->text().trimmed().isEmpty(), QStringLiteral("组名不能为空"), edtName);
    accept();
}

int ShowUserGroupEdit(const QString& AImeName, const QString& AParentName, QString& AName, QString& ARemark, bool ANew)
{
    TUserGroupEditForm form(ANew);
    form.SetFormIme(AImeName);
    form.edtParent->setText(AParentName);
    form.edtName->setText(AName);
    form.memRemark->setPlainText(ARemark);
    const int result = UiSeams::ExecModal(form);
    // After a cancel AName and ARemark keep the values passed in. After OK both come back without
    // leading or trailing spaces.
    if (result == QDialog::Accepted) {
        AName = form.edtName->text().trimmed();
        ARemark = form.memRemark->toPlainText().trimmed();
    }
    return result;
}
