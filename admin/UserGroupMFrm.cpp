/*
 * Lists the groups below the selected tree node and turns the page's actions into server procedure
 * calls. LoadData maps CurNode to a parent id through ParentId and fills cdsGroup, and the actions
 * then read the current row, ask in a dialog, write through ExecGroup or OpenGroup and load the
 * list again. CurNode and cdsGroup are the state they share: the enabling rules look at both, so
 * UpdateActions has to follow a change of row or node. The virtual methods for school, levels,
 * parent and defaults let a derived page run the same flow on another tree.
 */
#include "admin/UserGroupMFrm.h"

#include "admin/RightGrants.h"
#include "admin/UserGroupEditFrm.h"
#include "admin/UserGroupSortFrm.h"
#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QHash>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

std::vector<teqa::FieldDesc> GroupFields()
{
    using teqa::ffHidden;
    // The hidden fields are still needed: GROUP_ID identifies the row in the calls and in Reload,
    // and CanDel decides whether 删除 is on. EditCalc and DelCalc do not come from the server;
    // DataSetCalcFields fills them.
    return {{"GROUP_ID", "", ftString, 36, ffHidden},
            {"GROUP_NM", "组名称", ftString, 30},
            {"GROUP_ORDER", "", ftInteger, 0, ffHidden},
            {"BZ", "备注", ftString, 50},
            {"SONCOUNT", "子组数目", ftInteger},
            {"UserCount", "用户数目", ftInteger},
            {"EditCalc", "编辑", ftString, 6, teqa::ffCalculated},
            {"DelCalc", "删除", ftString, 6, teqa::ffCalculated},
            {"LRR", "录入人", ftString, 30},
            {"LRRQ", "录入日期", ftDate},
            {"BS", "", ftString, 1, ffHidden},
            {"CanDel", "", ftString, 1, ffHidden}};
}

// Dresses the candidates for display, lets the user tick them, and for one group asks once more.
// The ticks stay in ACandidates, and the caller does the writing.
bool PickGroupMembers(TClientDataSet& ACandidates, const QString& ACaption, const QString& AHint, const QString& AGroupName,
                      const QString& AAdminQuestion)
{
    // The accounts as a user knows them, the login beside the name; their keys stay hidden.
    static const QHash<QString, QString> captions{
        {QStringLiteral("SELECT"), QStringLiteral("选择")},        {QStringLiteral("ID"), QStringLiteral("序号")},
        {QStringLiteral("USER_NM"), QStringLiteral("登录名")},     {QStringLiteral("USER_FULL_NM"), QStringLiteral("用户全名")},
        {QStringLiteral("USERLXSM"), QStringLiteral("用户类型")},  {QStringLiteral("NJSM"), QStringLiteral("任教年级")},
        {QStringLiteral("XKSM"), QStringLiteral("任教学科")},      {QStringLiteral("JSBH"), QStringLiteral("教师编号")},
        {QStringLiteral("USER_REMARK"), QStringLiteral("备注")}};
    // The map's keys are upper case, hence toUpper before the lookup. A field that is not in the
    // map, such as USER_ID, is hidden but stays readable, and actUserExecute depends on that after
    // the dialog.
    for (int i = 0; i < ACandidates.FieldCount(); ++i) {
        TField* f = ACandidates.Fields(i);
        const auto caption = captions.constFind(f->FieldName().toUpper());
        if (caption == captions.constEnd())
            f->SetVisible(false);
        else
            f->SetDisplayLabel(caption.value());
    }
    if (ShowSelectMore(&ACandidates, 2, ACaption, AHint, QStringLiteral("请选择用户")) != QDialog::Accepted)
        return false;
    // For other group names the first test is already true and no question appears. For 学籍管理员组 an
    // answer of No gives up the whole selection, not just part of it.
    return AGroupName != QStringLiteral("学籍管理员组")
        || UiSeams::MessageDlg(AAdminQuestion, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::vector<teqa::ColumnDesc> GroupColumns()
{
    // The names must match those in GroupFields; the order here is the grid's own, with 备注 after
    // the two counts.
    return {{"GROUP_NM"}, {"SONCOUNT"}, {"UserCount"}, {"BZ"}, {"EditCalc"}, {"DelCalc"}, {"LRR"}, {"LRRQ"}};
}

namespace {

namespace grp = protocol::open_sys_group;
namespace gie = protocol::open_sys_group_insertedit;

const teqa::PageDesc kGroups = {
    .DataSet = "cdsGroup",
    .TableName = "SYS_GROUP",
    .Fields = GroupFields(),
    .Columns = GroupColumns(),
    .IndexLevels = {102, 202, 342, 431, 0},
    .Info = "提示: 要分配权限给用户，必须把用户加到相应的权限组下。组分三级，部分系统缺省组不能增删。用户只能加到最末一级组中。",
};

// The usual sub-groups offered by "增加缺省组"; their order is kept, not shown.
const teqa::PageDesc kDefaults = {
    .Fields = {{"SELECT", "选择", ftInteger},
               {"GROUP_NM", "组名称", ftString, 30},
               {"GROUP_ORDER", "", ftInteger, 0, teqa::ffHidden},
               {"BZ", "备注", ftString, 50}},
};

} // namespace

// Delegates to the protected constructor, which takes the description as a parameter so that a
// derived page can bring its own.
TUserGroupManForm::TUserGroupManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TUserGroupManForm(AControlForm, AIndex, ASheet, &kGroups)
{
}

// cdsGroup is a reference to the base class's described dataset, not a second one, so it can be
// bound only after the base is constructed, and closing or filling it acts on the base's data.
TUserGroupManForm::TUserGroupManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
    : TManBase3Form(AControlForm, AIndex, ASheet, ADesc), cdsGroup(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlSchool | nlClass | nlStudent; // the school, a first-level and a second-level group
    pnlData->hide();
    HideBaseActions({actSave, actCancel, actClose});
    // The two tests are captured by copy in the rules below, because the rules are still called
    // after this constructor has returned and its locals are gone.
    const auto open = [this] { return cdsGroup.Active(); };
    const auto filled = [this, open] { return open() && !cdsGroup.IsEmpty(); };
    EnableWhen(actInsert, [this] { return MayAdd(); });
    // Only the text "0" locks a group; any other CanDel, an empty one included, leaves 删除 on.
    EnableWhen(actDelete, [this, filled] { return filled() && FieldText(cdsGroup, "CanDel") != QLatin1String("0"); });
    actUpdate = AddPageAction(QStringLiteral("修改(&U)"), QString(), &TUserGroupManForm::actUpdateExecute,
                              [this, filled] { return filled() && CurNode.Level >= 1; }, OnFuncPanel);
    // Sorting starts one level below 修改: on a level 1 node the system's own first-level groups can
    // be edited but not reordered.
    actSort = AddPageAction(QStringLiteral("排序"), QString(), &TUserGroupManForm::actSortExecute,
                            [this, filled] { return filled() && CurNode.Level >= 2; }, OnFuncPanel);
    actDefault = AddPageAction(QStringLiteral("增加缺省组"), QString(), &TUserGroupManForm::actDefaultExecute,
                               [this] { return MayAdd(); }, OnFuncPanel);
    // Members are ticked in and out at level 3 alone, the level whose groups hold users.
    actUser = AddPageAction(QStringLiteral("组用户增减"), QStringLiteral("维护组中用户信息"), &TUserGroupManForm::actUserExecute,
                            [this, filled] { return filled() && CurNode.Level >= 3; }, OnFuncPanel);
    actReturn = AddReturnAction();

    // 修改 and 删除 are links in each row, and the member count's button lists the members; a group
    // changes only in its dialogs, so the list takes no typing.
    dbgResult->SetReadOnly(true);
    dbgResult->SetRowHeight(30);
    RightGrants::LinkColumns(dbgResult, {QStringLiteral("EditCalc"), QStringLiteral("DelCalc")}, this, [this](const QString& field) {
        if (!teqa::hasRows(cdsGroup))
            return;
        // CanDel belongs to the row, and the click may have landed on a different row than the
        // last refresh saw, so the rules are evaluated again before isEnabled is read.
        UpdateActions();
        // 删除 is passed on even when its action is off, so that DeleteLinkClicked can give the
        // reason; a click on 修改 with its action off does nothing.
        if (field == QLatin1String("DelCalc"))
            DeleteLinkClicked();
        else if (actUpdate->isEnabled())
            actUpdate->trigger();
    });
    dbgResult->SetCellButton(QStringLiteral("UserCount"), [this] {
        UiSeams::Guard([this] {
            // The action is asked for at click time. During this constructor a derived class's
            // override is not yet in effect, so a value stored here would be this class's own
            // actUser.
            QAction* members = MembersAction();
            UpdateActions();
            if (teqa::hasRows(cdsGroup) && members->isEnabled())
                members->trigger();
        });
    });
}

void TUserGroupManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    // FindField is used with a test because it gives null for a missing field, where FieldByName
    // would raise an error; a dataset without the link fields passes through untouched.
    if (TField* edit = DataSet.FindField(QStringLiteral("EditCalc")))
        edit->SetAsString(QStringLiteral("修改"));
    if (TField* del = DataSet.FindField(QStringLiteral("DelCalc")))
        del->SetAsString(QStringLiteral("删除"));
}

// A fixed group's 删除 is off: its link says why.
void TUserGroupManForm::DeleteLinkClicked()
{
    // The link handler has already checked that there are rows, so by the rule set in the
    // constructor an action that is off here means CanDel is "0".
    if (!actDelete->isEnabled())
        throw AppError(QStringLiteral("该组是系统缺省组，不能删除！"));
    actDelete->trigger();
}

QString TUserGroupManForm::CaptionFor() const { return NodeCaption + QStringLiteral("-用户组管理"); }

// Counts from the page's first level. With FirstLevel 1, a node of level 1 gives "-1", level 2
// gives Level2Code and level 3 gives Level3Code. With FirstLevel 0, level 0 gives "-1" and level 1
// gives Level1Code.
QString TUserGroupManForm::ParentId() const
{
    switch (CurNode.Level - FirstLevel()) {
    case 1: return FirstLevel() == 0 ? CurNode.Level1Code : CurNode.Level2Code;
    case 2: return CurNode.Level3Code;
    default: return QStringLiteral("-1");
    }
}

// Follows the same cases as ParentId; change the two together, or the dialogs will name a
// different parent than the one written to.
QString TUserGroupManForm::ParentName() const
{
    switch (CurNode.Level - FirstLevel()) {
    case 1: return FirstLevel() == 0 ? CurNode.Level1Name : CurNode.Level2Name;
    case 2: return CurNode.Level3Name;
    default: return QStringLiteral("无");
    }
}

// The fixed first-level groups 基本组 and 权限组 and the fixed 学生组 and 家长组 take no sub-groups.
bool TUserGroupManForm::MayAdd() const
{
    // Level 1 is refused because its groups are the system's own, and a closed list because
    // actInsertExecute takes the new group's order from the record count.
    if (!cdsGroup.Active() || CurNode.Level < 2)
        return false;
    // The fixed groups are recognised by their names, so these texts must equal the tree's
    // exactly.
    if (CurNode.Level == 2)
        return CurNode.Level2Name != QStringLiteral("基本组") && CurNode.Level2Name != QStringLiteral("权限组");
    return CurNode.Level == 3 && CurNode.Level3Name != QStringLiteral("学生组") && CurNode.Level3Name != QStringLiteral("家长组");
}

// The values are positional: school, parent, group. A caller leaves empty what its operation does
// not use, for example the parent when the members of a group are fetched.
QByteArray TUserGroupManForm::OpenGroup(int AOp, const QString& AParent, const QString& AGroup)
{
    return teqa::openProc(grp::Proc, AOp, {School(), AParent, AGroup});
}

// Common path of the insert, edit and membership operations. The values are passed by name;
// callers give an empty string or 0 for those that do not concern their operation.
void TUserGroupManForm::ExecGroup(int AOp, const QString& AGroup, const QString& AName, int AOrder, const QString& AParent,
                                  const QString& AUser, const QString& ARemark)
{
    teqa::execProc(gie::Proc, AOp,
                   protocol::Values<gie::Proc>{{"school", School()}, {"group", AGroup}, {"name", AName}, {"order", AOrder},
                                               {"parent", AParent}, {"user", AUser}, {"remark", ARemark}});
}

void TUserGroupManForm::LoadData(const TNaviNode* ANode)
{
    // Closing the dataset for a missing node or a level outside the page's range also switches the
    // actions off, since their rules test whether cdsGroup is open.
    if (!ANode || ANode->Level < FirstLevel() || ANode->Level > LastLevel()) {
        cdsGroup.Close();
        return;
    }
    // ParentId reads CurNode and not ANode, so CurNode must already be the node passed in; Reload
    // satisfies this by passing CurNode itself.
    cdsGroup.SetData(OpenGroup(grp::Children, ParentId(), QString()));
    // The description is applied before the visibility set below, so the settings that depend on
    // the node have the last word.
    teqa::applyFieldDesc(*Desc(), cdsGroup);
    // A last level shows its members, the levels above their sub-groups.
    cdsGroup.FieldByName(QStringLiteral("UserCount"))->SetVisible(ANode->Level == LastLevel());
    cdsGroup.FieldByName(QStringLiteral("SONCOUNT"))->SetVisible(ANode->Level != LastLevel());
    // The first level's groups are the system's own: no 删除 beside them.
    cdsGroup.FieldByName(QStringLiteral("DelCalc"))->SetVisible(ANode->Level > FirstLevel());
}

QString TUserGroupManForm::NodePanelCaption() const
{
    // Builds the path of the node: level 1 gives 用户组管理(school), level 2 adds "-" and the
    // first-level group, level 3 adds "/" and the second-level group. Outside 1 to 3 the names are
    // not used.
    if (CurNode.Level < 1 || CurNode.Level > 3)
        return NodeCaption + QStringLiteral("-用户组管理");
    QString caption = QStringLiteral("用户组管理(") + CurNode.Level1Name + u')';
    if (CurNode.Level >= 2)
        caption += u'-' + CurNode.Level2Name;
    if (CurNode.Level == 3)
        caption += u'/' + CurNode.Level3Name;
    return caption;
}

void TUserGroupManForm::Reload(const QString& AGroupId)
{
    LoadData(&CurNode);
    // SetData has replaced the rows, so the old position is lost; an id brings the cursor back to
    // its group, and an empty id skips the search.
    if (!AGroupId.isEmpty())
        cdsGroup.Locate(QStringLiteral("GROUP_ID"), AGroupId);
    UpdateActions();
}

void TUserGroupManForm::GroupsChanged()
{
    Reload();
    // Groups of the upper levels are nodes of the index tree too, so reloading the list alone
    // would leave the branch under this node as it was.
    ControlPanel->RefreshIndexNode(CurNode, CurNode.Level, 1);
}

int TUserGroupManForm::DefaultsOp() const
{
    return grp::Defaults;
}

QString TUserGroupManForm::DefaultsHint() const
{
    return QStringLiteral("下面列出%1下属常用子组，请根据学校情况选择使用。").arg(ParentName());
}

void TUserGroupManForm::actInsertExecute()
{
    QString name, remark;
    if (ShowUserGroupEdit(QString(), ParentName(), name, remark, true) != QDialog::Accepted)
        return;
    // The id is made here, not by the server. The order puts the new group last: with four groups
    // listed it gets 5, which also comes after the 0 to 3 that a sort writes.
    ExecGroup(gie::Insert, NewGuidString(), name, cdsGroup.RecordCount() + 1, ParentId(), QString(), remark);
    GroupsChanged();
}

void TUserGroupManForm::actUpdateExecute()
{
    QString name = FieldText(cdsGroup, "GROUP_NM");
    QString remark = FieldText(cdsGroup, "BZ");
    // The id is kept from before the dialog because Reload needs it to find the edited group among
    // the new rows. The name and remark go into the dialog filled and come back changed.
    const QString id = FieldText(cdsGroup, "GROUP_ID");
    if (ShowUserGroupEdit(QString(), ParentName(), name, remark, false) != QDialog::Accepted)
        return;
    ExecGroup(gie::Edit, id, name, 0, ParentId(), QString(), remark);
    Reload(id);
}

void TUserGroupManForm::actDeleteExecute()
{
    // Tested here as well as in the action's rule, because this public method can be called
    // without going through the action.
    if (FieldText(cdsGroup, "CanDel") == QLatin1String("0"))
        throw AppError(QStringLiteral("该组是系统缺省组，不能删除！"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除 %1 吗? 删除前请确认该组没有子组及用户。").arg(FieldText(cdsGroup, "GROUP_NM")),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Remove is an operation of the procedure that otherwise fetches rows, so it goes through
    // OpenGroup and the returned data is dropped.
    OpenGroup(grp::Remove, QString(), FieldText(cdsGroup, "GROUP_ID"));
    GroupsChanged();
}

void TUserGroupManForm::actSortExecute()
{
    // The dialog fetches and saves its own copy of the rows; Accepted just means that this list
    // has to be read again.
    if (ShowUserGroupSort(ParentId(), School()) == QDialog::Accepted)
        Reload();
}

void TUserGroupManForm::actDefaultExecute()
{
    try {
        cdsDefault.SetData(OpenGroup(DefaultsOp(), ParentId(), QString()));
        teqa::applyFieldDesc(kDefaults, cdsDefault);
    } catch (const AppError&) {
        return;
    }
    if (ShowSelectMore(&cdsDefault, 1, QStringLiteral("选择缺省组"), DefaultsHint(), QStringLiteral("请先选择组"))
        != QDialog::Accepted)
        return;
    for (cdsDefault.First(); !cdsDefault.Eof(); cdsDefault.Next()) {
        // Each ticked row becomes a group with an id of its own. Its order is the GROUP_ORDER
        // delivered with the usual groups, not a position counted from the list as in
        // actInsertExecute.
        if (Ticked(cdsDefault))
            ExecGroup(gie::InsertDefault, NewGuidString(), FieldText(cdsDefault, "GROUP_NM"),
                      cdsDefault.FieldByName(QStringLiteral("GROUP_ORDER"))->AsInteger(), ParentId(), QString(),
                      FieldText(cdsDefault, "BZ"));
    }
    GroupsChanged();
}

// Every user of the school ticked where a member; on OK ticked non-members join, and every
// unticked user is sent out of the group, member or not.
void TUserGroupManForm::actUserExecute()
{
    const QString group = FieldText(cdsGroup, "GROUP_ID");
    const QString name = FieldText(cdsGroup, "GROUP_NM");
    cdsAddUser.SetData(OpenGroup(grp::SchoolUsers, QString(), group));
    TClientDataSet members;
    members.SetData(OpenGroup(grp::Members, QString(), group));
    // Membership as it was before the dialog. It sets the first ticks and later tells a new member
    // from one who was already in the group.
    QStringList memberIds;
    for (members.First(); !members.Eof(); members.Next())
        memberIds << FieldText(members, "USER_ID");
    for (cdsAddUser.First(); !cdsAddUser.Eof(); cdsAddUser.Next()) {
        cdsAddUser.Edit();
        SetTicked(cdsAddUser, memberIds.contains(FieldText(cdsAddUser, "USER_ID")));
        cdsAddUser.Post();
    }
    // Makes the ticks just set the starting state, so that they do not count as changes in the
    // dataset's log.
    cdsAddUser.MergeChangeLog();
    if (!PickGroupMembers(cdsAddUser, QStringLiteral("组用户增减(%1)-%2)").arg(CurNode.Level1Name, name),
                          QStringLiteral("请在要增加到%1的用户前打勾，不打勾的将从组中删除，按确定返回。").arg(name), name,
                          QStringLiteral("确实要将所选中用户设置为管理员类型并加入到管理员组,没选中的从管理员组中移除吗?")))
        return;
    ProgressForm->ProgressStart(cdsAddUser.RecordCount(), false);
    try {
        int step = 0;
        for (cdsAddUser.First(); !cdsAddUser.Eof(); cdsAddUser.Next()) {
            ProgressForm->ProgressStep(++step, QStringLiteral("正在增减用户信息(%1)").arg(FieldText(cdsAddUser, "USER_FULL_NM")));
            const QString user = FieldText(cdsAddUser, "USER_ID");
            const bool ticked = Ticked(cdsAddUser);
            // Example with users A to E, where A and B are members and B and C end up ticked: C is
            // added, B needs no call, and A, D and E are each sent as a removal.
            if (ticked && !memberIds.contains(user))
                ExecGroup(gie::AddMember, group, name, 0, QString(), user, QString());
            else if (!ticked)
                ExecGroup(gie::RemoveMember, group, name, 0, QString(), user, QString());
        }
    } catch (...) {
        // Calls made before the failure may have taken effect, so the list is read again before
        // the error is passed on; the progress window is hidden first so that it does not stay
        // over the page.
        ProgressForm->ProgressHide();
        Reload(group);
        throw;
    }
    ProgressForm->ProgressHide();
    Reload(group);
}
