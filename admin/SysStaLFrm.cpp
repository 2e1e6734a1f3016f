/*
 * Lists the users signed in to the server, with the time and computer of each sign-in. AfterOpen
 * loads the rows once, binds them to the grid and reports the form ready; after that the list
 * changes only when the refresh action calls Load. Both paths fill the same cdsUserStatus, so the
 * binding made at opening stays valid.
 */
#include "admin/SysStaLFrm.h"

#include "core/ProcCall.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QToolBar>

namespace {

namespace us = protocol::open_sys_user_status;

const teqa::PageDesc kUsers = {
    .Fields = {{"USER_ID", "编号", ftString, 36, teqa::ffHidden},
               {"USER_NM", "登录名", ftString, 30},
               {"USER_FULL_NM", "真实姓名", ftString, 30},
               {"XXMC", "所在单位", ftString, 60},
               {"APPSM", "登录程序", ftString, 100, teqa::ffHidden},
               {"LOGIN_TIME", "登录时间", ftDateTime, 19},
               {"COMPUTER", "登录计算机", ftString, 30},
               {"IP", "登录IP", ftString, 15}},
};

} // namespace

TSysStatusListForm::TSysStatusListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TQueryListBaseForm(AControlForm, AIndex, ASheet)
{
    cdsUserStatus.SetName(QStringLiteral("cdsUserStatus"));
    dsUserStatus.SetDataSet(&cdsUserStatus);
    for (QAction* a : {actExport, actDY})
        a->setVisible(false);
    actRefresh = new QAction(QStringLiteral("刷新"), this);
    actRefresh->setObjectName(QStringLiteral("actRefresh"));
    actRefresh->setToolTip(QStringLiteral("刷新用户信息"));
    connect(actRefresh, &QAction::triggered, this, [this] { UiSeams::Guard([this] { Load(); }); });
    tlbTool->addAction(actRefresh);
}

void TSysStatusListForm::AfterOpen()
{
    UsesIndex = false;
    Load();
    SetDataSource(&dsUserStatus);
    dbgResult->SetDataSource(&dsUserStatus);
    SetPanelCaption(QStringLiteral("当前用户状态"));
    // Sent last, when the rows, the grid's source and the caption are in place.
    SendToMainWindow(WM_FORM_READY);
}

// Replaces the whole snapshot and goes to its first row, so a refresh doesn't keep the user's
// place in the list.
void TSysStatusListForm::Load()
{
    cdsUserStatus.SetData(teqa::openProc(us::Proc, us::Signed, {}));
    teqa::applyFieldDesc(kUsers, cdsUserStatus);
    cdsUserStatus.First();
    ShowDataSetState(&cdsUserStatus);
}
