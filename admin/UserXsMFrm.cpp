/*
 * Lists the web accounts of the class chosen in the index and changes them through a server
 * procedure. UserData.IsStudent decides between students and parents: it selects the procedure,
 * the table name and the name columns, so the record must be filled before a class is loaded.
 * LoadNode fills the grid for CurNode. Changing or deleting one account calls the server first and
 * then patches the local row, while bulk creation and bulk deletion reload the list.
 */
#include "admin/UserXsMFrm.h"

#include "admin/UserInitDFrm.h"
#include "admin/UserXsModFrm.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/LoginBFrm.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

using teqa::ffHidden;
using teqa::ffLookup;
namespace web = protocol::open_sys_userinfo_web;

// The hidden USER_ID is the key that edit and delete send to the server. LoadNode adjusts the two
// name columns, XM and USER_FULL_NM, by the kind of account.
const teqa::PageDesc kWebAccounts = {
    .DataSet = "cdsUserXS",
    .Fields = {{"BNBH", "班内编号", ftString, 10},
               {"USER_NM", "用户登录名", ftString, 30},
               {"XBM", "", ftString, 2, ffHidden},
               {"XBLook", "性别", ftString, 10, ffLookup, -1, "XB"},
               {"XM", "学生姓名", ftString, 30},
               {"USER_FULL_NM", "真实姓名", ftString, 30},
               {"SFUSE", "是否启用", ftString, 2},
               {"XH", "", ftString, 21, ffHidden},
               {"USER_ID", "", ftString, 36, ffHidden}},
    .IndexLevels = {101, 201, 301, 0, 0},
    .Info = "提示: 操作前请先在左边索引栏里选择班级。",
};

} // namespace

// cdsUserXS is a reference to the dataset the base class provides for kWebAccounts, so it can be
// bound only after the base is constructed.
TUserXsManForm::TUserXsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kWebAccounts), cdsUserXS(*DescribedData())
{
    TakesHandOver(UserData);
    UsesIndex = true;
    DataLevels = nlClass;
    pnlData->hide();
    // Accounts change through the dialogs only.
    dbgResult->SetReadOnly(true);
    HideBaseActions({actSave, actCancel, actClose, actInsert});
    // New accounts come from actInit, so the base's insert is kept disabled as well as hidden.
    EnableWhen(actInsert, [] { return false; });
    const auto filled = [this] { return teqa::hasRows(cdsUserXS); };
    EnableWhen(actDelete, filled);
    // Needs an open dataset but no rows, unlike the actions below: a class without accounts must
    // still be able to get its first ones.
    actInit = AddPageAction(QStringLiteral("增加用户"), QString(), &TUserXsManForm::actInitExecute,
                            [this] { return cdsUserXS.Active(); }, OnFuncPanel);
    actModif = AddPageAction(QStringLiteral("修改登录信息"), QString(), &TUserXsManForm::actModifExecute, filled, OnFuncPanel);
    actAllDelete = AddPageAction(QStringLiteral("全部删除(A)"), QString(), &TUserXsManForm::actAllDeleteExecute, filled, OnFuncPanel);
    actReturn = AddReturnAction();
}

// Both procedures are called with the same operations and the same 14 positional values, so the
// callers need not know which one they get.
const protocol::Procedure& TUserXsManForm::Proc() const
{
    return UserData.IsStudent ? protocol::open_sys_userinfo_xs::Proc : protocol::open_sys_userinfo_jz::Proc;
}

// Follows the same IsStudent switch as Proc(); the table and the procedure must stay paired.
void TUserXsManForm::CloseForHandOver()
{
    TManBase3Form::CloseForHandOver();
    TableName = UserData.IsStudent ? QStringLiteral("SYS_USERINFO_XS") : QStringLiteral("SYS_USERINFO_JZ");
}

// The full name is read from the current row of cdsUserXS, so the cursor must stand on the account
// concerned. Values go by position: empty strings hold the unused places, and the user and date
// stamps are sent twice.
QVariantList TUserXsManForm::Values(const QString& AUserId, const QString& AOldName, const QString& AName,
                                    const QString& ADigest, const QString& ASFUSE) const
{
    return {CurNode.Level1Code, AUserId, CurNode.Level2Code, QString(), AOldName, AName,
            FieldText(cdsUserXS, "USER_FULL_NM"), ADigest, QString(), ASFUSE, SysInfo.UserName, SysInfo.ServerDate,
            SysInfo.UserName, SysInfo.ServerDate};
}

void TUserXsManForm::LoadNode()
{
    // Only the school and the class select the rows; the empty strings fill the list up to the 14
    // places that Values() also uses.
    cdsUserXS.SetData(teqa::openProc(Proc(), web::Accounts,
                                     {CurNode.Level1Code, QString(), CurNode.Level2Code, QString(), QString(), QString(), QString(),
                                      QString(), QString(), QString(), QString(), QString(), QString(), QString()}));
    // The general description goes on first and the changes by kind on top of it. For parents XM
    // shows beside 家长姓名; for students XM is hidden and the full name is headed 学生姓名.
    teqa::applyFieldDesc(kWebAccounts, cdsUserXS);
    // A parent's account names its student; a student's own account is the student.
    cdsUserXS.FieldByName(QStringLiteral("XM"))->SetVisible(!UserData.IsStudent);
    cdsUserXS.FieldByName(QStringLiteral("USER_FULL_NM"))
        ->SetDisplayLabel(UserData.IsStudent ? QStringLiteral("学生姓名") : QStringLiteral("家长姓名"));
    SetDataSource(EditSource);
}

// Opens the edit under the same condition as its button, so a double click on an empty list does
// nothing.
void TUserXsManForm::GridDblClick()
{
    if (actModif->isEnabled())
        actModif->trigger();
}

void TUserXsManForm::actInitExecute()
{
    cdsXS.SetData(teqa::openProc(Proc(), web::Students,
                                 {CurNode.Level1Code, QString(), CurNode.Level2Code, QString(), QString(), QString(), QString(),
                                  QString(), QString(), QString(), QString(), QString(), QString(), QString()}));
    ShowUserInit(cdsXS, CurNode.Level1Code, CurNode.Level2Code, UserData.IsStudent);
    // Reloaded whatever the dialog did, since its result is not looked at here.
    LoadNode();
}

void TUserXsManForm::actModifExecute()
{
    // Kept apart because the dialog overwrites name, and the server gets both the old login and
    // the new one.
    const QString oldName = FieldText(cdsUserXS, "USER_NM");
    QString name = oldName, password, sfuse = FieldText(cdsUserXS, "SFUSE");
    if (ShowUserXsMod(name, password, sfuse, UserData.IsStudent) != QDialog::Accepted)
        return;
    // No password typed: none is sent and the account keeps its own.
    const QString digest = password.isEmpty() ? QString() : PasswordDigest(name, password);
    // The server goes first: if it refuses with an exception, the local row stays as it was.
    teqa::openProc(Proc(), web::Edit, Values(FieldText(cdsUserXS, "USER_ID"), oldName, name, digest, sfuse));
    cdsUserXS.Edit();
    cdsUserXS.FieldByName(QStringLiteral("USER_NM"))->SetAsString(name);
    cdsUserXS.FieldByName(QStringLiteral("SFUSE"))->SetAsString(sfuse);
    cdsUserXS.Post();
    // The server already has the change, so it must not stay in the log as a pending one.
    cdsUserXS.MergeChangeLog();
}

void TUserXsManForm::actDeleteExecute()
{
    const QString name = FieldText(cdsUserXS, "USER_NM");
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1这个用户吗?").arg(name), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The login goes in the new-name place and the old-name place stays empty. The local row is
    // removed only once this call has returned.
    teqa::openProc(Proc(), web::Remove, Values(FieldText(cdsUserXS, "USER_ID"), QString(), name, QString(), QString()));
    cdsUserXS.Delete();
    cdsUserXS.MergeChangeLog();
}

// A refused account is passed over: the others go, and the reloaded list shows what stayed.
void TUserXsManForm::actAllDeleteExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除所有用户吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    ProgressForm->ProgressStart(cdsUserXS.RecordCount(), false);
    int step = 0;
    // Rows are not deleted locally inside the loop, so Next() steps through the full list and
    // Values() reads the full name of the row being removed.
    for (cdsUserXS.First(); !cdsUserXS.Eof(); cdsUserXS.Next()) {
        const QString name = FieldText(cdsUserXS, "USER_NM");
        ProgressForm->ProgressStep(++step, QStringLiteral("正在删除%1用户信息...").arg(name));
        try {
            teqa::openProc(Proc(), web::Remove, Values(FieldText(cdsUserXS, "USER_ID"), QString(), name, QString(), QString()));
        } catch (const AppError&) {
        }
    }
    ProgressForm->ProgressHide();
    LoadNode();
    // The list may now be empty, and the actions that need rows must follow.
    UpdateActions();
    // Refusals are not counted; rows left after the reload stand for them. With three accounts and
    // one refused, one row remains and the message appears.
    if (!cdsUserXS.IsEmpty())
        UiSeams::MessageDlg(QStringLiteral("操作完成！部分学生因已录有其他信息而无法删除。"), CcUi::mtInformation, QMessageBox::Ok);
}
