/*
 * Edits the functions of the group or user chosen in the index, for a school or for the bureau. A
 * node change leads to ShowTargetRights, which first lets ResolveTarget work out the target and
 * then loads the trees for it. TargetId, TargetIsUser and TargetKind are shared from there on:
 * they select the stored rows, fill new ones and decide what may be granted. Group and user nodes
 * lie one level deeper for a school than for the bureau, so level tests go through GroupLevel.
 */
#include "admin/RightFuncMFrm.h"

#include "admin/RightGrants.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "protocol/Admin.h"
#include "protocol/UserKind.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "shell/PickTree.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

namespace rf = protocol::open_sys_right_func;
namespace ui = protocol::open_sys_userinfo;
using teqa::ffHidden;

// Describes the list from which actCopyExecute picks a user; USER_ID is hidden but is the value
// the choice returns.
const teqa::PageDesc kCopyUsers = {
    .Fields = {{"ID", "序号", ftInteger},
               {"USER_ID", "用户号", ftString, 36, ffHidden},
               {"USER_NM", "登录名", ftString, 30},
               {"USER_FULL_NM", "用户真实姓名", ftString, 30},
               {"USERLXSM", "用户类型", ftString, 20},
               {"USER_RIGHT", "管理权限", ftInteger}},
};

const QString kBureau = QStringLiteral("999990");

} // namespace

TRightFuncManForm::TRightFuncManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TRightFuncBaseForm(AControlForm, AIndex, ASheet, QStringLiteral("当前用户所有可分配功能"))
{
    TakesHandOver(UserData);
    UsesIndex = true;
    TableName = QStringLiteral("SYS_RIGHT_FUNC");
    gbxGroup = new QGroupBox(QStringLiteral("所属用户组的权限"), splRight);
    auto* groupLayout = new QVBoxLayout(gbxGroup);
    tvUserGroup = new TPickTree(gbxGroup);
    tvUserGroup->setObjectName(QStringLiteral("tvUserGroup"));
    groupLayout->addWidget(tvUserGroup);
    splRight->addWidget(gbxGroup);
    // Stays hidden until ShowTargetRights meets a user node, as a group has no groups of its own
    // to show.
    gbxGroup->hide();

    // True on a group and on a user below it. For a school that is level 3 and deeper, for the
    // bureau level 2 and deeper.
    const auto atTarget = [this] { return CurNode.Level >= GroupLevel(); };
    actCopy = AddPageAction(QStringLiteral("权限复制"), QStringLiteral("从其他用户处复制权限"), &TRightFuncManForm::actCopyExecute,
                            [this, atTarget] {
                                return tvAppFunc->topLevelItemCount() > 0 && atTarget()
                                       && (protocol::IsBureauAdmin(SysInfo.UserType) || protocol::IsSchoolAdmin(SysInfo.UserType));
                            });
    for (QAction* a : {actAdd, actDel, actCopy, actSave, actReturn})
        AddButton(a);
    auto* note = new QLabel(QStringLiteral("注：如对用户组授权，则下属用户缺省具有该组所有功能。"), pnlActions);
    note->setWordWrap(true);
    note->setMaximumWidth(120);
    // Added behind the column's stretch, so the note sits at the bottom. It has to follow the
    // AddButton calls, which insert before the last item: a button added later would land between
    // the stretch and the note.
    pnlActions->layout()->addWidget(note);
    AddTreeMenu(tvUserGroup, actExpandGroup, actCollapGroup);
}

QString TRightFuncManForm::SchoolValue() const
{
    return UserData.IsSchool ? CurNode.Level1Code : kBureau;
}

bool TRightFuncManForm::MayGrant() const
{
    return CurNode.Level >= GroupLevel();
}

// A group holds whatever its members may; a user only what his kind may.
bool TRightFuncManForm::MayHold(int ACpnId) const
{
    // An empty TargetIsUser passes as well, so this alone does not prove that a target exists;
    // MayGrant tests the level for that.
    return TargetIsUser != QStringLiteral("是") || protocol::MayHoldFunction(ACpnId, TargetKind);
}

int TRightFuncManForm::RowsOp() const
{
    return rf::Rows;
}

void TRightFuncManForm::FillNewRow(TClientDataSet& ARows)
{
    // Both columns together name the owner of the grant: the id, and whether it is a user's or a
    // group's. They come from the last ResolveTarget, the same one the right-hand tree was loaded
    // for.
    ARows.FieldByName(QStringLiteral("SFUSER"))->SetAsString(TargetIsUser);
    ARows.FieldByName(QStringLiteral("GROUP_USER_ID"))->SetAsString(TargetId);
}

std::array<int, 5> TRightFuncManForm::IndexLevelsFor() const
{
    return UserData.IsSchool ? std::array<int, 5>{102, 202, 344, 431, 513} : std::array<int, 5>{128, 227, 350, 436, 0};
}

void TRightFuncManForm::CloseForHandOver()
{
    // The bureau grants from one set; a school's set depends on the school chosen.
    if (!UserData.IsSchool)
        LoadTree(tvAppFunc, rf::Grantable, SysInfo.UserId);
    else
        tvAppFunc->clear();
    // What belonged to the previous target is dropped along with its id, so no old tree can be
    // taken for the grants of the next node.
    tvUserFunc->clear();
    tvUserGroup->clear();
    gbxGroup->hide();
    TargetId.clear();
    TargetIsUser.clear();
    Modified = false;
}

void TRightFuncManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // When the question about unsaved changes answers true, the node is not loaded and the trees
    // keep their edits.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    ShowTargetRights();
}

void TRightFuncManForm::ResolveTarget()
{
    // Cleared first, so a node above the groups leaves no target behind.
    TargetId.clear();
    TargetIsUser.clear();
    TargetKind.clear();
    if (CurNode.Level == GroupLevel()) {
        // The code is taken from the level the node stands on: Level3Code for a school's group,
        // Level2Code for a bureau's. For a user it is one level further, Level4Code or Level3Code.
        TargetId = UserData.IsSchool ? CurNode.Level3Code : CurNode.Level2Code;
        TargetIsUser = QStringLiteral("否");
    } else if (CurNode.Level == GroupLevel() + 1) {
        TargetId = UserData.IsSchool ? CurNode.Level4Code : CurNode.Level3Code;
        TargetIsUser = QStringLiteral("是");
        // The bureau's tree holds accounts of the schools too (the central schools): its group's
        // members know their kinds, the bureau's own accounts would not.
        TClientDataSet users;
        users.SetData(UserData.IsSchool ? teqa::openProc(ui::Proc, ui::SchoolUsers, {SchoolValue(), QString(), QString()})
                                        : teqa::openProc(ui::Proc, ui::GroupMembers, {SchoolValue(), QString(), CurNode.Level2Code}));
        // The kind decides in MayHold which functions this user can be granted; a group needs
        // none, so it stays empty there.
        TargetKind = users.Lookup(QStringLiteral("USER_ID"), TargetId, QStringLiteral("USERLXM")).toString();
    }
}

void TRightFuncManForm::ShowTargetRights()
{
    // Has to run before the trees load, since TargetId is the argument of those calls.
    ResolveTarget();
    const int level = CurNode.Level;
    // The left-hand tree is the same for all nodes of one school, so it loads only when the school
    // changes. The comparison needs the old LoadedNode and must stay ahead of SetLoadedNode below.
    if (UserData.IsSchool && level > 0 && CurNode.Level1Code != LoadedNode.Level1Code)
        LoadTree(tvAppFunc, rf::Grantable, SysInfo.UserId);
    const bool user = level == GroupLevel() + 1;
    if (level == GroupLevel()) {
        lblYHGN->setText(UserData.IsSchool ? QStringLiteral("用户组功能(%1/%2/%3)").arg(QStringLiteral("权限组"), CurNode.Level2Name, CurNode.Level3Name)
                                           : QStringLiteral("用户组功能(%1)").arg(CurNode.Level2Name));
        LoadTree(tvUserFunc, rf::Granted, TargetId);
        tvUserGroup->clear();
    } else if (user) {
        lblYHGN->setText(QStringLiteral("用户功能(%1)").arg(UserData.IsSchool ? CurNode.Level4Name : CurNode.Level3Name));
        LoadTree(tvUserFunc, rf::Granted, TargetId);
        LoadTree(tvUserGroup, rf::ViaGroups, TargetId);
    } else {
        tvUserFunc->clear();
        tvUserGroup->clear();
        lblYHGN->setText(QStringLiteral("用户功能"));
    }
    // The group box is shown only for a user, the one case in which tvUserGroup was filled above.
    gbxGroup->setVisible(user);
    SetPanelCaption(!UserData.IsSchool || level <= 0 ? UserData.Caption : UserData.Caption + u'(' + CurNode.Level1Name + u')');
    SetLoadedNode(&CurNode);
    Modified = false;
}

void TRightFuncManForm::actCopyExecute()
{
    cdsCopyUser.SetData(CallRightFunc(rf::CopySources, CurNode.Level3Code, CurNode.Level4Code));
    teqa::applyFieldDesc(kCopyUsers, cdsCopyUser);
    const QString hint = QStringLiteral("请选择要复制权限的用户");
    QString name, user;
    if (SelectOne(&cdsCopyUser, hint, hint, false, name, user, QStringLiteral("USER_FULL_NM"), QStringLiteral("USER_ID"))
            != QDialog::Accepted
        || user.isEmpty())
        return;
    // TargetId receives the grants and user is the one they come from. The copy is made on the
    // server, so the trees must load again to show it; unsaved edits in the right-hand tree are
    // replaced and Modified is reset.
    CallRightFunc(rf::Copy, TargetId, user);
    ShowTargetRights();
}
