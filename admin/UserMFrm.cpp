/*
 * Lists, edits, deletes and regroups user accounts for the node chosen in an index tree. Choosing
 * a node leads to ApplyNode and Reload, which asks the derived page's ListOp for the server
 * operation and then fills cdsUser or closes it. Switching tabs goes through ChangeIndex, which
 * clears the node and rebuilds the tree with that tab's levels. The actions work on the current or
 * the ticked rows of cdsUser, and their enabling conditions read CurNode, the active tab and the
 * list, so those must be up to date before UpdateActions runs.
 */
#include "admin/UserMFrm.h"

#include "admin/RightGrants.h"
#include "admin/UserGroupMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/FormMessages.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

std::vector<teqa::FieldDesc> AccountFields(bool ASchool)
{
    using namespace teqa;
    // The hidden fields are not decoration: USER_ID is the key for every server call on a row, and
    // USERLXM is handed to the account dialog. SELECT, the tick, is the one plain field that is
    // neither read-only nor hidden, calculated or looked up. EditCalc holds no server data;
    // DataSetCalcFields fills it.
    std::vector<FieldDesc> fields{{"SELECT", "选择", ftInteger},
                                  {"EditCalc", "编辑", ftString, 6, ffCalculated},
                                  {"ID", "序号", ftInteger, 0, ffReadOnly},
                                  {"SFUSE", "是否启用", ftString, 2, ffReadOnly},
                                  {"USER_NM", "用户名", ftString, 30, ffReadOnly},
                                  {"USER_FULL_NM", "真实姓名", ftString, 30, ffReadOnly},
                                  {"GroupCount", "所属组数", ftInteger, 0, ffReadOnly},
                                  {"USERLXM", "", ftString, 1, ffHidden},
                                  {"USERLXLook", "用户类型", ftString, 20, ffLookup, -1, "USERLX"},
                                  {"SJ", "联系电话", ftString, 60, ffReadOnly},
                                  {"EMAIL", "电子邮件", ftString, 100, ffReadOnly},
                                  {"MSN", "MSN", ftString, 50, ffReadOnly},
                                  {"QQ", "QQ", ftString, 20, ffReadOnly},
                                  {"USER_REMARK", "备注", ftString, 50, ffReadOnly},
                                  {"USER_ID", "", ftString, 36, ffHidden}};
    // A school's accounts are its teachers': their subject, grade and staff number.
    if (ASchool)
        fields.insert(fields.end(), {{"XKM", "", ftString, 3, ffHidden},
                                     {"NJM", "", ftString, 2, ffHidden},
                                     {"SFMASTER", "是否网站管理员", ftString, 2, ffReadOnly},
                                     {"JSBH", "教师编号", ftString, 16, ffReadOnly}});
    return auditFields(fields);
}

namespace {

namespace ui = protocol::open_sys_userinfo;
namespace gie = protocol::open_sys_group_insertedit;

// The XKLook and NJLook columns have no entry in Fields; TUserManForm's constructor adds them as
// lookup fields, so the names must stay the same in both places.
const teqa::PageDesc kSchoolUsers = {
    .DataSet = "cdsUser",
    .TableName = "SYS_USER",
    .Fields = AccountFields(true),
    .Columns = {teqa::tickColumn(), {"EditCalc"}, {"ID"}, {"SFUSE"}, {"USER_NM", "用户帐号"}, {"USER_FULL_NM"}, {"GroupCount"},
                {"XKLook", "主教学科"}, {"NJLook", "主教年级"}, {"USERLXLook"}, {"SFMASTER"}, {"SJ", "手机"}, {"EMAIL"},
                {"MSN"}, {"QQ"}, {"USER_REMARK"}, {"JSBH"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    .Info = "提示: 新用户只能在基本组的最末一级组中增加，然后可以把用户添加到其他组中。",
};

const QString kBasic = QStringLiteral("基本组");

} // namespace

// ---- TUserManBaseForm

TUserManBaseForm::TUserManBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
    : TManBase3Form(AControlForm, AIndex, ASheet, ADesc), cdsUser(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlSchool; // any level: ApplyNode decides what a node shows
    pnlData->hide();
    HideBaseActions({actSave, actCancel, actClose});
    pgcMain->setTabText(0, QStringLiteral("用户信息"));
    tabAll = AddSheet(pgcMain, "tabAll", QStringLiteral("所有用户"));
    // Both tabs share one grid: adding it to the chosen sheet's layout moves it there from the
    // other sheet. ChangeIndex then empties the list, so rows of one tab never show under the
    // other.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int tab) {
        UiSeams::Guard([this, tab] {
            pgcMain->widget(tab)->layout()->addWidget(dbgResult);
            ChangeIndex(tab);
        });
    });
    // The grid's columns are links and ticks, never edits: accounts change through the dialog.
    dbgResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The conditions are evaluated again before the action is triggered, because the click may
    // have moved to another row or the list may have changed since the last update. The GroupCount
    // button below does the same.
    RightGrants::LinkColumns(dbgResult, {QStringLiteral("EditCalc")}, this, [this](const QString&) {
        UpdateActions();
        if (Filled() && actUpdate->isEnabled())
            actUpdate->trigger();
    });
    // 所属组数 has its button: a click on the number itself opens nothing.
    dbgResult->SetCellButton(QStringLiteral("GroupCount"), [this] {
        UiSeams::Guard([this] {
            UpdateActions();
            if (Filled() && actGroupCount->isEnabled())
                actGroupCount->trigger();
        });
    });

    actInsert->setText(QStringLiteral("在组中添加用户"));
    actInsert->setToolTip(QStringLiteral("把已有用户添加到组中"));
    actDelete->setText(QStringLiteral("在组中移除用户"));
    // An open but empty list is enough for inserting, whereas removing needs at least one row.
    EnableWhen(actInsert, [this] { return cdsUser.Active() && MayLeave(); });
    EnableWhen(actDelete, [this] { return Filled() && MayLeave(); });
    // Disabled until the derived page sets its own condition with EnableWhen, as both constructors
    // do.
    actAddUser = AddPageAction(QStringLiteral("新增用户"), QString(), &TUserManBaseForm::actAddUserExecute,
                               [] { return false; }, OnFuncPanel);
    actUpdate = AddPageAction(QStringLiteral("修改用户"), QString(), &TUserManBaseForm::actUpdateExecute,
                              [this] { return MayEdit(); }, OnFuncPanel);
    actDelUser = AddPageAction(QStringLiteral("删除用户"), QStringLiteral("删除用户信息并从组中移除"), &TUserManBaseForm::actDelUserExecute,
                               [this] { return MayEdit(); }, OnFuncPanel);
    actGroupCount = AddPageAction(QStringLiteral("所属组数"), QString(), &TUserManBaseForm::actGroupCountExecute,
                                  [this] { return Filled() && MayListGroups(); }, OnFuncPanel);
    actAll = AddPageAction(QStringLiteral("全选"), QString(), &TUserManBaseForm::actAllExecute,
                           [this] { return MayEdit(); }, OnFuncPanel);
    actNotAll = AddPageAction(QStringLiteral("全不选"), QString(), &TUserManBaseForm::actNotAllExecute,
                              [this] { return MayEdit(); }, OnFuncPanel);
    actReturn = AddReturnAction();
    actReturn->setText(QStringLiteral("返回(&R)"));
}

void TUserManBaseForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    // The same text in every row; it is what the link column shows to be clicked.
    if (TField* link = DataSet.FindField(QStringLiteral("EditCalc")))
        link->SetAsString(QStringLiteral("编辑"));
}

bool TUserManBaseForm::Filled() const
{
    return teqa::hasRows(cdsUser);
}

bool TUserManBaseForm::MayEdit() const
{
    // The school's page keeps this rule as it is, so its accounts can be changed on either tab;
    // the bureau's page narrows it to its own groups.
    return Filled();
}

bool TUserManBaseForm::OnGroupTab() const
{
    return pgcMain->currentIndex() == 0;
}

void TUserManBaseForm::HandedOver()
{
    // The first tree is built here and not in the base constructor, where a call to TabLevels
    // would not yet reach the derived page's override.
    ChangeIndex(pgcMain->currentIndex());
    SetPanelCaption(ListCaption());
}

void TUserManBaseForm::ChangeIndex(int ATab)
{
    // The list and both nodes are cleared before the levels change, so no action can work on an
    // account or group of the previous tab while the tree is rebuilt.
    cdsUser.Close();
    SetCurNode(nullptr);
    SetLoadedNode(nullptr);
    const std::array<int, 5> levels = TabLevels(ATab);
    IndexLevels.NaviLevel1 = levels[0];
    IndexLevels.NaviLevel2 = levels[1];
    IndexLevels.NaviLevel3 = levels[2];
    IndexLevels.NaviLevel4 = levels[3];
    IndexLevels.NaviLevel5 = levels[4];
    if (ControlPanel)
        ControlPanel->RebuildIndex(nullptr, 0);
    SendToMainWindow(WM_SHOW_INDEX, 1, 0);
    // Lets pending events run but holds back clicks and keys, so the user cannot start an action
    // before UpdateActions has switched off what the empty list does not allow.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    UpdateActions();
}

void TUserManBaseForm::ApplyNode()
{
    // Loading comes first because the steps after it look at the result: the panel and data set
    // state, the action conditions and ListShown, which tests whether cdsUser is open.
    Reload();
    SetPanelCaption(ListCaption());
    UpdatePanelState();
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsUser);
    UpdateActions();
    ListShown();
}

void TUserManBaseForm::Reload(const QString& AUserId)
{
    QString group;
    // ListOp decides from CurNode and the tab, and sets group only where the operation needs one.
    // With 0 the old list is closed, so members of the previous node do not remain under the new
    // caption.
    const int op = ListOp(group);
    if (op == 0) {
        cdsUser.Close();
    } else {
        cdsUser.SetData(teqa::openProc(ui::Proc, op, {School(), QString(), group}));
        teqa::applyFieldDesc(*Desc(), cdsUser);
        SetDataSource(EditSource);
        // After a dialog this puts the cursor back on the account just saved; with an empty key
        // the search is skipped.
        if (!AUserId.isEmpty())
            cdsUser.Locate(QStringLiteral("USER_ID"), AUserId);
    }
    UpdateActions();
}

QStringList TUserManBaseForm::ListedUsers()
{
    QStringList ids;
    // A closed list yields no keys, so a caller comparing against them would treat each account as
    // new.
    if (!cdsUser.Active())
        return ids;
    // The walk moves the cursor, so the user's current row is remembered and restored afterwards.
    const TBookmark mark = SaveBookmark(cdsUser);
    for (cdsUser.First(); !cdsUser.Eof(); cdsUser.Next())
        ids << FieldText(cdsUser, "USER_ID");
    RestoreBookmark(cdsUser, mark);
    return ids;
}

void TUserManBaseForm::AddToGroup(int AOp, const QString& ASchool, const QString& AGroup, const QString& AGroupName,
                                  const QString& AUser)
{
    // The server receives the group's name along with its key; the order is sent as 0 for each
    // account.
    teqa::execProc(gie::Proc, AOp,
                   protocol::Values<gie::Proc>{{"school", ASchool}, {"group", AGroup}, {"name", AGroupName}, {"order", 0},
                                               {"user", AUser}});
}

void TUserManBaseForm::actUpdateExecute()
{
    TUserEditValues v;
    v.New = false;
    v.UserId = FieldText(cdsUser, "USER_ID");
    v.SFUSE = FieldText(cdsUser, "SFUSE");
    v.MSN = FieldText(cdsUser, "MSN");
    v.QQ = FieldText(cdsUser, "QQ");
    v.SJ = FieldText(cdsUser, "SJ");
    v.EMAIL = FieldText(cdsUser, "EMAIL");
    v.Remark = FieldText(cdsUser, "USER_REMARK");
    v.USERLXM = FieldText(cdsUser, "USERLXM");
    v.FullName = FieldText(cdsUser, "USER_FULL_NM");
    v.LoginName = FieldText(cdsUser, "USER_NM");
    v.School = School();
    // AccountFields adds JSBH, XKM and NJM together and only for a school, so testing one of them
    // covers all three. On the bureau's page they keep the defaults of TUserEditValues.
    if (cdsUser.FindField(QStringLiteral("JSBH"))) {
        v.JSBH = FieldText(cdsUser, "JSBH");
        v.XKM = FieldText(cdsUser, "XKM");
        v.NJM = FieldText(cdsUser, "NJM");
    }
    // The lookup fields exist only on the school's page; they give the dialog the names that
    // belong to XKM and NJM.
    if (TField* f = cdsUser.FindField(QStringLiteral("XKLook")))
        v.XKSM = f->AsString();
    if (TField* f = cdsUser.FindField(QStringLiteral("NJLook")))
        v.NJSM = f->AsString();
    if (ShowDialog(v) == QDialog::Accepted)
        Reload(v.UserId);
}

void TUserManBaseForm::ForTicked(const std::function<QString()>& AHint, const std::function<void()>& AStep)
{
    // The total is the row count before any deletion, and each pass counts one row, ticked or not.
    // With 5 rows and 2 ticked the loop makes 5 passes, ends at step 5 and leaves 3 rows.
    ProgressForm->ProgressStart(cdsUser.RecordCount(), false);
    cdsUser.DisableControls();
    try {
        int step = 0;
        cdsUser.First();
        while (!cdsUser.Eof()) {
            ProgressForm->ProgressStep(++step, AHint());
            if (!Ticked(cdsUser)) {
                cdsUser.Next();
                continue;
            }
            AStep();
            // Reached only when the step succeeded, so a row that failed stays in the list.
            // Deleting makes the following row current; a Next here would skip it, which is why
            // only the unticked branch moves on.
            cdsUser.Delete();
        }
    } catch (...) {
        // The rows removed so far are already done on the server. Merging makes their deletion
        // part of the base data, so it is not left as a pending change; the controls and progress
        // window are also restored before the error goes on.
        cdsUser.MergeChangeLog();
        cdsUser.EnableControls();
        ProgressForm->ProgressHide();
        UpdateActions();
        throw;
    }
    cdsUser.MergeChangeLog();
    cdsUser.EnableControls();
    ProgressForm->ProgressHide();
    UpdateActions();
}

void TUserManBaseForm::actDelUserExecute()
{
    RequireSelection(cdsUser, QStringLiteral("请先选中要删除的用户"));
    if (UiSeams::MessageDlg(DeleteQuestion(), CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    ForTicked([this] { return QStringLiteral("正在删除所选用户(%1)").arg(FieldText(cdsUser, "USER_NM")); }, [this] {
        // The page's check comes before the server call, so an exception from it leaves this
        // account in place and the accounts after it unvisited.
        BeforeDelete();
        teqa::openProc(ui::Proc, ui::Remove, {School(), FieldText(cdsUser, "USER_ID"), QString()});
    });
}

void TUserManBaseForm::actDeleteExecute()
{
    RequireSelection(cdsUser, QStringLiteral("请先选中要移除的用户"));
    if (UiSeams::MessageDlg(LeaveQuestion(), CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The group is copied before the run, so each call and progress text refers to the group named
    // in the question. The hint differs from the deletion's in showing the full name, not the
    // login name.
    const QString group = GroupId();
    const QString groupName = GroupName();
    ForTicked([this, groupName] { return QStringLiteral("正在从组中(%1)移除所选用户(%2)").arg(groupName, FieldText(cdsUser, "USER_FULL_NM")); },
              [this, group] {
        teqa::openProc(ui::Proc, ui::Leave, {School(), FieldText(cdsUser, "USER_ID"), group});
    });
}

void TUserManBaseForm::actGroupCountExecute()
{
    // The labels are set after loading, once the fields of the new data are there to carry them.
    cdsGroupInfo.SetData(teqa::openProc(ui::Proc, ui::UserGroups, {School(), FieldText(cdsUser, "USER_ID"), QString()}));
    for (const auto& [field, label] : {std::pair{"GROUP_NM", "组名"}, {"BZ", "备注"}, {"GROUP_NM_FATHER", "上级组名"}})
        cdsGroupInfo.FieldByName(QLatin1String(field))->SetDisplayLabel(QString::fromUtf8(label));
    ShowRecords(nullptr, &cdsGroupInfo, QStringLiteral("用户所属组信息-(%1)").arg(FieldText(cdsUser, "USER_FULL_NM")),
                QStringLiteral("关闭"));
}

void TUserManBaseForm::actAllExecute()
{
    TickAll(cdsUser, true);
    cdsUser.MergeChangeLog(); // ticks are marks, not changes to save
}

void TUserManBaseForm::actNotAllExecute()
{
    TickAll(cdsUser, false);
    cdsUser.MergeChangeLog();
}

// ---- TUserManForm

TUserManForm::TUserManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TUserManBaseForm(AControlForm, AIndex, ASheet, &kSchoolUsers)
{
    // XKM and NJM hold codes; these fields show the matching XKSM and NJSM from cdsXK and cdsNJ.
    // Both sets are empty until ListShown loads them for the node's school.
    teqa::addLookup(cdsUser, "XKLook", "XKM", &cdsXK, "XKM", "XKSM", 40);
    teqa::addLookup(cdsUser, "NJLook", "NJM", &cdsNJ, "NJM", "NJSM", 40);
    actAddUser->setToolTip(QStringLiteral("新增用户并添加到基本组中"));
    EnableWhen(actAddUser, [this] { return cdsUser.Active() && OnLastLevel(); });
}

// A second-level group without sub-groups is its branch's last level and lists its members; the
// navigator has just loaded the node's children, so their count tells.
void TUserManForm::ApplyNode()
{
    // Must be set before the base method runs: its Reload calls ListOp, which asks OnLastLevel and
    // so reads this flag. Set afterwards, the list would follow the previous node's answer.
    m_leafGroup = CurNode.Level == 3 && ControlPanel && ControlPanel->ChildCount == 0;
    TUserManBaseForm::ApplyNode();
}

bool TUserManForm::OnLastLevel() const
{
    // A level 4 node always qualifies, a level 3 node only without children. A level 3 group with
    // two sub-groups therefore lists nothing itself; its sub-groups do.
    return OnGroupTab() && (CurNode.Level == 4 || (CurNode.Level == 3 && m_leafGroup));
}

bool TUserManForm::MayLeave() const
{
    return OnLastLevel();
}

std::array<int, 5> TUserManForm::TabLevels(int ATab) const
{
    // The first level is the school in both tabs; only the group tab goes down to the fifth entry.
    return ATab == 0 ? std::array<int, 5>{102, 202, 342, 431, 512} : std::array<int, 5>{102, 202, 0, 0, 0};
}

int TUserManForm::ListOp(QString& AGroup) const
{
    if (!OnGroupTab())
        return CurNode.Level == 1 ? ui::SchoolUsers : 0;
    // Set even when the result is 0, which is harmless because Reload then closes the list without
    // using the key.
    AGroup = GroupId();
    return OnLastLevel() ? ui::Members : 0;
}

QString TUserManForm::ListCaption() const
{
    // Deeper nodes than the tab lists fall back to the general caption. On the group tab a level 3
    // node with names A, B and C gives "用户管理(A)-B/C"; on the other tab only level 1 gets its name.
    const int shown = OnGroupTab() ? 4 : 1;
    if (CurNode.Level < 1 || CurNode.Level > shown)
        return NodeCaption + QStringLiteral("-用户管理");
    QString caption = QStringLiteral("用户管理(") + CurNode.Level1Name + u')';
    if (CurNode.Level >= 2)
        caption += u'-' + CurNode.Level2Name;
    if (CurNode.Level >= 3)
        caption += u'/' + CurNode.Level3Name;
    if (CurNode.Level >= 4)
        caption += u'/' + CurNode.Level4Name;
    return caption;
}

QString TUserManForm::DeleteQuestion() const
{
    return QStringLiteral("确实要删除所选用户信息吗？执行该操作后将同时删除用户所有的权限与组信息并不可恢复。");
}

QString TUserManForm::LeaveQuestion() const
{
    return QStringLiteral("确实要把所选用户从组中(%1)移除吗？执行该操作后不会删除用户信息.").arg(GroupName());
}

int TUserManForm::ShowDialog(TUserEditValues& AValues)
{
    AValues.GroupName = GroupName();
    // Changing an account from the tab of all users has no last-level group, so the dialog gets an
    // empty group key there. For a new account the action's condition ensures that the key is
    // filled.
    AValues.GroupId = OnLastLevel() ? GroupId() : QString();
    return ShowUserAddEdit(QString(), AValues);
}

void TUserManForm::ListShown()
{
    // The subjects and grades of the school, for the list's names.
    if (cdsUser.Active() && m_namesOf != CurNode.Level1Code) {
        // Loaded once per school and kept while moving among its groups. m_namesOf is set after
        // both calls, so if one fails the next list tries again. The list was filled before the
        // names arrived, hence the repaint.
        cdsXK.SetData(teqa::openProc(ui::Proc, ui::Subjects, {CurNode.Level1Code, QString(), QString()}));
        cdsNJ.SetData(teqa::openProc(ui::Proc, ui::Grades, {CurNode.Level1Code, QString(), QString()}));
        m_namesOf = CurNode.Level1Code;
        dbgResult->viewport()->update();
    }
    // Stops below level 3 because a childless level 3 node is a group that lists its members, not
    // an empty branch.
    if (OnGroupTab() && CurNode.Level >= 0 && CurNode.Level < 3 && ControlPanel && ControlPanel->ChildCount == 0)
        ShowIndexEmpty(QStringLiteral("下属用户组不存在，请返回前一窗体进入\"用户组管理\"增加子组。学校用户组分为三级，只能在最末一级组增减用户。"),
                       ShowEmptyHint, QString(), true);
}

void TUserManForm::actAddUserExecute()
{
    // The action is enabled on any last-level group, so the restriction to the basic branch is
    // enforced here with an explanation.
    if (CurNode.Level2Name != kBasic)
        throw AppError(QStringLiteral("只能在基本组的最末一级组增加新用户。\r\n\r\n增加完成后，您可以把新用户添加到其他组中。"));
    TUserEditValues v;
    v.School = CurNode.Level1Code;
    // The group is not set above because ShowDialog fills it from the current node.
    if (ShowDialog(v) == QDialog::Accepted)
        Reload(v.UserId);
}

void TUserManForm::actInsertExecute()
{
    const QString group = GroupId();
    const QString name = GroupName();
    // The server ticks the accounts already in the group.
    cdsAddUser.SetData(teqa::openProc(ui::Proc, ui::Candidates, {CurNode.Level1Code, QString(), group}));
    // Ticks alone cannot tell new members from old ones, since both are ticked when the picker
    // closes. With three ticked and two of them listed, one call is made. Clearing the tick of a
    // member takes nobody out of the group.
    const QStringList listed = ListedUsers();
    if (!PickGroupMembers(cdsAddUser, QStringLiteral("在组中增加用户(%1)-%2)").arg(CurNode.Level1Name, name),
                          QStringLiteral("请在下面选择要加入到%1中的用户，按确定返回。").arg(name), name,
                          QStringLiteral("确实要将所选中用户设置为管理员类型并加入到管理员组吗?")))
        return;
    ProgressForm->ProgressStart(cdsAddUser.RecordCount(), false);
    try {
        int step = 0;
        for (cdsAddUser.First(); !cdsAddUser.Eof(); cdsAddUser.Next()) {
            ProgressForm->ProgressStep(++step, QStringLiteral("正在组中添加用户"));
            const QString user = FieldText(cdsAddUser, "USER_ID");
            if (Ticked(cdsAddUser) && !listed.contains(user))
                AddToGroup(gie::AddMember, CurNode.Level1Code, group, name, user);
        }
    } catch (...) {
        ProgressForm->ProgressHide();
        // Shows the accounts that were added before the failure; they are not taken back.
        Reload();
        throw;
    }
    ProgressForm->ProgressHide();
    Reload();
}
