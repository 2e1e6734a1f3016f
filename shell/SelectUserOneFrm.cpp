/*
 * Shows a school's user groups as a tree and the users of the clicked group in a grid.
 * LoadGroupTree fetches the groups as flat rows and AddSubGroups nests them; a click on a node
 * then refills cdsUser. The answer is the current row of cdsUser, so OK and a double click on the
 * grid end in the same actOkExecute. SelectUserOne loads the tree before it shows the dialog and
 * reads the row after it closes.
 */
#include "shell/SelectUserOneFrm.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"

#include "shell/PickTree.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEh.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TSelectUserOneForm::TSelectUserOneForm(const QString& SchoolCode, QWidget* parent)
    : TDialogForm(parent), dsUser(&cdsUser), m_school(SchoolCode)
{
    setWindowTitle(QStringLiteral("选择用户"));
    resize(600, 420);
    auto* row = new QHBoxLayout;
    tvGroup = new TPickTree(Body());
    dbgUser = new TDBGridEh(Body());
    dbgUser->SetReadOnly(true);
    dbgUser->SetShowRecNo(true);
    dbgUser->SetDataSource(&dsUser);
    row->addWidget(tvGroup, 2);
    row->addWidget(dbgUser, 3);
    BodyLayout()->addLayout(row, 1);

    connect(tvGroup, &TPickTree::NodeClicked, this, [this](QTreeWidgetItem* node) { UiSeams::Guard([&] { tvGroupClick(node); }); });
    connect(dbgUser, &QAbstractItemView::doubleClicked, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
}

QByteArray TSelectUserOneForm::CallGroupUser(int Op, const QString& P5)
{
    if (RemoteServerDataModule == nullptr)
        throw AppError(QStringLiteral("服务器数据模块不存在"));
    // The values fill the procedure's slots from the school on; the two empty strings and the -1
    // keep the later slots in place.
    return teqa::openProc(protocol::pub_open_sys_group_user::Proc, Op, {m_school, P5, QString(), QString(), -1});
}

void TSelectUserOneForm::LoadGroupTree()
{
    // Must be loaded first, as AddSubGroups reads its rows from cdsGroup.
    cdsGroup.SetData(CallGroupUser(21, QString()));
    tvGroup->clear();
    // "-1" is the father id that marks a top group, and the null node puts those groups at the top
    // level. A group whose chain of fathers does not lead to "-1" gets no node.
    AddSubGroups(nullptr, QStringLiteral("-1"));
    tvGroup->expandAll();
}

// Each call scans all rows for the children of one id. With rows 10 (father -1), 11 and 12 (both
// father 10), the first call adds 10, and the call for "10" adds 11 and 12 below it.
void TSelectUserOneForm::AddSubGroups(QTreeWidgetItem* node, const QString& ParentId)
{
    // Depth first in the order of the packet; a group that names itself as an ancestor is never
    // walked twice.
    QList<QPair<QString, QString>> children;
    const int id = cdsGroup.FieldByName(QStringLiteral("GROUP_ID"))->Index();
    const int name = cdsGroup.FieldByName(QStringLiteral("GROUP_NM"))->Index();
    const int parent = cdsGroup.FieldByName(QStringLiteral("FATHER_ID"))->Index();
    for (int row = 0; row < cdsGroup.RowCount(); ++row) {
        if (cdsGroup.TextAt(row, parent) == ParentId)
            children.append({cdsGroup.TextAt(row, id), cdsGroup.TextAt(row, name)});
    }
    for (const auto& child : children) {
        // This test matters at the top level, where there is no node to climb from: a row with
        // both id and father "-1" would otherwise recurse without end.
        bool cycle = child.first == ParentId;
        for (QTreeWidgetItem* p = node; p && !cycle; p = p->parent())
            cycle = TPickTree::NodeCode(p) == child.first;
        if (cycle)
            continue;
        QTreeWidgetItem* item = TPickTree::AddNode(tvGroup, node, child.second, child.first, 0);
        AddSubGroups(item, child.first);
    }
}

void TSelectUserOneForm::tvGroupClick(QTreeWidgetItem* node)
{
    cdsUser.SetData(CallGroupUser(5, TPickTree::NodeCode(node)));
    LabelPickUserFields(cdsUser);
    // The column exists only once the packet is in, so it is hidden after each load. Ticks have no
    // meaning here, as the current row is the choice.
    cdsUser.FieldByName(QStringLiteral("SELECT"))->SetVisible(false);
    cdsUser.First();
    dbgUser->FitColumnsToContents();
}

void TSelectUserOneForm::actOkExecute()
{
    // Not active means that no group has been clicked yet; empty means that the clicked group has
    // no users.
    CheckAndRaise(!cdsUser.Active() || cdsUser.IsEmpty(), QStringLiteral("请选择一个用户"), nullptr);
    accept();
}

int SelectUserOne(const QString& SchoolCode, const QString& CaptionSuffix, QString& UserId, QString& UserFullName)
{
    TSelectUserOneForm form(SchoolCode);
    form.setWindowTitle(QStringLiteral("选择用户(") + CaptionSuffix + QLatin1Char(')'));
    form.LoadGroupTree();
    const int result = UiSeams::ExecModal(form);
    // After a cancel both output strings keep the caller's values.
    if (result == QDialog::Accepted) {
        UserId = form.cdsUser.FieldByName(QStringLiteral("USER_ID"))->AsString();
        UserFullName = form.cdsUser.FieldByName(QStringLiteral("USER_FULL_NM"))->AsString();
    }
    return result;
}
