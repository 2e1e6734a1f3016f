/*
 * Edits one user account through a dialog that works directly on the caller's TUserEditValues. The
 * constructor builds the controls and fills them from those values, the pickers load their lists
 * on first use, and actOkExecute checks the input, sends it and closes the dialog. Params alone
 * turns the controls and values into the server's argument list, for the name check as well as for
 * insert and edit. The bureau flag drops the teacher's fields and the choice of kind, and
 * m_passwordTyped decides whether a changed account sends a password at all.
 */
#include "admin/UserAddEditFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/LoginBFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/grid/LineLimit.h"
#include "protocol/Admin.h"
#include "protocol/Passwords.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

namespace ui = protocol::open_sys_userinfo;
namespace uie = protocol::open_sys_userinfo_insertedit;

// Shown in both password boxes of an account being changed: typing replaces it.
const QString kPasswordMask = QStringLiteral("**********");

// The three pick lists: the school's teachers, its subjects and the grades.
const teqa::PageDesc kTeachers = {.Fields = {{"JSBH", "教职工编号", ftString, 16},
                                             {"XNBH", "校内编号", ftString, 16},
                                             {"XM", "姓名", ftString, 30},
                                             {"XBSM", "性别", ftString, 10}}};
const teqa::PageDesc kSubjects = {.Fields = {{"XKM", "学科码", ftString, 3}, {"XKSM", "学科名", ftString, 40}}};
const teqa::PageDesc kGrades = {.Fields = {{"NJM", "年级码", ftString, 2}, {"NJSM", "年级名", ftString, 40}}};

} // namespace

// AValues is kept by reference and written to by the pickers and by OK, so it must outlive the
// dialog.
TUserAddEditForm::TUserAddEditForm(TUserEditValues& AValues, bool ABureau, QWidget* parent)
    : TDialogForm(parent), m_values(AValues), m_bureau(ABureau)
{
    setWindowTitle(AValues.New ? QStringLiteral("新增用户") : QStringLiteral("修改用户(%1)").arg(AValues.FullName));
    auto* grid = new QGridLayout;
    int row = 0;
    // Puts one captioned row in the grid and moves the row counter on, so rows left out for the
    // bureau leave no gap.
    const auto add = [&](const QString& caption, QWidget* edit, QPushButton* button = nullptr) {
        grid->addWidget(new QLabel(caption, Body()), row, 0);
        grid->addWidget(edit, row, 1);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };
    const auto line = [this](const char* name, int length) {
        auto* e = new QLineEdit(Body());
        e->setObjectName(QLatin1String(name));
        // Every line stops at its column's size with the limit shown, and keeps to one line.
        TLineLimit::Install(e, length);
        return e;
    };
    const auto picker = [this](const char* name) {
        auto* b = new QPushButton(QStringLiteral("..."), Body());
        b->setObjectName(QLatin1String(name));
        b->setFixedWidth(28);
        return b;
    };
    edtLoginName = line("edtLoginName", 30);
    btnCheck = new QPushButton(QStringLiteral("检查用户名"), Body());
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    add(QStringLiteral("*用户帐号"), edtLoginName, btnCheck);
    edtFullName = line("edtFullName", 30);
    add(QStringLiteral("*真实姓名"), edtFullName);
    edtPassword = line("edtPassword", 12);
    edtPassword2 = line("edtPassword2", 12);
    for (QLineEdit* e : {edtPassword, edtPassword2}) {
        e->setEchoMode(QLineEdit::Password);
        // textEdited fires for the user's typing but not for setText, so filling in the mask below
        // does not count as a typed password.
        connect(e, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    }
    add(QStringLiteral("*密码"), edtPassword);
    add(QStringLiteral("*密码确认"), edtPassword2);
    edtJSBH = line("edtJSBH", 12);
    edtJSBH->setReadOnly(true);
    btnJSBH = picker("btnJSBH");
    edtEmail = line("edtEmail", 100);
    edtPhone = new TCcEdit(Body());
    edtPhone->setObjectName(QStringLiteral("edtPhone"));
    edtPhone->SetMaxLength(60);
    edtPhone->SetKeySet(ksPhone);
    edtQQ = new TCcEdit(Body());
    edtQQ->setObjectName(QStringLiteral("edtQQ"));
    edtQQ->SetMaxLength(20);
    edtQQ->SetKeySet(ksNumber);
    edtMSN = line("edtMSN", 50);
    edtRemark = line("edtRemark", 50);
    edtXK = line("edtXK", 0);
    edtXK->setReadOnly(true);
    btnXK = picker("btnXK");
    edtNJ = line("edtNJ", 0);
    edtNJ->setReadOnly(true);
    btnNJ = picker("btnNJ");
    // For the bureau these controls still exist but get no place in the grid; the loop further
    // down hides them, as they would otherwise show unplaced on the dialog.
    if (!m_bureau)
        add(QStringLiteral("教职工编号"), edtJSBH, btnJSBH);
    add(QStringLiteral("电子邮件"), edtEmail);
    add(QStringLiteral("手机"), edtPhone);
    add(QStringLiteral("QQ"), edtQQ);
    add(QStringLiteral("MSN"), edtMSN);
    add(QStringLiteral("备注"), edtRemark);
    if (!m_bureau) {
        add(QStringLiteral("主教学科"), edtXK, btnXK);
        add(QStringLiteral("主教年级"), edtNJ, btnNJ);
    }
    rbNormal = new QRadioButton(QStringLiteral("学校普通用户"), Body());
    rbNormal->setObjectName(QStringLiteral("rbNormal"));
    rbAdmin = new QRadioButton(QStringLiteral("学籍管理员"), Body());
    rbAdmin->setObjectName(QStringLiteral("rbAdmin"));
    chkUse = new QCheckBox(QStringLiteral("是否启用"), Body());
    chkUse->setObjectName(QStringLiteral("chkUse"));
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(rbNormal);
    kinds->addWidget(rbAdmin);
    kinds->addStretch();
    kinds->addWidget(chkUse);
    grid->addLayout(kinds, row++, 1, 1, 2);
    // The two kind buttons are in the layout in either mode, so for the bureau hiding is all that
    // removes them.
    for (QWidget* w : {static_cast<QWidget*>(edtJSBH), static_cast<QWidget*>(btnJSBH), static_cast<QWidget*>(edtXK),
                       static_cast<QWidget*>(btnXK), static_cast<QWidget*>(edtNJ), static_cast<QWidget*>(btnNJ),
                       static_cast<QWidget*>(rbNormal), static_cast<QWidget*>(rbAdmin)})
        w->setVisible(!m_bureau);
    BodyLayout()->addLayout(grid);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("提示：帐号名可以用中文。"), Body()));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("如有多个电话逗号分隔"), Body()));

    edtLoginName->setText(AValues.LoginName);
    edtFullName->setText(AValues.FullName);
    if (!AValues.New) {
        // Both boxes get the same text, so the equality check in actOkExecute passes when neither
        // is touched. The mask's ten characters fit the limit of 12.
        edtPassword->setText(kPasswordMask);
        edtPassword2->setText(kPasswordMask);
    }
    edtJSBH->setText(AValues.JSBH);
    edtEmail->setText(AValues.EMAIL);
    edtPhone->setText(AValues.SJ);
    edtQQ->setText(AValues.QQ);
    edtMSN->setText(AValues.MSN);
    edtRemark->setText(AValues.Remark);
    edtXK->setText(AValues.XKSM);
    edtNJ->setText(AValues.NJSM);
    // A new account starts enabled and the box is locked; for an existing one it follows SFUSE and
    // can be changed.
    chkUse->setChecked(AValues.New || AValues.SFUSE == QStringLiteral("是"));
    chkUse->setEnabled(!AValues.New);
    // Only "3" selects rbAdmin; any other kind, an empty one included, falls to rbNormal.
    rbAdmin->setChecked(AValues.USERLXM == QLatin1String("3"));
    rbNormal->setChecked(!rbAdmin->isChecked());
    // The server keeps the choice by the account's membership of 学籍管理员组. Opened from that
    // group the dialog offers that kind alone.
    if (AValues.GroupName == QStringLiteral("学籍管理员组")) {
        // Radio buttons under one parent exclude each other, so this also clears rbNormal before
        // it is disabled.
        rbAdmin->setChecked(true);
        rbNormal->setEnabled(false);
    }

    // Wraps a handler so that what it throws, such as a refused check, arrives in UiSeams::Guard
    // instead of passing through Qt's signal delivery.
    const auto guarded = [this](void (TUserAddEditForm::*handler)()) {
        return [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(btnCheck, &QPushButton::clicked, this, guarded(&TUserAddEditForm::actCheckExecute));
    connect(btnJSBH, &QPushButton::clicked, this, guarded(&TUserAddEditForm::actTeacherExecute));
    connect(btnXK, &QPushButton::clicked, this, guarded(&TUserAddEditForm::actXKExecute));
    connect(btnNJ, &QPushButton::clicked, this, guarded(&TUserAddEditForm::actNJExecute));
    connect(actOk, &QAction::triggered, this, guarded(&TUserAddEditForm::actOkExecute));
}

// The list is positional, so an entry moved or left out shifts all that follow. The school-only
// entries go as empty strings for the bureau instead of being dropped.
QVariantList TUserAddEditForm::Params(const QString& ADigest, const QString& APassword) const
{
    // The bureau's kind comes from the caller's values, since its radio buttons are hidden; a
    // school account takes "3" or "4" from the buttons.
    const QString kind = m_bureau ? m_values.USERLXM : rbAdmin->isChecked() ? QStringLiteral("3") : QStringLiteral("4");
    return {m_values.School,
            m_values.UserId,
            edtLoginName->text().trimmed(),
            edtFullName->text().trimmed(),
            kind,
            ADigest,
            m_bureau ? QString() : edtJSBH->text(),
            edtRemark->text().trimmed(),
            edtEmail->text().trimmed(),
            edtPhone->text().trimmed(),
            edtMSN->text().trimmed(),
            edtQQ->text().trimmed(),
            m_bureau ? QString() : m_values.XKM,
            m_bureau ? QString() : m_values.NJM,
            SysInfo.UserName,
            SysInfo.ServerDate,
            SysInfo.UserName,
            SysInfo.ServerDate,
            m_values.GroupId,
            chkUse->isChecked() ? QStringLiteral("是") : QStringLiteral("否"),
            APassword};
}

// Sends the same full argument list as a save, with an empty digest and password, under the
// CheckName operation.
void TUserAddEditForm::actCheckExecute()
{
    CheckAndRaise(edtLoginName->text().trimmed().isEmpty(), QStringLiteral("用户名不能为空"), edtLoginName);
    FocusIfTaken(edtLoginName, [this] { teqa::execProc(uie::Proc, uie::CheckName, Params(QString())); });
    // Reached only when the call above returns normally; an exception skips the message.
    UiSeams::MessageDlg(QStringLiteral("检查通过!"), CcUi::mtInformation, QMessageBox::Ok);
}

// AOp selects both the server's list and the field description applied to it; any operation other
// than Teachers or Subjects is described as grades.
void TUserAddEditForm::LoadList(TClientDataSet& AList, int AOp)
{
    // An active list is already loaded. If the request throws, the list stays inactive and the
    // next click asks again.
    if (AList.Active())
        return;
    AList.SetData(teqa::openProc(ui::Proc, AOp, {m_values.School, QString(), QString()}));
    teqa::applyFieldDesc(AOp == ui::Teachers ? kTeachers : AOp == ui::Subjects ? kSubjects : kGrades, AList);
}

void TUserAddEditForm::actTeacherExecute()
{
    LoadList(cdsTeacher, ui::Teachers);
    const QString name = edtFullName->text().trimmed();
    // Puts the cursor on a teacher with the name typed in the dialog. The result is not tested:
    // without a match the picker opens all the same and the user chooses.
    cdsTeacher.Locate(QStringLiteral("XM"), name);
    QString text, key;
    if (SelectOne(&cdsTeacher, QStringLiteral("选择教师(%1)").arg(name),
                  QStringLiteral("请选择教师'%1'在教职工档案中所对应的编号。").arg(name), false, text, key, QStringLiteral("XM"),
                  QStringLiteral("JSBH"))
        == QDialog::Accepted)
        edtJSBH->setText(key);
}

// The subject is kept in two places: the box shows its name, while the code goes to m_values.XKM,
// from where Params takes it. Changing one without the other would show one subject and send
// another.
void TUserAddEditForm::actXKExecute()
{
    LoadList(cdsXK, ui::Subjects);
    QString text, key;
    if (SelectOne(&cdsXK, QStringLiteral("选择主教学科"),
                  QStringLiteral("请选择教师'%1'本学期主要任教的学科。").arg(edtFullName->text().trimmed()), false, text, key,
                  QStringLiteral("XKSM"), QStringLiteral("XKM"))
        == QDialog::Accepted) {
        edtXK->setText(text);
        m_values.XKM = key;
    }
}

// Works like the subject picker: NJSM is shown and NJM is what gets sent. A cancelled pick changes
// neither.
void TUserAddEditForm::actNJExecute()
{
    LoadList(cdsNJ, ui::Grades);
    QString text, key;
    if (SelectOne(&cdsNJ, QStringLiteral("选择主教年级"),
                  QStringLiteral("请选择教师'%1'本学期主要任教的年级。").arg(edtFullName->text().trimmed()), false, text, key,
                  QStringLiteral("NJSM"), QStringLiteral("NJM"))
        == QDialog::Accepted) {
        edtNJ->setText(text);
        m_values.NJM = key;
    }
}

// The checks run from the top of the dialog down and all come before the server call, so a refused
// input sends nothing and leaves the dialog open.
void TUserAddEditForm::actOkExecute()
{
    const QString name = edtLoginName->text().trimmed();
    CheckAndRaise(name.isEmpty(), QStringLiteral("用户名不能为空"), edtLoginName);
    CheckAndRaise(edtFullName->text().trimmed().isEmpty(), QStringLiteral("用户真实姓名不能为空"), edtFullName);
    // Applies to untouched boxes too, where both still hold the mask.
    CheckAndRaise(edtPassword->text() != edtPassword2->text(), QStringLiteral("请确认[密码]与[确认密码]完全一致"), edtPassword2);
    // Untouched boxes send no digest: the server keeps the stored password.
    const bool typed = m_values.New || m_passwordTyped;
    // A new account counts as typed even with empty boxes, so an empty password is still put to
    // PasswordRefusal. The mask of an untouched account is not.
    if (typed) {
        const QString refusal = protocol::PasswordRefusal(edtPassword->text(), name);
        CheckAndRaise(!refusal.isEmpty(), refusal, edtPassword);
    }
    // The id is made at each attempt, so a second OK after a refused insert carries a new one. An
    // edit keeps the caller's id.
    if (m_values.New)
        m_values.UserId = NewGuidString();
    // Built from the trimmed name, the same text Params sends as the login name, so the digest and
    // the name belong together.
    m_values.Digest = typed ? PasswordDigest(name, edtPassword->text()) : QString();
    FocusIfTaken(edtLoginName, [&] {
        teqa::execProc(uie::Proc, m_values.New ? uie::Insert : uie::Edit, Params(m_values.Digest, typed ? edtPassword->text() : QString()));
    });
    QString done;
    // The text about the current group needs three things: a school dialog, the normal kind and a
    // group id. A new rbAdmin account gets the plain text even when GroupId is set.
    if (!m_values.New)
        done = QStringLiteral("修改用户信息成功(%1)");
    else if (!m_bureau && rbNormal->isChecked() && !m_values.GroupId.isEmpty())
        done = QStringLiteral("已成功添加用户(%1)并将该用户添加到当前组中");
    else
        done = QStringLiteral("已成功添加用户(%1)");
    // Written back only after the server call has returned, so a refused save leaves the caller's
    // names as they were.
    m_values.LoginName = name;
    m_values.FullName = edtFullName->text().trimmed();
    UiSeams::MessageDlg(done.arg(name), CcUi::mtInformation, QMessageBox::Ok);
    accept();
}

// The dialog lives on the stack for the modal run; results reach the caller through AValues and
// the returned code.
int ShowUserAddEdit(const QString& AImeName, TUserEditValues& AValues)
{
    TUserAddEditForm form(AValues);
    form.SetFormIme(AImeName);
    return UiSeams::ExecModal(form);
}

// Differs only in the form class, whose constructor turns the bureau flag on.
int ShowUserAddEditJyj(const QString& AImeName, TUserEditValues& AValues)
{
    TUserAddEditJYJForm form(AValues);
    form.SetFormIme(AImeName);
    return UiSeams::ExecModal(form);
}
