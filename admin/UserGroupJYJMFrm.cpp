#include "admin/UserGroupJYJMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

namespace grp = protocol::open_sys_group;

const teqa::PageDesc kBureauGroups = {
    .DataSet = "cdsGroup",
    .TableName = "SYS_GROUP",
    .Fields = GroupFields(),
    .Columns = GroupColumns(),
    .IndexLevels = {128, 226, 0, 0, 0},
    .Caption = "教育局用户组管理",
    .Info = "提示: 系统缺省组不能删除。如要在组中增加用户，请到用户管理功能中操作。",
};

// The members of a group as "编辑用户" shows them.
const teqa::PageDesc kGroupUsers = {
    .Fields = {{"ID", "序号", ftInteger},
               {"USER_ID", "", ftString, 36, teqa::ffHidden},
               {"USER_FULL_NM", "用户全名", ftString, 30},
               {"USER_NM", "用户登录名", ftString, 30},
               {"USERLXSM", "用户类型", ftString, 20},
               {"NJSM", "", ftString, 20, teqa::ffHidden},
               {"XKSM", "", ftString, 40, teqa::ffHidden},
               {"JSBH", "", ftString, 16, teqa::ffHidden},
               {"USERLXM", "", ftString, 1, teqa::ffHidden},
               {"USER_REMARK", "备注", ftString, 50}},
};

const QString kBureau = QStringLiteral("教育局组");

} // namespace

TUserGroupJYJManForm::TUserGroupJYJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TUserGroupManForm(AControlForm, AIndex, ASheet, &kBureauGroups)
{
    const auto filled = [this] { return teqa::hasRows(cdsGroup); };
    // 删除 stands for every group and explains itself on a fixed one.
    EnableWhen(actDelete, filled);
    EnableWhen(actUpdate, [this, filled] { return filled() && CurNode.Level >= 1; });
    EnableWhen(actSort, [this, filled] { return filled() && CurNode.Level >= 1; });
    actUser->setVisible(false);
    EnableWhen(actUser, [] { return false; });
    // The button of 用户数目, none of its own on the panel; 修改 is the grid's link only.
    actShowUsers = AddPageAction(QStringLiteral("编辑用户"), QString(), &TUserGroupJYJManForm::actShowUsersExecute,
                                 [this, filled] { return filled() && CurNode.Level >= 1; });
    actUpdate->setVisible(false);
}

// The link runs 删除 as it is: a fixed group is refused by name.
void TUserGroupJYJManForm::DeleteLinkClicked() { actDeleteExecute(); }

QString TUserGroupJYJManForm::School() const
{
    return QStringLiteral("999990");
}

// The description's levels and caption, not the school editor's caption.
QString TUserGroupJYJManForm::CaptionFor() const { return TManBase3Form::CaptionFor(); }

// Every level lists groups: the first level at the root, a group's sub-groups below it.
void TUserGroupJYJManForm::ApplyNode()
{
    LoadData(&CurNode);
    SetPanelCaption(NodePanelCaption());
    UpdatePanelState();
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsGroup);
}

bool TUserGroupJYJManForm::MayAdd() const
{
    return cdsGroup.Active() && CurNode.Level == 1 && CurNode.Level1Name == QStringLiteral("学校组");
}

int TUserGroupJYJManForm::DefaultsOp() const
{
    return grp::BureauDefaults;
}

QString TUserGroupJYJManForm::DefaultsHint() const
{
    return QStringLiteral("下面列出%1下属常用子组，请根据情况选择使用。").arg(ParentName());
}

QString TUserGroupJYJManForm::NodePanelCaption() const
{
    if (CurNode.Level == 1)
        return QStringLiteral("教育局用户组管理(") + CurNode.Level1Name + u')';
    return QStringLiteral("教育局用户组管理");
}

void TUserGroupJYJManForm::actDeleteExecute()
{
    const QString name = FieldText(cdsGroup, "GROUP_NM");
    if (FieldText(cdsGroup, "CanDel") == QLatin1String("0"))
        throw AppError(QStringLiteral("\"%1\"是系统缺省组，不能删除！").arg(name));
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除 \"%1\" 吗? 删除前请确认该组没有子组及用户。").arg(name), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    OpenGroup(grp::Remove, QString(), FieldText(cdsGroup, "GROUP_ID"));
    GroupsChanged();
}

// The members only: they join and leave groups on the account page.
void TUserGroupJYJManForm::actShowUsersExecute()
{
    const QString name = FieldText(cdsGroup, "GROUP_NM");
    const QString id = FieldText(cdsGroup, "GROUP_ID");
    int op = grp::GroupUsers;
    if (CurNode.Level1Name == kBureau)
        op = name == QStringLiteral("教育局管理员组") ? grp::BureauAdmins
           : name == QStringLiteral("教育局普通用户组") ? grp::BureauUsers
                                                         : grp::BureauOthers;
    cdsGroupUser.SetData(OpenGroup(op, QString(), id));
    teqa::applyFieldDesc(kGroupUsers, cdsGroupUser);
    ShowRecords(nullptr, &cdsGroupUser, QStringLiteral("%1下属用户查看").arg(name), QStringLiteral("关闭"));
}
