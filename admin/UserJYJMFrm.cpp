/*
 * Answers, for the bureau's account tree, the questions the shared account page asks: which server
 * list a node shows, which actions it allows and what its prompts say. The first-level group's
 * name splits the tree: under kBureau accounts are created, changed and deleted, while elsewhere
 * existing accounts are put into a group or taken out. The overrides read CurNode and the active
 * tab afresh on each call, so they follow the node without keeping state of their own.
 */
#include "admin/UserJYJMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "platform/dataset/AppError.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"
#include "shell/SelectUserAllFrm.h"

#include <QAction>
#include <QTabWidget>

namespace {

namespace ui = protocol::open_sys_userinfo;
namespace gie = protocol::open_sys_group_insertedit;

const teqa::PageDesc kBureauUsers = {
    .DataSet = "cdsUser",
    .TableName = "SYS_USER",
    .Fields = AccountFields(false),
    .Columns = {teqa::tickColumn(), {"EditCalc"}, {"ID"}, {"SFUSE"}, {"USER_FULL_NM"}, {"USER_NM"}, {"GroupCount"}, {"USERLXLook"},
                {"SJ"}, {"EMAIL"}, {"MSN"}, {"QQ"}, {"USER_REMARK"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    .Info = "提示: 教育局组的用户在这里增加；学校组和中考组的用户从已有用户中添加。",
};

// Compared with the node's displayed name, not a key: if the group is named differently on the
// server, creating, changing and deleting are all disabled.
const QString kBureau = QStringLiteral("教育局组");

} // namespace

TUserJYJManForm::TUserJYJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TUserManBaseForm(AControlForm, AIndex, ASheet, &kBureauUsers)
{
    actAddUser->setToolTip(QStringLiteral("新增用户并添加到组中"));
    // Replaces the base page's condition, which is constantly false. It asks for an open list, not
    // a filled one, so the first account can be added to an empty group.
    EnableWhen(actAddUser, [this] { return cdsUser.Active() && OnGroup() && UnderBureau(); });
}

QString TUserJYJManForm::School() const
{
    return QStringLiteral("999990");
}

bool TUserJYJManForm::UnderBureau() const
{
    return CurNode.Level1Name == kBureau;
}

bool TUserJYJManForm::OnGroup() const
{
    return OnGroupTab() && CurNode.Level >= 2;
}

bool TUserJYJManForm::MayEdit() const
{
    return Filled() && UnderBureau();
}

bool TUserJYJManForm::MayLeave() const
{
    // Says nothing about rows; the base constructor adds an open list for inserting and a filled
    // one for removing.
    return OnGroup() && !UnderBureau();
}

std::array<int, 5> TUserJYJManForm::TabLevels(int ATab) const
{
    return ATab == 0 ? std::array<int, 5>{128, 226, 348, 0, 0} : std::array<int, 5>{128, 227, 0, 0, 0};
}

int TUserJYJManForm::ListOp(QString& AGroup) const
{
    // The second tab lists accounts only on a first-level node; the first tab only from the second
    // level down, where the group key exists.
    if (!OnGroupTab())
        return CurNode.Level == 1 ? ui::BureauAccounts : 0;
    AGroup = CurNode.Level2Code;
    return CurNode.Level >= 2 ? ui::GroupMembers : 0;
}

QString TUserJYJManForm::ListCaption() const
{
    if (!OnGroupTab() || CurNode.Level < 1)
        return QStringLiteral("教育局用户管理");
    QString caption = QStringLiteral("教育局用户管理-") + CurNode.Level1Name;
    if (CurNode.Level >= 2)
        caption += u'/' + CurNode.Level2Name;
    return caption;
}

QString TUserJYJManForm::DeleteQuestion() const
{
    return QStringLiteral("确实要删除所选用户信息吗？执行该操作后将同时删除与该用户相关的权限与组信息并不可恢复。");
}

QString TUserJYJManForm::LeaveQuestion() const
{
    return QStringLiteral("确实要把所选用户从组中(%1)移除吗？执行该操作后不会删除用户信息").arg(CurNode.Level2Name);
}

// The built-in administrator stops the run where it stands; the accounts before it are gone.
void TUserJYJManForm::BeforeDelete()
{
    // Runs inside the deletion step ahead of the server call, so the refused account is untouched.
    // Case is ignored: "System" is refused too.
    if (FieldText(cdsUser, "USER_NM").compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
        throw AppError(QStringLiteral("system是缺省系统管理员，不能删除！"));
}

int TUserJYJManForm::ShowDialog(TUserEditValues& AValues)
{
    return ShowUserAddEditJyj(QString(), AValues);
}

void TUserJYJManForm::actAddUserExecute()
{
    TUserEditValues v;
    v.School = School();
    v.GroupId = CurNode.Level2Code;
    v.GroupName = CurNode.Level2Name;
    // The type follows from the group's exact name; a group with neither name gives "5".
    v.USERLXM = CurNode.Level2Name == QStringLiteral("教育局管理员组")   ? QStringLiteral("1")
              : CurNode.Level2Name == QStringLiteral("教育局普通用户组") ? QStringLiteral("2")
                                                                         : QStringLiteral("5");
    if (ShowDialog(v) == QDialog::Accepted)
        Reload(v.UserId);
}

// Accounts of the county's schools into a group under 学校组 or 中考组; other first-level groups
// take none.
void TUserJYJManForm::actInsertExecute()
{
    cdsPick.Close();
    int op = 0, population = 2;
    if (CurNode.Level1Name == QStringLiteral("学校组")) {
        op = gie::AddSchoolMember;
    } else if (CurNode.Level1Name == QStringLiteral("中考组")) {
        op = gie::AddExamMember;
        population = CurNode.Level2Name == QStringLiteral("中考学校组") ? 2 : 1;
    }
    // With op still 0 the picker does not open. Members already listed are skipped, so picking A
    // and B when A is listed sends one call, for B.
    if (op != 0 && ShowSelectUserAll(cdsPick, population) == QDialog::Accepted && cdsPick.Active()) {
        const QStringList listed = ListedUsers();
        try {
            for (cdsPick.First(); !cdsPick.Eof(); cdsPick.Next()) {
                const QString user = FieldText(cdsPick, "USER_ID");
                if (!listed.contains(user))
                    AddToGroup(op, QString(), CurNode.Level2Code, CurNode.Level2Name, user);
            }
        } catch (...) {
            // Accounts added before the failure stay in the group, so the list is reloaded to show
            // them before the error goes on.
            Reload();
            throw;
        }
    }
    Reload();
}
