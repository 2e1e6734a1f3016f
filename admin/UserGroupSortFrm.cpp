/*
 * Lets the user put a parent's sub-groups in order and saves the positions. Load fetches the rows
 * into cdsGroup and copies their names into the list; the buttons move names in the list alone,
 * and cdsGroup stays unchanged until OK. actOkExecute then finds the row for each name and writes
 * its position, so Load must run before the dialog is shown.
 */
#include "admin/UserGroupSortFrm.h"

#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

void MoveListBoxItem(QListWidget* ListBox, int Source, int Target)
{
    const int count = ListBox->count();
    if (Source < 0 || Source >= count)
        return;
    // Only the text travels to the new place; an icon or data set on the item would be lost.
    const QString text = ListBox->item(Source)->text();
    if (Target >= Source) {
        // Inserts behind the target first, then removes the original. Moving A down in A, B, C
        // gives A, B, A, C and then B, A, C. For the last item the copy is appended and the
        // original removed, which leaves the order as it was.
        if (Target < count - 1)
            ListBox->insertItem(Target + 1, text);
        else
            ListBox->addItem(text);
        delete ListBox->takeItem(Source);
    } else if (Target >= 0) {
        ListBox->insertItem(Target, text);
        // The copy inserted above has pushed the original down by one, hence Source + 1. takeItem
        // hands the item over to the caller, so it must be deleted.
        delete ListBox->takeItem(Source + 1);
    }
    // Past the end the last item stays selected; before the start nothing is.
    ListBox->setCurrentRow(Target < 0 ? -1 : std::min(Target, ListBox->count() - 1));
}

TUserGroupSortForm::TUserGroupSortForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("用户组排序"));
    auto* row = new QHBoxLayout;
    lstGroup = new QListWidget(Body());
    lstGroup->setObjectName(QStringLiteral("lstGroup"));
    row->addWidget(lstGroup);
    auto* buttons = new QVBoxLayout;
    auto* up = new QPushButton(QStringLiteral("上移"), Body());
    up->setObjectName(QStringLiteral("btnUp"));
    auto* down = new QPushButton(QStringLiteral("下移"), Body());
    down->setObjectName(QStringLiteral("btnDown"));
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    row->addLayout(buttons);
    BodyLayout()->addLayout(row);
    connect(up, &QPushButton::clicked, this, [this] { actUpExecute(); });
    connect(down, &QPushButton::clicked, this, [this] { actDownExecute(); });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

void TUserGroupSortForm::Load(const QString& AParentId, const QString& ASchool)
{
    namespace grp = protocol::open_sys_group;
    cdsGroup.SetData(teqa::openProc(grp::Proc, grp::ForOrder, {ASchool, AParentId, QString()}));
    lstGroup->clear();
    // The list keeps no row key. actOkExecute goes back from list to row by name, which relies on
    // the names under one parent being distinct regardless of case.
    for (cdsGroup.First(); !cdsGroup.Eof(); cdsGroup.Next())
        lstGroup->addItem(cdsGroup.FieldByName(QStringLiteral("GROUP_NM"))->AsString());
}

void TUserGroupSortForm::actUpExecute()
{
    // After the first item is moved up, currentRow is -1, and further clicks do nothing until a
    // row is selected again.
    if (lstGroup->currentRow() >= 0)
        MoveListBoxItem(lstGroup, lstGroup->currentRow(), lstGroup->currentRow() - 1);
}

void TUserGroupSortForm::actDownExecute()
{
    if (lstGroup->currentRow() >= 0)
        MoveListBoxItem(lstGroup, lstGroup->currentRow(), lstGroup->currentRow() + 1);
}

void TUserGroupSortForm::actOkExecute()
{
    for (int i = 0; i < lstGroup->count(); ++i) {
        for (cdsGroup.First(); !cdsGroup.Eof(); cdsGroup.Next()) {
            if (cdsGroup.FieldByName(QStringLiteral("GROUP_NM"))->AsString().compare(lstGroup->item(i)->text(), Qt::CaseInsensitive) != 0)
                continue;
            // Positions count from 0, and a row already in place stays out of the change set. With
            // A, B, C at 0, 1, 2 and C moved up once, C gets 1 and B gets 2, while A is not
            // edited.
            if (cdsGroup.FieldByName(QStringLiteral("GROUP_ORDER"))->AsInteger() != i) {
                cdsGroup.Edit();
                cdsGroup.FieldByName(QStringLiteral("GROUP_ORDER"))->SetAsInteger(i);
                cdsGroup.Post();
            }
            break;
        }
    }
    // accept comes after the save, so an exception leaves the dialog open and the caller never
    // sees Accepted for an order that was not sent.
    RemoteServerDataModule->SaveClientData(QStringLiteral("SYS_GROUP"), cdsGroup, SysInfo.AppId, true, QString());
    accept();
}

int ShowUserGroupSort(const QString& AParentId, const QString& ASchool)
{
    TUserGroupSortForm form;
    form.Load(AParentId, ASchool);
    return UiSeams::ExecModal(form);
}
