/*
 * Edits the list of schools a user manages, for the user node selected in the index. Selecting a
 * level 3 node loads the list, and the pick dialog appends ticked schools to it in memory. Saving
 * fetches the stored grant rows afresh, brings them to the listed school codes with
 * RightGrants::SyncRows, sends them and reloads the list. The displayed list and the grant rows
 * are thus separate datasets, joined only by XXDM.
 */
#include "admin/RightSchoolMFrm.h"

#include "admin/RightGrants.h"
#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Admin.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLayout>

namespace {

namespace rs = protocol::open_sys_right_school;

// The fields label both the user's list and the choices of the pick dialog. SELECT has no entry in
// Columns, so the list grid shows no tick.
const teqa::PageDesc kSchools = {
    .DataSet = "cdsUserXX",
    .TableName = "SYS_RIGHT_SCHOOL",
    .Fields = {{"SELECT", "选择", ftInteger},
               {"XXDM", "学校代码", ftString, protocol::kSchoolCodeWidth},
               {"XXMC", "学校名称", ftString, 60},
               {"XXLXSM", "学校类型", ftString, 30}},
    .Columns = {{"XXDM"}, {"XXMC"}, {"XXLXSM"}},
    .IndexLevels = {128, 227, 351, 437, 0},
};

} // namespace

TRightSchoolManForm::TRightSchoolManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(UserData);
    UsesIndex = true;
    TableName = QString::fromLatin1(kSchools.TableName);
    cdsUserXX.SetName(QString::fromLatin1(kSchools.DataSet));
    dsUserXX.SetDataSet(&cdsUserXX);
    dbgResult = teqa::newListGrid("dbgResult", kSchools.Columns, &dsUserXX);
    pnlMain->layout()->addWidget(dbgResult);
    lblInfo->clear();
    // Adding needs both a user node and an open list, because the picked rows are appended to
    // cdsUserXX.
    EnableWhen(actInsert, [this] { return CurNode.Level == 3 && cdsUserXX.Active(); });
    QAction* back = AddReturnAction();
    back->setText(QStringLiteral("返回(&R)"));
}

std::array<int, 5> TRightSchoolManForm::IndexLevelsFor() const { return kSchools.IndexLevels; }

void TRightSchoolManForm::CloseForHandOver()
{
    SetDataSource(&dsUserXX);
    cdsUserXX.Close();
}

QByteArray TRightSchoolManForm::CallRightSchool(int AOp)
{
    return teqa::openProc(rs::Proc, AOp, {QStringLiteral("999990"), CurNode.Level3Code});
}

void TRightSchoolManForm::LoadSchools()
{
    cdsUserXX.SetData(CallRightSchool(rs::Schools));
    teqa::applyFieldDesc(kSchools, cdsUserXX);
    SetDataSource(&dsUserXX);
}

void TRightSchoolManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // Has to come before the load below, which replaces the rows of cdsUserXX and with them any
    // unsaved additions.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    if (CurNode.Level == 3) {
        SetPanelCaption(UserData.Caption + u'(' + CurNode.Level3Name + u')');
        LoadSchools();
    } else {
        SetPanelCaption(UserData.Caption);
        cdsUserXX.Close();
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsUserXX);
}

// Ticked schools the user does not manage yet join the list; the save writes them.
void TRightSchoolManForm::actInsertExecute()
{
    if (!cdsXX.Active()) {
        cdsXX.SetData(CallRightSchool(rs::Choices));
        teqa::applyFieldDesc(kSchools, cdsXX);
    }
    if (ShowSelectMore(&cdsXX, 0, QStringLiteral("选择学校"), QStringLiteral("请在下面选择用户(%1)所管理的学校。").arg(CurNode.Level3Name),
                       QStringLiteral("请先选择学校"))
        != QDialog::Accepted)
        return;
    for (cdsXX.First(); !cdsXX.Eof(); cdsXX.Next()) {
        // The Locate keeps a school already listed from being added twice: with 01 listed and 01
        // and 02 ticked, only 02 is appended.
        if (!Ticked(cdsXX)
            || cdsUserXX.Locate(QStringLiteral("XXDM"), FieldText(cdsXX, "XXDM")))
            continue;
        cdsUserXX.Append();
        for (const char* f : {"XXDM", "XXMC", "XXLXSM"})
            cdsUserXX.FieldByName(QLatin1String(f))->SetAsString(FieldText(cdsXX, f));
        cdsUserXX.Post();
    }
}

void TRightSchoolManForm::SaveData()
{
    if (!cdsUserXX.Active())
        return;
    cdsRows.SetData(CallRightSchool(rs::Rows));
    // A row still being edited is posted first, so that the walk below reads its final code.
    if (cdsUserXX.State() == dsEdit || cdsUserXX.State() == dsInsert)
        cdsUserXX.Post();
    QList<RightGrants::Key> wanted;
    for (cdsUserXX.First(); !cdsUserXX.Eof(); cdsUserXX.Next())
        wanted.append({FieldText(cdsUserXX, "XXDM")});
    // Stored rows whose school is no longer listed are deleted, so an empty list removes all the
    // fetched grants. The callback runs for appended rows alone: stored 01 and 03 with 01 and 02
    // listed leaves 01 as it was, drops 03 and fills in the user and SFUSER for 02.
    RightGrants::SyncRows(cdsRows, {QStringLiteral("XXDM")}, wanted, [this](TClientDataSet& r, const RightGrants::Key&) {
        r.FieldByName(QStringLiteral("GROUP_USER_ID"))->SetAsString(CurNode.Level3Code);
        r.FieldByName(QStringLiteral("SFUSER"))->SetAsString(QStringLiteral("是"));
    });
    RemoteServerDataModule->SaveClientData(TableName, cdsRows, SysInfo.AppId, true, QString());
    // Reloading replaces the rows added in memory with what the server now returns.
    LoadSchools();
    ShowBrowseState(&cdsUserXX);
}
